// LxDial driven with real window messages: the dot's geometry, rounding,
// keys, coarse and fine drags and what is drawn.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlHarness.h"
#include "LxDial.h"

namespace {

constexpr int ID = 104;

class DialTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dial's WM_COMMAND lParam is read as a float pointer only for ids registered here,
        // which is what makes Values return the dial's values.
        parent.ReportsFloat(ID);
        dial = std::make_unique<LxDial>(parent.Window(), ID, 468, 34, Skin().GetBitmap(112), Skin().GetBitmap(113),
                                        Skin().GetBitmap(114), Skin().GetPalette(), 100, 45.0f);
        // A range of 0 to 1 over 100 steps makes each step 0.01, so position n stands for n / 100
        // in the values below.
        dial->SetRange(0.0f, 1.0f);
    }
    // Centre of the dot, where a press grabs it.
    POINT Grip() const {
        POINT d = dial->DotPosition();
        return POINT{d.x + 5, d.y + 5};
    }

    TestParent& parent = SharedParent();
    std::unique_ptr<LxDial> dial;
};

TEST_F(DialTest, DotRunsRoundTheRimFromBottomLeft) {
    EXPECT_EQ(dial->Position(), 50);  // SetValue(0.5) at construction
    dial->SetValue(0.0f);
    EXPECT_EQ(dial->DotPosition().x, 7);
    EXPECT_EQ(dial->DotPosition().y, 39);
    dial->SetValue(0.5f);  // the top: cos is just above -1, so 22.99.. truncates to 22
    EXPECT_EQ(dial->DotPosition().x, 23);
    EXPECT_EQ(dial->DotPosition().y, 1);
    dial->SetValue(1.0f);  // mirror of position 0
    EXPECT_EQ(dial->DotPosition().x, 39);
    EXPECT_EQ(dial->DotPosition().y, 39);
    // SetValue moves the dot but never notifies the parent.
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(DialTest, SetValueRoundsToTheNearestStepAndClamps) {
    struct Case {
        float value;
        int position;
    };
    // A value exactly halfway, such as 0.025, lands on 2 and a hair above lands on 3; values
    // outside the range clamp to positions 0 and 100.
    const Case cases[] = {{0.025f, 2}, {0.0251f, 3}, {0.5f, 50}, {7.0f, 100}, {-2.0f, 0}};
    for (const Case& c : cases) {
        dial->SetValue(c.value);
        EXPECT_EQ(dial->Position(), c.position) << c.value;
    }
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(DialTest, TheWheelTurnsAStepPerNotch) {
    dial->SetValue(0.5f);
    Wheel(dial->Window(), 120);
    // Ctrl doesn't change the wheel, so -360 is three steps down in a single command: 51 becomes
    // 48.
    Wheel(dial->Window(), -360, MK_CONTROL);
    Wheel(dial->Window(), 60);
    // Partial deltas add up: 60 alone moves nothing, and the second 60 completes a notch, giving
    // 49.
    Wheel(dial->Window(), 60);
    EXPECT_EQ(dial->Position(), 49);
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{0.51f, 0.48f, 0.49f}));
    dial->SetValue(1.0f);
    parent.Clear();
    // At the top another notch changes nothing and sends nothing.
    Wheel(dial->Window(), 120);
    EXPECT_TRUE(parent.Commands().empty()) << "at the end nothing changes";
}

TEST_F(DialTest, SetStepsKeepsThePageStep) {
    EXPECT_EQ(dial->PageStep(), 10);
    dial->SetRange(1.0f, 200.0f);
    // 199 steps over 1 to 200 make each step 1, so value 25 is position 24, counted from the
    // minimum.
    dial->SetSteps(199);
    dial->SetValue(25.0f);
    EXPECT_EQ(dial->Position(), 24);
    EXPECT_EQ(dial->PageStep(), 10);
    // The page step stays 10 even when there are fewer than 10 steps in all.
    dial->SetSteps(9);
    EXPECT_EQ(dial->PageStep(), 10);
    // StepsPerPixel is the step count over 28 pixels: 9 / 28 here, and 100 / 28 = 3.5714285 in the
    // drag test.
    EXPECT_EQ(dial->StepsPerPixel(), 9.0f / 28.0f);
}

TEST_F(DialTest, KeysTurnAndReport) {
    // With 0 to 100 over 100 steps, positions and values are equal, so each case's value list is
    // just its position.
    dial->SetRange(0.0f, 100.0f);
    struct Case {
        WPARAM key;
        int position;
    };
    // Page Up and Page Down move by the page step of 10, Home and End go to the ends, Left and
    // Down go one step down, Up and Right one step up.
    const Case cases[] = {{VK_PRIOR, 60}, {VK_NEXT, 40}, {VK_END, 100}, {VK_HOME, 0},
                          {VK_LEFT, 49},  {VK_DOWN, 49}, {VK_UP, 51},   {VK_RIGHT, 51}};
    for (const Case& c : cases) {
        dial->SetValue(50.0f);
        parent.Clear();
        Key(dial->Window(), c.key);
        EXPECT_EQ(dial->Position(), c.position) << c.key;
        EXPECT_EQ(parent.Values(ID), std::vector<float>{static_cast<float>(c.position)}) << c.key;
    }
    dial->SetValue(100.0f);
    parent.Clear();
    // At the top, Up sends nothing; a key the dial doesn't handle, such as 'X', sends nothing
    // either.
    Key(dial->Window(), VK_UP);
    Key(dial->Window(), 'X');
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(DialTest, CoarseDragCoversTheRangeInCentrePixels) {
    EXPECT_EQ(dial->StepsPerPixel(), 3.5714285f);
    dial->SetValue(0.0f);
    const POINT g = Grip();
    Press(dial->Window(), g.x, g.y);
    // Grabbing the dot without Ctrl shows the up-down sizing cursor.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZENS));
    Move(dial->Window(), g.x, g.y - 14);  // 49.9999995 steps, truncated
    EXPECT_EQ(dial->Position(), 49);
    Move(dial->Window(), g.x + 30, g.y - 15);  // sideways does not matter
    // 15 pixels up gives 15 x 3.5714285 = 53.57 steps, which truncates to 53.
    EXPECT_EQ(dial->Position(), 53);
    Move(dial->Window(), g.x, g.y - 200);
    Move(dial->Window(), g.x, g.y + 200);
    // Far past either end the position clamps, reporting 1.0 and then 0.0; the release at the same
    // place sends nothing new.
    Release(dial->Window(), g.x, g.y + 200);
    Move(dial->Window(), g.x, g.y - 14);  // after the release
    // One command for each position that actually changed: the move after the release adds
    // nothing.
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{0.49f, 0.53f, 1.0f, 0.0f}));
    EXPECT_FALSE(dial->IsDragging());
    EXPECT_NE(GetCapture(), dial->Window());
}

TEST_F(DialTest, OnlyTheDotCanBeGrabbed) {
    dial->SetValue(0.0f);
    Press(dial->Window(), 28, 28);  // the cap's centre
    Move(dial->Window(), 28, 0);
    Release(dial->Window(), 28, 0);
    // A press away from the dot starts no drag and sends no command; the parent gets one NM_CLICK.
    EXPECT_TRUE(parent.Commands().empty());
    EXPECT_EQ(dial->Position(), 0);
    int clicks = 0;
    for (const Event& e : parent.Notifies(ID)) clicks += e.code == static_cast<UINT>(NM_CLICK);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DialTest, FineStepsFollowCtrlAsItIsNow) {
    dial->SetValue(0.0f);
    const POINT g = Grip();
    Press(dial->Window(), g.x, g.y);  // no Ctrl at the press
    Move(dial->Window(), g.x, g.y - 10, MK_LBUTTON | MK_CONTROL);
    // Under Ctrl, 10 pixels up is not yet a step, while 11 pixels is one.
    EXPECT_EQ(dial->Position(), 0);
    Move(dial->Window(), g.x, g.y - 11, MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(dial->Position(), 1);
    // Coarse again: measured from the press position and the moved anchor,
    // so the dot jumps: trunc(1 x 3.57) + 0 = 3.
    Move(dial->Window(), g.x, g.y - 12);
    EXPECT_EQ(dial->Position(), 3);
    Move(dial->Window(), g.x, g.y + 20, MK_LBUTTON | MK_CONTROL);  // down a step
    // Back under Ctrl, 32 pixels lower takes the dot down just one step, to 2.
    EXPECT_EQ(dial->Position(), 2);
    Release(dial->Window(), g.x, g.y);
    // Only changes are reported, so 0.01, 0.03 and 0.02; the release sends nothing.
    EXPECT_EQ(parent.Values(ID), (std::vector<float>{0.01f, 0.03f, 0.02f}));
}

TEST_F(DialTest, CtrlPressHidesTheCursorAndPutsItBack) {
    dial->SetValue(0.5f);
    const POINT g = Grip();
    RECT clipBefore;
    GetClipCursor(&clipBefore);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    Press(dial->Window(), g.x, g.y, MK_CONTROL);
    // Ctrl held at the press starts a fine drag with the cursor hidden, so GetCursor returns null.
    EXPECT_EQ(GetCursor(), nullptr);
    Move(dial->Window(), g.x, g.y - 11, MK_LBUTTON | MK_CONTROL);
    Move(dial->Window(), g.x, g.y - 22, MK_LBUTTON | MK_CONTROL);
    // Two 11-pixel fine steps up from 50 give 52.
    EXPECT_EQ(dial->Position(), 52);
    Release(dial->Window(), g.x, g.y - 22);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    RECT r, clipAfter;
    GetWindowRect(dial->Window(), &r);
    POINT cursor;
    GetCursorPos(&cursor);
    // On release the cursor shape comes back and the pointer is put back at the press point,
    // converted to screen coordinates; the clip rectangle ends as it was before the press.
    EXPECT_EQ(cursor.x, r.left + g.x);  // where it was pressed
    EXPECT_EQ(cursor.y, r.top + g.y);
    GetClipCursor(&clipAfter);
    EXPECT_TRUE(EqualRect(&clipBefore, &clipAfter));
}

TEST_F(DialTest, LosingTheCaptureEndsTheDrag) {
    const POINT g = Grip();
    Press(dial->Window(), g.x, g.y, MK_CONTROL);
    // ASSERT, so the checks that follow are skipped if the drag never started.
    ASSERT_TRUE(dial->IsDragging());
    // Handing the capture to the parent must end the drag; the ReleaseCapture after it keeps later
    // tests from starting with the capture taken.
    SetCapture(parent.Window());
    EXPECT_FALSE(dial->IsDragging());
    ReleaseCapture();
}

TEST_F(DialTest, DrawsTheDotOverTheFace) {
    for (float v : {0.0f, 0.37f, 1.0f}) {
        dial->SetValue(v);
        Pixels want = BitmapPixels(Skin().GetBitmap(112));
        POINT d = dial->DotPosition();
        // The expected image is built as the dial paints: face 112, then dot 113 combined through
        // mask 114 at DotPosition; the capture must match it at all three values.
        Overlay(want, BitmapPixels(Skin().GetBitmap(113)), BitmapPixels(Skin().GetBitmap(114)), d.x, d.y);
        EXPECT_EQ(Differences(Capture(dial->Window()), want), 0) << v;
    }
}

TEST_F(DialTest, RightClickAndDoubleClickGoToTheParent) {
    SendMessageA(dial->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(dial->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    auto n = parent.Notifies(ID);
    // Both are passed on as notifies, NM_RCLICK and then NM_DBLCLK, in that order.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, static_cast<UINT>(NM_RCLICK));
    EXPECT_EQ(n[1].code, static_cast<UINT>(NM_DBLCLK));
}

}  // namespace
