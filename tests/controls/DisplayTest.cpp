// LxDisplay: text over its background and the step-button auto-repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ControlHarness.h"
#include "LxDisplay.h"

namespace {

constexpr int ID = 120;
// A palette-index colour; the colour test looks up its RGB at entry 158 of the skin palette, since
// captures return RGB.
constexpr COLORREF AMBER = PALETTEINDEX(158);

class DisplayTest : public ::testing::Test {
protected:
    // Text colour AMBER with a requested font height of 13; id 0 gives the display that ignores
    // the mouse, and bitmap chooses the background.
    std::unique_ptr<LxDisplay> Make(int id = ID, int bitmap = 136) {
        return std::make_unique<LxDisplay>(parent.Window(), id, 223, 36, Skin().GetBitmap(bitmap), AMBER, 13,
                                           Skin().GetPalette());
    }
    void Tick(HWND wnd, int n) {
        for (int i = 0; i < n; ++i) SendMessageA(wnd, WM_TIMER, LxDisplay::TIMER_ID, 0);
    }

    TestParent& parent = SharedParent();
};

TEST_F(DisplayTest, ConstructionAndText) {
    auto d = Make();
    RECT r;
    GetClientRect(d->Window(), &r);
    // The window takes the size of the background bitmap, which the bare-background test also
    // confirms pixel for pixel.
    EXPECT_EQ(r.right, 125);
    EXPECT_EQ(r.bottom, 15);
    EXPECT_EQ(d->Format(), 0x125u);
    EXPECT_STREQ(d->Text(), "");
    // A capacity of 256 holds at most 255 characters plus the terminator.
    EXPECT_EQ(d->Capacity(), 256);
    // Printf formats like printf into the display's own buffer.
    d->Printf("Decay Time: %2.1f secs", 2.5);
    EXPECT_STREQ(d->Text(), "Decay Time: 2.5 secs");
    EXPECT_NE(GetWindowLongPtrA(d->Window(), GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(DisplayTest, TextsWithinTheLimitNeverReallocate) {
    auto d = Make();
    const std::string longest(255, 'x');
    // 255 characters is the longest text that fits, and a later short text must leave the capacity
    // at 256.
    d->Printf("%s", longest.c_str());
    EXPECT_EQ(d->Text(), longest);
    d->Printf("%d", 7);
    EXPECT_STREQ(d->Text(), "7");
    EXPECT_EQ(d->Capacity(), 256);
}

TEST_F(DisplayTest, OverLongTextIsCutAtTheLimit) {
    auto d = Make();
    const std::string tooLong(600, 'y');
    // The formatted text is cut at 255 characters, so " and more" never appears.
    d->Printf("%s and more", tooLong.c_str());
    EXPECT_EQ(std::string(d->Text()), std::string(255, 'y'));
}

TEST_F(DisplayTest, EmptyTextShowsTheBareBackground) {
    auto d = Make();
    // With empty text, only the background is painted.
    EXPECT_EQ(Differences(Capture(d->Window()), BitmapPixels(Skin().GetBitmap(136))), 0);
}

TEST_F(DisplayTest, TextIsDrawnInItsColourWhereTheFormatPutsIt) {
    auto d = Make();
    PALETTEENTRY e;
    GetPaletteEntries(Skin().GetPalette(), 158, 1, &e);
    const COLORREF amber = RGB(e.peRed, e.peGreen, e.peBlue);
    const Pixels bare = BitmapPixels(Skin().GetBitmap(136));

    // Which columns differ from the bare background, and is the ink amber?
    auto inked = [&](int* first, int* last, int* amberPixels) {
        Pixels p = Capture(d->Window());
        *first = p.width, *last = -1, *amberPixels = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                if (p.at(x, y) == bare.at(x, y)) continue;
                *first = std::min(*first, x);
                *last = std::max(*last, x);
                *amberPixels += p.at(x, y) == amber;
            }
    };
    int first, last, ambers;
    d->Printf("%s", "88");
    inked(&first, &last, &ambers);
    // For "88", more than 10 amber pixels, with ink only between columns 40 and 85 of the 125:
    // centred.
    EXPECT_GT(ambers, 10);
    EXPECT_GT(first, 40);  // centred
    EXPECT_LT(last, 85);

    d->SetFormat(LxDisplay::LEFT);
    d->Printf("%s", "88");
    inked(&first, &last, &ambers);
    EXPECT_LT(first, 4);  // left-aligned
    EXPECT_LT(last, 40);
}

// Width of a text in the display's own font, as the platform gives it.
int TextWidth(const LxDisplay& d, const char* text, int* lineHeight = nullptr) {
    HDC dc = GetDC(d.Window());
    HGDIOBJ old = SelectObject(dc, d.Font());
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(d.Window(), dc);
    if (lineHeight) *lineHeight = tm.tmHeight;
    return size.cx;
}

TEST_F(DisplayTest, TheFontShrinksUntilEveryTextFits) {
    auto d = Make();  // 125 x 15
    const char* shortOnes[] = {"01: Default", "Room Size: BOX"};
    EXPECT_EQ(d->FitFont(shortOnes, 2), 13) << "what fits keeps the height asked for";

    const char* longOnes[] = {"Decay Time: 2.5 secs", "Decay Time: 15.8 secs", "Room Size: XTRA LARGE"};
    // FitFont returns the height it chose and also makes that the display's font height.
    const int height = d->FitFont(longOnes, 3);
    EXPECT_EQ(height, d->FontHeight());
    EXPECT_LE(height, 13);
    for (const char* t : longOnes) {
        int line = 0;
        // Every text must fit in 123 pixels, the width of 125 less 2, and each line in the
        // 15-pixel height.
        EXPECT_LE(TextWidth(*d, t, &line), 125 - 2) << t << " at " << height;
        EXPECT_LE(line, 15);
    }
    // One size larger would not have done, unless this is the height asked for.
    if (height < 13) {
        // A throwaway display one size larger must overflow 123 pixels with its widest text, which
        // proves the chosen height is the largest that fits.
        LxDisplay larger(parent.Window(), ID, 0, 0, Skin().GetBitmap(136), AMBER, height + 1, Skin().GetPalette());
        int widest = 0;
        for (const char* t : longOnes) widest = std::max(widest, TextWidth(larger, t));
        EXPECT_GT(widest, 125 - 2);
    }
    // The drawing uses the fitted font: no ink in the last column.
    d->SetFormat(LxDisplay::LEFT);
    d->Printf("%s", "Room Size: XTRA LARGE");
    const Pixels shown = Capture(d->Window());
    const Pixels bare = BitmapPixels(Skin().GetBitmap(136));
    // Column 124, the last one, must equal the background in every row.
    for (int y = 0; y < shown.height; ++y) EXPECT_EQ(shown.at(124, y), bare.at(124, y)) << y;

    const std::string impossible(300, 'W');
    const char* none[] = {impossible.c_str()};
    // 300 'W's fit at no size, so FitFont stops at MIN_FONT_HEIGHT; short texts bring the height
    // back up to 13.
    EXPECT_EQ(d->FitFont(none, 1), LxDisplay::MIN_FONT_HEIGHT) << "the floor, no smaller";
    EXPECT_EQ(d->FitFont(shortOnes, 2), 13) << "and back up when the texts allow";
}

TEST_F(DisplayTest, PressNotifiesWithTheMouseKeys) {
    auto d = Make();
    struct Case {
        UINT down, up;
        WPARAM keys;
    };
    const Case cases[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON},
                          {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
                          {WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_SHIFT},
                          {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_CONTROL}};
    for (const Case& c : cases) {
        parent.Clear();
        SendMessageA(d->Window(), c.down, c.keys, MAKELPARAM(5, 5));
        EXPECT_EQ(GetCapture(), d->Window());
        SendMessageA(d->Window(), c.up, 0, MAKELPARAM(5, 5));
        EXPECT_NE(GetCapture(), d->Window());
        // The parent gets the press's mouse key flags as lParam, so left and right, Shift and Ctrl
        // can all be told apart.
        EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>{static_cast<LPARAM>(c.keys)}) << c.keys;
    }
    // The right button is the display's own: no NM_RCLICK ever reaches the parent.
    for (const Event& e : parent.Notifies(ID)) EXPECT_NE(e.code, static_cast<UINT>(NM_RCLICK));
}

// Each notch is a step as a click is: up as the right button, down as the
// left; Shift never turns it into a reset, and nothing repeats.
TEST_F(DisplayTest, TheWheelStepsAsClicksDo) {
    auto d = Make();
    Wheel(d->Window(), 120);
    Wheel(d->Window(), -240, MK_SHIFT);
    Wheel(d->Window(), 40);
    Wheel(d->Window(), 80, MK_CONTROL);
    // 120 gives one right step; -240 gives two left steps; 40 alone gives none, and with the
    // following 80 it makes a full notch, which is a right step. The Shift and Ctrl flags are not
    // added to these.
    EXPECT_EQ(parent.Params(ID), (std::vector<LPARAM>{MK_RBUTTON, MK_LBUTTON, MK_LBUTTON, MK_RBUTTON}));
    EXPECT_FALSE(d->IsRepeating());
    EXPECT_NE(GetCapture(), d->Window());

    // A display with id 0 sends nothing for the wheel either.
    auto silent = Make(0);
    parent.Clear();
    Wheel(silent->Window(), 120);
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(DisplayTest, HoldingRepeatsSlowlyThenFast) {
    auto d = Make();
    Press(d->Window(), 5, 5);
    EXPECT_TRUE(d->IsRepeating());
    Tick(d->Window(), 36);  // about 2 seconds of 55 ms ticks
    // The press, every second tick of the first 20, then every tick.
    EXPECT_EQ(parent.Commands(ID).size(), 1u + 10u + 16u);
    // 1 + 10 + 16: the press's own command, 10 over the first 20 ticks, then one for each of the
    // remaining 16.
    Release(d->Window(), 5, 5);
    EXPECT_FALSE(d->IsRepeating());
    Tick(d->Window(), 5);
    // Ticks after the release add nothing.
    EXPECT_EQ(parent.Commands(ID).size(), 27u);
}

TEST_F(DisplayTest, ShiftPressResetsOnceWithoutRepeat) {
    auto d = Make();
    Press(d->Window(), 5, 5, MK_SHIFT);
    // Shift at the press sends one command carrying MK_SHIFT and starts no repeat, so the 30 ticks
    // add nothing.
    EXPECT_FALSE(d->IsRepeating());
    Tick(d->Window(), 30);
    Release(d->Window(), 5, 5);
    EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>{MK_LBUTTON | MK_SHIFT});
    // The capture went with the release: the next click reaches another window.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DisplayTest, SecondButtonWhileRepeatingIsIgnoredAndEitherReleaseStops) {
    auto d = Make();
    Press(d->Window(), 5, 5);
    // A right press while the left is held sends nothing more.
    SendMessageA(d->Window(), WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>{MK_LBUTTON});
    // Releasing the other button still stops the repeat.
    SendMessageA(d->Window(), WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(d->IsRepeating());
    Tick(d->Window(), 30);
    EXPECT_EQ(parent.Commands(ID).size(), 1u);
}

TEST_F(DisplayTest, DoubleClickNotifiesOnceAndTellsTheParent) {
    auto d = Make();
    Press(d->Window(), 5, 5);
    Release(d->Window(), 5, 5);
    SendMessageA(d->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    Release(d->Window(), 5, 5);
    // The double-click message sends no command of its own, only one NM_DBLCLK; the single command
    // is from the first press.
    EXPECT_EQ(parent.Commands(ID).size(), 1u);
    int doubles = 0;
    for (const Event& e : parent.Notifies(ID)) doubles += e.code == static_cast<UINT>(NM_DBLCLK);
    EXPECT_EQ(doubles, 1);
}

TEST_F(DisplayTest, IdZeroIgnoresTheMouse) {
    auto d = Make(0);
    Press(d->Window(), 5, 5);
    EXPECT_FALSE(d->IsRepeating());
    // With id 0 no capture is taken, and neither button sends a command or a notify.
    EXPECT_NE(GetCapture(), d->Window());
    Release(d->Window(), 5, 5);
    SendMessageA(d->Window(), WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_TRUE(parent.Commands().empty());
    EXPECT_TRUE(parent.Notifies().empty());
}

TEST_F(DisplayTest, LosingTheCaptureStopsTheRepeat) {
    auto d = Make();
    Press(d->Window(), 5, 5);
    SetCapture(parent.Window());
    // Losing the capture stops the repeat, so only the press's command remains.
    EXPECT_FALSE(d->IsRepeating());
    Tick(d->Window(), 30);
    EXPECT_EQ(parent.Commands(ID).size(), 1u);
    ReleaseCapture();
}

TEST_F(DisplayTest, RealTimerRepeatsWhileHeld) {
    auto d = Make();
    Press(d->Window(), 5, 5);
    PumpFor(1500);  // ~27 ticks: 1 + 10 + ~7
    Release(d->Window(), 5, 5);
    const size_t held = parent.Commands(ID).size();
    // Real timing varies, so the bounds are wide around the expected 18.
    EXPECT_GE(held, 8u);
    EXPECT_LE(held, 24u);
    PumpFor(300);
    // More real pumping after the release must add no command.
    EXPECT_EQ(parent.Commands(ID).size(), held);
}

TEST_F(DisplayTest, ParentMayChangeTheTextFromInsideTheNotification) {
    auto d = Make();
    int n = 0;
    // The hook rewrites the text inside each notification. The press and one repeat in two ticks
    // give two commands, so the text ends as "2".
    parent.onCommand = [&](const Event&) { d->Printf("%d", ++n); };
    Press(d->Window(), 5, 5);
    Tick(d->Window(), 2);
    Release(d->Window(), 5, 5);
    EXPECT_STREQ(d->Text(), "2");
}

}  // namespace
