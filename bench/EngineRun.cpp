// Runs the engine over a fixed amount of audio, as engine_bench does, and
// prints what it did: a deterministic workload for instruction counters
// (valgrind --tool=callgrind build/native/bench/engine_run ...), whose
// counts, unlike timings, repeat exactly on a shared machine.
//
//   engine_run [stereo-float|stereo-pcm16|mono-float|mono-pcm16] [RATE] [SECONDS]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"

namespace {

constexpr int FRAMES = 1024;
constexpr int BLOCKS = 64;

template <class Sample>
long long run(int fs, int inChannels, double seconds) {
    ReverbEngine engine(fs, inChannels, 2);
    engine.apply(ALL_PARAMS, FactoryPresets[0]);
    std::vector<Sample> in(static_cast<size_t>(BLOCKS) * FRAMES * inChannels);
    uint32_t s = 1;
    for (Sample& x : in) {
        s = s * 1664525u + 1013904223u;
        const float v = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        x = sizeof(Sample) == 2 ? static_cast<Sample>(v * 32767) : static_cast<Sample>(v);
    }
    std::vector<Sample> out(static_cast<size_t>(FRAMES) * 2);
    const long long calls = static_cast<long long>(seconds * fs / FRAMES);
    double check = 0;
    for (long long call = 0; call < calls; ++call) {
        const Sample* p = in.data() + static_cast<size_t>(call % BLOCKS) * FRAMES * inChannels;
        if constexpr (sizeof(Sample) == 2)
            engine.processPcm16(p, FRAMES, out.data());
        else
            engine.processFloat(p, FRAMES, out.data());
        check += out[call % (2 * FRAMES)];
    }
    std::printf("%lld frames (checksum %g)\n", calls * FRAMES, check);
    return calls * FRAMES;
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "stereo-float";
    const int fs = argc > 2 ? std::atoi(argv[2]) : 44100;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    if (fs < 1000 || seconds <= 0) {
        std::fprintf(stderr, "usage: engine_run [stereo-float|stereo-pcm16|mono-float|mono-pcm16] [RATE] [SECONDS]\n");
        return 2;
    }
    if (!std::strcmp(what, "stereo-float")) run<float>(fs, 2, seconds);
    else if (!std::strcmp(what, "stereo-pcm16")) run<int16_t>(fs, 2, seconds);
    else if (!std::strcmp(what, "mono-float")) run<float>(fs, 1, seconds);
    else if (!std::strcmp(what, "mono-pcm16")) run<int16_t>(fs, 1, seconds);
    else {
        std::fprintf(stderr, "unknown case %s\n", what);
        return 2;
    }
    return 0;
}
