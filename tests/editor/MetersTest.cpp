// Meters, the peak-hold and help menus, context help, the page's own
// indicators and where every control sits.

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ControlHarness.h"
#include "EditorRig.h"
#include "FactoryPresets.h"
#include "HelpPopup.h"
#include "LxMeter.h"
#include "Module.h"

namespace {

using Page = ReverbEditorPage;

// Checks the page's two static level mappings with exact float equality, so each expected value
// must come out of the same float arithmetic.
TEST(MeterScale, PeaksMapToTheMetersFractions) {
    // Input meter floor for an amplitude of 1e-5: 3 times 0.0034722222, about 0.0104, as checked
    // below.
    const float floorIn = (-93.0f + 96.0f) * 0.0034722222f;
    struct Case {
        float amplitude;
        float in, out;
    } cases[] = {
        {0.0f, 0.0f, 0.0f},
        {1.0e-5f, floorIn, 0.0f},
        {1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        EXPECT_EQ(c.in, Page::InputFraction(c.amplitude));
        EXPECT_EQ(c.out, Page::OutputFraction(c.amplitude));
    }
    EXPECT_NEAR(0.0104, floorIn, 1e-4);
    // Half scale is -6.02 dB: just under two thirds.
    EXPECT_LT(Page::InputFraction(0.5f), 0.6666667f);
    EXPECT_GT(Page::InputFraction(0.5f), 0.666f);
    // OutputFraction maps -12 dB to exactly half.
    EXPECT_EQ(0.5f, Page::OutputFraction(0.25118864f)) << "-12 dB";
    // The fraction is not clamped here: 2.0 maps past full scale, and the meter is left to limit
    // it.
    EXPECT_GT(Page::OutputFraction(2.0f), 1.0f) << "the meter limits it";
}

// With fakeLevels set, the fake control reports the four level values below. A single METER_TIMER
// tick makes the page pull them and show channel 0 on bar 0 and channel 1 on bar 1 of each meter.
TEST_F(EditorTest, EachTickShowsTheFiltersPeaksOnBothMeters) {
    Open();
    control_->fakeLevels = true;
    control_->levelsIn[0] = 1.0f;
    control_->levelsIn[1] = 1.0e-5f;
    control_->levelsOut[0] = 0.5f;
    control_->levelsOut[1] = 1.0e-5f;
    SendMessageA(editorWindow(), WM_TIMER, Page::METER_TIMER, 0);
    float level = -1;
    ASSERT_TRUE(editor()->Meter(Page::INPUT_METER)->ReadBar(0, &level, nullptr, nullptr, nullptr));
    EXPECT_EQ(1.0f, level);
    editor()->Meter(Page::INPUT_METER)->ReadBar(1, &level, nullptr, nullptr, nullptr);
    EXPECT_EQ(Page::InputFraction(1.0e-5f), level);
    editor()->Meter(Page::OUTPUT_METER)->ReadBar(0, &level, nullptr, nullptr, nullptr);
    EXPECT_EQ(Page::OutputFraction(0.5f), level);
    editor()->Meter(Page::OUTPUT_METER)->ReadBar(1, &level, nullptr, nullptr, nullptr);
    // At 1e-5 the output meter reads 0, while the input meter shows its floor for the same
    // amplitude.
    EXPECT_EQ(0.0f, level);
    // Both meters show two bars. The input holds peaks for 32 ticks, and the output's PeakFall
    // reads 2.
    EXPECT_EQ(2, editor()->Meter(Page::INPUT_METER)->Bars());
    EXPECT_EQ(32, editor()->Meter(Page::INPUT_METER)->holdTicks);
    EXPECT_EQ(2, editor()->Meter(Page::OUTPUT_METER)->PeakFall());
}

TEST_F(EditorTest, PeakMenuActsOnBothMeters) {
    Open();
    // One shared menu serves both meters.
    HMENU menu = editor()->PeakMenu();
    const struct {
        UINT id;
        const char* text;
    } items[] = {{3, "&Reset Peak Hold"}, {0, ""}, {1, "&Activate Peak Hold"},
                 {2, "&Deactivate Peak Hold"}, {0, ""}, {0, "&Cancel"}};
    // Six items: reset, a separator, activate, deactivate, another separator and Cancel. IDs are
    // checked only on items with text, so Cancel must have ID 0.
    ASSERT_EQ(6, GetMenuItemCount(menu));
    for (int i = 0; i < 6; ++i) {
        char text[64] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(items[i].text), text) << i;
        if (items[i].text[0]) {
            EXPECT_EQ(items[i].id, GetMenuItemID(menu, i)) << i;
            // No item starts checked or greyed.
            EXPECT_EQ(0u, GetMenuState(menu, i, MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED));
        }
    }

    LxMeter* in = editor()->Meter(Page::INPUT_METER);
    LxMeter* out = editor()->Meter(Page::OUTPUT_METER);
    // Loud levels leave non-zero peaks, so a reset shows up as a peak of 0.
    const float loud[2] = {0.9f, 0.9f};
    in->SetLevels(loud, 2);
    out->SetLevels(loud, 2);
    // meter is the meter right-clicked, and command is the menu's answer. holdOn is the hold state
    // expected on both meters, and peaksReset says whether bar 0's peak reads 0 on both.
    struct Step {
        int meter, command;
        int holdOn;
        bool peaksReset;
    } steps[] = {
        {Page::OUTPUT_METER, Page::CMD_PEAK_HOLD_ON, 1, false},
        {Page::INPUT_METER, Page::CMD_CANCEL, 1, false},
        {Page::INPUT_METER, Page::CMD_RESET_PEAKS, 1, true},
        {Page::INPUT_METER, Page::CMD_PEAK_HOLD_OFF, 0, true},
    };
    // The steps run in order, and each sees the state the previous one left. Hold turned on from
    // the output meter shows on the input too, Cancel changes nothing, reset clears both peaks,
    // and hold off from the input clears both holds.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        // The tracker answers the next menu with this command. The list of tracked menus is
        // cleared so the check below sees only this click.
        g_menuAnswers = {s.command};
        g_trackedMenus.clear();
        Notify(s.meter, static_cast<UINT>(NM_RCLICK));
        // Right-clicking either meter tracks the same menu handle.
        ASSERT_EQ(std::vector<HMENU>{menu}, g_trackedMenus);
        EXPECT_EQ(s.holdOn, in->peakHoldOn);
        EXPECT_EQ(s.holdOn, out->peakHoldOn);
        int peakIn = -1, peakOut = -1;
        in->ReadBar(0, nullptr, nullptr, &peakIn, nullptr);
        out->ReadBar(0, nullptr, nullptr, &peakOut, nullptr);
        EXPECT_EQ(s.peaksReset, peakIn == 0);
        EXPECT_EQ(s.peaksReset, peakOut == 0);
    }
    // Peak commands never reach the help viewer.
    EXPECT_TRUE(g_helpCalls.empty());
}

// The help file beside the module, for as long as it lives.
class HelpFile {
public:
    // Creates an empty LxReverb.HLP in the executable's folder, truncating any file already there;
    // path_ keeps everything up to and including the last backslash. A failed create is ignored,
    // so the file may be absent.
    HelpFile() {
        char module[MAX_PATH];
        GetModuleFileNameA(nullptr, module, MAX_PATH);
        path_ = module;
        path_ = path_.substr(0, path_.find_last_of('\\') + 1) + "LxReverb.HLP";
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    // Deletes the file when the object goes, in whichever test case made it.
    ~HelpFile() { DeleteFileA(path_.c_str()); }

private:
    std::string path_;
};

// EnumThreadWindows callback. It stores the first visible window of class LxHelpPopup and returns
// FALSE to end the search; hidden pop-ups are passed over.
BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (IsWindowVisible(window) && std::strcmp(cls, "LxHelpPopup") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Looks only at this thread's top-level windows; returns null when no pop-up is up.
HWND HelpPopupShown() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindPopup, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Loads a string resource from the module; an ID with no string leaves the buffer empty.
std::string HelpText(UINT id) {
    char text[512] = "";
    LoadStringA(LxModule::instance(), id, text, sizeof text);
    return text;
}

// Each right-click tracks the page's help menu and answers it. With the help file present, the
// viewer is called instead of a pop-up being shown.
TEST_F(EditorTest, WhatsThisOpensTheControlsTopicOrThePages) {
    HelpFile file;
    Open();
    // The shape pad and the mix slider get HELP_WM_HELP on their own window, with the ID-pair
    // table. Diffusion, which is outside that table, gets HELP_CONTEXT on the dialog with context
    // 1000. Answering 0 on the dial makes no call.
    struct Case {
        int id;
        int answer;
        UINT command;  // 0: no help call
        // ownWindow means the call names the control's window; otherwise it names the dialog.
        bool ownWindow;
    } cases[] = {
        {Page::SHAPE_PAD, Page::CMD_WHATS_THIS, HELP_WM_HELP, true},
        {Page::MIX_SLIDER, Page::CMD_WHATS_THIS, HELP_WM_HELP, true},
        {Page::DIFFUSION_SLIDER, Page::CMD_WHATS_THIS, HELP_CONTEXT, false},
        {Page::DIAL, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_helpCalls.clear();
        g_trackedMenus.clear();
        g_menuAnswers = {c.answer};
        Notify(c.id, static_cast<UINT>(NM_RCLICK));
        ASSERT_EQ(std::vector<HMENU>{editor()->HelpMenu()}, g_trackedMenus);
        EXPECT_EQ(nullptr, HelpPopupShown()) << "the viewer shows it";
        if (!c.command) {
            EXPECT_TRUE(g_helpCalls.empty());
            continue;
        }
        ASSERT_EQ(1u, g_helpCalls.size());
        const HelpCall& call = g_helpCalls[0];
        EXPECT_EQ(c.command, call.command);
        EXPECT_EQ(c.ownWindow ? controlWindow(c.id) : dialog(), call.window);
        // HELP_WM_HELP passes the address of HelpIdPairs as data; HELP_CONTEXT passes the context
        // number.
        EXPECT_EQ(c.command == HELP_WM_HELP ? reinterpret_cast<ULONG_PTR>(HelpIdPairs) : 1000u, call.data);
        const std::string tail = "\\LxReverb.HLP";
        // The help file path must end in the file name placed beside the module.
        EXPECT_EQ(tail, call.file.substr(call.file.size() - tail.size()));
    }
    char text[64] = {};
    GetMenuStringA(editor()->HelpMenu(), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("&What's This?", text);
    // The menu's first item is What's This?, and it carries CMD_WHATS_THIS.
    EXPECT_EQ(static_cast<UINT>(Page::CMD_WHATS_THIS), GetMenuItemID(editor()->HelpMenu(), 0));

    // The page background is no control: no menu.
    g_trackedMenus.clear();
    // A right-click notification that comes from the page window itself, with ID 0.
    NMHDR header{editorWindow(), 0, static_cast<UINT>(NM_RCLICK)};
    SendMessageA(editorWindow(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_TRUE(g_trackedMenus.empty());
}

// No help file ships, and current systems have no viewer for one: "What's
// This?" then shows the control's own text in a pop-up beside it, and so
// does a viewer that fails.
TEST_F(EditorTest, WithoutTheViewerWhatsThisShowsTheControlsTextBesideIt) {
    // Only the dial case creates the help file, so only that case reaches the viewer. The viewer's
    // FALSE answer must still lead to the pop-up.
    Open();
    const struct {
        const char* name;
        int id;
        bool fileThere;
        BOOL viewerAnswer;
    } cases[] = {
        {"shape pad, no help file", Page::SHAPE_PAD, false, TRUE},
        {"mix slider, no help file", Page::MIX_SLIDER, false, TRUE},
        {"diffusion, which the help table leaves out", Page::DIFFUSION_SLIDER, false, TRUE},
        {"output meter, no help file", Page::OUTPUT_METER, false, TRUE},
        {"the dial, the viewer fails", Page::DIAL, true, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file lives for one case and is deleted at the end of the loop body.
        std::unique_ptr<HelpFile> file(c.fileThere ? new HelpFile : nullptr);
        // The value the help viewer returns in this case.
        g_helpAnswer = c.viewerAnswer;
        g_helpCalls.clear();
        // Meters have their own menu; their help comes as the dialog's F1 would bring it.
        if (c.id == Page::OUTPUT_METER) {
            // WM_HELP as the dialog's F1 would send it: a window help request naming the meter's
            // ID and window, with the ID as its context.
            HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, c.id, controlWindow(c.id), static_cast<DWORD_PTR>(c.id), {}};
            SendMessageA(dialog(), WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
        } else {
            g_menuAnswers = {Page::CMD_WHATS_THIS};
            Notify(c.id, static_cast<UINT>(NM_RCLICK));
        }
        EXPECT_EQ(c.fileThere ? 1u : 0u, g_helpCalls.size()) << "the viewer is asked only where the file is";
        HWND popup = HelpPopupShown();
        ASSERT_NE(nullptr, popup);
        char shown[512] = {};
        GetWindowTextA(popup, shown, sizeof shown);
        // The pop-up shows string resource 1000 plus the control's ID, and that string must exist.
        const std::string expected = HelpText(1000 + c.id);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, shown);

        // Beside the control, on the screen.
        RECT control, box;
        GetWindowRect(controlWindow(c.id), &control);
        GetWindowRect(popup, &box);
        // The pop-up must sit left or right of the control, not over it. It must also be within 40
        // px of the control's top and inside the screen's width.
        EXPECT_TRUE(box.left >= control.right || box.right <= control.left) << "it covers the control";
        EXPECT_LT(std::abs(box.top - control.top), 40);
        EXPECT_GE(box.left, 0);
        EXPECT_LE(box.right, GetSystemMetrics(SM_CXSCREEN));
        // The whole text inside it, wrapped as it is drawn.
        RECT client;
        GetClientRect(popup, &client);
        // The wrap width is the client width less padding on both sides. DT_CALCRECT with word
        // break grows the bottom to the text's height, which must fit inside the client less the
        // padding.
        RECT wrapped{0, 0, client.right - 2 * HelpPopup::PADDING, 0};
        HDC dc = GetDC(popup);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextA(dc, shown, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(popup, dc);
        EXPECT_LE(wrapped.right, client.right - 2 * HelpPopup::PADDING);
        EXPECT_LE(wrapped.bottom, client.bottom - 2 * HelpPopup::PADDING);

        // A key closes it, as a help pop-up closes.
        SendMessageA(popup, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_FALSE(IsWindow(popup));
    }
    // A click closes it too; so does closing the page.
    g_menuAnswers = {Page::CMD_WHATS_THIS};
    // The compare button's What's This? opens a pop-up for the closing checks.
    Notify(Page::COMPARE_BUTTON, static_cast<UINT>(NM_RCLICK));
    HWND popup = HelpPopupShown();
    ASSERT_NE(nullptr, popup);
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_FALSE(IsWindow(popup));
    g_menuAnswers = {Page::CMD_WHATS_THIS};
    Notify(Page::COMPARE_BUTTON, static_cast<UINT>(NM_RCLICK));
    popup = HelpPopupShown();
    ASSERT_NE(nullptr, popup);
    // Closing the page destroys a pop-up that is still open.
    Close();
    EXPECT_FALSE(IsWindow(popup));
}

// F1 on a control with the keyboard focus gives the same help as "What's This?".
TEST_F(EditorTest, F1OnAControlShowsItsHelp) {
    // No help file exists here, so F1 must show the pop-up and never call the viewer.
    Open(true);
    for (int id : {Page::MIX_SLIDER, Page::DIAL, Page::SHAPE_PAD}) {
        SCOPED_TRACE(id);
        SetFocus(controlWindow(id));
        ASSERT_EQ(controlWindow(id), GetFocus());
        // The keys are posted and pumped rather than sent, so they pass through the message loop
        // as typed keys would. The key-up lParam carries a repeat count of 1 with the
        // previous-state and transition bits set.
        PostMessageA(controlWindow(id), WM_KEYDOWN, VK_F1, 1);
        PostMessageA(controlWindow(id), WM_KEYUP, VK_F1, 0xC0000001);
        Pump();
        HWND popup = HelpPopupShown();
        ASSERT_NE(nullptr, popup);
        char shown[512] = {};
        GetWindowTextA(popup, shown, sizeof shown);
        EXPECT_EQ(HelpText(1000 + id), shown);
        // Destroyed before the next control so the search finds the new pop-up.
        DestroyWindow(popup);
    }
    EXPECT_TRUE(g_helpCalls.empty());
}

// Path joins the module's folder with the name. A 300-character name gives an empty string rather
// than a cut name, and a name that fits only on its own comes back bare.
TEST(ContextHelpPath, TheHelpFileSitsBesideTheModuleAndNeverOverflows) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string expected(module);
    expected = expected.substr(0, expected.find_last_of('\\') + 1) + "LxReverb.HLP";
    EXPECT_EQ(expected, ContextHelp(nullptr, nullptr, "LxReverb.HLP", HelpIdPairs).Path());
    // A name that cannot fit is not cut into some other file's name.
    const std::string longName(300, 'x');
    ContextHelp tooLong(nullptr, nullptr, longName.c_str(), HelpIdPairs);
    EXPECT_STREQ("", tooLong.Path());
    const std::string fits(250, 'y');
    ContextHelp bare(nullptr, nullptr, fits.c_str(), HelpIdPairs);
    EXPECT_EQ(fits, bare.Path()) << "without room for the folder, the bare name";
}

// The real tracker runs its own modal loop, so keys posted beforehand are read by it. 'A' picks
// the &Activate item by its mnemonic and turns hold on; Escape then closes the output meter's menu
// with no command, so hold stays on for both meters.
TEST_F(EditorTest, TheRealMenuAnswersItsKeys) {
    ReverbEditorPage::trackMenu = RealMenuTracker();
    Open();
    // Keys queued before the menu opens are read by its own loop.
    PostMessageA(editorWindow(), WM_KEYDOWN, 'A', 0);
    Notify(Page::INPUT_METER, static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(1, editor()->Meter(Page::INPUT_METER)->peakHoldOn);
    PostMessageA(editorWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    Notify(Page::OUTPUT_METER, static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(1, editor()->Meter(Page::OUTPUT_METER)->peakHoldOn) << "Escape changes nothing";
}

// Makes EditorTest's Deactivate reachable from the timer callback.
class ClosingTest : public EditorTest {
public:
    using EditorTest::Deactivate;
};
// Set only while the closing test runs, so a late timer does nothing.
ClosingTest* g_closing = nullptr;
// One-shot thread timer: it kills itself, then has the host close the page while the menu is open.
void CALLBACK ClosePage(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (g_closing) g_closing->Deactivate();
}
// Fallback after 3 s: a synthesized Escape press ends the menu if closing the page did not end it.
void CALLBACK EscapeMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
}

// The host closes the page while its real menu is up: the menu ends, and
// nothing touches the page afterwards.
TEST_F(ClosingTest, ThePageClosedUnderItsOpenMenu) {
    ReverbEditorPage::trackMenu = RealMenuTracker();
    Open(true);
    g_closing = this;
    // Timers with no window are posted to this thread, and the menu's modal loop dispatches them,
    // so the close comes about 100 ms into the menu.
    SetTimer(nullptr, 0, 100, ClosePage);
    const UINT_PTR safety = SetTimer(nullptr, 0, 3000, EscapeMenu);
    const DWORD start = GetTickCount();
    Notify(Page::INPUT_METER, static_cast<UINT>(NM_RCLICK));
    // Killed if the menu ended before it fired.
    KillTimer(nullptr, safety);
    g_closing = nullptr;
    // Taking under 2500 ms means closing the page ended the menu, not the 3 s Escape.
    EXPECT_LT(GetTickCount() - start, 2500u) << "the menu stayed open without its page";
    EXPECT_EQ(nullptr, editor());
    // Nothing reached the control after the page closed.
    EXPECT_TRUE(control_->sent.empty());
}

// The page's composition drawn into a bitmap of our own.
Pixels Composed(HWND page) {
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 550, 250);
    HGDIOBJ old = SelectObject(mem, bitmap);
    SendMessageA(page, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0);
    SelectObject(mem, old);
    Pixels p = BitmapPixels(bitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}

// Copies a w by h block starting at x,y, row by row.
Pixels Region(const Pixels& src, int x, int y, int w, int h) {
    Pixels p;
    p.width = w;
    p.height = h;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) p.rgb.push_back(src.at(x + i, y + j));
    return p;
}

// The diffusion strip holds 17 frames side by side and the room strip 3, so each frame's width is
// the strip width divided by that count. Trims of -25, 0 and 25 pick frames 0, 7 and 15. Each trim
// must leave exactly its frame drawn at 295,121, and each room type its frame at 219,121.
TEST_F(EditorTest, IndicatorsShowTheirFrames) {
    Open();
    const Pixels diffusion = BitmapPixels(Skin().GetBitmap(132));
    const Pixels rooms = BitmapPixels(Skin().GetBitmap(133));
    const int dw = diffusion.width / 17, rw = rooms.width / 3;
    const struct {
        int trim, frame;
    } trims[] = {{-25, 0}, {0, 7}, {25, 15}};
    for (const auto& t : trims) {
        SCOPED_TRACE(t.trim);
        EXPECT_EQ(t.frame, Page::DiffusionFrame(t.trim));
        SliderMoved(Page::DIFFUSION_SLIDER, static_cast<float>(t.trim));
        const Pixels page = Composed(editorWindow());
        EXPECT_EQ(0, Differences(Region(diffusion, t.frame * dw, 0, dw, diffusion.height),
                                 Region(page, 295, 121, dw, diffusion.height)));
    }
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        SliderMoved(Page::ROOM_TYPE_SLIDER, static_cast<float>(type));
        const Pixels page = Composed(editorWindow());
        EXPECT_EQ(0, Differences(Region(rooms, type * rw, 0, rw, rooms.height),
                                 Region(page, 219, 121, rw, rooms.height)));
    }
}

// Checks every listed control's position in the editor window's coordinates. Sizes come from the
// named bitmap, except for the dial and IDs 108-110 and 113-116. Controls marked showsBitmap must
// match their bitmap pixel for pixel on the screen capture.
TEST_F(EditorTest, EveryControlSitsWhereTheLayoutPutsIt) {
    Open(true);
    // id, top-left, the bitmap that gives its size (and, for buttons, shows now).
    const struct {
        int id, x, y, bitmap;
        bool showsBitmap;
    } layout[] = {
        {101, 41, 38, 107, false},  {102, 41, 66, 108, false},  {103, 139, 186, 111, true},
        {117, 31, 186, 110, true},  {105, 372, 37, 110, true},  {106, 372, 56, 109, true},
        {107, 372, 75, 110, true},  {111, 477, 132, 125, true}, {112, 477, 170, 127, true},
        {119, 479, 154, 123, false}, {108, 31, 164, 116, false}, {120, 176, 163, 135, false},
        {109, 31, 123, 116, false}, {121, 176, 122, 135, false}, {110, 31, 143, 116, false},
        {122, 176, 142, 135, false}, {113, 220, 185, 115, false}, {114, 296, 185, 115, false},
        {115, 373, 185, 115, false}, {116, 438, 122, 122, false}, {104, 468, 34, 112, false},
        {118, 372, 121, 131, false}, {123, 223, 36, 136, false}, {124, 223, 55, 137, false},
        {125, 223, 73, 138, false},
    };
    // A stereo input, so the mono-expansion switch shows its disabled look.
    SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(WM_REVERB_FORMAT, 1), 0);
    // The format command and setStereoInput both mark the input as stereo, so switch 103 is drawn
    // with bitmap 111, as the layout expects.
    editor()->setStereoInput(true);
    // Invalidates, erases and repaints every child synchronously before the capture.
    RedrawWindow(editorWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    const Pixels screen = Capture(editorWindow());
    for (const auto& c : layout) {
        SCOPED_TRACE(c.id);
        HWND control = controlWindow(c.id);
        ASSERT_NE(nullptr, control);
        RECT r;
        GetWindowRect(control, &r);
        // Converts the rectangle's two corners from screen coordinates to editor coordinates.
        MapWindowPoints(HWND_DESKTOP, editorWindow(), reinterpret_cast<POINT*>(&r), 2);
        const Pixels bitmap = BitmapPixels(Skin().GetBitmap(c.bitmap));
        EXPECT_EQ(c.x, r.left);
        EXPECT_EQ(c.y, r.top);
        if (c.id == 104) continue;  // the dial's window is its face, drawn with the dot on it
        // These controls' windows differ in size from their bitmaps, so only their positions are
        // checked.
        if (c.id != 108 && c.id != 109 && c.id != 110 && c.id != 113 && c.id != 114 && c.id != 115 && c.id != 116) {
            EXPECT_EQ(bitmap.width, r.right - r.left);
            EXPECT_EQ(bitmap.height, r.bottom - r.top);
        }
        if (c.showsBitmap) {
            EXPECT_EQ(0, Differences(bitmap, Region(screen, c.x, c.y, bitmap.width, bitmap.height)));
        }
    }
}

// kernel32 holds none of the skin bitmaps, so every lookup during construction fails; the real
// module is restored right after.
TEST_F(EditorTest, APageWithoutItsSkinStillOpensAndCloses) {
    // A module without the bitmaps: every skin lookup fails.
    const HINSTANCE own = LxModule::instance();
    LxModule::setInstance(GetModuleHandleA("kernel32.dll"));
    // Factory preset 0, with 1 as the record's second field.
    ReverbParamsEx record{FactoryPresets[0], 1};
    auto* e = new ReverbEditorPage(host_, record);
    LxModule::setInstance(own);
    ASSERT_NE(nullptr, e->Window());
    HWND page = e->Window();
    e->SetControl(control_);
    // An erase, a paint and a meter tick must all get through with no bitmaps.
    Composed(page);
    SendMessageA(page, WM_PAINT, 0, 0);
    SendMessageA(page, WM_TIMER, Page::METER_TIMER, 0);
    float mix = 20;
    // A slider command carries the new value through a float pointer in lParam, and 20 must reach
    // the control as mix 20.
    SendMessageA(page, WM_COMMAND, Page::MIX_SLIDER, reinterpret_cast<LPARAM>(&mix));
    EXPECT_EQ(20, filterRecord().params.mixPercent);
    DestroyWindow(page);  // deletes the object
    EXPECT_FALSE(IsWindow(page));
}

}  // namespace
