// The transform's boundary against callers that break the rules: bad stream
// numbers, pointers and flags, calls out of order, buffers that misstate
// their length, and a seeded run of random calls, after which it still
// works and every buffer it locked is unlocked again.

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "ComPtr.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "MftTestSupport.h"
#include "ReverbControl.h"

namespace {

// A media buffer whose lengths may lie; it counts its locks.
class LyingBuffer : public IMFMediaBuffer {
public:
    // The backing store is capacity zeroed bytes, while claimedLength starts at 0 on its own, so
    // each test sets the length it wants reported.
    explicit LyingBuffer(DWORD capacity) : bytes_(capacity) {}
    virtual ~LyingBuffer() = default;
    // Only IUnknown and IMFMediaBuffer are answered, both with the same pointer and a reference
    // added for the caller; any other interface gets a null out pointer and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMFMediaBuffer)) {
            *out = static_cast<IMFMediaBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    // The object deletes itself when the count reaches zero, so the reference taken by new must be
    // given up with an explicit Release once nothing reads the counters any more.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    // A failing lock returns before counting, so a refused lock never changes locks; a successful
    // one counts, reports the true capacity as max but claimedLength as current, and hands out a
    // null data pointer when nullPointer is set.
    HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* max, DWORD* current) override {
        if (failLock) return E_FAIL;
        ++locks;
        if (data) *data = nullPointer ? nullptr : bytes_.data();
        if (max) *max = static_cast<DWORD>(bytes_.size());
        if (current) *current = claimedLength;
        return S_OK;
    }
    // Unlock only undoes the count, so a locks of zero after a call means every successful Lock
    // was matched by an Unlock.
    HRESULT STDMETHODCALLTYPE Unlock() override {
        --locks;
        return S_OK;
    }
    // Reports the claimed length, not the size of the backing store, so the lie reaches callers
    // that ask this way too.
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
        *length = claimedLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
        claimedLength = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override {
        *length = static_cast<DWORD>(bytes_.size());
        return S_OK;
    }

    // Public so a test can set up each lie before handing the buffer over and read the lock count
    // afterwards.
    DWORD claimedLength = 0;
    bool nullPointer = false;
    bool failLock = false;
    // Successful Lock calls minus Unlock calls.
    LONG locks = 0;

private:
    // Starts at one: the reference held by whoever called new.
    volatile LONG refs_ = 1;
    std::vector<BYTE> bytes_;
};

// Wraps the buffer in a new sample, which keeps its own reference to it; neither call's result is
// checked.
ComPtr<IMFSample> SampleWith(LyingBuffer* buffer) {
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.put());
    sample->AddBuffer(buffer);
    return sample;
}

class MftHostileTest : public MfTest {};

// bare has no types set and ready is made with a layout, rate and setting, so each case is refused
// for its one named fault alone.
TEST_F(MftHostileTest, RefusesWhatNoClientMaySend) {
    ComPtr<IMFTransform> bare = NewMft();
    ComPtr<IMFTransform> ready = NewMft(PcmLayout(16, 2), 44100, 1);
    ComPtr<IMFSample> sample = MfSample(std::vector<BYTE>(400, 1));
    // The lambdas capture these by reference and share them, so a case that changes the slot puts
    // it back before returning.
    MFT_OUTPUT_DATA_BUFFER slot{};
    DWORD status = 0;
    ComPtr<IMFMediaType> type;
    MFT_OUTPUT_STREAM_INFO info{};
    struct Case {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"ProcessInput before the types", MF_E_TRANSFORM_TYPE_NOT_SET, [&] { return bare->ProcessInput(0, sample.get(), 0); }},
        {"ProcessOutput before the types", MF_E_TRANSFORM_TYPE_NOT_SET,
         [&] {
             // A sample is supplied, so the types not being set is the only fault left.
             slot.pSample = sample.get();
             return bare->ProcessOutput(0, 1, &slot, &status);
         }},
        {"output status before the types", MF_E_TRANSFORM_TYPE_NOT_SET, [&] { return bare->GetOutputStatus(&status); }},
        {"current output type before it is set", MF_E_TRANSFORM_TYPE_NOT_SET,
         [&] { return bare->GetOutputCurrentType(0, type.put()); }},
        {"input stream 1", MF_E_INVALIDSTREAMNUMBER, [&] { return ready->ProcessInput(1, sample.get(), 0); }},
        {"output stream 1", MF_E_INVALIDSTREAMNUMBER,
         [&] {
             // Only stream 0 exists; the id is reset afterwards so later uses of the shared slot
             // address stream 0 again.
             slot.dwStreamID = 1;
             slot.pSample = sample.get();
             const HRESULT hr = ready->ProcessOutput(0, 1, &slot, &status);
             slot.dwStreamID = 0;
             return hr;
         }},
        {"type of stream 3", MF_E_INVALIDSTREAMNUMBER, [&] { return bare->GetInputAvailableType(3, 0, type.put()); }},
        {"info of stream 1", MF_E_INVALIDSTREAMNUMBER, [&] { return bare->GetOutputStreamInfo(1, &info); }},
        {"unknown type flags", E_INVALIDARG,
         [&] { return bare->SetInputType(0, MfType(PcmLayout(16, 2), 44100).get(), 0x10); }},
        {"input flags", E_INVALIDARG, [&] { return ready->ProcessInput(0, sample.get(), 1); }},
        {"null sample", E_POINTER, [&] { return ready->ProcessInput(0, nullptr, 0); }},
        {"no output slots", E_POINTER, [&] { return ready->ProcessOutput(0, 1, nullptr, &status); }},
        {"two output slots", E_INVALIDARG,
         [&] {
             // Two output slots for a transform that has one output stream.
             MFT_OUTPUT_DATA_BUFFER two[2] = {};
             return ready->ProcessOutput(0, 2, two, &status);
         }},
        {"null type slot", E_POINTER, [&] { return bare->GetInputAvailableType(0, 0, nullptr); }},
        {"null stream info", E_POINTER, [&] { return bare->GetInputStreamInfo(0, nullptr); }},
        {"unknown message", E_NOTIMPL, [&] { return ready->ProcessMessage(static_cast<MFT_MESSAGE_TYPE>(0x7777), 0); }},
    };
    for (const Case& c : cases) {
        // Tags any failure with the case's name, since all the cases run in one loop.
        SCOPED_TRACE(c.name);
        EXPECT_HR(c.expected, c.call());
    }
    // An output without a sample while output waits.
    ASSERT_HR(S_OK, ready->ProcessInput(0, MfSample(TestSignal(PcmLayout(16, 2), 100, 1)).get(), 0));
    // Clears the sample pointer that earlier cases left in the shared slot.
    slot.pSample = nullptr;
    EXPECT_HR(E_INVALIDARG, ready->ProcessOutput(0, 1, &slot, &status));
    // With the discard flag the waiting output is dropped instead of refused, leaving the
    // transform asking for input.
    EXPECT_HR(MF_E_TRANSFORM_NEED_MORE_INPUT,
              ready->ProcessOutput(MFT_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER, 1, &slot, &status))
        << "discarded";
}

// A buffer refused for its length or its pointer must not be left locked.
TEST_F(MftHostileTest, BuffersThatMisstateThemselvesAreNotRead) {
    ComPtr<IMFTransform> mft = NewMft(PcmLayout(16, 2), 44100, 1);
    auto* longer = new LyingBuffer(64);
    // 1 MiB claimed on 64 real bytes.
    longer->claimedLength = 1 << 20;
    EXPECT_HR(E_INVALIDARG, mft->ProcessInput(0, SampleWith(longer).get(), 0)) << "a length beyond the buffer";
    EXPECT_EQ(0, longer->locks);
    auto* pointerless = new LyingBuffer(64);
    pointerless->claimedLength = 64;
    // A plausible length, but Lock hands out a null pointer.
    pointerless->nullPointer = true;
    EXPECT_HR(E_INVALIDARG, mft->ProcessInput(0, SampleWith(pointerless).get(), 0));
    EXPECT_EQ(0, pointerless->locks);
    auto* locked = new LyingBuffer(64);
    // Lock itself fails, and its error comes back from ProcessInput unchanged.
    locked->failLock = true;
    EXPECT_HR(E_FAIL, mft->ProcessInput(0, SampleWith(locked).get(), 0));

    // A held buffer stays locked until consumed, then is unlocked.
    auto* good = new LyingBuffer(4000);
    // 4000 bytes are 1000 frames of 16-bit stereo, at 4 bytes a frame.
    good->claimedLength = 4000;
    ComPtr<IMFSample> sample = SampleWith(good);
    ASSERT_HR(S_OK, mft->ProcessInput(0, sample.get(), 0));
    // The input is held rather than copied, so exactly one lock stays outstanding.
    EXPECT_EQ(1, good->locks);
    // An output buffer too small for one frame: nothing written, an error.
    auto* tiny = new LyingBuffer(3);
    MFT_OUTPUT_DATA_BUFFER slot{};
    ComPtr<IMFSample> tinySample = SampleWith(tiny);
    slot.pSample = tinySample.get();
    DWORD status = 0;
    EXPECT_HR(MF_E_BUFFERTOOSMALL, mft->ProcessOutput(0, 1, &slot, &status));
    EXPECT_EQ(0, tiny->locks);
    // Without a drain the output is as long as the held input, 4000 bytes.
    EXPECT_EQ(4000u, PullSamples(mft.get(), 4096).audio.size());
    // Once everything is consumed the held buffer's lock has been released.
    EXPECT_EQ(0, good->locks);
    // Gives up the references taken by new; each sample still holds its own until it goes out of
    // scope.
    longer->Release();
    pointerless->Release();
    locked->Release();
    good->Release();
    tiny->Release();
}

TEST_F(MftHostileTest, ARunOfRandomCallsLeavesAWorkingTransform) {
    // A fixed seed makes the 3000 steps the same on every run.
    std::mt19937 random(4321);
    ComPtr<IMFTransform> mft = NewMft();
    const SampleLayout layouts[] = {PcmLayout(16, 2), PcmLayout(8, 1), FloatLayout(2), PcmLayout(32, 4, 24, 0x33)};
    const MFT_MESSAGE_TYPE messages[] = {MFT_MESSAGE_COMMAND_FLUSH, MFT_MESSAGE_COMMAND_DRAIN,
                                         MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_END_STREAMING};
    for (int step = 0; step < 3000; ++step) {
        // Up to 5999 random bytes, often not a whole number of frames for the current layout.
        std::vector<BYTE> data(random() % 6000);
        for (BYTE& b : data) b = static_cast<BYTE>(random());
        switch (random() % 7) {
        case 0:
            // Rates run from 8000 to 97999 Hz; the flags are 0 or 1, and 1 is
            // MFT_SET_TYPE_TEST_ONLY.
            mft->SetInputType(0, MfType(layouts[random() % 4], 8000 + random() % 90000).get(), random() % 2);
            break;
        case 1: {
            ComPtr<IMFMediaType> offer;
            // Takes the transform's first proposal, but only when it has one to give.
            if (mft->GetOutputAvailableType(0, 0, offer.put()) == S_OK) mft->SetOutputType(0, offer.get(), 0);
            break;
        }
        // Half the inputs pass -1 as the second argument, the rest a random value below 100000000.
        case 2: mft->ProcessInput(0, MfSample(data, random() % 2 ? -1 : random() % 100000000).get(), 0); break;
        case 3:
        // Two of the seven cases pull output, so pulling is twice as likely as any other call.
        case 4: PullSamples(mft.get(), random() % 30000, 1 + random() % 3); break;
        case 5: mft->ProcessMessage(messages[random() % 4], 0); break;
        default: mft.as<IReverbControl>(IID_IReverbControl)->SetStereoOutput(random() % 2); break;
        }
    }
    // Every result in the loop is ignored; what counts is that after a flush and a known setting
    // and types, the transform works normally.
    mft->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    mft.as<IReverbControl>(IID_IReverbControl)->SetStereoOutput(1);
    ASSERT_HR(S_OK, mft->SetInputType(0, MfType(PcmLayout(16, 2), 44100).get(), 0));
    ASSERT_HR(S_OK, mft->SetOutputType(0, MfType(PcmLayout(16, 2), 44100).get(), 0));
    ASSERT_HR(S_OK, mft->ProcessInput(0, MfSample(TestSignal(PcmLayout(16, 2), 1000, 3)).get(), 0));
    // 1000 frames of 16-bit stereo are 4000 bytes, the same length as the input since no drain was
    // sent.
    EXPECT_EQ(4000u, PullSamples(mft.get(), 8192).audio.size());
}

}  // namespace
