// What other filters hand the reverb filter: samples whose length, pointer or
// size cannot be trusted, and output buffers from a broken allocator.

#include <windows.h>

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
    HostileSampleSpec spec;
    spec.bufferBytes = static_cast<LONG>(bytes.size());
    spec.actual = spec.bufferBytes;
    spec.discontinuity = discontinuity;
    auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(spec));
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

        HostileSampleSpec spec;
        spec.bufferBytes = c.bufferBytes;
        spec.actual = c.actual;
        spec.pointerResult = c.pointerResult;
        spec.nullPointer = c.nullPointer;
        spec.discontinuity = true;
        auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(spec));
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
        HostileSampleSpec spec;
        HRESULT expected;
    };
    HostileSampleSpec refused, null, tiny;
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
            HostileSampleSpec sound;
            sound.bufferBytes = 16384;
            return InterlockedIncrement(&handedOut) == 1 ? sound : c.spec;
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

}  // namespace
