// Throughput of the reverb filter in a real graph: File Source (Async) ->
// WAVE parser -> [reverb] -> Null Renderer, run without a clock by the
// platform's graph manager. Prints seconds of audio per second of wall time
// with and without the reverb, and the engine alone on the same audio.
//
//   wine filter_graph_bench.exe [seconds of audio, default 60]

#include <windows.h>

#include <evcode.h>
#include <mmreg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ComPtr.h"
#include "FactoryPresets.h"
#include "Graph.h"
#include "ReverbEngine.h"
#include "ReverbFilter.h"
#include "WavFile.h"

namespace {

const CLSID CLSID_NullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

ComPtr<IBaseFilter> CreateReverbFilter() {
    HRESULT hr = S_OK;
    CUnknown* unknown = ReverbFilter::CreateInstance(nullptr, &hr);
    if (!unknown) return {};
    unknown->NonDelegatingAddRef();
    ComPtr<IBaseFilter> filter;
    unknown->NonDelegatingQueryInterface(IID_IBaseFilter, filter.putVoid());
    unknown->NonDelegatingRelease();
    return filter;
}

// Wall seconds for the file through the graph, or a negative value on failure.
double RunGraph(const std::wstring& path, bool withReverb) {
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CreateGraph(graph))) return -1;
    ComPtr<IBaseFilter> source, parser, renderer;
    ComPtr<IBaseFilter> reverb = withReverb ? CreateReverbFilter() : ComPtr<IBaseFilter>();
    if (FAILED(AddFileSource(graph.get(), path.c_str(), source)) || FAILED(AddWaveParser(graph.get(), parser)))
        return -2;
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.putVoid())) ||
        FAILED(AddFilter(graph.get(), renderer.get(), L"Null Renderer")))
        return -3;
    if (FAILED(ConnectFilters(graph.get(), source.get(), parser.get()))) return -4;
    if (withReverb) {
        if (FAILED(AddFilter(graph.get(), reverb.get(), L"Reverb")) ||
            FAILED(ConnectFilters(graph.get(), parser.get(), reverb.get())) ||
            FAILED(ConnectFilters(graph.get(), reverb.get(), renderer.get())))
            return -5;
    } else if (FAILED(ConnectFilters(graph.get(), parser.get(), renderer.get()))) {
        return -5;
    }
    LONG code = 0;
    const double start = Now();
    HRESULT hr = RunOffline(graph.get(), 600000, &code);
    const double elapsed = Now() - start;
    if (FAILED(hr) || code != EC_COMPLETE) return -6;
    return elapsed;
}

struct Case {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
};

std::vector<BYTE> Noise(WORD tag, size_t samples) {
    std::vector<BYTE> bytes(samples * (tag == WAVE_FORMAT_PCM ? 2 : 4));
    uint32_t state = 1;
    for (size_t i = 0; i < samples; ++i) {
        state = state * 1664525u + 1013904223u;
        const float v = (static_cast<float>(state >> 8) / 8388608.0f - 1.0f) * 0.4f;
        if (tag == WAVE_FORMAT_PCM) {
            const auto s = static_cast<int16_t>(v * 32767.0f);
            std::memcpy(&bytes[i * 2], &s, 2);
        } else {
            std::memcpy(&bytes[i * 4], &v, 4);
        }
    }
    return bytes;
}

// The engine alone, in calls of 4096 frames, on the same audio and its tail.
double RunEngine(const Case& c, const std::vector<BYTE>& input, size_t frames, size_t tail) {
    ReverbEngine engine(c.rate, c.channels, 2);
    engine.apply(ALL_PARAMS, FactoryPresets[0]);
    const size_t block = 4096;
    std::vector<BYTE> out(block * 2 * (c.tag == WAVE_FORMAT_PCM ? 2 : 4));
    const size_t inBlock = c.channels * (c.tag == WAVE_FORMAT_PCM ? 2u : 4u);
    const double start = Now();
    for (size_t done = 0; done < frames + tail; done += block) {
        const int n = static_cast<int>(std::min(block, frames + tail - done));
        const BYTE* in = done < frames ? input.data() + done * inBlock : nullptr;
        if (in && done + n > frames) in = nullptr;
        if (c.tag == WAVE_FORMAT_PCM)
            engine.processPcm16(reinterpret_cast<const int16_t*>(in), n, reinterpret_cast<int16_t*>(out.data()));
        else
            engine.processFloat(reinterpret_cast<const float*>(in), n, reinterpret_cast<float*>(out.data()));
    }
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    ComInit com;
    const Case cases[] = {
        {"16-bit stereo 44.1 kHz", WAVE_FORMAT_PCM, 2, 44100},
        {"16-bit mono->stereo 44.1 kHz", WAVE_FORMAT_PCM, 1, 44100},
        {"float stereo 48 kHz", WAVE_FORMAT_IEEE_FLOAT, 2, 48000},
    };
    std::printf("%.0f s of audio per file; figures are seconds of audio per second (x real time)\n", seconds);
    std::printf("%-30s %12s %12s %12s\n", "format", "no reverb", "with reverb", "engine only");
    for (const Case& c : cases) {
        const size_t frames = static_cast<size_t>(seconds * c.rate);
        const std::vector<BYTE> input = Noise(c.tag, frames * c.channels);
        const std::wstring path = TempFilePath(L"lx_reverb_bench.wav");
        if (!WriteWavFile(path, c.tag, c.channels, c.rate, input.data(), input.size())) {
            std::printf("%-30s cannot write %ls\n", c.name, path.c_str());
            return 1;
        }
        // The reverb also plays the 1.5 x 2.5 s tail of the default preset.
        const size_t tail = 25u * 3u * c.rate / 20u;
        const double audioWithTail = static_cast<double>(frames + tail) / c.rate;
        const double plain = RunGraph(path, false);
        const double reverb = RunGraph(path, true);
        const double engine = RunEngine(c, input, frames, tail);
        DeleteFileW(path.c_str());
        if (plain < 0 || reverb < 0) {
            std::printf("%-30s graph failed (%.0f, %.0f)\n", c.name, plain, reverb);
            return 1;
        }
        std::printf("%-30s %11.0fx %11.0fx %11.0fx\n", c.name, seconds / plain, audioWithTail / reverb,
                    audioWithTail / engine);
    }
    return 0;
}
