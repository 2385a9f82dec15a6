// The property page as a host meets it: page information, connection to the
// filter, the editor built on WM_INITDIALOG, the filter's notifications, and
// teardown that leaves nothing behind.

#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "AudioTypes.h"
#include "EditorRig.h"
#include "FactoryPresets.h"
#include "Graph.h"
#include "LxButton.h"
#include "LxDial.h"
#include "LxDisplay.h"
#include "LxSlider.h"
#include "ShapePad.h"
#include "TestSource.h"

namespace {

using Page = ReverbEditorPage;

// A source of the given channel count joined to the filter's input pin.
class Upstream {
public:
    // Builds a 16-bit, 44100 Hz test source with the given channel count and joins its output pin
    // to the filter's input. A failed join is kept in `connected` and does not abort here, so each
    // test asserts on it before relying on the link.
    Upstream(IBaseFilter* reverb, WORD channels)
        : source_(ComPtr<CTestSource>::adopt(CTestSource::Create(MakeAudioType(1, channels, 44100, 16)))),
          reverb_(reverb) {
        connected = ConnectPins(PinOf(source_.get(), PINDIR_OUTPUT).get(), PinOf(reverb, PINDIR_INPUT).get());
    }
    // Unhooks both filters' pins when the scope ends, which frees the filter's input for the next
    // source. The format test depends on this: the stereo source must be gone before the mono one
    // is joined.
    ~Upstream() {
        DisconnectAll(reverb_);
        DisconnectAll(source_.get());
    }
    HRESULT connected;

private:
    ComPtr<CTestSource> source_;
    // Borrowed, not owned: the filter must outlive this object.
    IBaseFilter* reverb_;
};

// What the controls show for a record, as far as it can be read back.
void ExpectShows(ReverbEditorPage* e, const ReverbParams& p, const char* label) {
    EXPECT_EQ(static_cast<float>(p.mixPercent), Shown(e->Slider(Page::MIX_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.inputGainDb), Shown(e->Slider(Page::INPUT_GAIN_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.outputGainDb), Shown(e->Slider(Page::OUTPUT_GAIN_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.roomType), Shown(e->Slider(Page::ROOM_TYPE_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.diffusionTrim), Shown(e->Slider(Page::DIFFUSION_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.loDampIndex), Shown(e->Slider(Page::LO_DAMP_SLIDER)));
    EXPECT_EQ(static_cast<float>(p.hiDampIndex), Shown(e->Slider(Page::HI_DAMP_SLIDER)));
    EXPECT_EQ(p.loDampIndex, e->Pad()->Column());
    EXPECT_EQ(p.hiDampIndex, e->Pad()->Row());
    char text[128];
    std::snprintf(text, sizeof text, "%d%%", p.mixPercent);
    EXPECT_STREQ(text, e->Display(Page::MIX_DISPLAY)->Text());
    std::snprintf(text, sizeof text, "%ddB", p.inputGainDb);
    EXPECT_STREQ(text, e->Display(Page::INPUT_GAIN_DISPLAY)->Text());
    std::snprintf(text, sizeof text, "%ddB", p.outputGainDb);
    EXPECT_STREQ(text, e->Display(Page::OUTPUT_GAIN_DISPLAY)->Text());
    std::snprintf(text, sizeof text, "%s: %s", label, p.name);
    EXPECT_STREQ(text, e->Display(Page::PRESET_DISPLAY)->Text());
    // The product uses the float 0.1 widened to double, so the expected text rounds as that
    // product does; decayTenths 17 gives "Decay Time: 1.7 secs".
    std::snprintf(text, sizeof text, "Decay Time: %2.1f secs", p.decayTenths * static_cast<double>(0.1f));
    EXPECT_STREQ(text, e->Display(Page::DECAY_DISPLAY)->Text());
    // RoomSizeNames is indexed directly, so the record's roomSize must lie within that table.
    std::snprintf(text, sizeof text, "Room Size: %s", RoomSizeNames[p.roomSize]);
    EXPECT_STREQ(text, e->Display(Page::SIZE_DISPLAY)->Text());
}

// The caller owns the returned strings and frees them with CoTaskMemFree before the null-pointer
// call below.
TEST_F(EditorTest, PageInformationNamesTitleSizeAndHelp) {
    HRESULT hr = S_OK;
    CUnknown* made = ReverbPropertyPage::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, made);
    ComPtr<IPropertyPage> page;
    made->NonDelegatingQueryInterface(IID_IPropertyPage, page.putVoid());
    ASSERT_TRUE(page);

    PROPPAGEINFO info{};
    ASSERT_HR(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Lx Vantre Reverb", info.pszTitle);
    EXPECT_EQ(549, info.size.cx);
    EXPECT_EQ(249, info.size.cy);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(1000u, info.dwHelpContext);
    WCHAR module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring expected(module);
    // The help file is expected in the directory of the running module: everything up to and
    // including its last backslash, with LxReverb.hlp appended.
    expected = expected.substr(0, expected.find_last_of(L'\\') + 1) + L"LxReverb.hlp";
    EXPECT_STREQ(expected.c_str(), info.pszHelpFile);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    EXPECT_HR(E_POINTER, page->GetPageInfo(nullptr));

    // Never dirty, so the host's Apply stays disabled; no help or accelerators of its own.
    EXPECT_HR(S_FALSE, page->IsPageDirty());
    EXPECT_HR(E_NOTIMPL, page->Help(nullptr));
    EXPECT_HR(E_NOTIMPL, page->TranslateAccelerator(nullptr));
}

// SetObjects accepts only an object that answers the reverb interface. Disconnecting with nothing
// connected is E_UNEXPECTED.
TEST_F(EditorTest, ConnectsOnlyToTheReverbInterface) {
    HRESULT hr = S_OK;
    CUnknown* made = ReverbPropertyPage::CreateInstance(nullptr, &hr);
    ComPtr<IPropertyPage> page;
    made->NonDelegatingQueryInterface(IID_IPropertyPage, page.putVoid());

    ComPtr<IStream> stranger;
    ASSERT_HR(S_OK, CreateMemoryStream(stranger));
    IUnknown* objects[] = {stranger.get()};
    EXPECT_HR(E_NOINTERFACE, page->SetObjects(1, objects));
    EXPECT_HR(E_UNEXPECTED, page->SetObjects(0, nullptr)) << "nothing to disconnect";

    IUnknown* mine[] = {control_};
    EXPECT_HR(S_OK, page->SetObjects(1, mine));
    EXPECT_HR(S_OK, page->SetObjects(1, mine)) << "connecting again lets the first go";
    // Two connects leave one page reference beside the fixture's, so the second connect released
    // the first; disconnecting brings the count back to 1.
    EXPECT_EQ(2, control_->refs());
    EXPECT_HR(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(1, control_->refs());
}

TEST_F(EditorTest, OpensOnTheFiltersSettingAndRegistersItsWindow) {
    Open();
    HWND page = dialog();
    // Each registration pairs the page's dialog with 0 on opening; closing adds the same window
    // with 1.
    ASSERT_EQ((std::vector<std::pair<HWND, int>>{{page, 0}}), control_->registrations);
    ReverbEditorPage* e = editor();
    EXPECT_EQ(page, GetParent(e->Window()));
    char title[64] = {};
    GetWindowTextA(e->Window(), title, sizeof title);
    EXPECT_STREQ("Lx Vantre Reverb", title);
    RECT r;
    GetClientRect(e->Window(), &r);
    // The client area measures 550 x 250, one more each way than the 549 x 249 the page
    // information reports.
    EXPECT_EQ(550, r.right);
    EXPECT_EQ(250, r.bottom);
    EXPECT_EQ(WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY,
              GetWindowLongA(e->Window(), GWL_EXSTYLE) & (WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY));
    // Every id in the inclusive FIRST_CONTROL..LAST_CONTROL range must have a window.
    for (int id = Page::FIRST_CONTROL; id <= Page::LAST_CONTROL; ++id)
        EXPECT_NE(nullptr, controlWindow(id)) << "control " << id;

    ExpectShows(e, FactoryPresets[0], "01");
    // The dial opens in mode 1, matching the decay-mode button being the disabled (lit) one. No
    // edit has been made yet, and the undo snapshot is byte-for-byte the opening record.
    EXPECT_EQ(1, e->dialMode());
    EXPECT_EQ(-1, e->LastEditId());
    EXPECT_EQ(0, std::memcmp(&FactoryPresets[0], &e->UndoSnapshot(), sizeof(ReverbParams)));
    EXPECT_FALSE(e->Button(Page::DECAY_MODE_BUTTON)->IsEnabled()) << "the dial's mode shows lit";
    EXPECT_TRUE(e->Button(Page::PRESET_MODE_BUTTON)->IsEnabled());
    // The dial's top step maps to 200.
    EXPECT_EQ(200.0f, e->Dial()->PositionToValue(e->Dial()->Steps()));
    EXPECT_EQ(static_cast<float>(FactoryPresets[0].decayTenths), Shown(e->Dial()));
    EXPECT_EQ(0, e->Button(Page::STEREO_BUTTON)->State());
    EXPECT_TRUE(e->MeterTimerRunning());
    EXPECT_TRUE(control_->sent.empty()) << "opening sends nothing";

    Close();
    EXPECT_EQ((std::vector<std::pair<HWND, int>>{{page, 0}, {page, 1}}), control_->registrations);
    ASSERT_FALSE(g_helpCalls.empty());
    EXPECT_EQ(static_cast<UINT>(HELP_QUIT), g_helpCalls.back().command) << "closing quits the help viewer";
}

// The label is the preset index plus one, two digits: index 6 shows "07". Only changing a preset
// field such as diffusion turns it into "**".
TEST_F(EditorTest, ALoadedSettingRefreshesTheOpenEditor) {
    Open();
    ReverbParamsEx loaded{};
    loaded.params = FactoryPresets[6];
    loaded.params.mixPercent = 30;
    loaded.params.inputGainDb = -12;
    loaded.params.outputGainDb = -59;
    loaded.stereoOutput = 1;
    LoadIntoFilter(loaded);
    // Mix and gains are not part of a preset: this is still "Spring Reverb".
    ExpectShows(editor(), loaded.params, "07");
    loaded.params.diffusionTrim = 9;
    LoadIntoFilter(loaded);
    ExpectShows(editor(), loaded.params, "**");
    EXPECT_TRUE(control_->sent.empty()) << "a setting from the filter is not sent back";
}

// The label names the factory preset the filter's record is, whatever the
// page last chose; the dial's preset mode stands on it.
TEST_F(EditorTest, ThePresetNumberIsTheOneTheFilterHolds) {
    struct Case {
        const char* name;
        int preset;
        std::function<void(ReverbParams&)> change;
        const char* label;
        // Covers hosts that call Activate before SetObjects, so the record arrives after the
        // controls exist.
        bool late;  // activated first, connected afterwards
    };
    const Case cases[] = {
        {"church", 3, [](ReverbParams&) {}, "04", false},
        {"church, connected late", 3, [](ReverbParams&) {}, "04", true},
        {"default with its own mix and gains", 0,
         [](ReverbParams& p) {
             p.mixPercent = 80;
             p.inputGainDb = -20;
             p.outputGainDb = -3;
         },
         "01", false},
        {"last preset", 9, [](ReverbParams&) {}, "10", false},
        {"tiny box, decay changed", 9, [](ReverbParams& p) { p.decayTenths = 17; }, "**", false},
        {"tiny box, renamed", 9, [](ReverbParams& p) { std::strcpy(p.name, "Tiny box 2"); }, "**", true},
        {"church's numbers, another name", 3, [](ReverbParams& p) { std::strcpy(p.name, "Chapel"); }, "**", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stereo output 1 is passed through so the switch opens unlit and nothing is sent.
        ReverbParamsEx record{FactoryPresets[c.preset], 1};
        c.change(record.params);
        SetFilterRecord(record);
        if (c.late) {
            OpenUnconnected();
            Connect();
        } else {
            Open();
        }
        ExpectShows(editor(), record.params, c.label);
        // Only a record that matches a preset sets PresetIndex, and the dial's preset mode then
        // shows that index.
        if (std::strcmp(c.label, "**") != 0) {
            EXPECT_EQ(c.preset, editor()->PresetIndex());
            ButtonSent(Page::PRESET_MODE_BUTTON, 1);
            EXPECT_EQ(static_cast<float>(c.preset), Shown(editor()->Dial()));
        }
        EXPECT_TRUE(control_->sent.empty());
        // Each case closes, so the next one opens fresh on its own record.
        Close();
    }
}

// Only button 103 switches mono expansion: every record the page sends
// carries the filter's own value, from a loaded setting or from the host,
// and the switch shows it (lit for mono output).
TEST_F(EditorTest, EditsKeepTheFiltersStereoOutput) {
    Open();
    LxButton* mono103 = editor()->Button(Page::STEREO_BUTTON);
    EXPECT_EQ(0, mono103->State());
    // The switch state is the inverse of stereoOutput: a loaded 0 shows as state 1.
    ReverbParamsEx mono = filterRecord();
    mono.stereoOutput = 0;
    LoadIntoFilter(mono);
    EXPECT_EQ(1, mono103->State()) << "a loaded mono setting lights the switch";
    const struct {
        const char* name;
        std::function<void()> act;
    } edits[] = {
        {"mix slider", [this] { SliderMoved(Page::MIX_SLIDER, 20.0f); }},
        {"decay display", [this] { DisplayPressed(Page::DECAY_DISPLAY, MK_RBUTTON); }},
        {"pre-delay button", [this] { ButtonSent(Page::DELAY_UP_BUTTON, 1); }},
        {"shape pad", [this] { PadPicked(2, 2); }},
        {"compare", [this] { ButtonSent(Page::COMPARE_BUTTON, 1); }},
        {"preset from the display", [this] { DisplayPressed(Page::PRESET_DISPLAY, MK_RBUTTON); }},
    };
    // Rounds expect 0, 1 and 0. The loaded mono value holds the first round, and each host flip
    // below sets the value the next round checks. Every edit must send something and leave the
    // filter's value untouched.
    for (int expected : {0, 1, 0}) {
        for (const auto& e : edits) {
            SCOPED_TRACE(e.name);
            const size_t before = control_->sent.size();
            e.act();
            EXPECT_GT(control_->sent.size(), before);
            EXPECT_EQ(expected, filterStereoOutput());
            EXPECT_EQ(expected ? 0 : 1, mono103->State());
        }
        // The host switches it behind the page's back.
        static_cast<IReverbControl*>(reverb_)->SetStereoOutput(expected ? 0 : 1);
    }
    // Only the switch records into stereoOutputs. The host's flips went straight to the filter,
    // and after the last one the filter holds 1.
    EXPECT_TRUE(control_->stereoOutputs.empty()) << "no edit touched it";
    ButtonSent(Page::STEREO_BUTTON, 0);
    EXPECT_EQ(1, filterStereoOutput());
    SliderMoved(Page::MIX_SLIDER, 21.0f);
    EXPECT_EQ(1, filterStereoOutput());
}

// Every value a slider can take puts its knob on that value's own step.
TEST_F(EditorTest, EverySliderSitsOnTheValueItWasGiven) {
    // The loop runs through each field's whole range: mix 0..100, input gain 0..-70, output gain
    // -70..0, diffusion -25..25, room type 0..2, damping 0..7. For example, i = 75 gives input -4,
    // output -66, diffusion -1, room 0, low damp 3, high damp 4.
    Open();
    ReverbParamsEx record = filterRecord();
    for (int i = 0; i <= 100; ++i) {
        SCOPED_TRACE(i);
        record.params.mixPercent = i;
        record.params.inputGainDb = -(i % 71);
        record.params.outputGainDb = -70 + i % 71;
        record.params.diffusionTrim = i % 51 - 25;
        record.params.roomType = i % 3;
        record.params.loDampIndex = i % 8;
        record.params.hiDampIndex = 7 - i % 8;
        // The record is sent the way the filter's notification arrives, as a WM_COMMAND whose
        // lParam points at the record.
        SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
        ExpectShows(editor(), record.params, "**");
    }
}

TEST_F(EditorTest, ARecordWithoutANameEndIsShownCutShort) {
    Open();
    ReverbParamsEx record = filterRecord();
    std::memset(record.params.name, 'A', sizeof record.params.name);
    SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
    // With no terminator in the name, the display holds the four-character prefix and 71 of the
    // letters.
    EXPECT_EQ("**: " + std::string(71, 'A'), std::string(editor()->Display(Page::PRESET_DISPLAY)->Text()));
    // The editor page leaves every key to the dialog; its controls claim their own.
    EXPECT_EQ(0, SendMessageA(editorWindow(), WM_GETDLGCODE, 0, 0));
    EXPECT_EQ(DLGC_WANTARROWS, SendMessageA(controlWindow(Page::SHAPE_PAD), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
}

// Before any input connects, the switch is enabled. Pump lets the filter's format news reach the
// page after each connection.
TEST_F(EditorTest, InputFormatDecidesWhetherMonoExpansionCanBeSwitched) {
    Open();
    LxButton* mono = editor()->Button(Page::STEREO_BUTTON);
    EXPECT_TRUE(mono->IsEnabled()) << "no input yet reads as mono";
    {
        Upstream stereo(filter_.get(), 2);
        ASSERT_HR(S_OK, stereo.connected);
        Pump();
        EXPECT_FALSE(mono->IsEnabled());
    }
    {
        Upstream mono1(filter_.get(), 1);
        ASSERT_HR(S_OK, mono1.connected);
        Pump();
        EXPECT_TRUE(mono->IsEnabled());
        // Only the input pin's news counts.
        mono->Disable(nullptr);
        // The message overrides the control's own state: high word 1 disables the switch and 0
        // enables it, even right after a direct Disable.
        SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(WM_REVERB_FORMAT, 1), 0);
        EXPECT_FALSE(mono->IsEnabled());
        SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(WM_REVERB_FORMAT, 0), 0);
        EXPECT_TRUE(mono->IsEnabled());
    }
}

TEST_F(EditorTest, TheSwitchOpensAsTheFiltersMonoOutputIs) {
    // The record is built with stereoOutput 0, so the switch opens lit (state 1), and clearing it
    // sets the filter to 1.
    ReverbParamsEx record{FactoryPresets[0], 0};
    SetFilterRecord(record);
    Open();
    EXPECT_EQ(1, editor()->Button(Page::STEREO_BUTTON)->State());
    ButtonSent(Page::STEREO_BUTTON, 0);
    EXPECT_EQ(1, filterStereoOutput());
}

TEST_F(EditorTest, MonoExpansionButtonSwitchesTheFiltersOutput) {
    Open();
    ButtonSent(Page::STEREO_BUTTON, 1);
    EXPECT_EQ(0, filterStereoOutput());
    ButtonSent(Page::STEREO_BUTTON, 0);
    EXPECT_EQ(1, filterStereoOutput());
    // Each press goes through SetStereoOutput, in order. The switch sends no parameter record.
    EXPECT_EQ((std::vector<int>{0, 1}), control_->stereoOutputs);
    EXPECT_TRUE(control_->sent.empty());
}

TEST_F(EditorTest, ActivatedBeforeItIsConnected) {
    // Some hosts show the page first and hand it the object afterwards.
    HRESULT hr = S_OK;
    CUnknown* made = ReverbPropertyPage::CreateInstance(nullptr, &hr);
    auto* page = static_cast<ReverbPropertyPage*>(made);
    ComPtr<IPropertyPage> iface;
    made->NonDelegatingQueryInterface(IID_IPropertyPage, iface.putVoid());
    RECT rect = {0, 0, 549, 249};
    ASSERT_HR(S_OK, iface->Activate(host_, &rect, FALSE));
    ASSERT_NE(nullptr, page->Editor());
    // Without a filter, a meter tick must do nothing.
    SendMessageA(page->Editor()->Window(), WM_TIMER, ReverbEditorPage::METER_TIMER, 0);  // no filter: no tick

    IUnknown* objects[] = {control_};
    ASSERT_HR(S_OK, iface->SetObjects(1, objects));
    ExpectShows(page->Editor(), FactoryPresets[0], "01");
    float mix = 77;
    // A slider command carries a pointer to its float value; 77 reaches the filter's mixPercent.
    SendMessageA(page->Editor()->Window(), WM_COMMAND, Page::MIX_SLIDER, reinterpret_cast<LPARAM>(&mix));
    EXPECT_EQ(77, filterRecord().params.mixPercent);

    // Disconnected while open: edits stay on the page and nothing dangles.
    ASSERT_HR(S_OK, iface->SetObjects(0, nullptr));
    mix = 12;
    SendMessageA(page->Editor()->Window(), WM_COMMAND, Page::MIX_SLIDER, reinterpret_cast<LPARAM>(&mix));
    SendMessageA(page->Editor()->Window(), WM_TIMER, ReverbEditorPage::METER_TIMER, 0);
    // After disconnecting, the 12 stays on the page and the filter keeps 77.
    EXPECT_EQ(77, filterRecord().params.mixPercent);
    ASSERT_HR(S_OK, iface->Deactivate());
}

TEST_F(EditorTest, CompareRightAfterALateConnectionChangesNothing) {
    ReverbParamsEx record{FactoryPresets[3], 1};
    record.params.mixPercent = 30;
    SetFilterRecord(record);
    OpenUnconnected();
    Connect();
    // The undo snapshot is taken at the late connection, so compare sends ALL_PARAMS once but
    // leaves the record byte-for-byte as it was.
    ButtonSent(Page::COMPARE_BUTTON, 1);
    EXPECT_EQ(std::vector<ParamId>{ALL_PARAMS}, control_->sent);
    ReverbParamsEx after = filterRecord();
    EXPECT_EQ(0, std::memcmp(&record, &after, sizeof record));
    ExpectShows(editor(), record.params, "04");

    // From there, compare swaps with the record the page connected to.
    SliderMoved(Page::MIX_SLIDER, 60.0f);
    ButtonSent(Page::COMPARE_BUTTON, 1);
    after = filterRecord();
    EXPECT_EQ(0, std::memcmp(&record, &after, sizeof record));
}

// Dropping the last interface pointer while active must destroy the dialog, bring the control's
// references back to 1 and unregister the window with 1.
TEST_F(EditorTest, ReleasedWhileActiveTearsDownCleanly) {
    HRESULT hr = S_OK;
    CUnknown* made = ReverbPropertyPage::CreateInstance(nullptr, &hr);
    ComPtr<IPropertyPage> iface;
    made->NonDelegatingQueryInterface(IID_IPropertyPage, iface.putVoid());
    IUnknown* objects[] = {control_};
    iface->SetObjects(1, objects);
    RECT rect = {0, 0, 549, 249};
    ASSERT_HR(S_OK, iface->Activate(host_, &rect, FALSE));
    HWND page = static_cast<ReverbPropertyPage*>(made)->Dialog();
    iface.reset();
    EXPECT_FALSE(IsWindow(page));
    EXPECT_EQ(1, control_->refs());
    ASSERT_EQ(2u, control_->registrations.size());
    EXPECT_EQ(1, control_->registrations.back().second);
}

// The highest handle slots in use, found by taking a batch of new GDI and
// USER objects: where the platform does not count a process's objects (Wine
// answers 0), handles that were never given back show as slots that new
// objects must be taken from further up.
struct HandleSlots {
    unsigned gdi = 0, user = 0;
};
// Creates 64 bitmaps and 64 menus, keeps the highest low 16 bits of their handles, then frees them
// all, so the probe itself leaves nothing behind.
HandleSlots HighestSlots() {
    HandleSlots slots;
    HDC screen = GetDC(nullptr);
    std::vector<HBITMAP> bitmaps;
    std::vector<HMENU> menus;
    for (int i = 0; i < 64; ++i) {
        bitmaps.push_back(CreateCompatibleBitmap(screen, 1, 1));
        menus.push_back(CreatePopupMenu());
        slots.gdi = std::max(slots.gdi, static_cast<unsigned>(reinterpret_cast<UINT_PTR>(bitmaps.back()) & 0xFFFF));
        slots.user = std::max(slots.user, static_cast<unsigned>(reinterpret_cast<UINT_PTR>(menus.back()) & 0xFFFF));
    }
    for (HBITMAP b : bitmaps) DeleteObject(b);
    for (HMENU m : menus) DestroyMenu(m);
    ReleaseDC(nullptr, screen);
    return slots;
}

// Every window, bitmap, menu and timer an opening makes goes with its closing.
TEST_F(EditorTest, OpeningAndClosingManyTimesLeaksNothing) {
    // The counts before the first opening are compared after 300 cycles. The slot probe at i == 10
    // is the baseline, taken once early allocations have settled.
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    HandleSlots settled;
    for (int i = 0; i < 300; ++i) {
        Open();
        // Open asserts, so a fatal failure there ends the loop rather than closing a page that
        // never opened.
        if (HasFatalFailure()) return;
        Close();
        if (i == 10) settled = HighestSlots();
    }
    EXPECT_EQ(gdiBefore, GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    EXPECT_EQ(userBefore, GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    const HandleSlots last = HighestSlots();
    EXPECT_EQ(settled.gdi, last.gdi) << "GDI objects were left behind";
    EXPECT_EQ(settled.user, last.user) << "windows or menus were left behind";
    // And the last page still has its whole skin and every control.
    Open();
    for (int id = Page::FIRST_CONTROL; id <= Page::LAST_CONTROL; ++id)
        ASSERT_NE(nullptr, controlWindow(id)) << "control " << id;
    Close();
}

}  // namespace
