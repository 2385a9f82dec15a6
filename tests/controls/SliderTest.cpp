// LxSlider driven with real window messages: keys, page clicks, coarse and
// fine drags, the reported float values and the knob as drawn.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlHarness.h"
#include "LxSlider.h"

namespace {

constexpr int ID = 108;

class SliderTest : public ::testing::Test {
protected:
    // Registers this ID with the harness parent so its commands show up in Values(ID) as floats.
    void SetUp() override { parent.ReportsFloat(ID); }

    // The editor's horizontal fader: 143 x 11 track, 23 x 11 knob and mask.
    std::unique_ptr<LxSlider> Horizontal(int steps, const POINT* hit = nullptr, int hitCount = 0) {
        // Track 116, knob 119 and mask 117; hit and hitCount pass an optional polygon for the
        // knob's grab area.
        return std::make_unique<LxSlider>(parent.Window(), ID, 31, 123, Skin().GetBitmap(116), nullptr,
                                          Skin().GetBitmap(119), Skin().GetBitmap(117), steps, nullptr, hit, hitCount,
                                          Skin().GetPalette());
    }
    // The editor's vertical fader: 11 x 55 track, 11 x 23 knob.
    std::unique_ptr<LxSlider> Vertical(int steps, const POINT* hit = nullptr, int hitCount = 0) {
        return std::make_unique<LxSlider>(parent.Window(), ID, 438, 122, Skin().GetBitmap(122), nullptr,
                                          Skin().GetBitmap(120), Skin().GetBitmap(121), steps, nullptr, hit, hitCount,
                                          Skin().GetPalette());
    }

    TestParent& parent = SharedParent();
};

// Seven steps put the knob on step 3. The travel is the track minus one knob width, 143 - 23 =
// 120, and the window is the size of the track.
TEST_F(SliderTest, ConstructionPlacesTheKnobHalfway) {
    auto s = Horizontal(7);
    EXPECT_EQ(s->Position(), 3);  // 7 / 2 truncated
    EXPECT_FALSE(s->IsVertical());
    EXPECT_EQ(s->Travel().right, 143 - 23);
    EXPECT_EQ(s->Travel().bottom, 11);
    RECT r;
    GetClientRect(s->Window(), &r);
    EXPECT_EQ(r.right, 143);
    EXPECT_EQ(r.bottom, 11);
    EXPECT_TRUE(parent.Commands().empty());
}

// The expected floats are not the exact -15 and 20, so these cases pin the exact rounding of the
// conversion. A 0 to 100 range maps each of its 101 steps to its exact whole value.
TEST_F(SliderTest, ValuesAreDoublePrecisionRoundedToFloat) {
    auto s = Horizontal(100);
    s->SetRange(-50.0f, 20.0f);
    EXPECT_EQ(s->PositionToValue(0), -50.0f);
    EXPECT_EQ(s->PositionToValue(50), -15.000001f);
    EXPECT_EQ(s->PositionToValue(100), 19.999998f);

    s->SetRange(0.0f, 100.0f);
    for (int p = 0; p <= 100; ++p) ASSERT_EQ(s->PositionToValue(p), static_cast<float>(p)) << p;
}

// SetValue takes the nearest step, rounds halves down and pins out-of-range values. It reports
// nothing, so Value(), which only changes on a report, stays at 0.
TEST_F(SliderTest, SetValueTakesTheNearestStepAndPinsWithoutReporting) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    struct Case {
        float value;
        int position;
    };
    // 29 / 100 x 100 is just below 29: it must still sit on 29. Halves go down.
    const Case cases[] = {{29.0f, 29}, {29.4f, 29}, {29.5f, 29}, {29.6f, 30}, {50.0f, 50},
                          {100.0f, 100}, {250.0f, 100}, {-3.0f, 0}};
    for (const Case& c : cases) {
        s->SetValue(c.value);
        EXPECT_EQ(s->Position(), c.position) << c.value;
    }
    // Every whole value of a gain slider's range lands on its own step.
    auto gain = Horizontal(70);
    gain->SetRange(-70.0f, 0.0f);
    for (int db = -70; db <= 0; ++db) {
        gain->SetValue(static_cast<float>(db));
        EXPECT_EQ(gain->PositionToValue(gain->Position()), static_cast<float>(db)) << db;
    }
    EXPECT_TRUE(parent.Commands().empty());
    EXPECT_EQ(s->Value(), 0.0f);  // never reported, so unchanged
}

TEST_F(SliderTest, PageStepFollowsTheStepCount) {
    // 7 and 99 steps page by 1, while 100 steps page by 10.
    EXPECT_EQ(Horizontal(7)->PageStep(), 1);
    EXPECT_EQ(Horizontal(99)->PageStep(), 1);
    EXPECT_EQ(Horizontal(100)->PageStep(), 10);
}

// From step 50, Page Up and Page Down move 10, End and Home go to the ends, and each arrow moves
// one step, with Left and Down going down even on a horizontal slider. Each move is reported once;
// other keys do nothing.
TEST_F(SliderTest, KeysMoveAndReport) {
    struct Case {
        WPARAM key;
        int position;  // from 50; -1: nothing happens
    };
    const Case cases[] = {{VK_PRIOR, 60}, {VK_NEXT, 40}, {VK_END, 100}, {VK_HOME, 0}, {VK_LEFT, 49},
                          {VK_DOWN, 49},  {VK_UP, 51},   {VK_RIGHT, 51}, {'A', -1},   {VK_RETURN, -1}};
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        s->SetValue(50.0f);
        parent.Clear();
        Key(s->Window(), c.key);
        if (c.position < 0) {
            EXPECT_TRUE(parent.Commands().empty());
            EXPECT_EQ(s->Position(), 50);
        } else {
            EXPECT_EQ(s->Position(), c.position);
            ASSERT_EQ(parent.Values(ID).size(), 1u);
            EXPECT_EQ(parent.Values(ID)[0], static_cast<float>(c.position));
        }
    }
}

// A step per notch, as a key; a fine-resolution wheel's parts add up to a
// notch; the held keys change nothing, as a step is already the finest.
TEST_F(SliderTest, TheWheelStepsOncePerNotch) {
    struct Case {
        const char* name;
        std::vector<int> deltas;
        WPARAM keys;
        int from, position;
        size_t reports;
    };
    const Case cases[] = {
        {"one notch up", {120}, 0, 50, 51, 1},
        {"one notch down", {-120}, 0, 50, 49, 1},
        {"three notches at once", {360}, 0, 50, 53, 1},
        {"a fine wheel's thirds", {40, 40, 40}, 0, 50, 51, 1},
        {"half a notch and back", {60, -60}, 0, 50, 50, 0},
        {"with Shift", {120}, MK_SHIFT, 50, 51, 1},
        {"with Ctrl", {-120}, MK_CONTROL, 50, 49, 1},
        {"at the top end", {120}, 0, 100, 100, 0},
        {"past the bottom end", {-360}, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Horizontal(100);
        s->SetRange(0.0f, 100.0f);
        s->SetValue(static_cast<float>(c.from));
        parent.Clear();
        for (int d : c.deltas) Wheel(s->Window(), d, c.keys);
        EXPECT_EQ(s->Position(), c.position);
        ASSERT_EQ(parent.Values(ID).size(), c.reports);
        if (c.reports) {
            EXPECT_EQ(parent.Values(ID).back(), static_cast<float>(c.position));
        }
    }
    // A vertical slider rises with the wheel turned away from the user.
    auto v = Vertical(7);
    v->SetRange(0.0f, 7.0f);
    v->SetValue(3.0f);
    const int knobY = v->KnobY();
    Wheel(v->Window(), 120);
    EXPECT_EQ(v->Position(), 4);
    EXPECT_LT(v->KnobY(), knobY);
}

// The command's lParam points to the slider's own float, which holds the value just reported.
TEST_F(SliderTest, ReportCarriesTheAddressOfTheSlidersValue) {
    auto s = Horizontal(100);
    s->SetRange(-50.0f, 20.0f);
    Key(s->Window(), VK_END);
    ASSERT_EQ(parent.Commands(ID).size(), 1u);
    const Event e = parent.Commands(ID)[0];
    EXPECT_EQ(e.value, 19.999998f);
    EXPECT_EQ(*reinterpret_cast<const float*>(e.lParam), 19.999998f);
    EXPECT_EQ(s->Value(), 19.999998f);
}

// The first Page Up stops at 100 and reports it; the second, already at the end, reports nothing.
TEST_F(SliderTest, PageUpStopsAtTheEnd) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(98.0f);
    Key(s->Window(), VK_PRIOR);
    Key(s->Window(), VK_PRIOR);
    EXPECT_EQ(parent.Values(ID), std::vector<float>{100.0f});
}

// Step 50 of 100 over 120 pixels puts the knob at x 60. A click at 100 is right of it and pages up
// to 60. The clicks at 20 are left of the knob, which then sits at x 72 and later x 60, so each
// pages down, to 50 and then 40.
TEST_F(SliderTest, TrackClicksPageTowardThePress) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(50.0f);  // knob at 60..82, centre 71
    Press(s->Window(), 100, 5);
    Release(s->Window(), 100, 5);
    Press(s->Window(), 20, 5);
    Release(s->Window(), 20, 5);
    Press(s->Window(), 20, 5);
    Release(s->Window(), 20, 5);
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{60.0f, 50.0f, 40.0f}));
    EXPECT_FALSE(s->IsDragging());
}

// With the grab area narrowed to x 10..13, a click at x 2 hits track beside the knob. At an end
// the page cannot move, yet the end value is reported once. The vertical case does the same at the
// top end.
TEST_F(SliderTest, ClickAtAnEndRepeatsTheEndValue) {
    // A grab area narrower than the knob leaves track beside it at both ends.
    const POINT narrow[] = {{10, 0}, {13, 0}, {13, 11}, {10, 11}};
    auto s = Horizontal(100, narrow, 4);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(0.0f);
    Press(s->Window(), 2, 5);
    Release(s->Window(), 2, 5);
    EXPECT_EQ(parent.Values(ID), std::vector<float>{0.0f});

    const POINT band[] = {{0, 10}, {11, 10}, {11, 13}, {0, 13}};
    auto v = Vertical(7, band, 4);
    v->SetRange(0.0f, 7.0f);
    v->SetValue(7.0f);  // knob at the top
    parent.Clear();
    Press(v->Window(), 5, 2);
    Release(v->Window(), 5, 2);
    EXPECT_EQ(parent.Values(ID), std::vector<float>{7.0f});
}

// With the knob at 0, x 130 lies past the travel's end at 120. Without Shift the click does
// nothing; with Shift it reports 0 and the knob stays at 0.
TEST_F(SliderTest, ClickBeyondTheTravelNeedsShift) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(0.0f);
    Press(s->Window(), 130, 5);  // in the last knob width of the track
    Release(s->Window(), 130, 5);
    EXPECT_TRUE(parent.Commands().empty());

    Press(s->Window(), 130, 5, MK_SHIFT);
    Release(s->Window(), 130, 5);
    EXPECT_EQ(parent.Values(ID), std::vector<float>{0.0f});
    EXPECT_EQ(s->Position(), 0);
}

// Pressing the knob centre (x 11 at step 0) starts a drag and captures the mouse, without
// reporting. Moves report only on a change of step and are pinned to the ends. Moves without the
// left button held, or after release, are ignored.
TEST_F(SliderTest, CoarseDragFollowsTheCursor) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(0.0f);
    Press(s->Window(), 11, 5);  // the knob centre
    EXPECT_TRUE(s->IsDragging());
    EXPECT_EQ(GetCapture(), s->Window());
    EXPECT_TRUE(parent.Commands().empty());  // nothing on the press

    Move(s->Window(), 71, 5);  // (71 - 11) / 120 x 100 = 50
    Move(s->Window(), 71, 9);  // same step: nothing
    Move(s->Window(), 300, 5);  // pinned
    Move(s->Window(), -40, 5);
    Move(s->Window(), 20, 5, 0);  // button no longer held: ignored
    Release(s->Window(), 20, 5);
    Move(s->Window(), 100, 5);
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{50.0f, 100.0f, 0.0f}));
    EXPECT_FALSE(s->IsDragging());
    EXPECT_NE(GetCapture(), s->Window());
}

// A Ctrl press hides the cursor and measures moves from an anchor: every 11 pixels is one step,
// and each message moves at most one step. The trace is 70 to 81 gives 51; 81 to 200 gives 52; 200
// to 100 gives 51; 100 to 89 gives 50.
TEST_F(SliderTest, FineDragStepsEveryElevenPixelsAndHidesTheCursor) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    s->SetValue(50.0f);  // knob 60..82
    RECT clipBefore;
    GetClipCursor(&clipBefore);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));

    Press(s->Window(), 70, 4, MK_CONTROL);
    EXPECT_EQ(GetCursor(), nullptr);
    Move(s->Window(), 80, 4);  // 10 pixels: nothing
    EXPECT_TRUE(parent.Commands().empty());
    Move(s->Window(), 81, 4);  // 11: one step, anchor moves here
    Move(s->Window(), 91, 4);  // 10 from the new anchor: nothing
    Move(s->Window(), 200, 4);  // far, but one step per message
    Move(s->Window(), 100, 4, MK_LBUTTON | MK_CONTROL);  // back a step; Ctrl now does not matter
    Move(s->Window(), 90, 4);   // -10 from 100: nothing
    Move(s->Window(), 89, 4);   // -11
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{51.0f, 52.0f, 51.0f, 50.0f}));

    // On release the cursor is moved back over the knob centre at the press height, the clip
    // rectangle is restored, and the cursor shows again.
    Release(s->Window(), 89, 4);
    RECT r, clipAfter;
    GetWindowRect(s->Window(), &r);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, r.left + s->KnobX() + 23 / 2);  // back over the knob centre
    EXPECT_EQ(cursor.y, r.top + 4);
    GetClipCursor(&clipAfter);
    EXPECT_TRUE(EqualRect(&clipBefore, &clipAfter));
    EXPECT_NE(GetCursor(), nullptr);
    EXPECT_FALSE(s->IsDragging());
}

// Taking the capture away mid drag ends the fine drag just as a release would, restoring the clip
// and the cursor.
TEST_F(SliderTest, LosingTheCaptureEndsAFineDrag) {
    auto s = Horizontal(100);
    s->SetValue(0.5f);
    RECT clipBefore;
    GetClipCursor(&clipBefore);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    Press(s->Window(), 70, 4, MK_CONTROL);
    ASSERT_TRUE(s->IsDragging());
    ASSERT_EQ(GetCursor(), nullptr);
    // SetCapture on another window sends the slider WM_CAPTURECHANGED.
    SetCapture(parent.Window());  // e.g. a menu or another window takes the mouse
    EXPECT_FALSE(s->IsDragging());
    RECT clipAfter;
    GetClipCursor(&clipAfter);
    EXPECT_TRUE(EqualRect(&clipBefore, &clipAfter));
    EXPECT_NE(GetCursor(), nullptr);
    ReleaseCapture();
}

// The vertical travel is 55 - 23 = 32 pixels with the maximum at the top; step 3 of 7 gives y = 32
// - 96 / 7 = 32 - 13 = 19. Up gives 4, a click above pages by 1 to 5, and after SetValue(7), which
// reports nothing, a click below gives 6.
TEST_F(SliderTest, VerticalSliderGrowsUpward) {
    auto s = Vertical(7);
    s->SetRange(0.0f, 7.0f);
    EXPECT_TRUE(s->IsVertical());
    s->SetValue(3.0f);
    const int top = s->KnobY();
    EXPECT_EQ(top, 32 - 32 * 3 / 7);  // travel.bottom - f
    Key(s->Window(), VK_UP);
    EXPECT_LT(s->KnobY(), top);
    Press(s->Window(), 5, 1);  // above the knob
    Release(s->Window(), 5, 1);
    s->SetValue(7.0f);  // knob at 0..22; the travel ends at 32
    Press(s->Window(), 5, 27);  // below it
    Release(s->Window(), 5, 27);
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{4.0f, 5.0f, 6.0f}));

    // A coarse drag: the knob centre follows the cursor, maximum at the top.
    s->SetValue(0.0f);
    parent.Clear();
    Press(s->Window(), 5, s->KnobY() + 11);
    Move(s->Window(), 5, 11);
    Release(s->Window(), 5, 11);
    EXPECT_EQ(parent.Values(ID), std::vector<float>{7.0f});
    EXPECT_EQ(s->KnobY(), 0);
}

// Dragging up 11 pixels gives 4, and the move back down 12 from that anchor gives 3. On release
// the cursor returns to the press x and to the knob's centre height.
TEST_F(SliderTest, FineDragOnAVerticalSliderMovesUpWhenDraggedUp) {
    auto s = Vertical(7);
    s->SetRange(0.0f, 7.0f);
    s->SetValue(3.0f);
    const int y = s->KnobY() + 11;
    Press(s->Window(), 5, y, MK_CONTROL);
    Move(s->Window(), 5, y - 11);
    Move(s->Window(), 5, y + 1);
    Release(s->Window(), 5, y + 1);
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{4.0f, 3.0f}));
    RECT r;
    GetWindowRect(s->Window(), &r);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, r.left + 5);
    EXPECT_EQ(cursor.y, r.top + s->KnobY() + 23 / 2);
}

// The notifications arrive in the order the messages were sent.
TEST_F(SliderTest, RightClickAndDoubleClickGoToTheParent) {
    auto s = Horizontal(100);
    SendMessageA(s->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(s->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(70, 5));
    auto n = parent.Notifies(ID);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(n[1].code, static_cast<UINT>(NM_DBLCLK));
}

// The track with the knob masked in at its place, as the slider must draw it.
Pixels Expected(HBITMAP track, HBITMAP knob, HBITMAP mask, int x, int y) {
    Pixels p = BitmapPixels(track);
    Overlay(p, BitmapPixels(knob), BitmapPixels(mask), x, y);
    return p;
}

TEST_F(SliderTest, DrawsTheMaskedKnobWhereItIs) {
    auto s = Horizontal(100);
    s->SetRange(0.0f, 100.0f);
    for (float v : {0.0f, 37.0f, 100.0f}) {
        s->SetValue(v);
        Pixels shown = Capture(s->Window());
        Pixels want = Expected(Skin().GetBitmap(116), Skin().GetBitmap(119), Skin().GetBitmap(117), s->KnobX(), 0);
        EXPECT_EQ(Differences(shown, want), 0) << v;
    }
    // After the loop the step is 100, which puts the knob at the end of the 120-pixel travel.
    EXPECT_EQ(s->KnobX(), 120);

    auto v = Vertical(7);
    v->SetRange(0.0f, 7.0f);
    v->SetValue(5.0f);
    Pixels shown = Capture(v->Window());
    Pixels want = Expected(Skin().GetBitmap(122), Skin().GetBitmap(120), Skin().GetBitmap(121), 0, v->KnobY());
    EXPECT_EQ(Differences(shown, want), 0);
}

// Returning FALSE leaves every message to the dialog's default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// IsDialogMessage asks the focused control through WM_GETDLGCODE whether it wants arrow keys. If
// the slider did not claim them, the dialog would use VK_RIGHT for its own navigation and the
// position would stay 50.
TEST_F(SliderTest, ArrowKeysReachTheSliderInsideADialog) {
    // A dialog's keyboard handling must leave the arrows to a focused slider.
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl{};
    tpl.t.style = WS_POPUP | WS_VISIBLE;
    tpl.t.cx = 200;
    tpl.t.cy = 100;
    HWND dlg = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, parent.Window(),
                                          &PlainDialog, 0);
    ASSERT_NE(dlg, nullptr);
    LxSlider s(dlg, ID, 5, 5, Skin().GetBitmap(116), nullptr, Skin().GetBitmap(119), Skin().GetBitmap(117), 100,
               nullptr, nullptr, 0, Skin().GetPalette());
    s.SetRange(0.0f, 100.0f);
    s.SetValue(50.0f);
    SetFocus(s.Window());
    // A hand-built WM_KEYDOWN whose lParam of 1 is a repeat count of one.
    MSG msg{s.Window(), WM_KEYDOWN, VK_RIGHT, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &msg));
    EXPECT_EQ(s.Position(), 51);
    DestroyWindow(dlg);
}

}  // namespace
