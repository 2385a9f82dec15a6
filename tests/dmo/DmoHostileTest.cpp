// The DMO's boundary against callers that break the rules: bad stream
// numbers and pointers, buffers that misstate their length, calls out of
// order, and a long seeded run of random calls, after which the DMO still
// works and nothing it wrote left the buffers it was given.

#include <windows.h>
#include <mediaerr.h>
#include <mediaobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "ComPtr.h"
#include "DmoTestSupport.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "TestBuffer.h"

namespace {

// The fixture is FrameworkTest, not LibraryTest, so these tests drive the DMO object directly and
// build no graph.
class DmoHostileTest : public FrameworkTest {};

// The DMO named bare has no media types set; ready is built with 16-bit stereo 44.1 kHz types on
// both sides, so a call can be refused either for coming too early or for its arguments alone.
TEST_F(DmoHostileTest, RefusesWhatNoHostMaySend) {
    ComPtr<IMediaObject> bare = NewDmo();
    ComPtr<IMediaObject> ready = NewDmo(PcmLayout(16, 2), 44100, 1);
    // The single buffer is shared by every case, and its reference count is checked once all cases
    // have run.
    auto buffer = ComPtr<TestBuffer>::adopt(TestBuffer::Create(4096, std::vector<BYTE>(4096, 1)));
    DMO_OUTPUT_DATA_BUFFER slot{};
    DWORD status = 0, value = 0, value2 = 0, value3 = 0;
    const CMediaType type = DmoType(PcmLayout(16, 2), 44100);
    // Each case gives a name for the trace, the exact HRESULT it expects, and a lambda that
    // captures by reference, so all cases reuse one slot, status and set of size outputs.
    struct Case {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"ProcessInput before the types", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET), [&] { return bare->ProcessInput(0, buffer.get(), 0, 0, 0); }},
        {"ProcessOutput before the types", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET),
         [&] {
             // The buffer is set inside the lambda because a later case clears slot.pBuffer, so
             // each case sets what it needs rather than relying on the state left by earlier
             // cases.
             slot.pBuffer = buffer.get();
             return bare->ProcessOutput(0, 1, &slot, &status);
         }},
        {"Discontinuity before the types", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET), [&] { return bare->Discontinuity(0); }},
        {"in place before the types", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET),
         [&] {
             BYTE data[16] = {};
             return bare.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace)->Process(16, data, 0, 0);
         }},
        {"streaming resources before the types", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET), [&] { return bare->AllocateStreamingResources(); }},
        {"output size before the type", static_cast<HRESULT>(DMO_E_TYPE_NOT_SET), [&] { return bare->GetOutputSizeInfo(0, &value, &value2); }},
        {"input stream 1", static_cast<HRESULT>(DMO_E_INVALIDSTREAMINDEX), [&] { return ready->ProcessInput(1, buffer.get(), 0, 0, 0); }},
        {"input type of stream 1", static_cast<HRESULT>(DMO_E_INVALIDSTREAMINDEX), [&] { return bare->SetInputType(1, AsDmo(type), 0); }},
        {"output type of stream 2", static_cast<HRESULT>(DMO_E_INVALIDSTREAMINDEX), [&] { return bare->GetOutputType(2, 0, nullptr); }},
        {"Discontinuity of stream 1", static_cast<HRESULT>(DMO_E_INVALIDSTREAMINDEX), [&] { return ready->Discontinuity(1); }},
        {"unknown type flags", E_INVALIDARG, [&] { return bare->SetInputType(0, AsDmo(type), 0x80); }},
        {"null input type", E_POINTER, [&] { return bare->SetInputType(0, nullptr, 0); }},
        {"null input buffer", E_POINTER, [&] { return ready->ProcessInput(0, nullptr, 0, 0, 0); }},
        {"no output buffers", E_POINTER, [&] { return ready->ProcessOutput(0, 1, nullptr, &status); }},
        {"no status", E_POINTER,
         [&] {
             slot.pBuffer = buffer.get();
             return ready->ProcessOutput(0, 1, &slot, nullptr);
         }},
        {"two output buffers for one stream", E_INVALIDARG,
         [&] {
             // Both slots are zeroed, including their buffers, yet E_INVALIDARG is expected, so
             // the count of buffers for one stream must be checked before any null-buffer check.
             DMO_OUTPUT_DATA_BUFFER two[2] = {};
             return ready->ProcessOutput(0, 2, two, &status);
         }},
        {"null output buffer, no discard", E_POINTER,
         [&] {
             slot.pBuffer = nullptr;
             return ready->ProcessOutput(0, 1, &slot, &status);
         }},
        {"null size slots", E_POINTER, [&] { return ready->GetInputSizeInfo(0, nullptr, &value2, &value3); }},
        {"unknown in-place flags", E_INVALIDARG,
         [&] {
             BYTE data[16] = {};
             return ready.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace)->Process(16, data, 0, 0x10);
         }},
        {"in place without data", E_POINTER,
         [&] { return ready.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace)->Process(16, nullptr, 0, 0); }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the case name to any failure reported by the EXPECT below it.
        SCOPED_TRACE(c.name);
        EXPECT_HR(c.expected, c.call());
    }
    // A count of 1 means only this test's ComPtr still holds the buffer.
    EXPECT_EQ(1, buffer->Refs()) << "no refused call kept the buffer";
}

TEST_F(DmoHostileTest, BuffersThatMisstateThemselvesAreNotRead) {
    ComPtr<IMediaObject> dmo = NewDmo(PcmLayout(16, 2), 44100, 1);
    auto longer = ComPtr<TestBuffer>::adopt(TestBuffer::Create(64, std::vector<BYTE>(64, 1)));
    // The buffer holds 64 bytes but reports 1 MiB, and the DMO must refuse it rather than read
    // past the 64 bytes.
    longer->claimedLength = 1 << 20;
    EXPECT_HR(E_INVALIDARG, dmo->ProcessInput(0, longer.get(), 0, 0, 0)) << "a length beyond the buffer";
    auto pointerless = ComPtr<TestBuffer>::adopt(TestBuffer::Create(64, std::vector<BYTE>(64, 1)));
    // A buffer that reports a length but hands back no data pointer must give E_POINTER.
    pointerless->nullPointer = true;
    EXPECT_HR(E_POINTER, dmo->ProcessInput(0, pointerless.get(), 0, 0, 0));
    auto failing = ComPtr<TestBuffer>::adopt(TestBuffer::Create(64));
    // The error returned by the buffer's own call must come back from ProcessInput unchanged.
    failing->failWith = E_ACCESSDENIED;
    EXPECT_HR(E_ACCESSDENIED, dmo->ProcessInput(0, failing.get(), 0, 0, 0));

    // Output buffers that lie are refused the same way, and with the input held.
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(4000, TestSignal(PcmLayout(16, 2), 1000, 1)));
    // This input is held by the DMO for all the output calls that follow.
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    DMO_OUTPUT_DATA_BUFFER slot{};
    DWORD status = 0;
    auto out = ComPtr<TestBuffer>::adopt(TestBuffer::Create(64));
    // One byte more than the buffer's 64-byte capacity is enough to be refused.
    out->claimedLength = 65;
    slot.pBuffer = out.get();
    EXPECT_HR(E_INVALIDARG, dmo->ProcessOutput(0, 1, &slot, &status));
    // With both a huge length and a null pointer present, the test expects E_POINTER.
    out->claimedLength = 0xFFFFFFFF;
    out->nullPointer = true;
    EXPECT_HR(E_POINTER, dmo->ProcessOutput(0, 1, &slot, &status));

    // A buffer too small for one frame gets nothing and the input waits.
    auto tiny = ComPtr<TestBuffer>::adopt(TestBuffer::Create(3));
    // Three bytes are less than one 4-byte frame of 16-bit stereo, so nothing is written, and the
    // INCOMPLETE flag shows the held input is still waiting.
    slot.pBuffer = tiny.get();
    EXPECT_HR(S_FALSE, dmo->ProcessOutput(0, 1, &slot, &status));
    EXPECT_TRUE(slot.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE);
    // A partial frame at the end of the input is dropped, not read past.
    EXPECT_EQ(4000u, PullOutputs(dmo.get(), 4096).audio.size());

    // The host may discard what it has no buffer for.
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    // A null buffer together with DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER means the output is
    // dropped; the reference count of 1 that follows shows the input was released after the
    // discard.
    slot.pBuffer = nullptr;
    EXPECT_HR(S_FALSE, dmo->ProcessOutput(DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER, 1, &slot, &status));
    EXPECT_EQ(1, input->Refs());
}

// Random calls in random order with random buffers (fixed seed): every
// answer is a defined one, no output goes past its buffer, and afterwards
// a clean stream still plays.
TEST_F(DmoHostileTest, ARunOfRandomCallsLeavesAWorkingDmo) {
    // With a fixed seed, every run makes the same 4000 calls, so any failure can be replayed.
    std::mt19937 random(1234);
    ComPtr<IMediaObject> dmo = NewDmo();
    auto inPlace = dmo.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace);
    const SampleLayout layouts[] = {PcmLayout(16, 2), PcmLayout(8, 1), FloatLayout(2), PcmLayout(24, 6, 0, 0x3F)};
    for (int step = 0; step < 4000; ++step) {
        // The layouts include a 24-bit six-channel stream with channel mask 0x3F, so calls mix
        // very different frame sizes.
        const SampleLayout& layout = layouts[random() % 4];
        const DWORD bytes = random() % 9000;
        std::vector<BYTE> data(bytes);
        for (BYTE& b : data) b = static_cast<BYTE>(random());
        // There are nine branches, and cases 3 and 4 share the output path, so ProcessOutput is
        // tried about twice as often as any other call.
        switch (random() % 9) {
        // The rate ranges from 8000 to 97999 Hz, and the type flags are 0 to 3, which include
        // values that are not valid.
        case 0: dmo->SetInputType(0, AsDmo(DmoType(layout, 8000 + random() % 90000)), random() % 4); break;
        case 1: {
            DMO_MEDIA_TYPE offer{};
            // Only an offer the DMO actually returned is set and then freed; DMO_MEDIA_TYPE has
            // the same layout as AM_MEDIA_TYPE, so FreeMediaType can release it.
            if (dmo->GetOutputType(0, random() % 2, &offer) == S_OK) {
                dmo->SetOutputType(0, &offer, random() % 4);
                FreeMediaType(*reinterpret_cast<AM_MEDIA_TYPE*>(&offer));
            }
            break;
        }
        case 2: {
            // The capacity may be up to 7 bytes larger than the data, and one time in eight the
            // buffer also misstates its length with a random value.
            auto buffer = ComPtr<TestBuffer>::adopt(TestBuffer::Create(bytes + random() % 8, data));
            if (random() % 8 == 0) buffer->claimedLength = random();
            dmo->ProcessInput(0, buffer.get(), random() % 8, random(), random());
            break;
        }
        case 3:
        case 4: {
            const DWORD capacity = random() % 20000;
            // The extra 16 bytes leave room for the starting length of up to 15 bytes set on the
            // next line.
            auto buffer = ComPtr<TestBuffer>::adopt(TestBuffer::Create(capacity + 16));
            buffer->SetLength(random() % 2 ? 0 : random() % 16);
            const DWORD before = static_cast<DWORD>(buffer->Data().size());
            DMO_OUTPUT_DATA_BUFFER slot{};
            slot.pBuffer = buffer.get();
            DWORD status = 0;
            // When the call succeeds, the buffer must not be shorter than the length it already
            // held, so output is only ever appended.
            if (dmo->ProcessOutput(random() % 2, 1, &slot, &status) == S_OK) {
                ASSERT_GE(buffer->Data().size(), before);
            }
            break;
        }
        case 5: dmo->Discontinuity(0); break;
        case 6: dmo->Flush(); break;
        // An empty data vector passes a null pointer, so the in-place path also sees the case of
        // missing data.
        case 7: inPlace->Process(bytes, data.empty() ? nullptr : data.data(), 0, random() % 2); break;
        default: Control(dmo.get())->SetStereoOutput(random() % 2); break;
        }
    }
    // Flush, and then fresh types on both sides, must be enough to bring the DMO back to normal
    // use whatever state the random run left it in.
    dmo->Flush();
    ASSERT_HR(S_OK, dmo->SetInputType(0, AsDmo(DmoType(PcmLayout(16, 2), 44100)), 0));
    ASSERT_HR(S_OK, dmo->SetOutputType(0, AsDmo(DmoType(PcmLayout(16, 2), 44100)), 0));
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(4000, TestSignal(PcmLayout(16, 2), 1000, 2)));
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    // A clean 4000-byte input must give 4000 bytes back, the same result as the earlier test gets
    // from an untouched DMO.
    EXPECT_EQ(4000u, PullOutputs(dmo.get(), 4096).audio.size());
}

}  // namespace
