// Soak of LxReverb.dll in a real graph: test source -> reverb -> test sink
// in the platform's graph manager, run without a clock. The graph is run,
// sometimes paused and run again, and stopped, over and over, while an
// editor-like thread calls SetParameter / GetLevels / SetStereoOutput and a
// third thread creates and releases filters through the library's class
// factory. Every output block of every run is held against two engines
// driven with the same input: the editor thread only ever switches between
// two records that differ in their output gain (which never reaches the
// network's state), so each block must equal one of the two whole; a block
// processed while a record was applied would match neither (torn). A
// watchdog ends the program when nothing moves for a minute (deadlock).
// At the end, with everything released, DllCanUnloadNow must answer S_OK.
//
//   filter_soak [--short] [--calls=N] [--cycles=N] [--creates=N]
//
// At least 100000 calls and 10000 create/release cycles (both go on for as
// long as the runs do), 1000 runs; --short: 2000, 200, 20. Prints its
// figures; exit 0 when clean.

#include <windows.h>

#include <mmreg.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioTypes.h"
#include "ClassRegistry.h"
#include "ComPtr.h"
#include "FactoryPresets.h"
#include "Graph.h"
#include "ReverbControl.h"
#include "ReverbEngine.h"
#include "TestSink.h"
#include "TestSource.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

constexpr DWORD RATE = 44100;
constexpr LONG BLOCK = 4;           // 16-bit stereo: bit-exact against the engine in any call pattern
constexpr LONG SOURCE_FRAMES = 4000;
constexpr int SOURCE_BUFFERS = 12;  // 1.1 s of audio per run
constexpr int GAIN_A = 0;
constexpr int GAIN_B = -7;

std::atomic<long> progress{0};
// Set when the runs are over: the other threads go on until then (and
// until they have made their own number of calls), so that their calls
// meet the graph's state changes throughout.
std::atomic<bool> runsOver{false};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

ReverbParamsEx Record(int gainDb) {
    ReverbParamsEx record = {};
    record.params = FactoryPresets[2];  // a 1.7 s decay: a tail of 2.55 s per run
    record.params.outputGainDb = gainDb;
    record.stereoOutput = 1;
    return record;
}

DWORD WINAPI Watchdog(void*) {
    long last = -1;
    int still = 0;
    for (;;) {
        Sleep(1000);
        const long now = progress.load();
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 60) {
            std::printf("filter_soak: no progress for 60 s (deadlock?)\n");
            std::fflush(stdout);
            ExitProcess(3);
        }
    }
}

struct Counts {
    std::atomic<long> setParameter{0}, getLevels{0}, setStereo{0}, creates{0}, createFailures{0};
};

// The editor: the record in force alternates between A and B, with every
// identifier in turn; levels are read and mono expansion switched (a stereo
// input never depends on it).
struct Editor {
    IReverbControl* control;
    long calls;  // at least
    Counts* counts;
    HRESULT Run() {
        ComInit com;
        ParamId id = PRESET_PARAMS;
        bool b = false;
        for (long i = 0; i < calls || !runsOver; ++i) {
            switch (i % 4) {
                case 0:
                case 1: {
                    const ReverbParamsEx record = Record(b ? GAIN_B : GAIN_A);
                    control->SetParameter(id, &record);
                    id = id == PARAM_ID_LAST ? PRESET_PARAMS : id + 1;
                    if (id == PRESET_PARAMS) b = !b;
                    ++counts->setParameter;
                    break;
                }
                case 2: {
                    float in[2], out[2];
                    control->GetLevels(in, 2, out, 2);
                    ++counts->getLevels;
                    break;
                }
                default:
                    control->SetStereoOutput((i / 4) % 2);
                    ++counts->setStereo;
                    break;
            }
            ++progress;
            if (i % 64 == 0) Sleep(0);
        }
        return S_OK;
    }
    static DWORD WINAPI Thread(void* self) { return static_cast<Editor*>(self)->Run(); }
};

struct Creator {
    IClassFactory* factory;
    long count;  // at least
    Counts* counts;
    HRESULT Run() {
        ComInit com;
        for (long i = 0; i < count || !runsOver; ++i) {
            ComPtr<IBaseFilter> filter;
            if (FAILED(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid()))) {
                ++counts->createFailures;
                continue;
            }
            auto control = filter.as<IReverbControl>(IID_IReverbControl);
            if (control) {
                const ReverbParamsEx record = Record(GAIN_A);
                control->SetParameter(ALL_PARAMS, &record);
            }
            ++counts->creates;
            ++progress;
        }
        return S_OK;
    }
    static DWORD WINAPI Thread(void* self) { return static_cast<Creator*>(self)->Run(); }
};

std::vector<BYTE> Input() {
    std::vector<BYTE> bytes(static_cast<size_t>(SOURCE_FRAMES) * SOURCE_BUFFERS * BLOCK);
    uint32_t state = 7;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        state = state * 1664525u + 1013904223u;
        const auto v = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768) / 3;
        std::memcpy(&bytes[i], &v, 2);
    }
    return bytes;
}

// Holds one run's output blocks against the two engines, from fresh ones.
// Returns the number of torn blocks; blocks counts those checked.
long CheckRun(const std::vector<ReceivedSample>& samples, const std::vector<BYTE>& input, long* blocks) {
    ReverbEngine a(RATE, 2, 2), b(RATE, 2, 2);
    a.apply(ALL_PARAMS, Record(GAIN_A).params);
    b.apply(ALL_PARAMS, Record(GAIN_B).params);
    size_t position = 0;
    long torn = 0;
    std::vector<BYTE> outA, outB;
    for (const ReceivedSample& sample : samples) {
        const LONG frames = static_cast<LONG>(sample.data.size() / BLOCK);
        if (frames == 0) continue;
        const size_t available = (input.size() - position) / BLOCK;
        const BYTE* in = available ? input.data() + position : nullptr;
        // A run's input is whole buffers, so a block is all input or all tail.
        if (in && static_cast<size_t>(frames) > available) return -1;
        outA.assign(static_cast<size_t>(frames) * BLOCK, 0);
        outB.assign(outA.size(), 0);
        a.processPcm16(reinterpret_cast<const int16_t*>(in), frames, reinterpret_cast<int16_t*>(outA.data()));
        b.processPcm16(reinterpret_cast<const int16_t*>(in), frames, reinterpret_cast<int16_t*>(outB.data()));
        if (in) position += static_cast<size_t>(frames) * BLOCK;
        if (sample.data != outA && sample.data != outB) ++torn;
        ++*blocks;
    }
    return torn;
}

long Option(int argc, char** argv, const char* name, long fallback) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return std::atol(argv[i] + length + 1);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) quick = true;
        else if (std::strncmp(argv[i], "--calls=", 8) && std::strncmp(argv[i], "--cycles=", 9) &&
                 std::strncmp(argv[i], "--creates=", 10)) {
            std::fprintf(stderr, "usage: filter_soak [--short] [--calls=N] [--cycles=N] [--creates=N]\n");
            return 2;
        }
    }
    const long calls = Option(argc, argv, "--calls", quick ? 2000 : 100000);
    const long cycles = Option(argc, argv, "--cycles", quick ? 20 : 1000);
    const long creates = Option(argc, argv, "--creates", quick ? 200 : 10000);
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));

    const std::wstring path = BuiltLibraryPath(L"..");
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        std::printf("filter_soak: cannot load %ls\n", path.c_str());
        return 1;
    }
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetClassObject")));
    auto canUnloadNow =
        reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(library, "DllCanUnloadNow")));
    if (!getClassObject || !canUnloadNow) return 1;

    const double start = Now();
    Counts counts;
    long runs = 0, pauses = 0, completed = 0, blocks = 0, torn = 0, failures = 0;
    {
        ComInit com;
        ComPtr<IClassFactory> factory;
        if (FAILED(getClassObject(CLSID_ReverbFilter, IID_IClassFactory, factory.putVoid()))) return 1;
        ComPtr<IBaseFilter> reverb;
        if (FAILED(factory->CreateInstance(nullptr, IID_IBaseFilter, reverb.putVoid()))) return 1;
        auto control = reverb.as<IReverbControl>(IID_IReverbControl);
        const ReverbParamsEx initial = Record(GAIN_A);
        control->SetParameter(ALL_PARAMS, &initial);

        const std::vector<BYTE> input = Input();
        auto source = ComPtr<CTestSource>::adopt(CTestSource::Create(MakeAudioType(WAVE_FORMAT_PCM, 2, RATE, 16)));
        source->SetBuffers(SplitIntoBuffers(input, static_cast<size_t>(SOURCE_FRAMES) * BLOCK, RATE * BLOCK));
        // Output buffers follow the input's: one output block per input buffer.
        source->SetAllocatorRequest(2, SOURCE_FRAMES * BLOCK);
        source->SetAutoPush(true);
        auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
        ComPtr<IGraphBuilder> graph;
        if (FAILED(CreateGraph(graph)) || FAILED(AddFilter(graph.get(), source.get(), L"Source")) ||
            FAILED(AddFilter(graph.get(), reverb.get(), L"Reverb")) ||
            FAILED(AddFilter(graph.get(), sink.get(), L"Sink")) ||
            FAILED(ConnectFilters(graph.get(), source.get(), reverb.get())) ||
            FAILED(ConnectFilters(graph.get(), reverb.get(), sink.get()))) {
            std::printf("filter_soak: cannot build the graph\n");
            return 1;
        }
        auto media = graph.as<IMediaFilter>(IID_IMediaFilter);
        auto graphControl = graph.as<IMediaControl>(IID_IMediaControl);
        media->SetSyncSource(nullptr);

        Editor editor{control.get(), calls, &counts};
        Creator creator{factory.get(), creates, &counts};
        HANDLE threads[2] = {CreateThread(nullptr, 0, Editor::Thread, &editor, 0, nullptr),
                             CreateThread(nullptr, 0, Creator::Thread, &creator, 0, nullptr)};

        uint32_t random = 12345;
        for (long cycle = 0; cycle < cycles; ++cycle) {
            random = random * 1664525u + 1013904223u;
            sink->ClearRecords();
            if (FAILED(graphControl->Run())) ++failures;
            ++runs;
            // Stopped at once, part way, or at the end; now and then paused
            // and run again on the way.
            const uint32_t how = (random >> 16) % 4;
            if (how == 1) Sleep((random >> 8) % 5);
            if (how == 2) {
                Sleep((random >> 8) % 3);
                if (FAILED(graphControl->Pause())) ++failures;
                ++pauses;
                if (FAILED(graphControl->Run())) ++failures;
            }
            if (how == 3 && sink->WaitForEndOfStream(30000)) ++completed;
            if (FAILED(graphControl->Stop())) ++failures;
            ++progress;
            const long tornNow = CheckRun(sink->Samples(), input, &blocks);
            if (tornNow < 0) ++failures;
            else torn += tornNow;
        }
        runsOver = true;
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        CloseHandle(threads[0]);
        CloseHandle(threads[1]);
        DisconnectAll(reverb.get());
        graph->RemoveFilter(sink.get());
        graph->RemoveFilter(reverb.get());
        graph->RemoveFilter(source.get());
    }
    const HRESULT unload = canUnloadNow();
    const double seconds = Now() - start;

    std::printf("filter_soak: %.1f s\n", seconds);
    std::printf("  runs %ld (paused and run again %ld, played to the end %ld), state change failures %ld\n", runs,
                pauses, completed, failures);
    std::printf("  editor calls %ld: SetParameter %ld, GetLevels %ld, SetStereoOutput %ld\n",
                counts.setParameter.load() + counts.getLevels.load() + counts.setStereo.load(),
                counts.setParameter.load(), counts.getLevels.load(), counts.setStereo.load());
    std::printf("  filters created and released %ld (failed %ld)\n", counts.creates.load(),
                counts.createFailures.load());
    std::printf("  output blocks checked %ld, torn %ld\n", blocks, torn);
    std::printf("  DllCanUnloadNow 0x%08lx\n", static_cast<unsigned long>(unload));
    const bool clean = failures == 0 && torn == 0 && counts.createFailures == 0 && unload == S_OK && blocks > 0;
    std::printf("filter_soak: %s\n", clean ? "clean" : "FAILED");
    return clean ? 0 : 1;
}
