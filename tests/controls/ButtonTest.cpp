// LxButton: the toggle and momentary state machines, what each sends, the
// auto-repeat, disabled and passive buttons, and the image it shows.

#include <gtest/gtest.h>

#include <memory>

#include "ControlHarness.h"
#include "LxButton.h"

namespace {

constexpr int ID = 117;
// TOGGLE is written as plain 1 so that the BTN_ flags can be ORed onto it, in the same way as onto
// BTN_MOMENTARY.
constexpr int TOGGLE = 1, MOMENTARY = LxButton::BTN_MOMENTARY;

class ButtonTest : public ::testing::Test {
protected:
    // Each call builds a fresh button on the shared parent, owned by the returned pointer and
    // destroyed when that pointer goes. Bitmap 109 is the on image and 110 the off image, as the
    // SetState test below shows. A null pressed means no separate pressed look.
    std::unique_ptr<LxButton> Make(int style, HBITMAP pressed = nullptr) {
        return std::make_unique<LxButton>(parent.Window(), ID, style, 31, 186, Skin().GetBitmap(109),
                                          Skin().GetBitmap(110), pressed, Skin().GetPalette());
    }
    // Sends WM_TIMER synchronously with the button's own TIMER_ID, so n calls stand for exactly n
    // timer periods and the repeat counts are exact without a real clock.
    static void Tick(HWND wnd, int n) {
        for (int i = 0; i < n; ++i) SendMessageA(wnd, WM_TIMER, LxButton::TIMER_ID, 0);
    }
    // Differences returns -1 when the sizes differ, so both a wrong size and any single wrong
    // pixel fail; the bitmap id is printed to show which look was wanted.
    static void Shows(HWND wnd, int bitmap) {
        EXPECT_EQ(Differences(Capture(wnd), BitmapPixels(Skin().GetBitmap(bitmap))), 0) << "expected " << bitmap;
    }

    // SharedParent resets the events, the float ids and the hook on every call, so each test
    // starts with an empty record.
    TestParent& parent = SharedParent();
};

TEST_F(ButtonTest, NotificationTable) {
    struct Case {
        const char* what;
        int style;
        int startState;
        bool releaseInside;
        // afterRelease is cumulative: it holds everything sent since the Clear, including what was
        // sent on the press.
        std::vector<LPARAM> onPress, afterRelease;
        int endState;
    };
    // A release outside puts a toggle back to its start state and makes a momentary send only 0;
    // BTN_NOTIFY_PRESS moves the toggle's 1 from the release to the press.
    const Case cases[] = {
        {"toggle off to on", TOGGLE, 0, true, {}, {1}, 1},
        {"toggle on to off", TOGGLE, 1, true, {}, {0}, 0},
        {"toggle off, released outside", TOGGLE, 0, false, {}, {0}, 0},
        {"toggle on, released outside", TOGGLE, 1, false, {}, {1}, 1},
        {"momentary click", MOMENTARY, 0, true, {}, {1, 0}, 0},
        {"momentary released outside", MOMENTARY, 0, false, {}, {0}, 0},
        {"toggle notifying the press", TOGGLE | LxButton::BTN_NOTIFY_PRESS, 0, true, {1}, {1}, 1},
        {"toggle notifying the press, switching off", TOGGLE | LxButton::BTN_NOTIFY_PRESS, 1, true, {}, {}, 0},
        {"momentary notifying the press", MOMENTARY | LxButton::BTN_NOTIFY_PRESS, 0, true, {1}, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = Make(c.style);
        b->SetState(c.startState);
        // Clearing after SetState keeps each row's lists to this one press and release, because
        // the shared parent still holds what earlier rows sent.
        parent.Clear();
        Press(b->Window(), 20, 7);
        EXPECT_EQ(parent.Params(ID), c.onPress);
        // The press must take the capture; at the end of each row the check is that the capture
        // was given back.
        EXPECT_EQ(GetCapture(), b->Window());
        // Dragged off (capture keeps the messages coming) and released.
        if (c.releaseInside) {
            Release(b->Window(), 41, 15);  // the far edges count as inside
        } else {
            Move(b->Window(), -3, 7);
            Release(b->Window(), -3, 7);  // left of the window: wraps far outside
        }
        EXPECT_EQ(parent.Params(ID), c.afterRelease);
        EXPECT_EQ(b->State(), c.endState);
        EXPECT_NE(GetCapture(), b->Window());
    }
}

TEST_F(ButtonTest, PressShowsThePressedLook) {
    auto b = Make(TOGGLE);
    Press(b->Window(), 5, 5);
    // While it is held, a toggle reports 2, a pressed state that is separate from off (0) and on
    // (1).
    EXPECT_EQ(b->State(), 2);
    Shows(b->Window(), 109);  // no pressed image: the on image
    Release(b->Window(), 5, 5);
    Shows(b->Window(), 109);

    // Once a pressed bitmap is supplied, state 2 shows it (111), and state 0 goes back to the off
    // image 110.
    auto p = Make(TOGGLE, Skin().GetBitmap(111));
    p->SetState(2);
    Shows(p->Window(), 111);
    p->SetState(0);
    Shows(p->Window(), 110);
}

TEST_F(ButtonTest, SetStateShowsItsImageAndSendsNothing) {
    auto b = Make(MOMENTARY);
    struct Case {
        int state, bitmap;
    };
    // With no pressed bitmap, states 2 and 3 both fall back to the on image 109, and SetState
    // never notifies.
    for (Case c : {Case{1, 109}, Case{0, 110}, Case{2, 109}, Case{3, 109}}) {
        b->SetState(c.state);
        Shows(b->Window(), c.bitmap);
    }
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(ButtonTest, AutoRepeatWhileHeld) {
    auto b = Make(MOMENTARY);
    b->autoRepeat = 1;
    Press(b->Window(), 5, 5);
    EXPECT_TRUE(b->IsRepeating());
    Tick(b->Window(), 18);  // about a second
    // A plain momentary press sends nothing on its own (see the table above), so all nine 1s are
    // repeats: 18 ticks at one repeat every second tick.
    EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>(9, 1));
    Tick(b->Window(), 4);  // past the slow phase: every tick
    // The test writes the total as 9 + 1 + 2 = 12: four more ticks add three repeats.
    EXPECT_EQ(parent.Params(ID).size(), 9u + 1u + 2u);
    Release(b->Window(), 5, 5);
    auto sent = parent.Params(ID);
    // The release appends the ordinary click pair, a 1 and then a 0, which brings the total to 14.
    ASSERT_EQ(sent.size(), 14u);
    EXPECT_EQ(sent[12], 1);
    EXPECT_EQ(sent[13], 0);
    EXPECT_FALSE(b->IsRepeating());
    // Ticks after the release must add nothing, which proves the repeat stopped.
    Tick(b->Window(), 5);
    EXPECT_EQ(parent.Params(ID).size(), 14u);
}

TEST_F(ButtonTest, ShiftPressDoesNotRepeat) {
    auto b = Make(MOMENTARY);
    b->autoRepeat = 1;
    // With Shift held at the press there is no repeat at all: 30 ticks send nothing, and only the
    // click pair arrives.
    Press(b->Window(), 5, 5, MK_SHIFT);
    EXPECT_FALSE(b->IsRepeating());
    Tick(b->Window(), 30);
    Release(b->Window(), 5, 5);
    EXPECT_EQ(parent.Params(ID), (std::vector<LPARAM>{1, 0}));
}

TEST_F(ButtonTest, RealTimerRepeatsWhileHeld) {
    auto b = Make(MOMENTARY);
    b->autoRepeat = 1;
    Press(b->Window(), 5, 5);
    PumpFor(1200);  // ~21 ticks: about 10 repeats
    Release(b->Window(), 5, 5);
    const size_t sent = parent.Params(ID).size();
    // Real ticks vary, so only loose bounds apply: between 5 and 16 repeats on top of the
    // release's two.
    EXPECT_GE(sent, 2u + 5u);
    EXPECT_LE(sent, 2u + 16u);
    // 300 ms more of real pumping after the release must add nothing, so the real timer was
    // stopped.
    PumpFor(300);
    EXPECT_EQ(parent.Params(ID).size(), sent);
}

TEST_F(ButtonTest, DisabledAndPassiveButtonsIgnoreTheMouse) {
    auto disabled = Make(TOGGLE);
    disabled->Disable(Skin().GetBitmap(111));
    auto passive = Make(TOGGLE | LxButton::BTN_PASSIVE);
    // Both buttons ignore the press and the release: no command is sent and the state stays 0. The
    // parent still gets exactly one NM_CLICK notify.
    for (LxButton* b : {disabled.get(), passive.get()}) {
        parent.Clear();
        Press(b->Window(), 5, 5);
        Release(b->Window(), 5, 5);
        EXPECT_TRUE(parent.Commands().empty());
        EXPECT_EQ(b->State(), 0);
        int clicks = 0;
        for (const Event& e : parent.Notifies(ID)) clicks += e.code == static_cast<UINT>(NM_CLICK);
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(ButtonTest, DisabledLooks) {
    auto b = Make(TOGGLE);
    b->SetState(1);
    // The look passed to Disable wins over the on state while the button is disabled.
    b->Disable(Skin().GetBitmap(111));
    Shows(b->Window(), 111);
    b->Disable(nullptr);
    Shows(b->Window(), 110);  // no look given: the off image
    b->Enable();
    Shows(b->Window(), 109);  // the state was kept

    // Exactly BTN_PASSIVE keeps showing its state while disabled.
    auto p = Make(LxButton::BTN_PASSIVE);
    p->SetState(1);
    p->Disable(Skin().GetBitmap(111));
    Shows(p->Window(), 109);
}

TEST_F(ButtonTest, KeysDoNothing) {
    auto b = Make(MOMENTARY);
    SetFocus(b->Window());
    for (WPARAM k : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
        // WM_KEYDOWN returns 0 for Return and Space, and neither key changes the state or
        // notifies; only the mouse drives the button.
        EXPECT_EQ(SendMessageA(b->Window(), WM_KEYDOWN, k, 1), 0);
        SendMessageA(b->Window(), WM_KEYUP, k, 1);
    }
    EXPECT_TRUE(parent.Commands().empty());
    EXPECT_EQ(b->State(), 0);
}

TEST_F(ButtonTest, OwnerMayReshapeButtonsFromInsideTheNotification) {
    // The editor's selector: the chosen momentary button is disabled showing
    // its on image while its own release is still being handled.
    auto b = Make(MOMENTARY);
    // The hook runs while the parent handles WM_COMMAND, so Disable arrives while the button is
    // still handling its own release. The button must come out disabled, showing 109, and without
    // the capture.
    parent.onCommand = [&](const Event& e) {
        if (e.lParam == 1) b->Disable(Skin().GetBitmap(109));
    };
    Press(b->Window(), 5, 5);
    Release(b->Window(), 5, 5);
    // The 0 still follows the 1 that disabled the button, so the release finishes its sequence.
    EXPECT_EQ(parent.Params(ID), (std::vector<LPARAM>{1, 0}));
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_NE(GetCapture(), b->Window());
    Shows(b->Window(), 109);
}

TEST_F(ButtonTest, DisabledWhileHeldLetsGoOfTheMouse) {
    auto b = Make(MOMENTARY);
    b->autoRepeat = 1;
    Press(b->Window(), 5, 5);
    // Disabling in mid-press ends the tracking and the repeat and lets go of the capture. The
    // release that follows sends nothing, not even a momentary's 0.
    b->Disable(Skin().GetBitmap(111));
    Release(b->Window(), 5, 5);
    EXPECT_NE(GetCapture(), b->Window());
    EXPECT_FALSE(b->IsRepeating());
    EXPECT_FALSE(b->IsTracking());
    EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>{});
}

TEST_F(ButtonTest, LosingTheCaptureCancelsThePress) {
    auto b = Make(MOMENTARY);
    b->autoRepeat = 1;
    Press(b->Window(), 5, 5);
    // Another window taking the capture sends the button WM_CAPTURECHANGED. The button then
    // cancels the press and does not try to take the capture back.
    SetCapture(parent.Window());
    EXPECT_FALSE(b->IsRepeating());
    EXPECT_FALSE(b->IsTracking());
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(GetCapture(), parent.Window());  // not taken back
    Tick(b->Window(), 30);
    // The single 0 comes from the cancel itself, and the 30 ticks add no repeats.
    EXPECT_EQ(parent.Params(ID), std::vector<LPARAM>{0});
    // Gives up the capture so the next test starts with no window holding it.
    ReleaseCapture();
}

TEST_F(ButtonTest, RightClickGoesToTheParent) {
    auto b = Make(TOGGLE);
    // The right button does nothing to the state; it only yields one NM_RCLICK notify to the
    // parent.
    SendMessageA(b->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(parent.Notifies(ID).size(), 1u);
    EXPECT_EQ(parent.Notifies(ID)[0].code, static_cast<UINT>(NM_RCLICK));
}

}  // namespace
