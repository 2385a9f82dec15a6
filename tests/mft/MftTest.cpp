// The transform through IMFTransform as a Media Foundation client calls it:
// its types as Media Foundation states them, the output it proposes, one
// input spread over several samples with their times, the tail after a
// drain, flush, and a new run from a fresh engine.

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "FactoryPresets.h"
#include "FrameworkTest.h"
#include "MfAudioType.h"
#include "MftTestSupport.h"
#include "ReverbControl.h"
#include "ReverbLimits.h"

namespace {

class MftTest : public MfTest {};

// An absent attribute reads as 0xFFFFFFFF, so it fails any equality the tests check.
UINT32 Get(IMFMediaType* type, REFGUID key) {
    UINT32 value = 0xFFFFFFFF;
    type->GetUINT32(key, &value);
    return value;
}

// MFT_SET_TYPE_TEST_ONLY keeps every case from being taken, which the final check confirms.
TEST_F(MftTest, ReadsMediaFoundationTypesAsTheFilterReadsWaveFormats) {
    struct Case {
        const char* name;
        SampleLayout layout;
        DWORD rate;
        bool taken;
    } cases[] = {
        {"16-bit stereo", PcmLayout(16, 2), 44100, true},
        {"float mono", FloatLayout(1), 48000, true},
        {"20 valid bits in 24, mono", PcmLayout(24, 1, 20, 0x4), 44100, true},
        {"7.1 float", FloatLayout(8, 0x63F), 48000, true},
        {"9 channels", PcmLayout(16, 9), 48000, false},
        {"below the lowest rate", PcmLayout(16, 2), 4000, false},
    };
    ComPtr<IMFTransform> mft = NewMft();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(c.taken ? S_OK : MF_E_INVALIDMEDIATYPE,
                  mft->SetInputType(0, MfType(c.layout, c.rate).get(), MFT_SET_TYPE_TEST_ONLY));
        // And the block the core reads is the one the layout gives.
        WAVEFORMATEXTENSIBLE expected, got;
        // The block the layout gives is compared byte for byte with the one read from the type,
        // over the size both return.
        const size_t bytes = WaveFormatFor(c.layout, c.rate, &expected);
        size_t gotBytes = 0;
        ASSERT_TRUE(WaveFormatFromMfType(MfType(c.layout, c.rate).get(), &got, &gotBytes));
        EXPECT_EQ(bytes, gotBytes);
        EXPECT_EQ(0, std::memcmp(&expected, &got, bytes));
    }
    // Types a client may get wrong.
    struct Fault {
        const char* name;
        std::function<void(IMFMediaType*)> spoil;
    } faults[] = {
        {"no channel count", [](IMFMediaType* t) { t->DeleteItem(MF_MT_AUDIO_NUM_CHANNELS); }},
        {"no rate", [](IMFMediaType* t) { t->DeleteItem(MF_MT_AUDIO_SAMPLES_PER_SECOND); }},
        {"a block alignment that disagrees", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 3); }},
        {"12 bits", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 12); }},
        {"AAC", [](IMFMediaType* t) { t->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC); }},
        {"video", [](IMFMediaType* t) { t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); }},
        {"a mask for three channels on two", [](IMFMediaType* t) { t->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, 0x7); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ComPtr<IMFMediaType> type = MfType(PcmLayout(16, 2), 44100);
        f.spoil(type.get());
        EXPECT_HR(MF_E_INVALIDMEDIATYPE, mft->SetInputType(0, type.get(), 0));
    }
    ComPtr<IMFMediaType> current;
    EXPECT_HR(MF_E_TRANSFORM_TYPE_NOT_SET, mft->GetInputCurrentType(0, current.put())) << "nothing was taken";
}

TEST_F(MftTest, ProposesTheOutputTheSettingGives) {
    ComPtr<IMFTransform> mft = NewMft();
    for (DWORD i = 0; i < 2; ++i) {
        ComPtr<IMFMediaType> offer;
        // Exactly two input proposals, PCM first and float second.
        ASSERT_HR(S_OK, mft->GetInputAvailableType(0, i, offer.put()));
        GUID subtype = GUID_NULL;
        offer->GetGUID(MF_MT_SUBTYPE, &subtype);
        EXPECT_TRUE(IsEqualGUID(i == 0 ? MFAudioFormat_PCM : MFAudioFormat_Float, subtype));
    }
    ComPtr<IMFMediaType> none;
    EXPECT_HR(MF_E_NO_MORE_TYPES, mft->GetInputAvailableType(0, 2, none.put()));
    // No output type can be set before an input type.
    EXPECT_HR(MF_E_TRANSFORM_TYPE_NOT_SET, mft->SetOutputType(0, MfType(PcmLayout(16, 2), 44100).get(), 0));

    for (int stereoOutput : {1, 0}) {
        SCOPED_TRACE(stereoOutput);
        mft.as<IReverbControl>(IID_IReverbControl)->SetStereoOutput(stereoOutput);
        // 24-bit mono at 32000 Hz: stereo output gives a 6-byte block and 32000 * 6 = 192000 bytes
        // a second; mono output gives 3 and 96000.
        ASSERT_HR(S_OK, mft->SetInputType(0, MfType(PcmLayout(24, 1), 32000).get(), 0));
        ComPtr<IMFMediaType> offer;
        ASSERT_HR(S_OK, mft->GetOutputAvailableType(0, 0, offer.put()));
        EXPECT_EQ(stereoOutput ? 2u : 1u, Get(offer.get(), MF_MT_AUDIO_NUM_CHANNELS));
        EXPECT_EQ(32000u, Get(offer.get(), MF_MT_AUDIO_SAMPLES_PER_SECOND));
        EXPECT_EQ(24u, Get(offer.get(), MF_MT_AUDIO_BITS_PER_SAMPLE));
        EXPECT_EQ(stereoOutput ? 6u : 3u, Get(offer.get(), MF_MT_AUDIO_BLOCK_ALIGNMENT));
        EXPECT_EQ(stereoOutput ? 192000u : 96000u, Get(offer.get(), MF_MT_AUDIO_AVG_BYTES_PER_SECOND));
        ComPtr<IMFMediaType> more;
        EXPECT_HR(MF_E_NO_MORE_TYPES, mft->GetOutputAvailableType(0, 1, more.put()));
        ASSERT_HR(S_OK, mft->SetOutputType(0, offer.get(), 0));
        ComPtr<IMFMediaType> current;
        ASSERT_HR(S_OK, mft->GetOutputCurrentType(0, current.put()));
        EXPECT_EQ(stereoOutput ? 2u : 1u, Get(current.get(), MF_MT_AUDIO_NUM_CHANNELS));
        // Another rate or sample format out is refused.
        EXPECT_HR(MF_E_INVALIDMEDIATYPE,
                  mft->SetOutputType(0, MfType(PcmLayout(24, stereoOutput ? 2 : 1), 44100).get(), 0));
        // 16 bits out differ from the 24 bits in.
        EXPECT_HR(MF_E_INVALIDMEDIATYPE, mft->SetOutputType(0, MfType(PcmLayout(16, 2), 32000).get(), 0));
    }
    MFT_OUTPUT_STREAM_INFO info{};
    ASSERT_HR(S_OK, mft->GetOutputStreamInfo(0, &info));
    // The last pass left mono output, so one second is 32000 frames of 3 bytes, 96000.
    EXPECT_EQ(32000u * 3, info.cbSize) << "a second of output per sample";
    // A null type clears.
    EXPECT_HR(S_OK, mft->SetInputType(0, nullptr, 0));
    ComPtr<IMFMediaType> cleared;
    EXPECT_HR(MF_E_TRANSFORM_TYPE_NOT_SET, mft->GetInputCurrentType(0, cleared.put()));
}

TEST_F(MftTest, OneInputFillsSeveralSamplesWithTheirTimes) {
    const DWORD rate = 48000;
    ComPtr<IMFTransform> mft = NewMft(FloatLayout(2), rate, 1);
    EXPECT_HR(MF_E_TRANSFORM_NEED_MORE_INPUT, PullSamples(mft.get(), 4096).last) << "nothing yet";
    const std::vector<BYTE> signal = TestSignal(FloatLayout(2), 2500, 7);
    const LONGLONG start = 5000000;
    // 2500 frames at 48000 Hz last 520833 units of 100 ns (10^7 * 2500 / 48000, truncated).
    ASSERT_HR(S_OK, mft->ProcessInput(0, MfSample(signal, start, 520833).get(), 0));
    DWORD status = 0;
    EXPECT_HR(S_OK, mft->GetOutputStatus(&status));
    EXPECT_EQ(static_cast<DWORD>(MFT_OUTPUT_STATUS_SAMPLE_READY), status);
    // While input is held no more is accepted, and the input status is 0.
    EXPECT_HR(MF_E_NOTACCEPTING, mft->ProcessInput(0, MfSample(signal).get(), 0));
    EXPECT_HR(S_OK, mft->GetInputStatus(0, &status));
    EXPECT_EQ(0u, status);

    // 8000-byte buffers hold 1000 float stereo frames of 8 bytes, so the 2500 frames come out as
    // 1000, 1000 and 500 in three pieces.
    const MfPulled pulled = PullSamples(mft.get(), 1000 * 8);
    EXPECT_HR(MF_E_TRANSFORM_NEED_MORE_INPUT, pulled.last);
    ASSERT_EQ(3u, pulled.pieces.size());
    size_t before = 0;
    for (size_t i = 0; i < pulled.pieces.size(); ++i) {
        const MfPiece& p = pulled.pieces[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(i + 1 < pulled.pieces.size(), (p.status & MFT_OUTPUT_DATA_BUFFER_INCOMPLETE) != 0);
        // Each time follows from the frames before it, truncated: the second piece starts at
        // 5000000 + 1000 * 10^7 / 48000 = 5208333.
        const LONGLONG at = start + static_cast<LONGLONG>(before) * 10000000 / rate;
        EXPECT_EQ(at, p.time);
        before += p.bytes / 8;
        EXPECT_EQ(start + static_cast<LONGLONG>(before) * 10000000 / rate, p.time + p.duration);
    }
    EXPECT_EQ(2500u, before);
    EXPECT_HR(S_OK, mft->GetInputStatus(0, &status));
    // Once all of it has been given out, input is accepted again.
    EXPECT_EQ(static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA), status);
}

TEST_F(MftTest, DrainPlaysTheTailAndFlushDropsIt) {
    const DWORD rate = 16000;
    ComPtr<IMFTransform> mft = NewMft(PcmLayout(16, 1), rate, 0);
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    // A drain with no input produces no tail.
    EXPECT_TRUE(PullSamples(mft.get(), 4096).audio.empty()) << "no input, no tail";

    const std::vector<BYTE> signal = TestSignal(PcmLayout(16, 1), 800, 8);
    ASSERT_HR(S_OK, mft->ProcessInput(0, MfSample(signal).get(), 0));
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    const int64_t tail = ReverbLimits::tailFrames(FactoryPresets[0].decayTenths, rate);
    // 16-bit mono is 2 bytes a frame, so the input's 800 frames plus the tail of the first factory
    // preset's decay.
    EXPECT_EQ((800 + tail) * 2, static_cast<int64_t>(PullSamples(mft.get(), 9000).audio.size()));

    ASSERT_HR(S_OK, mft->ProcessInput(0, MfSample(signal).get(), 0));
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0));
    // One 4000-byte piece is taken, then the flush drops what is left, tail included.
    EXPECT_EQ(1u, PullSamples(mft.get(), 4000, 1).pieces.size());
    ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0));
    EXPECT_HR(MF_E_TRANSFORM_NEED_MORE_INPUT, PullSamples(mft.get(), 4096).last) << "no tail after a flush";
}

TEST_F(MftTest, EachRunStartsFromAFreshEngine) {
    ComPtr<IMFTransform> mft = NewMft(PcmLayout(16, 2), 44100, 1);
    const std::vector<BYTE> signal = TestSignal(PcmLayout(16, 2), 3000, 9);
    std::vector<BYTE> runs[2];
    for (std::vector<BYTE>& run : runs) {
        // Each run is opened and closed by the streaming notifications, and the two runs must come
        // out identical.
        ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0));
        ASSERT_HR(S_OK, mft->ProcessInput(0, MfSample(signal).get(), 0));
        run = PullSamples(mft.get(), 1 << 16).audio;
        ASSERT_HR(S_OK, mft->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0));
    }
    // 3000 frames of 16-bit stereo are 12000 bytes, with no tail since no drain is sent.
    EXPECT_EQ(12000u, runs[0].size());
    EXPECT_TRUE(runs[0] == runs[1]) << "the second run heard the first one's history";
}

}  // namespace
