// The sample path: input samples spread over output buffers, times and
// flags, the tail after end of stream, the bypass while the channel setting
// and the connection disagree. Output is compared with the engine driven
// directly with the same input and the same calls.

#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "FilterTest.h"
#include "ReverbLimits.h"

namespace {

using StreamingTest = FilterTest;

WORD Bits(WORD tag) { return tag == WAVE_FORMAT_PCM ? 16 : 32; }

REFERENCE_TIME TimeOf(size_t frames, DWORD rate) {
    return static_cast<REFERENCE_TIME>(frames) * 10000000 / rate;
}

ReverbParamsEx Record(int decayTenths, int stereoOutput) {
    ReverbParamsEx record = {};
    record.params = FactoryPresets[0];
    record.params.decayTenths = decayTenths;
    record.stereoOutput = stereoOutput;
    return record;
}

bool Untimed(const ReceivedSample& s) {
    return s.timeResult == VFW_E_SAMPLE_TIME_NOT_SET && !s.syncPoint && !s.discontinuity &&
           FAILED(s.mediaTimeResult) && !s.hasType;
}

struct FormatCase {
    const char* name;
    WORD tag;
    WORD inChannels;
    int stereoOutput;
    DWORD rate;
    int decayTenths;
};

TEST_F(StreamingTest, OutputAndTailMatchTheEngine) {
    const FormatCase cases[] = {
        {"pcm16 stereo 44.1k", WAVE_FORMAT_PCM, 2, 1, 44100, 25},
        {"pcm16 mono to stereo 22k", WAVE_FORMAT_PCM, 1, 1, 22050, 10},
        {"pcm16 mono to mono 48k", WAVE_FORMAT_PCM, 1, 0, 48000, 7},
        {"float stereo 48k", WAVE_FORMAT_IEEE_FLOAT, 2, 1, 48000, 40},
        {"float mono to stereo 44.1k", WAVE_FORMAT_IEEE_FLOAT, 1, 1, 44100, 25},
        {"float mono to mono 32k", WAVE_FORMAT_IEEE_FLOAT, 1, 0, 32000, 3},
    };
    const LONG bufferBytes = 16384;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(c.tag, c.inChannels, c.rate, Bits(c.tag)));
        rig.source->SetAllocatorRequest(2, bufferBytes);
        const ReverbParamsEx record = Record(c.decayTenths, c.stereoOutput);
        rig.control()->SetParameter(ALL_PARAMS, &record);
        ASSERT_HR(S_OK, rig.Connect());
        const WORD outChannels = rig.outputFormat().nChannels;
        ReferenceEngine reference(c.tag, c.rate, c.inChannels, outChannels, record.params);
        const LONG outFramesPerBuffer = bufferBytes / reference.outBlock();
        const LONG maxFrames = bufferBytes / reference.inBlock();

        DebugCapture debug;
        ASSERT_HR(S_OK, rig.Pause());
        EXPECT_EQ(1, debug.Count("Start steaming\n"));
        const size_t sizes[] = {static_cast<size_t>(maxFrames), 777, 1, static_cast<size_t>(maxFrames / 2 + 3)};
        size_t total = 0;
        for (size_t s : sizes) total += s;
        const std::vector<BYTE> input = Signal(c.tag, c.inChannels, total);
        size_t position = 0;
        for (size_t s : sizes) {
            std::vector<BYTE> bytes(input.begin() + position * reference.inBlock(),
                                    input.begin() + (position + s) * reference.inBlock());
            ASSERT_HR(S_OK, rig.Push(Buffer(bytes, TimeOf(position, c.rate), TimeOf(position + s, c.rate),
                                            position == 0)));
            position += s;
        }
        ASSERT_HR(S_OK, rig.EndOfStream());
        EXPECT_EQ(1, debug.Count("EndOfStream started...\n"));
        EXPECT_EQ(1, debug.Count("EndOfStream finished.\n"));
        EXPECT_EQ(0, debug.Count("LxReverbAM::Process: Must treat stereo buffer as mono.\n"));
        ASSERT_HR(S_OK, rig.Stop());
        EXPECT_EQ(1, rig.sink->EndOfStreamCount());

        // Each input sample: as many buffers as its frames need, the first
        // with its times; then the tail in full untimed buffers.
        const auto samples = rig.sink->Samples();
        size_t index = 0;
        position = 0;
        for (size_t s : sizes) {
            const size_t pieces = std::max<size_t>(1, (s + outFramesPerBuffer - 1) / outFramesPerBuffer);
            ASSERT_LE(index + pieces, samples.size());
            EXPECT_HR(S_OK, samples[index].timeResult);
            EXPECT_EQ(TimeOf(position, c.rate), samples[index].start);
            EXPECT_EQ(position == 0, samples[index].discontinuity);
            for (size_t p = 1; p < pieces; ++p) EXPECT_TRUE(Untimed(samples[index + p]));
            index += pieces;
            position += s;
        }
        const uint32_t tail = static_cast<uint32_t>(c.decayTenths) * 3u * c.rate / 20u;
        if (c.rate == 44100 && c.decayTenths == 25) {
            EXPECT_EQ(165375u, tail);
        }
        size_t tailFrames = 0;
        for (size_t i = index; i < samples.size(); ++i) {
            const size_t frames = samples[i].data.size() / reference.outBlock();
            EXPECT_TRUE(Untimed(samples[i]));
            if (i + 1 < samples.size()) {
                EXPECT_EQ(static_cast<size_t>(outFramesPerBuffer), frames);
            }
            tailFrames += frames;
        }
        EXPECT_EQ(tail, tailFrames);

        EXPECT_TRUE(reference.Follow(samples, input) == rig.sink->AllBytes()) << "output differs from the engine";
    }
}

TEST_F(StreamingTest, OneInputSampleSpreadsOverTwoOutputSamples) {
    ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 16));
    rig.source->SetAllocatorRequest(2, 8192);
    ASSERT_HR(S_OK, rig.Connect());
    ALLOCATOR_PROPERTIES props = {};
    rig.sink->InputPin()->Allocator()->GetProperties(&props);
    EXPECT_EQ(8192, props.cbBuffer) << "output buffers follow the input side";
    EXPECT_EQ(2, props.cBuffers);
    ASSERT_HR(S_OK, rig.Pause());

    const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 1, 4096);
    TestBuffer full = Buffer(input, 1000, 929798, true);
    full.hasMediaTime = true;
    full.mediaStart = 0;
    full.mediaStop = 4096;
    ASSERT_HR(S_OK, rig.Push(full));

    const auto samples = rig.sink->Samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(8192u, samples[0].data.size());
    EXPECT_EQ(8192u, samples[1].data.size());
    EXPECT_HR(S_OK, samples[0].timeResult);
    EXPECT_EQ(1000, samples[0].start);
    EXPECT_EQ(929798, samples[0].stop);
    EXPECT_TRUE(samples[0].syncPoint);
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_HR(S_OK, samples[0].mediaTimeResult);
    EXPECT_EQ(0, samples[0].mediaStart);
    EXPECT_EQ(4096, samples[0].mediaStop);
    EXPECT_FALSE(samples[0].hasType);
    EXPECT_TRUE(Untimed(samples[1]));

    ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, 1, 2);
    EXPECT_TRUE(reference.Follow(samples, input) == rig.sink->AllBytes());
}

TEST_F(StreamingTest, TimesOfEmptyAndPartlyTimedSamples) {
    ReverbRig rig(MakeAudioType(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32));
    rig.source->SetAllocatorRequest(2, 8192);
    ASSERT_HR(S_OK, rig.Connect());
    ASSERT_HR(S_OK, rig.Pause());

    const std::vector<BYTE> input = Signal(WAVE_FORMAT_IEEE_FLOAT, 2, 300);
    const std::vector<BYTE> part(input.begin(), input.begin() + 800);
    TestBuffer empty = Buffer({}, 500, 600, true);
    TestBuffer startOnly = Buffer(part, 700, 0);
    startOnly.hasStop = false;
    TestBuffer untimed = Buffer(std::vector<BYTE>(input.begin() + 800, input.end()), 0, 0);
    untimed.hasStart = untimed.hasStop = false;
    for (const TestBuffer& b : {empty, startOnly, untimed}) ASSERT_HR(S_OK, rig.Push(b));

    const auto samples = rig.sink->Samples();
    ASSERT_EQ(3u, samples.size());
    EXPECT_TRUE(samples[0].data.empty());
    EXPECT_HR(S_OK, samples[0].timeResult);
    EXPECT_EQ(500, samples[0].start);
    EXPECT_EQ(600, samples[0].stop);
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, samples[1].timeResult) << "a start without a stop gives no times";
    EXPECT_EQ(part.size(), samples[1].data.size());
    EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, samples[2].timeResult);
    EXPECT_TRUE(samples[2].syncPoint);

    ReferenceEngine reference(WAVE_FORMAT_IEEE_FLOAT, 48000, 2, 2);
    EXPECT_TRUE(reference.Follow(samples, input) == rig.sink->AllBytes());
}

TEST_F(StreamingTest, TrailingPartialFrameIsDropped) {
    ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    rig.source->SetAllocatorRequest(2, 8192);
    ASSERT_HR(S_OK, rig.Connect());
    ASSERT_HR(S_OK, rig.Pause());

    const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 2, 100);
    std::vector<BYTE> ragged = input;
    ragged.resize(input.size() + 2, 0x7f);  // half a frame more
    const TestBuffer buffers[] = {Buffer(ragged, 0, 100, true), Buffer({1, 2, 3}, 100, 200)};
    for (const TestBuffer& b : buffers) {
        Worker push([&] { return rig.Push(b); });
        const bool finished = push.Wait(10000);
        // A Receive that loops for ever ends once delivery fails.
        if (!finished) rig.sink->SetReceiveResult(E_FAIL);
        ASSERT_TRUE(finished) << "Receive never finished";
        EXPECT_HR(S_OK, push.result());
    }

    const auto samples = rig.sink->Samples();
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(input.size(), samples[0].data.size());
    EXPECT_TRUE(samples[1].data.empty());
    EXPECT_EQ(100, samples[1].start);
    ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, 2, 2);
    EXPECT_TRUE(reference.Follow(samples, input) == rig.sink->AllBytes());
}

TEST_F(StreamingTest, NoDiscontinuityNoTail) {
    ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_HR(S_OK, rig.Connect());
    ASSERT_HR(S_OK, rig.Pause());
    ASSERT_HR(S_OK, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 2, 500), 0, 100)));
    ASSERT_HR(S_OK, rig.EndOfStream());
    EXPECT_EQ(1u, rig.sink->SampleCount());
    EXPECT_EQ(1, rig.sink->EndOfStreamCount());
}

// A change accepted while a float tail plays ends it; a 16-bit tail plays on.
TEST_F(StreamingTest, ParameterChangeDuringTheTail) {
    struct Case {
        const char* name;
        WORD tag;
        int change;  // 0 SetParameter(3), 1 SetParameter(4), 2 SetStereoOutput(0)
        bool endsEarly;
    };
    const Case cases[] = {
        {"float, decay changed", WAVE_FORMAT_IEEE_FLOAT, 0, true},
        {"float, stereo setting changed", WAVE_FORMAT_IEEE_FLOAT, 2, true},
        {"float, rejected identifier", WAVE_FORMAT_IEEE_FLOAT, 1, false},
        {"pcm16, decay changed", WAVE_FORMAT_PCM, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(c.tag, 2, 44100, Bits(c.tag)));
        rig.source->SetAllocatorRequest(2, 16384);
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());
        ASSERT_HR(S_OK, rig.Push(Buffer(Signal(c.tag, 2, 1000), 0, 100, true)));
        const size_t before = rig.sink->SampleCount();

        rig.sink->BlockReceive();
        Worker end([&] { return rig.EndOfStream(); });
        ASSERT_TRUE(rig.sink->WaitUntilReceiveBlocked(10000));
        const ReverbParamsEx record = Record(30, 1);
        if (c.change == 0) rig.control()->SetParameter(3, &record);
        if (c.change == 1) rig.control()->SetParameter(4, &record);
        if (c.change == 2) rig.control()->SetStereoOutput(0);
        rig.sink->ReleaseReceive();
        ASSERT_TRUE(end.Wait(20000));
        EXPECT_HR(S_OK, end.result());

        const size_t frames = 16384 / (Bits(c.tag) / 8 * 2);
        const size_t fullTail = (165375 + frames - 1) / frames;
        EXPECT_EQ(c.endsEarly ? 1u : fullTail, rig.sink->SampleCount() - before);
        EXPECT_EQ(1, rig.sink->EndOfStreamCount());
    }
}

// Changing stereoOutput while a mono input streams: each later input
// sample's first buffer carries the type that now fits, and the engine is
// bypassed (the dry input in the connected format) until the pins reconnect.
TEST_F(StreamingTest, StereoSettingChangedWhileStreaming) {
    struct Case {
        const char* name;
        int connectedWith;
        const char* message;
    };
    const Case cases[] = {
        {"expansion turned off on a stereo output", 1, "LxReverbAM::Process: Must treat stereo buffer as mono.\n"},
        {"expansion turned on on a mono output", 0, "LxReverbAM::Process: Must treat mono buffer as stereo.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 16));
        rig.source->SetAllocatorRequest(2, 8192);
        rig.control()->SetStereoOutput(c.connectedWith);
        ASSERT_HR(S_OK, rig.Connect());
        const WORD outChannels = c.connectedWith ? 2 : 1;
        ASSERT_EQ(outChannels, rig.outputFormat().nChannels);
        ASSERT_HR(S_OK, rig.Pause());
        DebugCapture debug;

        const std::vector<BYTE> first = Signal(WAVE_FORMAT_PCM, 1, 1000, 1);
        const std::vector<BYTE> bypassed = Signal(WAVE_FORMAT_PCM, 1, 4096, 2);
        const std::vector<BYTE> last = Signal(WAVE_FORMAT_PCM, 1, 1500, 3);
        ASSERT_HR(S_OK, rig.Push(Buffer(first, 0, 10, true)));
        const size_t before = rig.sink->SampleCount();
        rig.control()->SetStereoOutput(!c.connectedWith);
        ASSERT_HR(S_OK, rig.Push(Buffer(bypassed, 10, 20)));
        ASSERT_HR(S_OK, rig.Push(Buffer(bypassed, 20, 30)));
        const size_t bypassSamples = rig.sink->SampleCount() - before;
        rig.control()->SetStereoOutput(c.connectedWith);
        ASSERT_HR(S_OK, rig.Push(Buffer(last, 30, 40)));
        EXPECT_EQ(static_cast<int>(bypassSamples), debug.Count(c.message)) << "one message per block";
        // The draining tail is bypassed too: nothing but end of stream.
        rig.control()->SetStereoOutput(!c.connectedWith);
        ASSERT_HR(S_OK, rig.EndOfStream());
        EXPECT_EQ(static_cast<int>(bypassSamples) + 1, debug.Count(c.message));
        EXPECT_EQ(1, rig.sink->EndOfStreamCount());

        auto samples = rig.sink->Samples();
        const size_t perInput = bypassSamples / 2;
        ASSERT_EQ(before + 2 * perInput + 1, samples.size());

        std::vector<BYTE> dry;  // the mono input in the connected output format
        for (size_t i = 0; i < bypassed.size(); i += 2)
            for (WORD ch = 0; ch < outChannels; ++ch) dry.insert(dry.end(), &bypassed[i], &bypassed[i] + 2);
        for (int round = 0; round < 2; ++round) {
            const size_t start = before + round * perInput;
            ASSERT_TRUE(samples[start].hasType);
            const auto* format = reinterpret_cast<const WAVEFORMATEX*>(samples[start].type.Format());
            EXPECT_EQ(3 - outChannels, format->nChannels);
            EXPECT_EQ((3 - outChannels) * 2, format->nBlockAlign);
            EXPECT_EQ(44100u, format->nSamplesPerSec);
            std::vector<BYTE> got;
            for (size_t i = start; i < start + perInput; ++i) {
                if (i > start) {
                    EXPECT_FALSE(samples[i].hasType);
                }
                got.insert(got.end(), samples[i].data.begin(), samples[i].data.end());
            }
            EXPECT_TRUE(got == dry);
        }
        EXPECT_FALSE(samples.back().hasType);

        // The engine only ever saw the first and the last sample.
        ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, 1, outChannels);
        std::vector<BYTE> expected = reference.Process(first.data(), 1000);
        std::vector<BYTE> afterwards = reference.Process(last.data(), 1500);
        EXPECT_TRUE(samples[0].data == expected);
        EXPECT_TRUE(samples.back().data == afterwards);
    }
}

// Rates that the engine cannot get memory for are refused at connection;
// behind that, starting still fails rather than stream silence.
TEST_F(StreamingTest, StartFailsWhenTheEngineCannotGetItsMemory) {
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    ASSERT_TRUE(base);
    const WAVEFORMATEX huge = {WAVE_FORMAT_PCM, 2, 0x7fffffff, 0, 4, 16, 0};
    EXPECT_HR(E_OUTOFMEMORY, filter->LxReverbAM::StartStreaming(&huge, &huge));
}

// The tail is 1.5 times the decay time, whatever the record says: computed
// without overflow, never negative, never longer than the documented cap.
TEST_F(StreamingTest, TailLengthStaysWithinItsBounds) {
    struct Case {
        const char* name;
        int32_t decayTenths;
        DWORD rate;
        int64_t frames;
    };
    const Case cases[] = {
        {"the editor's longest decay", 200, 8000, 30 * 8000},
        {"negative decay", -5, 8000, 0},
        {"a decay whose 32-bit product wraps", 178957, 8000, ReverbLimits::MAX_TAIL_SECONDS * 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 1, c.rate, 16));
        rig.source->SetAllocatorRequest(2, 16384);
        const ReverbParamsEx record = Record(c.decayTenths, 0);
        rig.control()->SetParameter(ALL_PARAMS, &record);
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());
        ASSERT_HR(S_OK, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 1, 100), 0, 10, true)));
        const size_t before = rig.sink->SampleCount();

        // Past the expected length the sink gives up, so that a runaway tail
        // ends the drain instead of the test.
        const size_t limit = before + static_cast<size_t>(c.frames / 8192) + 3;
        Worker end([&] { return rig.EndOfStream(); });
        while (!end.Wait(20)) {
            if (rig.sink->SampleCount() > limit) rig.sink->SetReceiveResult(E_FAIL);
        }
        EXPECT_HR(S_OK, end.result());
        const auto samples = rig.sink->Samples();
        int64_t tail = 0;
        for (size_t i = before; i < samples.size(); ++i) tail += static_cast<int64_t>(samples[i].data.size() / 2);
        EXPECT_EQ(c.frames, tail);
        EXPECT_EQ(1, rig.sink->EndOfStreamCount());
    }
}

// A SetParameter from the editor's thread while StartStreaming is between
// its snapshot of the record and the engine's restart must not be lost: the
// engine plays what the filter reports (and would save).
TEST_F(StreamingTest, ParameterChangeWhileStartingIsNotLost) {
    ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_HR(S_OK, rig.Connect());
    ReverbParamsEx changed = Record(40, 1);
    changed.params.mixPercent = 80;
    changed.params.inputGainDb = -6;

    struct Gap {
        IReverbControl* control;
        const ReverbParamsEx* record;
        std::unique_ptr<Worker> editor;
        static void Hook(void* self) {
            auto* gap = static_cast<Gap*>(self);
            gap->editor = std::make_unique<Worker>(
                [gap] { return gap->control->SetParameter(ALL_PARAMS, gap->record); });
            // Time enough for the call to finish, unless it has to wait for the start.
            gap->editor->Wait(500);
        }
    } gap{rig.control(), &changed, nullptr};
    LxReverbAM::startStreamingGap = Gap::Hook;
    LxReverbAM::startStreamingGapContext = &gap;
    const HRESULT paused = rig.Pause();
    LxReverbAM::startStreamingGap = nullptr;
    LxReverbAM::startStreamingGapContext = nullptr;
    ASSERT_HR(S_OK, paused);
    ASSERT_TRUE(gap.editor);
    ASSERT_TRUE(gap.editor->Wait(10000));

    ReverbParamsEx now = {};
    rig.control()->GetParameters(ALL_PARAMS, &now);
    EXPECT_EQ(0, std::memcmp(&changed, &now, sizeof(now)));
    const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 2, 2000);
    ASSERT_HR(S_OK, rig.Push(Buffer(input, 0, 10, true)));
    ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, 2, 2, changed.params);
    EXPECT_TRUE(reference.Follow(rig.sink->Samples(), input) == rig.sink->AllBytes())
        << "the engine plays an older setting than the filter reports";
}

}  // namespace
