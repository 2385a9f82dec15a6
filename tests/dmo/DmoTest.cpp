// The DMO through IMediaObject and IMediaObjectInPlace as a DMO host calls
// them: its types, its sizes, one input spread over several outputs with
// their times, the tail after a discontinuity, flush, the in-place path,
// and the editor's format notifications.

#include <windows.h>
#include <mediaerr.h>
#include <mediaobj.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "DmoTestSupport.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "ReverbControl.h"
#include "ReverbLimits.h"
#include "TestBuffer.h"

namespace {

class DmoTest : public FrameworkTest {};

// Each case goes through DMO_SET_TYPEF_TEST_ONLY, so one object judges every layout in turn
// without keeping any of them. Accepted layouts run from 8-bit and float up to 24 valid bits in 32
// and 5.1 with a channel mask. 9 channels, a 12-bit container and 4000 Hz are refused.
TEST_F(DmoTest, TakesTheInputTypesTheFilterTakes) {
    struct Case {
        const char* name;
        SampleLayout layout;
        DWORD rate;
        bool taken;
    } cases[] = {
        {"16-bit stereo", PcmLayout(16, 2), 44100, true},
        {"float mono", FloatLayout(1), 48000, true},
        {"8-bit stereo", PcmLayout(8, 2), 22050, true},
        {"24 valid bits in 32, extensible", PcmLayout(32, 2, 24, 0x3), 96000, true},
        {"5.1, 16-bit", PcmLayout(16, 6, 0, 0x3F), 48000, true},
        {"9 channels", PcmLayout(16, 9), 48000, false},
        {"12-bit container", PcmLayout(12, 2), 44100, false},
        {"below the lowest rate", PcmLayout(16, 2), 4000, false},
    };
    ComPtr<IMediaObject> dmo = NewDmo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DmoType builds a complete audio type with a wave format block, so only the layout and
        // the rate differ from case to case.
        CMediaType type = DmoType(c.layout, c.rate);
        EXPECT_HR(c.taken ? S_OK : DMO_E_TYPE_NOT_ACCEPTED, dmo->SetInputType(0, AsDmo(type), DMO_SET_TYPEF_TEST_ONLY));
    }
    // Not audio, compressed, or without a wave format block.
    CMediaType good = DmoType(PcmLayout(16, 2), 44100);
    // Each bad type is a copy of the accepted one with a single field spoiled, so a refusal can
    // only come from that field. A 12-byte format block is shorter than a WAVEFORMATEX, which is
    // 18 bytes.
    CMediaType video = good;
    video.SetType(&MEDIATYPE_Video);
    CMediaType compressed = good;
    compressed.SetTemporalCompression(TRUE);
    CMediaType noFormatType = good;
    noFormatType.SetFormatType(&GUID_NULL);
    CMediaType shortBlock = good;
    shortBlock.cbFormat = 12;
    // These go without the test-only flag, so a type taken by mistake would really be set, and the
    // current-type check below would catch it.
    for (const CMediaType* bad : {&video, &compressed, &noFormatType, &shortBlock})
        EXPECT_HR(DMO_E_TYPE_NOT_ACCEPTED, dmo->SetInputType(0, AsDmo(*bad), 0));
    // cbFormat goes back to the real block size before the copies are destroyed, so the type's
    // size again matches the block it holds.
    shortBlock.cbFormat = good.cbFormat;
    DMO_MEDIA_TYPE current{};
    EXPECT_HR(DMO_E_TYPE_NOT_SET, dmo->GetInputCurrentType(0, &current)) << "nothing was taken";
}

// There are two input offers, PCM at index 0 and float at index 1. The single output offer then
// depends on the input type and on the stereo-output setting.
TEST_F(DmoTest, OffersItsSampleFormatsThenTheOneOutputTheSettingGives) {
    ComPtr<IMediaObject> dmo = NewDmo();
    DWORD inputs = 0, outputs = 0;
    EXPECT_HR(S_OK, dmo->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(1u, inputs);
    EXPECT_EQ(1u, outputs);
    for (DWORD i = 0; i < 2; ++i) {
        DMO_MEDIA_TYPE offer{};
        ASSERT_HR(S_OK, dmo->GetInputType(0, i, &offer));
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, offer.majortype));
        EXPECT_TRUE(IsEqualGUID(i == 0 ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_IEEE_FLOAT, offer.subtype));
        // DMO_MEDIA_TYPE and AM_MEDIA_TYPE share one layout, which is what lets FreeMediaType
        // release the offer's format block.
        FreeMediaType(*reinterpret_cast<AM_MEDIA_TYPE*>(&offer));
    }
    // A null type pointer only asks whether the index exists, and index 2 is past the two offers.
    EXPECT_HR(DMO_E_NO_MORE_ITEMS, dmo->GetInputType(0, 2, nullptr));

    // Mono in: stereo out, or mono once the setting says so.
    for (int stereoOutput : {1, 0}) {
        SCOPED_TRACE(stereoOutput);
        Control(dmo.get())->SetStereoOutput(stereoOutput);
        ASSERT_HR(S_OK, dmo->SetInputType(0, AsDmo(DmoType(PcmLayout(16, 1), 22050)), 0));
        DMO_MEDIA_TYPE offer{};
        ASSERT_HR(S_OK, dmo->GetOutputType(0, 0, &offer));
        const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(offer.pbFormat);
        ASSERT_NE(nullptr, format);
        EXPECT_EQ(stereoOutput ? 2 : 1, format->nChannels);
        EXPECT_EQ(22050u, format->nSamplesPerSec);
        EXPECT_EQ(stereoOutput ? 4 : 2, format->nBlockAlign);
        EXPECT_HR(S_OK, dmo->SetOutputType(0, &offer, 0)) << "its own proposal is taken";
        FreeMediaType(*reinterpret_cast<AM_MEDIA_TYPE*>(&offer));
        // There is only one output offer, whatever the setting says.
        EXPECT_HR(DMO_E_NO_MORE_ITEMS, dmo->GetOutputType(0, 1, nullptr));
    }
}

// The output type must match the input exactly. The four wrong types each differ from it in one
// thing: rate, sample format, channel count or bit depth.
TEST_F(DmoTest, TheOutputTypeFollowsTheInput) {
    ComPtr<IMediaObject> dmo = NewDmo();
    const CMediaType stereo16 = DmoType(PcmLayout(16, 2), 44100);
    // With no input type there is nothing for the output to follow, so even the matching type is
    // refused.
    EXPECT_HR(DMO_E_TYPE_NOT_SET, dmo->SetOutputType(0, AsDmo(stereo16), 0)) << "no input yet";
    ASSERT_HR(S_OK, dmo->SetInputType(0, AsDmo(stereo16), 0));
    for (const CMediaType& wrong : {DmoType(PcmLayout(16, 2), 48000), DmoType(FloatLayout(2), 44100),
                                    DmoType(PcmLayout(16, 1), 44100), DmoType(PcmLayout(24, 2), 44100)})
        EXPECT_HR(DMO_E_TYPE_NOT_ACCEPTED, dmo->SetOutputType(0, AsDmo(wrong), 0));
    DWORD size = 0, alignment = 0;
    // TEST_ONLY reports the type as acceptable but sets nothing, which the size query right after
    // shows.
    EXPECT_HR(S_OK, dmo->SetOutputType(0, AsDmo(stereo16), DMO_SET_TYPEF_TEST_ONLY));
    EXPECT_HR(DMO_E_TYPE_NOT_SET, dmo->GetOutputSizeInfo(0, &size, &alignment)) << "a test sets nothing";
    ASSERT_HR(S_OK, dmo->SetOutputType(0, AsDmo(stereo16), 0));
    ASSERT_HR(S_OK, dmo->GetOutputSizeInfo(0, &size, &alignment));
    // That is 4 bytes per 16-bit stereo frame times 1024 frames.
    EXPECT_EQ(4u * 1024, size) << "room for one engine block";
    DWORD lookahead = 0;
    // The input size is one frame, 4 bytes here, and no lookahead is asked for.
    ASSERT_HR(S_OK, dmo->GetInputSizeInfo(0, &size, &lookahead, &alignment));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0u, lookahead);

    // A new input that the output no longer follows takes the output away.
    ASSERT_HR(S_OK, dmo->SetInputType(0, AsDmo(DmoType(PcmLayout(16, 2), 48000)), 0));
    DMO_MEDIA_TYPE current{};
    EXPECT_HR(DMO_E_TYPE_NOT_SET, dmo->GetOutputCurrentType(0, &current));
    EXPECT_HR(S_OK, dmo->SetOutputType(0, nullptr, DMO_SET_TYPEF_CLEAR));
    EXPECT_HR(S_OK, dmo->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR));
    EXPECT_HR(DMO_E_TYPE_NOT_SET, dmo->GetInputCurrentType(0, &current));
}

TEST_F(DmoTest, OneInputFillsSeveralOutputsWithTheirTimes) {
    const DWORD rate = 44100;
    // Mono 16-bit input with stereoOutput 1 gives stereo output, so each output frame takes 4
    // bytes where each input frame takes 2.
    ComPtr<IMediaObject> dmo = NewDmo(PcmLayout(16, 1), rate, 1);
    const size_t frames = 3000;
    const std::vector<BYTE> signal = TestSignal(PcmLayout(16, 1), frames, 3);
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(static_cast<DWORD>(signal.size()), signal));
    // 2 seconds in 100 ns units.
    const REFERENCE_TIME start = 20000000;
    // TIME makes the DMO use start for the first output time, and SYNCPOINT marks the first piece
    // only.
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), DMO_INPUT_DATA_BUFFERF_TIME | DMO_INPUT_DATA_BUFFERF_SYNCPOINT,
                                     start, 0));
    DWORD status = 0;
    EXPECT_HR(S_OK, dmo->GetInputStatus(0, &status));
    EXPECT_EQ(0u, status) << "the buffer is held until its output is collected";
    // While the first buffer is held, a second ProcessInput is refused.
    EXPECT_HR(DMO_E_NOTACCEPTING, dmo->ProcessInput(0, input.get(), 0, 0, 0));

    // Output buffers of 1000 stereo frames: three of them, the last complete.
    const Pulled pulled = PullOutputs(dmo.get(), 1000 * 4);
    ASSERT_EQ(3u, pulled.pieces.size());
    size_t before = 0;
    for (size_t i = 0; i < pulled.pieces.size(); ++i) {
        const Piece& p = pulled.pieces[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(i + 1 < pulled.pieces.size(), (p.status & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE) != 0);
        EXPECT_EQ(i == 0, (p.status & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT) != 0);
        ASSERT_TRUE(p.status & DMO_OUTPUT_DATA_BUFFERF_TIME);
        // Each time is derived from the frames already sent, not from a running sum of lengths.
        // The second piece starts at 20000000 + 1000 × 10^7 / 44100 = 20226757 (integer division).
        EXPECT_EQ(start + static_cast<REFERENCE_TIME>(before) * 10000000 / rate, p.time);
        const size_t n = p.bytes / 4;
        // Each length is the difference of two truncated boundaries, so the lengths add up exactly
        // to the span. Here that gives 226757, 226757, and then 680272 − 453514 = 226758.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(before + n) * 10000000 / rate -
                      static_cast<REFERENCE_TIME>(before) * 10000000 / rate,
                  p.length);
        before += n;
    }
    EXPECT_EQ(frames, before);
    // Only the test's own reference is left once the DMO has given the buffer back.
    EXPECT_EQ(1, input->Refs()) << "the consumed buffer was given back";
    EXPECT_HR(S_OK, dmo->GetInputStatus(0, &status));
    EXPECT_EQ(static_cast<DWORD>(DMO_INPUT_STATUSF_ACCEPT_DATA), status);
}

TEST_F(DmoTest, ADiscontinuityPlaysTheWholeTailAndOnlyAfterInput) {
    const DWORD rate = 22050;
    // Float stereo in and stereo out: 8 bytes a frame on both sides.
    ComPtr<IMediaObject> dmo = NewDmo(FloatLayout(2), rate, 1);
    // Before any input the end of a stream has nothing to play.
    ASSERT_HR(S_OK, dmo->Discontinuity(0));
    EXPECT_TRUE(PullOutputs(dmo.get(), 8192).pieces.empty());

    const std::vector<BYTE> signal = TestSignal(FloatLayout(2), 500, 4);
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(static_cast<DWORD>(signal.size()), signal));
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    ASSERT_HR(S_OK, dmo->Discontinuity(0));
    // While the tail is being played out, new input is refused.
    EXPECT_HR(DMO_E_NOTACCEPTING, dmo->ProcessInput(0, input.get(), 0, 0, 0)) << "not while the tail plays";
    // The buffers hold 8000 frames. The total output is the 500 input frames plus tailFrames for
    // preset 0's decay at 22050 Hz, at 8 bytes a frame.
    const Pulled pulled = PullOutputs(dmo.get(), 8000 * 8);
    const int64_t tail = ReverbLimits::tailFrames(FactoryPresets[0].decayTenths, rate);
    EXPECT_EQ((500 + tail) * 8, static_cast<int64_t>(pulled.audio.size()));
    EXPECT_FALSE(pulled.pieces.back().status & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE);
    // And then the next stream may begin.
    DWORD status = 0;
    dmo->GetInputStatus(0, &status);
    EXPECT_EQ(static_cast<DWORD>(DMO_INPUT_STATUSF_ACCEPT_DATA), status);
    // Once the tail is drained, nothing more comes out.
    EXPECT_TRUE(PullOutputs(dmo.get(), 8192).pieces.empty());
}

TEST_F(DmoTest, FlushDropsTheInputHeldAndTheTail) {
    ComPtr<IMediaObject> dmo = NewDmo(PcmLayout(16, 2), 44100, 1);
    const std::vector<BYTE> signal = TestSignal(PcmLayout(16, 2), 2000, 5);
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(static_cast<DWORD>(signal.size()), signal));
    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    // Two references: the test's own and the one the DMO keeps while the input is pending.
    EXPECT_EQ(2, input->Refs());
    ASSERT_HR(S_OK, dmo->Flush());
    EXPECT_EQ(1, input->Refs()) << "the held buffer was let go";
    EXPECT_TRUE(PullOutputs(dmo.get(), 4096).pieces.empty());

    ASSERT_HR(S_OK, dmo->ProcessInput(0, input.get(), 0, 0, 0));
    ASSERT_HR(S_OK, dmo->Discontinuity(0));
    // Only one piece is pulled, so the flush arrives with the tail still pending.
    PullOutputs(dmo.get(), 4000 * 4, 1);
    ASSERT_HR(S_OK, dmo->Flush());
    EXPECT_TRUE(PullOutputs(dmo.get(), 4096).pieces.empty()) << "no tail after a flush";
}

// The same signal goes through two paths: ProcessInput/ProcessOutput with 1500-frame buffers, and
// in place in uneven pieces. The bytes must match exactly, so the output must not depend on how
// the input is cut.
TEST_F(DmoTest, InPlaceKeepsTheLengthAndSoundsAsTheBufferedPath) {
    const SampleLayout layout = PcmLayout(16, 2);
    const std::vector<BYTE> signal = TestSignal(layout, 5000, 6);
    ComPtr<IMediaObject> buffered = NewDmo(layout, 44100, 1);
    auto input = ComPtr<TestBuffer>::adopt(TestBuffer::Create(static_cast<DWORD>(signal.size()), signal));
    ASSERT_HR(S_OK, buffered->ProcessInput(0, input.get(), 0, 0, 0));
    const Pulled expected = PullOutputs(buffered.get(), 1500 * 4);

    ComPtr<IMediaObject> dmo = NewDmo(layout, 44100, 1);
    auto inPlace = dmo.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace);
    ASSERT_TRUE(inPlace);
    std::vector<BYTE> audio = signal;
    // Pieces of any size, as an effect chain hands them over.
    for (size_t at = 0, piece = 777; at < audio.size(); at += piece * 4) {
        const size_t bytes = std::min(piece * 4, audio.size() - at);
        ASSERT_HR(S_OK, inPlace->Process(static_cast<ULONG>(bytes), &audio[at], 0, DMO_INPLACE_NORMAL));
    }
    EXPECT_TRUE(expected.audio == audio);
    REFERENCE_TIME latency = -1;
    // The in-place path reports no delay.
    EXPECT_HR(S_OK, inPlace->GetLatency(&latency));
    EXPECT_EQ(0, latency);

    // The copy has the setting and the types.
    ComPtr<IMediaObjectInPlace> copy;
    ASSERT_HR(S_OK, inPlace->Clone(copy.put()));
    auto copyObject = copy.as<IMediaObject>(IID_IMediaObject);
    DMO_MEDIA_TYPE type{};
    // The clone already has a current output type, so it can process without a new negotiation.
    ASSERT_HR(S_OK, copyObject->GetOutputCurrentType(0, &type));
    FreeMediaType(*reinterpret_cast<AM_MEDIA_TYPE*>(&type));
    ReverbParamsEx mine{}, theirs{};
    Control(dmo.get())->GetParameters(ALL_PARAMS, &mine);
    Control(copyObject.get())->GetParameters(ALL_PARAMS, &theirs);
    EXPECT_EQ(0, std::memcmp(&mine, &theirs, sizeof(mine)));

    // Mono to stereo cannot happen in place.
    ComPtr<IMediaObject> expanding = NewDmo(PcmLayout(16, 1), 44100, 1);
    BYTE frames[64] = {};
    EXPECT_HR(DMO_E_TYPE_NOT_ACCEPTED,
              expanding.as<IMediaObjectInPlace>(IID_IMediaObjectInPlace)->Process(64, frames, 0, 0));
}

// The editor hears of every type set, as it does from the filter's pins.
TEST_F(DmoTest, TellsTheEditorOfEachTypeSet) {
    // A hidden popup exists only as the target of the WM_COMMAND notifications, which PeekMessage
    // then takes from its queue.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ComPtr<IMediaObject> dmo = NewDmo();
    ASSERT_HR(S_OK, Control(dmo.get())->RegisterNotifyWindow(window, 0));
    ASSERT_HR(S_OK, dmo->SetInputType(0, AsDmo(DmoType(PcmLayout(16, 1), 44100)), 0));
    ASSERT_HR(S_OK, dmo->SetOutputType(0, AsDmo(DmoType(PcmLayout(16, 2), 44100)), 0));
    std::vector<WPARAM> seen;
    MSG message;
    while (PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) seen.push_back(message.wParam);
    // The low word is WM_REVERB_FORMAT. The high word is 0 for the input type and 1 for the output
    // type, in the order they were set.
    EXPECT_EQ((std::vector<WPARAM>{MAKEWPARAM(WM_REVERB_FORMAT, 0), MAKEWPARAM(WM_REVERB_FORMAT, 1)}), seen);
    WAVEFORMATEX format{};
    // Index 0 reads the input format, which is mono, not the stereo output.
    ASSERT_HR(S_OK, Control(dmo.get())->GetMediaFormat(&format, 0));
    EXPECT_EQ(1, format.nChannels);
    Control(dmo.get())->RegisterNotifyWindow(window, 1);
    DestroyWindow(window);
}

}  // namespace
