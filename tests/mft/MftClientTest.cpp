// The transform as Media Foundation clients meet it, LxReverb.dll registered
// from the build tree: found by MFTEnumEx in the audio effect category and
// made by IMFActivate::ActivateObject; driven through IMFTransform as a
// client does, tail included; and run by the platform's media session in a
// topology the client resolves itself (File -> source -> our transform ->
// sample grabber). Its output must equal the reverb filter's for the same
// file and setting. (Wine's session pulls only a few buffers after the
// drain, so the session is held to the filter up to the input's end; the
// tail is held through the direct calls.)

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "MftClientTest.h"
#include "ReferenceRender.h"
#include "ReverbControl.h"
#include "WavFile.h"

namespace {

std::wstring Text(IMFActivate* activate, REFGUID key) {
    WCHAR* value = nullptr;
    UINT32 length = 0;
    if (FAILED(activate->GetAllocatedString(key, &value, &length))) return L"";
    std::wstring text(value, length);
    CoTaskMemFree(value);
    return text;
}

// Our transform as MFTEnumEx offers it to a client looking for an audio
// effect that takes 16-bit PCM.
ComPtr<IMFActivate> FindOurs(int* found) {
    const MFT_REGISTER_TYPE_INFO pcm = {MFMediaType_Audio, MFAudioFormat_PCM};
    IMFActivate** list = nullptr;
    UINT32 count = 0;
    ComPtr<IMFActivate> ours;
    *found = 0;
    if (FAILED(MFTEnumEx(MFT_CATEGORY_AUDIO_EFFECT, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT |
                             MFT_ENUM_FLAG_SORTANDFILTER,
                         &pcm, nullptr, &list, &count)))
        return ours;
    for (UINT32 i = 0; i < count; ++i) {
        GUID clsid = GUID_NULL;
        list[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid);
        // Wine's activation objects carry no friendly name; where there is
        // one, it is ours.
        const std::wstring name = Text(list[i], MFT_FRIENDLY_NAME_Attribute);
        if (IsEqualGUID(clsid, CLSID_ReverbMft) && (name.empty() || name == L"Lx Vantre Reverb")) {
            ++*found;
            ours = ComPtr<IMFActivate>(list[i]);
        }
        list[i]->Release();
    }
    CoTaskMemFree(list);
    return ours;
}

// The media type a client makes of the file's format block.
ComPtr<IMFMediaType> ClientType(const SampleLayout& layout, DWORD rate) {
    WAVEFORMATEXTENSIBLE block;
    const size_t bytes = WaveFormatFor(layout, rate, &block);
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.put())) ||
        FAILED(MFInitMediaTypeFromWaveFormatEx(type.get(), &block.Format, static_cast<UINT32>(bytes))))
        return {};
    return type;
}

ComPtr<IMFSample> SampleOf(const BYTE* data, DWORD bytes, LONGLONG time, LONGLONG duration) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateSample(sample.put())) || FAILED(MFCreateMemoryBuffer(std::max<DWORD>(bytes, 1), buffer.put())))
        return {};
    BYTE* target = nullptr;
    buffer->Lock(&target, nullptr, nullptr);
    if (data && bytes) std::memcpy(target, data, bytes);
    buffer->Unlock();
    buffer->SetCurrentLength(bytes);
    sample->AddBuffer(buffer.get());
    if (time >= 0) {
        sample->SetSampleTime(time);
        sample->SetSampleDuration(duration);
    }
    return sample;
}

LONGLONG Units(size_t frames, DWORD rate) { return static_cast<LONGLONG>(frames) * 10000000 / rate; }

struct Pulled {
    std::vector<BYTE> audio;
    int samples = 0;
    std::string timeFault;  // the first output sample whose times were not the frames before it
};

// ProcessOutput until the transform wants more input, each into a fresh
// sample of the size it asks for, checking every sample's time stamps.
void PullAll(IMFTransform* mft, DWORD outBlock, DWORD rate, Pulled* out) {
    MFT_OUTPUT_STREAM_INFO info{};
    ASSERT_HR(S_OK, mft->GetOutputStreamInfo(0, &info));
    ASSERT_GE(info.cbSize, outBlock);
    for (;;) {
        ComPtr<IMFSample> sample = SampleOf(nullptr, info.cbSize, -1, 0);
        ComPtr<IMFMediaBuffer> buffer;
        sample->GetBufferByIndex(0, buffer.put());
        buffer->SetCurrentLength(0);
        MFT_OUTPUT_DATA_BUFFER slot{};
        slot.pSample = sample.get();
        DWORD status = 0;
        const HRESULT hr = mft->ProcessOutput(0, 1, &slot, &status);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) return;
        ASSERT_HR(S_OK, hr);
        DWORD length = 0;
        BYTE* data = nullptr;
        buffer->Lock(&data, nullptr, &length);
        const size_t before = out->audio.size() / outBlock;
        out->audio.insert(out->audio.end(), data, data + length);
        buffer->Unlock();
        LONGLONG time = -1, duration = -1;
        sample->GetSampleTime(&time);
        sample->GetSampleDuration(&duration);
        const size_t after = out->audio.size() / outBlock;
        if (out->timeFault.empty() && (time != Units(before, rate) || time + duration != Units(after, rate)))
            out->timeFault = "sample " + std::to_string(out->samples) + " at " + std::to_string(time) + " for " +
                             std::to_string(duration);
        ++out->samples;
    }
}

}  // namespace

void MftClientTest::SetUp() {
    LibraryTest::SetUp();
    ASSERT_HR(S_OK, MFStartup(MF_VERSION, MFSTARTUP_FULL));
}

void MftClientTest::TearDown() {
    MFShutdown();
    LibraryTest::TearDown();
}

ComPtr<IMFTransform> MftClientTest::Activate(const SampleLayout& layout, DWORD rate, int stereoOutput) {
    int found = 0;
    ComPtr<IMFActivate> activate = FindOurs(&found);
    EXPECT_EQ(1, found) << "MFTEnumEx lists the transform once";
    ComPtr<IMFTransform> mft;
    if (!activate) return mft;
    EXPECT_HR(S_OK, activate->ActivateObject(IID_IMFTransform, mft.putVoid()));
    if (!mft) return mft;
    EXPECT_TRUE(ConfigureReverb(mft.get(), stereoOutput));
    ComPtr<IMFMediaType> in = ClientType(layout, rate);
    EXPECT_HR(S_OK, mft->SetInputType(0, in.get(), 0));
    ComPtr<IMFMediaType> out;
    EXPECT_HR(S_OK, mft->GetOutputAvailableType(0, 0, out.put()));
    if (out) {
        EXPECT_HR(S_OK, mft->SetOutputType(0, out.get(), 0));
    }
    activate_ = activate;
    return mft;
}

void MftClientTest::Release(ComPtr<IMFTransform>& mft) {
    mft.reset();
    if (activate_) activate_->ShutdownObject();
    activate_.reset();
}

namespace {


TEST_F(MftClientTest, EnumeratedAndActivatedItIsTheReverb) {
    // The name as Media Foundation keeps it.
    LPWSTR name = nullptr;
    MFT_REGISTER_TYPE_INFO* inputs = nullptr;
    MFT_REGISTER_TYPE_INFO* outputs = nullptr;
    UINT32 inputCount = 0, outputCount = 0;
    ASSERT_HR(S_OK, MFTGetInfo(CLSID_ReverbMft, &name, &inputs, &inputCount, &outputs, &outputCount, nullptr));
    EXPECT_STREQ(L"Lx Vantre Reverb", name);
    EXPECT_EQ(2u, inputCount);
    EXPECT_EQ(2u, outputCount);
    for (UINT32 i = 0; i < inputCount && i < 2; ++i) {
        EXPECT_TRUE(IsEqualGUID(MFMediaType_Audio, inputs[i].guidMajorType));
        EXPECT_TRUE(IsEqualGUID(i == 0 ? MFAudioFormat_PCM : MFAudioFormat_Float, inputs[i].guidSubtype));
    }
    CoTaskMemFree(name);
    CoTaskMemFree(inputs);
    CoTaskMemFree(outputs);

    ComPtr<IMFTransform> mft = Activate(PcmLayout(16, 2), 44100, 1);
    ASSERT_TRUE(mft);
    auto persist = mft.as<IPersistStream>(IID_IPersistStream);
    ASSERT_TRUE(persist);
    CLSID clsid = GUID_NULL;
    EXPECT_HR(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_ReverbMft, clsid));
    auto pages = mft.as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    ASSERT_TRUE(pages);
    CAUUID ids{};
    ASSERT_HR(S_OK, pages->GetPages(&ids));
    ASSERT_EQ(1u, ids.cElems);
    EXPECT_TRUE(IsEqualGUID(CLSID_ReverbPropertyPage, ids.pElems[0]));
    CoTaskMemFree(ids.pElems);
    // The output type is there for a client that sizes its buffers by it.
    ComPtr<IMFMediaType> current;
    EXPECT_HR(S_OK, mft->GetOutputCurrentType(0, current.put()));
    Release(mft);
}

struct DirectCase {
    const char* name;
    SampleLayout layout;
    DWORD rate;
    int stereoOutput;
};

class MftDirectTest : public MftClientTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(MftDirectTest, DrivenByHandItSoundsLikeTheFilterTailIncluded) {
    const DirectCase& c = GetParam();
    const size_t frames = c.rate / 4 * 2;
    const std::wstring input = TempFilePath(L"lx_mft_direct.wav");
    const std::vector<BYTE> signal = WriteTestWav(input, c.layout, c.rate, frames);
    ASSERT_FALSE(signal.empty());
    std::vector<BYTE> reference;
    SampleLayout outLayout;
    ASSERT_TRUE(RenderWithFilter(input, c.stereoOutput, &reference, &outLayout));
    DeleteFileW(input.c_str());

    ComPtr<IMFTransform> mft = Activate(c.layout, c.rate, c.stereoOutput);
    ASSERT_TRUE(mft);
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
    // Pieces of 0.1 s, as a source hands them on.
    const size_t piece = c.rate / 10, inBlock = c.layout.blockAlign();
    Pulled got;
    for (size_t at = 0; at < frames; at += piece) {
        const size_t n = std::min(piece, frames - at);
        ComPtr<IMFSample> sample = SampleOf(&signal[at * inBlock], static_cast<DWORD>(n * inBlock),
                                            Units(at, c.rate), Units(at + n, c.rate) - Units(at, c.rate));
        ASSERT_HR(S_OK, mft->ProcessInput(0, sample.get(), 0));
        PullAll(mft.get(), outLayout.blockAlign(), c.rate, &got);
    }
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    PullAll(mft.get(), outLayout.blockAlign(), c.rate, &got);
    EXPECT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0));
    Release(mft);

    EXPECT_EQ((frames + EffectTailFrames(c.rate)) * outLayout.blockAlign(), reference.size());
    EXPECT_EQ("", Mismatch(outLayout, reference, got.audio));
    EXPECT_EQ("", got.timeFault) << "output times follow the frames before them";
    std::printf("[ %s ] largest difference to the filter: %g\n", c.name,
                LargestDifference(outLayout, reference, got.audio));
}

INSTANTIATE_TEST_SUITE_P(Formats, MftDirectTest,
                         ::testing::Values(DirectCase{"Pcm16Stereo44k", PcmLayout(16, 2), 44100, 1},
                                           DirectCase{"Pcm16MonoKeptMono22k", PcmLayout(16, 1), 22050, 0},
                                           DirectCase{"FloatMonoToStereo48k", FloatLayout(1), 48000, 1},
                                           DirectCase{"Pcm8Stereo22k", PcmLayout(8, 2), 22050, 1},
                                           DirectCase{"Pcm24Stereo48k", PcmLayout(24, 2), 48000, 1},
                                           DirectCase{"Pcm32Stereo44k", PcmLayout(32, 2), 44100, 1},
                                           DirectCase{"Extensible24In32Quad",
                                                      PcmLayout(32, 4, 24, 0x33), 48000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
