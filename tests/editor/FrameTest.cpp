// The editor as a user meets it: LxReverb.dll registered, the filter playing
// a file at real-time pace in the platform's graph, its page opened in the
// platform's property frame, and the page's own controls clicked and keyed.
// Every change must reach the running filter at once.

#include <windows.h>
#include <control.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "ComPtr.h"
#include "ControlHarness.h"
#include "Graph.h"
#include "PropertyFrame.h"
#include "ReverbControl.h"
#include "WavFile.h"

namespace {

using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// Class ID of the filter at the end of the graph, created with CoCreateInstance like the reverb.
const CLSID CLSID_NullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Each test gets the built library loaded and registered through its own DllRegisterServer;
// TearDown unregisters it.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = LoadLibraryW(BuiltLibraryPath(L"..\\..").c_str());
        ASSERT_NE(nullptr, library_) << "cannot load LxReverb.dll from the build tree";
        // The export is looked up by name and cast through void* to the no-argument register
        // signature.
        auto registerServer = reinterpret_cast<RegisterFn>(
            reinterpret_cast<void*>(GetProcAddress(library_, "DllRegisterServer")));
        ASSERT_EQ(S_OK, registerServer());
    }
    void TearDown() override {
        // There is nothing to unregister when SetUp could not load the library.
        if (!library_) return;
        auto unregisterServer = reinterpret_cast<RegisterFn>(
            reinterpret_cast<void*>(GetProcAddress(library_, "DllUnregisterServer")));
        // The unregister result is ignored.
        unregisterServer();
    }


    HMODULE library_ = nullptr;
};

TEST_F(FrameTest, EveryControlEditsTheRunningFilter) {
    OleInitialize(nullptr);
    {
        // Ten seconds of stereo noise, more than the test needs.
        std::vector<int16_t> noise(44100 * 2 * 10);
        uint32_t seed = 1;
        for (int16_t& v : noise) {
            // An integer recurrence. seed>>16 spans 0..65535; subtracting 32768 gives a signed
            // sample, and dividing by 4 gives a quarter-scale range of -8192..8191. From seed 1
            // the first value is 1015568748, which >>16 gives 15496, so the first sample is -4318.
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 4;
        }
        const std::wstring input = TempFilePath(L"lx-frame-input.wav");
        // 882000 interleaved samples, written as a 2-channel, 44.1 kHz, 16-bit file.
        ASSERT_TRUE(WriteWavPcm16(input, 2, 44100, noise));

        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CreateGraph(graph));
        ComPtr<IBaseFilter> source, parser, reverb, renderer;
        ASSERT_EQ(S_OK, AddFileSource(graph.get(), input.c_str(), source));
        ASSERT_EQ(S_OK, AddWaveParser(graph.get(), parser));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reverb.putVoid()));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         renderer.putVoid()));
        ASSERT_EQ(S_OK, AddFilter(graph.get(), reverb.get(), L"Reverb"));
        ASSERT_EQ(S_OK, AddFilter(graph.get(), renderer.get(), L"Null Renderer"));
        ASSERT_EQ(S_OK, ConnectFilters(graph.get(), source.get(), parser.get()));
        ASSERT_EQ(S_OK, ConnectFilters(graph.get(), parser.get(), reverb.get()));
        ASSERT_EQ(S_OK, ConnectFilters(graph.get(), reverb.get(), renderer.get()));
        // control here is the graph's IMediaControl; the filter's IReverbControl is held in
        // filter.
        auto control = graph.as<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run())) << "real-time: the graph keeps its clock";

        auto filter = reverb.as<IReverbControl>(IID_IReverbControl);
        FrameScript script;
        script.control = filter.get();
        // From factory preset 0: mix 50, gains 0, decay 25 tenths, low/high damping 0/1.
        script.steps = {
            {"mix display, left click", [](HWND e) { Click(GetDlgItem(e, 120), 5, 5); },
             [](const ReverbParamsEx& r) { EXPECT_EQ(49, r.params.mixPercent); }},
            {"input gain slider, down key", [](HWND e) { KeyOn(GetDlgItem(e, 109), VK_DOWN); },
             [](const ReverbParamsEx& r) { EXPECT_EQ(-1, r.params.inputGainDb); }},
            {"dial in decay mode, up key", [](HWND e) { KeyOn(GetDlgItem(e, 104), VK_UP); },
             [](const ReverbParamsEx& r) { EXPECT_EQ(26, r.params.decayTenths); }},
            {"pre-delay up button", [](HWND e) { Click(GetDlgItem(e, 111), 3, 3); },
             [](const ReverbParamsEx& r) { EXPECT_EQ(1, r.params.earlyDelayMs); }},
            {"shape pad, a click away from the handle", [](HWND e) { Click(GetDlgItem(e, 118), 31, 12); },
             [](const ReverbParamsEx& r) {
                 // The click at 31,12 inside the pad moves both damping indexes, from 0/1 to 5/6.
                 EXPECT_EQ(5, r.params.loDampIndex);
                 EXPECT_EQ(6, r.params.hiDampIndex);
             }},
            {"room type slider, home key", [](HWND e) { KeyOn(GetDlgItem(e, 113), VK_HOME); },
             [](const ReverbParamsEx& r) { EXPECT_EQ(0, r.params.roomType); }},
            {"preset mode, then the dial one up", [](HWND e) {
                 // Switches the dial to preset mode first; one up key then steps to the next
                 // preset.
                 Click(GetDlgItem(e, 105), 3, 3);
                 KeyOn(GetDlgItem(e, 104), VK_UP);
             },
             [](const ReverbParamsEx& r) {
                 EXPECT_STREQ("Bright Room", r.params.name);
                 // Loading a preset must not undo the mix edited in the first step.
                 EXPECT_EQ(49, r.params.mixPercent) << "a preset keeps the mix";
             }},
            {"compare", [](HWND e) { Click(GetDlgItem(e, 117), 3, 3); },
             [](const ReverbParamsEx& r) {
                 // Compare brings back the edited Default settings: room type 0 and the decay of
                 // 26 set earlier, not the preset's values.
                 EXPECT_STREQ("Default", r.params.name);
                 EXPECT_EQ(0, r.params.roomType);
                 EXPECT_EQ(26, r.params.decayTenths);
             }},
        };
        // Started before the modal frame so the steps can drive the page while
        // OleCreatePropertyFrame blocks.
        script.Start();

        auto pages = reverb.as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
        CAUUID ids{};
        ASSERT_EQ(S_OK, pages->GetPages(&ids));
        IUnknown* objects[] = {reverb.get()};
        const HRESULT shown = OleCreatePropertyFrame(nullptr, 10, 10, L"Lx Vantre Reverb", 1, objects, ids.cElems,
                                                     ids.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
        CoTaskMemFree(ids.pElems);
        script.Stop();
        EXPECT_EQ(S_OK, shown);
        EXPECT_NE(nullptr, script.editor) << "the frame showed no editor";
        // next reaches the step count only when every step ran.
        EXPECT_EQ(script.steps.size(), script.next);
        std::string failed;
        for (const std::string& name : script.failures) failed += " [" + name + "]";
        EXPECT_TRUE(script.failures.empty()) << "steps that did not reach the filter:" << failed;
        EXPECT_TRUE(script.metersLit) << "the input meter never moved while the filter played";

        // Closed with Cancel: the edits stay, as they took effect at once.
        ReverbParamsEx after{};
        // The frame has closed by now, yet the filter must still hold the edited mix of 49.
        filter->GetParameters(ALL_PARAMS, &after);
        EXPECT_EQ(49, after.params.mixPercent);
        // The graph stops before the filters are disconnected.
        control->Stop();
        DisconnectAll(reverb.get());
        DisconnectAll(parser.get());
        DisconnectAll(source.get());
        DeleteFileW(input.c_str());
    }
    OleUninitialize();
}

}  // namespace
