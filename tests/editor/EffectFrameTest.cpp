// The editor on the reverb's other forms, as their hosts open it: the
// property page from the registered library in the platform's property
// frame, its object the DMO inside Wine's DMO wrapper filter in a graph that
// plays, or the Media Foundation transform that a feeder thread streams
// audio through at real-time pace. Edits reach the running object at once,
// the meters move, and a format change of the transform reaches the page.

#include <windows.h>
#include <dmodshow.h>
#include <dmoreg.h>
#include <mfapi.h>
#include <mftransform.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "Graph.h"
#include "PropertyFrame.h"
#include "LibraryTest.h"
#include "ReverbControl.h"
#include "WavFile.h"
#include "Worker.h"

namespace {

// Class ID given to CoCreateInstance for the filter that carries the DMO. The filter is then
// initialised with the reverb DMO's class and the audio-effect category through the interface
// below.
const CLSID kDmoWrapperFilter = {0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
// Interface ID that wrapper.as uses to reach Init on the wrapper filter.
const IID kIDmoWrapperFilter = {0x52d6f586, 0x9f0f, 0x4824, {0x8f, 0xc8, 0xe3, 0x2c, 0xa0, 0x49, 0x30, 0xc2}};
// Class ID of the filter placed last in the DMO graph, created with CoCreateInstance like the
// wrapper.
const CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// The two forms the test runs on; the instantiation at the end names the runs Dmo and Mft.
enum class Form { Dmo, Mft };

// Ten seconds of 16-bit noise, more than a test needs.
std::vector<BYTE> Noise(int channels) { return TestSignal(PcmLayout(16, channels), 44100 * 10, 11); }

// Builds a fresh 44.1 kHz, 16-bit PCM media type from a WAVEFORMATEX. Block align is two bytes per
// channel, so stereo gives 4 bytes and 176400 bytes a second, and mono gives 2 bytes and 88200
// bytes a second.
ComPtr<IMFMediaType> PcmType(int channels) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(2 * channels);
    format.nAvgBytesPerSec = 44100 * format.nBlockAlign;
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.put());
    MFInitMediaTypeFromWaveFormatEx(type.get(), &format, sizeof(format));
    return type;
}

// Adds only the Form parameter to LibraryTest; the test body picks its host by GetParam().
class EffectFrameTest : public LibraryTest, public ::testing::WithParamInterface<Form> {};

// Steps every form shares, from the default setting: mix 50, decay 25.
std::vector<FrameStep> CommonSteps() {
    // Each step is a name, an action on the editor window and a check on the parameters read back
    // afterwards. The script runs them in order, so the form-specific steps pushed later come
    // after these two. From mix 50, one click on the mix display gives 49, and one up key on the
    // dial gives decay 26.
    return {
        {"mix display, left click", [](HWND e) { Click(GetDlgItem(e, 120), 5, 5); },
         [](const ReverbParamsEx& r) { EXPECT_EQ(49, r.params.mixPercent); }},
        {"dial in decay mode, up key", [](HWND e) { KeyOn(GetDlgItem(e, 104), VK_UP); },
         [](const ReverbParamsEx& r) { EXPECT_EQ(26, r.params.decayTenths); }},
    };
}

TEST_P(EffectFrameTest, TheEditorWorksOnTheRunningForm) {
    // OLE is initialised outside the inner block so every ComPtr in that block is released before
    // OleUninitialize.
    OleInitialize(nullptr);
    {
        FrameScript script;
        ComPtr<IUnknown> object;
        ComPtr<IGraphBuilder> graph;
        ComPtr<IBaseFilter> source, parser, wrapper, renderer;
        ComPtr<IMFTransform> mft;
        ComPtr<IMFActivate> activate;
        // Read by the feeder thread on every pass; cleared at the end so its loop finishes before
        // the worker is destroyed.
        std::atomic<bool> feeding{true};
        std::unique_ptr<Worker> feeder;
        // Written only in the DMO form, but deleted in both forms.
        const std::wstring input = TempFilePath(L"lx-effect-frame.wav");
        script.steps = CommonSteps();

        if (GetParam() == Form::Dmo) {
            // Mono: the page offers the stereo switch, read from the DMO's format.
            const std::vector<BYTE> noise = Noise(1);
            // Mono, 44100 Hz, 16-bit: block align 2 and 88200 bytes a second.
            WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
            ASSERT_TRUE(WriteWavWithFormat(input, &format, sizeof(format), noise.data(), noise.size()));
            ASSERT_HR(S_OK, CreateGraph(graph));
            ASSERT_HR(S_OK, AddFileSource(graph.get(), input.c_str(), source));
            ASSERT_HR(S_OK, AddWaveParser(graph.get(), parser));
            // The wrapper is created empty; it becomes the reverb once Init names the DMO class.
            ASSERT_HR(S_OK, CoCreateInstance(kDmoWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                             wrapper.putVoid()));
            ASSERT_HR(S_OK, wrapper.as<IDMOWrapperFilter>(kIDmoWrapperFilter)
                                ->Init(CLSID_ReverbDmo, DMOCATEGORY_AUDIO_EFFECT));
            ASSERT_HR(S_OK, CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                             renderer.putVoid()));
            ASSERT_HR(S_OK, AddFilter(graph.get(), wrapper.get(), L"Reverb DMO"));
            ASSERT_HR(S_OK, AddFilter(graph.get(), renderer.get(), L"Null Renderer"));
            ASSERT_HR(S_OK, ConnectFilters(graph.get(), source.get(), parser.get()));
            ASSERT_HR(S_OK, ConnectFilters(graph.get(), parser.get(), wrapper.get()));
            ASSERT_HR(S_OK, ConnectFilters(graph.get(), wrapper.get(), renderer.get()));
            // The check uses SUCCEEDED rather than S_OK, so a Run that is still completing its
            // state change also passes.
            ASSERT_TRUE(SUCCEEDED(graph.as<IMediaControl>(IID_IMediaControl)->Run())) << "real-time: the graph keeps its clock";
            // The object the page edits is the wrapper filter, so IReverbControl and the property
            // pages are both asked of the wrapper.
            object = ComPtr<IUnknown>(wrapper.get());
            // Appended after the common steps; with the mono file, stereoOutput must read 0 after
            // the click.
            script.steps.push_back({"stereo switch, mono input", [](HWND e) { Click(GetDlgItem(e, 103), 3, 3); },
                                    [](const ReverbParamsEx& r) { EXPECT_EQ(0, r.stereoOutput); }});
        } else {
            ASSERT_HR(S_OK, MFStartup(MF_VERSION, MFSTARTUP_LITE));
            const MFT_REGISTER_TYPE_INFO pcm = {MFMediaType_Audio, MFAudioFormat_PCM};
            IMFActivate** list = nullptr;
            UINT32 count = 0;
            // Lists synchronous audio-effect transforms that accept PCM input, including ones
            // registered locally in this process. Each returned activation object carries a
            // reference, and the array itself is task-memory allocated.
            ASSERT_HR(S_OK, MFTEnumEx(MFT_CATEGORY_AUDIO_EFFECT, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT, &pcm,
                                      nullptr, &list, &count));
            // Every entry's reference is released in this loop, and the array is freed after it;
            // activate keeps the entry whose transform class ID matches the reverb's. If none
            // matches, activate stays empty and the assertion below stops the test.
            for (UINT32 i = 0; i < count; ++i) {
                GUID clsid = GUID_NULL;
                list[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid);
                if (IsEqualGUID(clsid, CLSID_ReverbMft)) activate = ComPtr<IMFActivate>(list[i]);
                list[i]->Release();
            }
            CoTaskMemFree(list);
            ASSERT_TRUE(activate) << "MFTEnumEx does not list the transform";
            ASSERT_HR(S_OK, activate->ActivateObject(IID_IMFTransform, mft.putVoid()));
            // Both sides are set to stereo before any sample flows, matching the 4-byte frames the
            // feeder sends.
            ASSERT_HR(S_OK, mft->SetInputType(0, PcmType(2).get(), 0));
            ASSERT_HR(S_OK, mft->SetOutputType(0, PcmType(2).get(), 0));
            // 20 ms in, 20 ms out, every 20 ms.
            IMFTransform* stream = mft.get();
            // The lambda holds the raw transform pointer. This works because the worker is
            // destroyed before mft is released at the end.
            feeder.reset(new Worker([stream, &feeding] {
                const std::vector<BYTE> noise = Noise(2);
                size_t at = 0;
                // 882 stereo frames of 4 bytes each: 3528 bytes, which is 20 ms at 44100 Hz.
                const DWORD piece = 882 * 4;
                while (feeding) {
                    ComPtr<IMFSample> in, out;
                    ComPtr<IMFMediaBuffer> inBuffer, outBuffer;
                    MFCreateSample(in.put());
                    MFCreateMemoryBuffer(piece, inBuffer.put());
                    BYTE* data = nullptr;
                    inBuffer->Lock(&data, nullptr, nullptr);
                    memcpy(data, &noise[at], piece);
                    inBuffer->Unlock();
                    inBuffer->SetCurrentLength(piece);
                    in->AddBuffer(inBuffer.get());
                    // Wraps before a piece could run past the end. The noise is 1764000 bytes and
                    // the modulus 1760472 is exactly 499 pieces, so starts go from 0 to 498 pieces
                    // and the last copy ends at byte 1760472.
                    at = (at + piece) % (noise.size() - piece);
                    // The result is not checked; a refused input still goes on to the output drain
                    // below.
                    stream->ProcessInput(0, in.get(), 0);
                    MFCreateSample(out.put());
                    // Output room of twice the input piece, 7056 bytes.
                    MFCreateMemoryBuffer(piece * 2, outBuffer.put());
                    out->AddBuffer(outBuffer.get());
                    MFT_OUTPUT_DATA_BUFFER slot{};
                    slot.pSample = out.get();
                    DWORD status = 0;
                    // Drains every output the transform has ready, reusing the same sample, until
                    // it answers anything other than S_OK.
                    while (stream->ProcessOutput(0, 1, &slot, &status) == S_OK) {}
                    // Sleeping 20 ms for each 20 ms piece keeps the stream near real-time pace.
                    Sleep(20);
                }
                return S_OK;
            }));
            object = ComPtr<IUnknown>(mft.get());
            // With stereo input, the click must leave stereoOutput at 1.
            script.steps.push_back({"stereo switch, stereo input", [](HWND e) { Click(GetDlgItem(e, 103), 3, 3); },
                                    [](const ReverbParamsEx& r) { EXPECT_EQ(1, r.stereoOutput) << "switched off"; }});
            // Changes the transform's input to mono while the page is open and the feeder still
            // runs. The next step checks that the page now treats the switch as it does for a mono
            // input.
            script.steps.push_back({"the input becomes mono",
                                    [stream](HWND) { ASSERT_HR(S_OK, stream->SetInputType(0, PcmType(1).get(), 0)); },
                                    [](const ReverbParamsEx&) {}});
            script.steps.push_back({"stereo switch, mono input", [](HWND e) { Click(GetDlgItem(e, 103), 3, 3); },
                                    [](const ReverbParamsEx& r) { EXPECT_EQ(0, r.stereoOutput); }});
        }

        // Both forms reach this point with object set. The script gets the control before Start so
        // its checks can read the parameters back.
        auto control = object.as<IReverbControl>(IID_IReverbControl);
        ASSERT_TRUE(control) << "the host's object hands out IReverbControl";
        script.control = control.get();
        // Started before the frame because OleCreatePropertyFrame is modal and does not return
        // until the frame is closed; the steps must run while the frame is up.
        script.Start();
        auto pages = object.as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
        ASSERT_TRUE(pages);
        CAUUID ids{};
        // GetPages fills ids.pElems with memory that CoTaskMemFree releases below.
        ASSERT_HR(S_OK, pages->GetPages(&ids));
        IUnknown* objects[] = {object.get()};
        const HRESULT shown = OleCreatePropertyFrame(nullptr, 10, 10, L"Lx Vantre Reverb", 1, objects, ids.cElems,
                                                     ids.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
        CoTaskMemFree(ids.pElems);
        // Stopped only after the frame returns; the results are read after that.
        script.Stop();
        EXPECT_HR(S_OK, shown);
        EXPECT_NE(nullptr, script.editor) << "the frame showed no editor";
        // next equals the step count only when every step ran.
        EXPECT_EQ(script.steps.size(), script.next);
        std::string failed;
        for (const std::string& name : script.failures) failed += " [" + name + "]";
        EXPECT_TRUE(script.failures.empty()) << "steps that did not reach the object:" << failed;
        EXPECT_TRUE(script.metersLit) << "the input meter never moved while audio went through";

        // Teardown order matters: first stop the feeder loop and destroy its worker, since it
        // calls into the transform, then drop the interfaces.
        feeding = false;
        feeder.reset();
        control.reset();
        object.reset();
        // Only the DMO form built a graph: stop it, then disconnect each filter.
        if (graph) {
            graph.as<IMediaControl>(IID_IMediaControl)->Stop();
            DisconnectAll(wrapper.get());
            DisconnectAll(parser.get());
            DisconnectAll(source.get());
        }
        // The transform is released before its activation object is shut down, and MFShutdown
        // matches this form's MFStartup.
        if (mft) {
            mft.reset();
            activate->ShutdownObject();
            activate.reset();
            MFShutdown();
        }
        DeleteFileW(input.c_str());
    }
    OleUninitialize();
}

// Names each run after its form rather than its index.
INSTANTIATE_TEST_SUITE_P(Forms, EffectFrameTest, ::testing::Values(Form::Dmo, Form::Mft),
                         [](const auto& info) { return std::string(info.param == Form::Dmo ? "Dmo" : "Mft"); });

}  // namespace
