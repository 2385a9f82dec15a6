// An editor thread hammers SetParameter and GetLevels while audio streams.
//
// The test sequences the real changes between samples. Meanwhile the editor
// thread keeps applying the record in force (with every identifier in turn),
// alternating between two versions of it that differ only in the output
// gain. The output gain does not reach the network's state, so two engines
// driven alone, one with each version, stay in step; every output block must
// equal one of them whole. A block processed while an apply ran would mix
// the two.

#include <windows.h>

#include <atomic>

#include "FilterTest.h"

namespace {

using StressTest = FilterTest;

constexpr int GAIN_A = 0;
constexpr int GAIN_B = -7;

ReverbParamsEx WithGain(const ReverbParams& base, int gainDb) {
    ReverbParamsEx record = {};
    record.params = base;
    record.params.outputGainDb = gainDb;
    record.stereoOutput = 1;
    return record;
}

struct Editor {
    explicit Editor(IReverbControl* c) : control(c) {
        InitializeCriticalSection(&recordLock);
        base = FactoryPresets[0];
    }
    ~Editor() { DeleteCriticalSection(&recordLock); }

    HRESULT Run() {
        ParamId id = PRESET_PARAMS;
        bool b = false;
        while (!stop) {
            EnterCriticalSection(&recordLock);
            const ReverbParamsEx record = WithGain(base, b ? GAIN_B : GAIN_A);
            control->SetParameter(id, &record);
            LeaveCriticalSection(&recordLock);
            // Every identifier in turn; the output gain changes with 2 and ALL_PARAMS.
            id = id == PARAM_ID_LAST ? PRESET_PARAMS : id + 1;
            if (id == PRESET_PARAMS) b = !b;
            ++applies;
            float in[2], out[2];
            control->GetLevels(in, 2, out, 2);
            ++reads;
        }
        return S_OK;
    }

    IReverbControl* control;
    CRITICAL_SECTION recordLock;
    ReverbParams base;
    std::atomic<bool> stop{false};
    std::atomic<long> applies{0};
    std::atomic<long> reads{0};
};

TEST_F(StressTest, EditorCallsDuringStreamingNeverTearABlock) {
    struct Case {
        const char* name;
        WORD tag;
        WORD channels;
    };
    const Case cases[] = {{"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2}, {"pcm16 mono to stereo", WAVE_FORMAT_PCM, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WORD bits = c.tag == WAVE_FORMAT_PCM ? 16 : 32;
        ReverbRig rig(MakeAudioType(c.tag, c.channels, 44100, bits));
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());

        const int count = 300;
        const LONG frames = 1500;  // two engine chunks per block
        const std::vector<BYTE> input = Signal(c.tag, c.channels, static_cast<size_t>(frames) * count);
        const size_t bytesPerSample = input.size() / count;
        ReverbParams records[4] = {FactoryPresets[0], FactoryPresets[3], FactoryPresets[7], FactoryPresets[5]};
        records[1].mixPercent = 80;
        records[2].inputGainDb = -6;

        Editor editor(rig.control());
        ReferenceEngine withA(c.tag, 44100, c.channels, 2), withB(c.tag, 44100, c.channels, 2);
        int matchedA = 0, matchedB = 0, torn = 0;
        {
            Worker hammer([&] { return editor.Run(); });
            struct StopOnExit {
                Editor& editor;
                ~StopOnExit() { editor.stop = true; }
            } stopOnExit{editor};

            for (int i = 0; i < count; ++i) {
                const ReverbParams& next = records[(i / 7) % 4];
                EnterCriticalSection(&editor.recordLock);
                editor.base = next;
                const ReverbParamsEx a = WithGain(next, GAIN_A), b = WithGain(next, GAIN_B);
                // Alternate the version in force, so that both references are
                // met however the editor thread happens to be scheduled.
                rig.control()->SetParameter(ALL_PARAMS, i % 2 ? &b : &a);
                LeaveCriticalSection(&editor.recordLock);
                withA.engine().apply(ALL_PARAMS, a.params);
                withB.engine().apply(ALL_PARAMS, b.params);

                const size_t before = rig.sink->SampleCount();
                const long appliesBefore = editor.applies;
                const BYTE* in = input.data() + i * bytesPerSample;
                ASSERT_HR(S_OK, rig.Push(Buffer(std::vector<BYTE>(in, in + bytesPerSample), i * 10, i * 10 + 10,
                                                i == 0)));
                const auto got = rig.sink->Samples();
                ASSERT_EQ(before + 1, got.size());
                const std::vector<BYTE> expectA = withA.Process(in, frames);
                const std::vector<BYTE> expectB = withB.Process(in, frames);
                if (got.back().data == expectA) {
                    ++matchedA;
                } else if (got.back().data == expectB) {
                    ++matchedB;
                } else {
                    ++torn;
                }
                // The editor also gets in between samples.
                while (editor.applies < appliesBefore + 8) Sleep(0);
            }
        }
        EXPECT_EQ(0, torn) << "blocks processed with coefficients from two records";
        EXPECT_GT(matchedA, 0);
        EXPECT_GT(matchedB, 0);
        EXPECT_GE(editor.applies.load(), 2000);
        EXPECT_GE(editor.reads.load(), 2000);
    }
}

}  // namespace
