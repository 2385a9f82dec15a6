// Which formats connect, what the output pin proposes, what the filter keeps
// of the connected formats and whom it tells.

#include <windows.h>

#include <uuids.h>

#include <cstring>

#include "AudioFormat.h"
#include "FilterTest.h"
#include "ReverbLimits.h"
#include "TaskMemoryGuard.h"
#include "TransformInputPin.h"

namespace {

using NegotiationTest = FilterTest;

CMediaType Extensible(const GUID& subFormat, WORD channels, DWORD rate, WORD bits, DWORD mask) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&subFormat);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEXTENSIBLE format = {};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = bits;
    format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
    format.Format.cbSize = 22;
    format.Samples.wValidBitsPerSample = bits;
    format.dwChannelMask = mask;
    format.SubFormat = subFormat;
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
    type.SetSampleSize(format.Format.nBlockAlign);
    return type;
}

CMediaType Pcm(WORD channels, DWORD rate, WORD bits = 16) { return MakeAudioType(WAVE_FORMAT_PCM, channels, rate, bits); }
CMediaType Float(WORD channels, DWORD rate, WORD bits = 32) {
    return MakeAudioType(WAVE_FORMAT_IEEE_FLOAT, channels, rate, bits);
}
CMediaType ValidBits(CMediaType type, WORD valid) {
    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(type.Format())->Samples.wValidBitsPerSample = valid;
    return type;
}
// The same format in a block cut to length bytes (16 or 17: no room for cbSize).
CMediaType Cut(CMediaType type, ULONG length) {
    type.ReallocFormatBuffer(length);
    return type;
}

struct InputCase {
    const char* name;
    CMediaType type;
    int stereoOutput;
    bool accepted;
    WORD outChannels;  // of the connected output
};

TEST_F(NegotiationTest, InputFormatsAndTheOutputTheyGet) {
    CMediaType video = Pcm(2, 44100);
    video.SetType(&MEDIATYPE_Video);
    CMediaType compressed = Pcm(2, 44100);
    compressed.SetTemporalCompression(TRUE);
    CMediaType shortBlock = Pcm(2, 44100);
    shortBlock.ReallocFormatBuffer(14);
    CMediaType truncatedExtensible = Extensible(MEDIASUBTYPE_IEEE_FLOAT, 2, 44100, 32, STEREO_CHANNEL_MASK);
    truncatedExtensible.ReallocFormatBuffer(18);

    const InputCase cases[] = {
        {"pcm16 stereo 48k", Pcm(2, 48000), 1, true, 2},
        {"format block of 16 bytes", Cut(Pcm(2, 44100), 16), 1, true, 2},
        {"format block of 17 bytes, mono expanded", Cut(Pcm(1, 44100), 17), 1, true, 2},
        {"lowest rate", Pcm(2, ReverbLimits::MIN_SAMPLE_RATE), 1, true, 2},
        {"highest rate", Float(1, ReverbLimits::MAX_SAMPLE_RATE), 1, true, 2},
        {"pcm16 mono, expanded", Pcm(1, 44100), 1, true, 2},
        {"pcm16 mono, kept mono", Pcm(1, 44100), 0, true, 1},
        {"pcm16 stereo, setting off", Pcm(2, 32000), 0, true, 2},
        {"float stereo 96k", Float(2, 96000), 1, true, 2},
        {"float mono 22k", Float(1, 22050), 1, true, 2},
        {"extensible pcm16 stereo", Extensible(MEDIASUBTYPE_PCM, 2, 44100, 16, STEREO_CHANNEL_MASK), 1, true, 2},
        {"extensible float mono, expanded", Extensible(MEDIASUBTYPE_IEEE_FLOAT, 1, 48000, 32, MONO_CHANNEL_MASK), 1,
         true, 2},
        {"extensible float mono, kept mono", Extensible(MEDIASUBTYPE_IEEE_FLOAT, 1, 48000, 32, MONO_CHANNEL_MASK), 0,
         true, 1},
        {"pcm 24-bit", Pcm(2, 44100, 24), 1, true, 2},
        {"pcm 8-bit, expanded", Pcm(1, 44100, 8), 1, true, 2},
        {"pcm 32-bit", Pcm(2, 44100, 32), 1, true, 2},
        {"pcm16 6 channels, setting off", Pcm(6, 44100), 0, true, 6},
        {"pcm 24-bit 8 channels", Pcm(8, 48000, 24), 1, true, 8},
        {"extensible pcm 24-bit", Extensible(MEDIASUBTYPE_PCM, 2, 44100, 24, STEREO_CHANNEL_MASK), 1, true, 2},
        {"extensible 20 of 24 bits, mono kept", ValidBits(Extensible(MEDIASUBTYPE_PCM, 1, 44100, 24, MONO_CHANNEL_MASK), 20),
         0, true, 1},
        {"extensible float 5.1", Extensible(MEDIASUBTYPE_IEEE_FLOAT, 6, 44100, 32, 0x3f), 1, true, 6},
        {"extensible pcm 7.1 without a mask", Extensible(MEDIASUBTYPE_PCM, 8, 44100, 16, 0), 1, true, 8},
        {"float 64-bit", Float(2, 44100, 64), 1, false, 0},
        {"tag 3 with 16 bits", Float(2, 44100, 16), 1, false, 0},
        {"pcm 12-bit", Pcm(2, 44100, 12), 1, false, 0},
        {"pcm16 9 channels", Pcm(9, 44100), 1, false, 0},
        {"extensible float 64-bit", Extensible(MEDIASUBTYPE_IEEE_FLOAT, 2, 44100, 64, STEREO_CHANNEL_MASK), 1,
         false, 0},
        {"extensible 5.1 mask on 4 channels", Extensible(MEDIASUBTYPE_PCM, 4, 44100, 16, 0x3f), 1, false, 0},
        {"extensible 17 valid bits of 16", ValidBits(Extensible(MEDIASUBTYPE_PCM, 2, 44100, 16, STEREO_CHANNEL_MASK), 17),
         1, false, 0},
        {"extensible, other subformat", Extensible(MEDIASUBTYPE_DRM_Audio, 2, 44100, 16, STEREO_CHANNEL_MASK), 1,
         false, 0},
        {"extensible, block cut short", truncatedExtensible, 1, false, 0},
        {"not audio", video, 1, false, 0},
        {"temporally compressed", compressed, 1, false, 0},
        {"format block of 14 bytes", shortBlock, 1, false, 0},
        {"rate 0", Pcm(2, 0), 1, false, 0},
        {"rate 8 Hz", Float(2, 8), 1, false, 0},
        {"rate just below the lowest", Pcm(1, ReverbLimits::MIN_SAMPLE_RATE - 1), 1, false, 0},
        {"rate just above the highest", Pcm(2, ReverbLimits::MAX_SAMPLE_RATE + 1), 1, false, 0},
        {"rate 2^31 - 1", Float(2, 0x7fffffff), 1, false, 0},
        {"rate 2^32 - 1", Pcm(2, 0xffffffff), 1, false, 0},
        {"extensible at rate 0", Extensible(MEDIASUBTYPE_PCM, 2, 0, 16, STEREO_CHANNEL_MASK), 1, false, 0},
    };

    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbRig rig(c.type);
        ASSERT_TRUE(rig.graph);
        rig.control()->SetStereoOutput(c.stereoOutput);
        EXPECT_HR(c.accepted ? S_OK : E_INVALIDARG, rig.reverb->CheckInputType(&c.type));
        HRESULT connected = rig.ConnectInput();
        if (!c.accepted) {
            EXPECT_TRUE(FAILED(connected));
            EXPECT_HR(S_FALSE, rig.reverb->InputPin()->QueryAccept(&c.type));
            EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED,
                      rig.reverb->InputPin()->ReceiveConnection(rig.source->OutputPin(), &c.type));
            WAVEFORMATEX format;
            EXPECT_HR(VFW_E_NOT_CONNECTED, rig.control()->GetMediaFormat(&format, 0));
            continue;
        }
        ASSERT_HR(S_OK, connected);
        ASSERT_HR(S_OK, rig.ConnectOutput());

        const CMediaType& out = rig.sink->InputPin()->CurrentMediaType();
        const auto* inFormat = reinterpret_cast<const WAVEFORMATEX*>(c.type.Format());
        const auto* outFormat = reinterpret_cast<const WAVEFORMATEX*>(out.Format());
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, out.majortype));
        EXPECT_TRUE(IsEqualGUID(c.type.subtype, out.subtype));
        ASSERT_EQ(c.type.FormatLength(), out.FormatLength());
        EXPECT_EQ(inFormat->wFormatTag, outFormat->wFormatTag);
        EXPECT_EQ(c.outChannels, outFormat->nChannels);
        EXPECT_EQ(inFormat->nSamplesPerSec, outFormat->nSamplesPerSec);
        EXPECT_EQ(inFormat->wBitsPerSample, outFormat->wBitsPerSample);
        EXPECT_EQ(c.outChannels * inFormat->wBitsPerSample / 8, outFormat->nBlockAlign);
        EXPECT_EQ(outFormat->nSamplesPerSec * outFormat->nBlockAlign, outFormat->nAvgBytesPerSec);
        if (inFormat->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
            auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(outFormat);
            EXPECT_EQ(22, outFormat->cbSize);
            const auto* inExt = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(inFormat);
            EXPECT_EQ(c.outChannels > 2 ? inExt->dwChannelMask
                                        : c.outChannels == 1 ? MONO_CHANNEL_MASK : STEREO_CHANNEL_MASK,
                      ext->dwChannelMask);
            EXPECT_EQ(inExt->Samples.wValidBitsPerSample, ext->Samples.wValidBitsPerSample);
            EXPECT_TRUE(IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(inFormat)->SubFormat,
                                    ext->SubFormat));
        } else if (out.FormatLength() >= sizeof(WAVEFORMATEX)) {
            EXPECT_EQ(0, outFormat->cbSize);
        }

        // The filter's own copies carry the plain tag and recomputed sizes.
        const WORD plainTag = IsEqualGUID(c.type.subtype, MEDIASUBTYPE_PCM) ? WAVE_FORMAT_PCM : WAVE_FORMAT_IEEE_FLOAT;
        const WAVEFORMATEX copies[2] = {rig.inputFormat(), rig.outputFormat()};
        const WORD channels[2] = {inFormat->nChannels, c.outChannels};
        for (int pin = 0; pin < 2; ++pin) {
            SCOPED_TRACE(pin);
            EXPECT_EQ(plainTag, copies[pin].wFormatTag);
            EXPECT_EQ(channels[pin], copies[pin].nChannels);
            EXPECT_EQ(channels[pin] * inFormat->wBitsPerSample / 8, copies[pin].nBlockAlign);
            EXPECT_EQ(inFormat->nSamplesPerSec * copies[pin].nBlockAlign, copies[pin].nAvgBytesPerSec);
            EXPECT_EQ(0, copies[pin].cbSize);
        }
    }
}

// A block of 16 or 17 bytes has no room for cbSize: building the output type
// from it, at connection and for every sample while the channel setting no
// longer fits, must not write one.
TEST_F(NegotiationTest, ShortFormatBlocksAreNotWrittenPastTheirEnd) {
    ASSERT_TRUE(TaskMemoryGuard::Install());
    for (ULONG length : {16u, 17u}) {
        SCOPED_TRACE(length);
        CMediaType input = Cut(Pcm(1, 44100), length);
        if (length > 16) input.Format()[16] = 0x5a;  // not the cbSize it has no room for
        const LONG overrunsBefore = TaskMemoryGuard::Overruns();
        ReverbRig rig(input);
        ASSERT_HR(S_OK, rig.Connect());
        const CMediaType& out = rig.sink->InputPin()->CurrentMediaType();
        ASSERT_EQ(length, out.FormatLength());
        EXPECT_EQ(0, std::memcmp(input.Format() + 14, out.Format() + 14, length - 14))
            << "bits per sample and what follows are the input's";

        ASSERT_HR(S_OK, rig.Pause());
        rig.control()->SetStereoOutput(0);
        ASSERT_HR(S_OK, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 1, 100), 0, 10, true)));
        ASSERT_HR(S_OK, rig.Push(Buffer(Signal(WAVE_FORMAT_PCM, 1, 100), 10, 20)));
        const auto samples = rig.sink->Samples();
        ASSERT_EQ(2u, samples.size());
        for (const ReceivedSample& s : samples) {
            ASSERT_TRUE(s.hasType);
            EXPECT_EQ(length, s.type.FormatLength());
            EXPECT_EQ(1, reinterpret_cast<const WAVEFORMATEX*>(s.type.Format())->nChannels);
        }
        ASSERT_HR(S_OK, rig.Stop());
        EXPECT_EQ(overrunsBefore, TaskMemoryGuard::Overruns()) << "a format block was written past its end";
    }
}

TEST_F(NegotiationTest, OutputTypesMustKeepRateFormatAndFittingChannels) {
    ReverbRig rig(Pcm(1, 44100));
    ASSERT_HR(S_OK, rig.ConnectInput());
    const CMediaType& in = rig.reverb->InputPin()->CurrentMediaType();
    CMediaType video = Pcm(2, 44100);
    video.SetType(&MEDIATYPE_Video);
    CMediaType compressed = Pcm(2, 44100);
    compressed.SetTemporalCompression(TRUE);

    struct Case {
        const char* name;
        CMediaType out;
        HRESULT expected;
    };
    const Case cases[] = {
        {"stereo, same rate and format", Pcm(2, 44100), S_OK},
        {"extensible stereo of the same format", Extensible(MEDIASUBTYPE_PCM, 2, 44100, 16, 3), S_OK},
        {"mono while the setting wants stereo", Pcm(1, 44100), E_INVALIDARG},
        {"other rate", Pcm(2, 48000), E_INVALIDARG},
        {"other sample format", Float(2, 44100), E_INVALIDARG},
        {"other bit depth", Pcm(2, 44100, 24), E_INVALIDARG},
        {"extensible float", Extensible(MEDIASUBTYPE_IEEE_FLOAT, 2, 44100, 16, 3), E_INVALIDARG},
        {"not audio", video, E_INVALIDARG},
        {"temporally compressed", compressed, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(c.expected, rig.reverb->CheckTransform(&in, &c.out));
    }

    // Turning mono expansion off swaps which output fits.
    rig.control()->SetStereoOutput(0);
    CMediaType mono = Pcm(1, 44100), stereo = Pcm(2, 44100);
    EXPECT_HR(S_OK, rig.reverb->CheckTransform(&in, &mono));
    EXPECT_HR(E_INVALIDARG, rig.reverb->CheckTransform(&in, &stereo));
}

TEST_F(NegotiationTest, OutputProposalNeedsAConnectedInput) {
    ReverbRig rig(Pcm(2, 44100));
    CMediaType type;
    rig.reverb->GetPin(1);
    EXPECT_HR(E_UNEXPECTED, rig.reverb->GetMediaType(0, &type));
    ASSERT_HR(S_OK, rig.ConnectInput());
    EXPECT_HR(E_INVALIDARG, rig.reverb->GetMediaType(-1, &type));
    EXPECT_HR(VFW_S_NO_MORE_ITEMS, rig.reverb->GetMediaType(1, &type));
    EXPECT_HR(S_OK, rig.reverb->GetMediaType(0, &type));
    EXPECT_TRUE(type == rig.source->OfferedType());
}

TEST_F(NegotiationTest, FormatsAreReportedAndPostedToTheEditorWindow) {
    ReverbRig rig(Pcm(1, 22050));
    NotifyWindow editor;
    ASSERT_NE(nullptr, editor.handle());
    ASSERT_HR(S_OK, rig.control()->RegisterNotifyWindow(editor.handle(), 0));

    WAVEFORMATEX format;
    std::memset(&format, 0x5a, sizeof(format));
    const WAVEFORMATEX untouched = format;
    for (int pin : {0, 1, 2, -1}) EXPECT_HR(VFW_E_NOT_CONNECTED, rig.control()->GetMediaFormat(&format, pin));
    EXPECT_EQ(0, std::memcmp(&format, &untouched, sizeof(format)));

    ASSERT_HR(S_OK, rig.ConnectInput());
    EXPECT_HR(S_OK, rig.control()->GetMediaFormat(&format, 0));
    EXPECT_EQ(1, format.nChannels);
    EXPECT_EQ(22050u, format.nSamplesPerSec);
    EXPECT_HR(VFW_E_NOT_CONNECTED, rig.control()->GetMediaFormat(&format, 1));
    EXPECT_TRUE(editor.commands.empty()) << "posted, not sent";
    editor.Pump();
    ASSERT_EQ(1u, editor.commands.size());
    EXPECT_EQ(MAKEWPARAM(WM_REVERB_FORMAT, 0), editor.commands[0].wParam);

    ASSERT_HR(S_OK, rig.ConnectOutput());
    editor.Pump();
    ASSERT_EQ(2u, editor.commands.size());
    EXPECT_EQ(MAKEWPARAM(WM_REVERB_FORMAT, 1), editor.commands[1].wParam);
    EXPECT_HR(S_OK, rig.control()->GetMediaFormat(&format, 1));
    EXPECT_EQ(2, format.nChannels);

    // A disconnected pin still reports its last format.
    DisconnectAll(rig.reverbBase.get());
    EXPECT_HR(S_OK, rig.control()->GetMediaFormat(&format, 0));
    EXPECT_EQ(1, format.nChannels);

    // A window that went away is dropped at the next notification.
    editor.Destroy();
    NotifyWindow second;
    EXPECT_HR(E_OUTOFMEMORY, rig.control()->RegisterNotifyWindow(second.handle(), 0));
    ASSERT_HR(S_OK, rig.ConnectInput());
    EXPECT_HR(S_OK, rig.control()->RegisterNotifyWindow(second.handle(), 0));
    second.Pump();
    EXPECT_TRUE(second.commands.empty());
}

}  // namespace
