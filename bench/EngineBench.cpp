// Engine speed as a real-time factor: seconds of audio processed per second,
// in 1024-frame calls as the filter makes them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"

namespace {

constexpr int FRAMES = 1024;
constexpr int BLOCKS = 64;  // input cycles through this many distinct blocks

std::vector<float> noise(size_t count) {
    std::vector<float> v(count);
    uint32_t s = 1;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

template <class Sample>
void run(benchmark::State& state, int fs, int inChannels, int outChannels) {
    ReverbEngine engine(fs, inChannels, outChannels);
    engine.apply(ALL_PARAMS, FactoryPresets[0]);
    const std::vector<float> source = noise(static_cast<size_t>(BLOCKS) * FRAMES * inChannels);
    std::vector<Sample> in(source.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = sizeof(Sample) == 2 ? static_cast<Sample>(source[i] * 32767) : static_cast<Sample>(source[i]);
    std::vector<Sample> out(static_cast<size_t>(FRAMES) * outChannels);
    int block = 0;
    for (auto _ : state) {
        const Sample* p = in.data() + static_cast<size_t>(block) * FRAMES * inChannels;
        if constexpr (sizeof(Sample) == 2)
            engine.processPcm16(p, FRAMES, out.data());
        else
            engine.processFloat(p, FRAMES, out.data());
        benchmark::DoNotOptimize(out.data());
        block = (block + 1) % BLOCKS;
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES / fs, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * FRAMES);
}

void StereoFloat(benchmark::State& s) { run<float>(s, static_cast<int>(s.range(0)), 2, 2); }
void StereoPcm16(benchmark::State& s) { run<int16_t>(s, static_cast<int>(s.range(0)), 2, 2); }
void MonoToStereoFloat(benchmark::State& s) { run<float>(s, static_cast<int>(s.range(0)), 1, 2); }
void MonoToStereoPcm16(benchmark::State& s) { run<int16_t>(s, static_cast<int>(s.range(0)), 1, 2); }

}  // namespace

BENCHMARK(StereoFloat)->Arg(44100)->Arg(96000);
BENCHMARK(StereoPcm16)->Arg(44100)->Arg(96000);
BENCHMARK(MonoToStereoFloat)->Arg(44100)->Arg(96000);
BENCHMARK(MonoToStereoPcm16)->Arg(44100)->Arg(96000);

BENCHMARK_MAIN();
