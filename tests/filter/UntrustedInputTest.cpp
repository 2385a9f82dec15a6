// What other filters hand the reverb filter: samples whose length, pointer or
// size cannot be trusted, output buffers from a broken allocator, and media
// types attached to samples while streaming.

#include <windows.h>

#include <uuids.h>

#include <cstring>
#include <memory>

#include "FilterTest.h"
#include "HostileSample.h"
#include "TransformInputPin.h"

namespace {

using UntrustedInputTest = FilterTest;

ComPtr<IMemInputPin> MemInput(ReverbRig& rig) {
    return ComPtr<IPin>(rig.reverb->GetPin(0)).as<IMemInputPin>(IID_IMemInputPin);
}

ReverbParamsEx Current(IReverbControl* control) {
    ReverbParamsEx record = {};
    control->GetParameters(ALL_PARAMS, &record);
    return record;
}

// A sample with these bytes in a buffer of exactly their size.
ComPtr<CHostileSample> SampleOf(const std::vector<BYTE>& bytes, bool discontinuity = false) {
    HostileSamplePlan plan;
    plan.bufferBytes = static_cast<LONG>(bytes.size());
    plan.actual = plan.bufferBytes;
    plan.discontinuity = discontinuity;
    auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(plan));
    if (sample && !bytes.empty()) std::memcpy(sample->Data(), bytes.data(), bytes.size());
    return sample;
}

// Upstream says more (or less) than its buffer holds: refused before a byte
// is read, nothing goes downstream, and the stream carries on.
TEST_F(UntrustedInputTest, InputSamplesThatMisstateTheirBuffer) {
    struct Case {
        const char* name;
        LONG bufferBytes;
        LONG actual;
        HRESULT pointerResult;
        bool nullPointer;
        HRESULT expected;
    };
    const Case cases[] = {
        {"length beyond the buffer", 400, 4000, S_OK, false, VFW_E_BUFFER_OVERFLOW},
        {"length one byte beyond", 400, 401, S_OK, false, VFW_E_BUFFER_OVERFLOW},
        {"negative length", 400, -4, S_OK, false, E_INVALIDARG},
        {"pointer refused", 400, 400, E_FAIL, false, E_POINTER},
        {"null pointer with data", 400, 400, S_OK, true, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());
        const ReverbParamsEx before = Current(rig.control());

        HostileSamplePlan plan;
        plan.bufferBytes = c.bufferBytes;
        plan.actual = c.actual;
        plan.pointerResult = c.pointerResult;
        plan.nullPointer = c.nullPointer;
        plan.discontinuity = true;
        auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(plan));
        ASSERT_TRUE(sample);
        EXPECT_HR(c.expected, MemInput(rig)->Receive(sample.get()));
        EXPECT_EQ(0u, rig.sink->SampleCount());
        EXPECT_TRUE(rig.reverb->InputPin()->IsConnected());
        const ReverbParamsEx after = Current(rig.control());
        EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));

        // The next honest sample is processed as if nothing had come before.
        const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 2, 100);
        EXPECT_HR(S_OK, MemInput(rig)->Receive(SampleOf(input, true).get()));
        ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, 2, 2);
        EXPECT_TRUE(reference.Follow(rig.sink->Samples(), input) == rig.sink->AllBytes());
    }
}

// A broken allocator downstream: an output buffer without a usable pointer,
// or without room for one frame, is refused in Receive and in the drain
// after end of stream (which would otherwise never end).
TEST_F(UntrustedInputTest, OutputBuffersFromABrokenAllocator) {
    struct Case {
        const char* name;
        HostileSamplePlan plan;
        HRESULT expected;
    };
    HostileSamplePlan refused, null, tiny;
    refused.bufferBytes = null.bufferBytes = 16384;
    refused.pointerResult = E_FAIL;
    null.nullPointer = true;
    tiny.bufferBytes = 2;  // half a 16-bit stereo frame
    const Case cases[] = {
        {"pointer refused", refused, E_POINTER},
        {"null pointer", null, E_POINTER},
        {"smaller than one frame", tiny, VFW_E_BUFFER_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
        // The first buffer is sound, every later one broken.
        volatile LONG handedOut = 0;
        auto allocator = ComPtr<CHostileAllocator>::adopt(CHostileAllocator::Create([&]() {
            HostileSamplePlan sound;
            sound.bufferBytes = 16384;
            return InterlockedIncrement(&handedOut) == 1 ? sound : c.plan;
        }));
        rig.sink->OfferAllocator(allocator.get());
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());

        ASSERT_HR(S_OK, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 2, 500), 0, 10, true)));
        ASSERT_EQ(1u, rig.sink->SampleCount());
        EXPECT_HR(c.expected, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 2, 500), 10, 20)));
        EXPECT_EQ(1u, rig.sink->SampleCount());

        Worker end([&] { return rig.EndOfStream(); });
        const bool finished = end.Wait(10000);
        if (!finished) rig.sink->SetReceiveResult(E_FAIL);  // a drain that never ends
        ASSERT_TRUE(finished) << "the tail was never drained";
        EXPECT_HR(c.expected, end.result());
        EXPECT_EQ(1u, rig.sink->SampleCount());
    }
}

// A media type attached to a sample: the formats the connection can carry
// are taken from that sample on (the engine restarts for them and the editor
// hears of it); the same format changes nothing; anything else is refused
// before a byte of it is processed.
TEST_F(UntrustedInputTest, MediaTypeChangesOnASample) {
    struct Case {
        const char* name;
        WORD connectedChannels;
        int stereoOutput;
        CMediaType attached;
        HRESULT expected;
        WORD channelsAfter;  // of the input from this sample on
        bool restarts;       // the engine starts afresh
    };
    CMediaType extensibleStereo = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    {
        WAVEFORMATEXTENSIBLE ext = {};
        std::memcpy(&ext, extensibleStereo.Format(), sizeof(WAVEFORMATEX));
        ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        ext.Format.cbSize = 22;
        ext.Samples.wValidBitsPerSample = 16;
        ext.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
        ext.SubFormat = MEDIASUBTYPE_PCM;
        extensibleStereo.SetFormat(reinterpret_cast<const BYTE*>(&ext), sizeof(ext));
    }
    const Case cases[] = {
        {"the same type", 2, 1, MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16), S_OK, 2, false},
        {"the same format, extensible", 2, 1, extensibleStereo, S_OK, 2, false},
        {"stereo to mono, output stays stereo", 2, 1, MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 16), S_OK, 1, true},
        {"mono to stereo on a stereo output", 1, 1, MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16), S_OK, 2, true},
        {"mono to stereo on a mono output", 1, 0, MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16),
         VFW_E_INVALIDMEDIATYPE, 1, false},
        {"another rate", 2, 1, MakeAudioType(WAVE_FORMAT_PCM, 2, 48000, 16), VFW_E_INVALIDMEDIATYPE, 2, false},
        {"another sample format", 2, 1, MakeAudioType(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32), VFW_E_INVALIDMEDIATYPE,
         2, false},
        {"8-bit", 2, 1, MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 8), VFW_E_INVALIDMEDIATYPE, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(MakeAudioType(WAVE_FORMAT_PCM, c.connectedChannels, 44100, 16));
        rig.control()->SetStereoOutput(c.stereoOutput);
        ASSERT_HR(S_OK, rig.Connect());
        const WORD outChannels = rig.outputFormat().nChannels;
        NotifyWindow editor;
        ASSERT_HR(S_OK, rig.control()->RegisterNotifyWindow(editor.handle(), 0));
        ASSERT_HR(S_OK, rig.Pause());

        const std::vector<BYTE> first = Signal(WAVE_FORMAT_PCM, c.connectedChannels, 700, 1);
        const std::vector<BYTE> second = Signal(WAVE_FORMAT_PCM, c.channelsAfter, 900, 2);
        const std::vector<BYTE> third = Signal(WAVE_FORMAT_PCM, c.channelsAfter, 300, 3);
        ASSERT_HR(S_OK, rig.Push(Buffer(first, 0, 10, true)));
        editor.Pump();
        editor.commands.clear();
        TestBuffer changed = Buffer(second, 10, 20);
        changed.type = std::make_shared<CMediaType>(c.attached);
        EXPECT_HR(c.expected, rig.Push(changed));

        WAVEFORMATEX format = {};
        ASSERT_HR(S_OK, rig.control()->GetMediaFormat(&format, 0));
        EXPECT_EQ(c.channelsAfter, format.nChannels);
        EXPECT_EQ(44100u, format.nSamplesPerSec);
        EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
        EXPECT_EQ(c.channelsAfter * 2, format.nBlockAlign);
        editor.Pump();
        EXPECT_EQ(c.restarts ? 1u : 0u, editor.commands.size()) << "the editor hears of real changes only";
        if (c.restarts && !editor.commands.empty()) {
            EXPECT_EQ(MAKEWPARAM(WM_REVERB_FORMAT, 0), editor.commands[0].wParam);
        }

        ReferenceEngine reference(WAVE_FORMAT_PCM, 44100, c.connectedChannels, outChannels);
        std::vector<BYTE> expected = reference.Process(first.data(), 700);
        if (FAILED(c.expected)) {
            // The stream ended there (its tail played out): nothing of the
            // refused sample was processed.
            EXPECT_EQ(1, rig.sink->EndOfStreamCount());
            const auto samples = rig.sink->Samples();
            ASSERT_FALSE(samples.empty());
            EXPECT_TRUE(samples[0].data == expected);
            for (size_t i = 1; i < samples.size(); ++i) EXPECT_HR(VFW_E_SAMPLE_TIME_NOT_SET, samples[i].timeResult);
            continue;
        }
        ASSERT_HR(S_OK, rig.Push(Buffer(third, 20, 30)));
        if (c.restarts) {
            reference.engine().reinitialise(44100, c.channelsAfter, outChannels);
            reference.engine().apply(ALL_PARAMS, FactoryPresets[0]);
        }
        for (const auto* piece : {&second, &third}) {
            const auto out = reference.Process(piece->data(), static_cast<LONG>(piece->size() / (c.channelsAfter * 2)));
            expected.insert(expected.end(), out.begin(), out.end());
        }
        EXPECT_TRUE(rig.sink->AllBytes() == expected) << "output differs from the engine";
        const auto samples = rig.sink->Samples();
        for (const ReceivedSample& s : samples) EXPECT_FALSE(s.hasType) << "the output type does not change";
        EXPECT_EQ(0, rig.sink->EndOfStreamCount());
    }
}

}  // namespace
