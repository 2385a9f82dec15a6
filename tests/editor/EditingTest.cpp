// What each control does to the record the filter plays: the ParamId sent,
// the field stored, the texts shown; presets, compare, the pre-delay bounds
// and typed value entry.

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "EditorRig.h"
#include "FactoryPresets.h"
#include "LxButton.h"
#include "LxDial.h"
#include "LxDisplay.h"
#include "LxSlider.h"
#include "ShapePad.h"

namespace {

using Page = ReverbEditorPage;

// Returns the text the display with that id shows now.
std::string Text(ReverbEditorPage* e, int id) { return e->Display(id)->Text(); }

// One edit: the dial mode to pick first, the action, the ParamIds the filter must receive in that
// order, the check on the filter's record and the page, and whether the preset label turns to
// modified.
struct Row {
    const char* name;
    int dialMode;  // the mode button pressed first, or -1
    std::function<void(class EditingTest&)> act;
    std::vector<ParamId> sends;
    std::function<void(const ReverbParams& filter, ReverbEditorPage* e)> check;
    bool labelled;  // the preset label becomes "**"
};

// Re-exports the fixture's protected input helpers so the row lambdas, which take an EditingTest&,
// can call them.
class EditingTest : public EditorTest {
public:
    using EditorTest::ButtonSent;
    using EditorTest::DisplayPressed;
    using EditorTest::PadPicked;
    using EditorTest::SliderMoved;
};

// Each row starts from a fresh page on factory preset 0 ("Default": mix 50,
// gains 0, decay 2.5 s, room type 2 size 2 whose own pre-delay is 15 ms).
TEST_F(EditingTest, EveryControlSendsItsOwnChange) {
    // ParamIds in these rows: mix 0, input gain 1, output gain 2, decay 3, high damping 6, low
    // damping 8 (the pad sends this too), diffusion 11, room type 12, room size 13, pre-delay 17.
    const Row rows[] = {
        {"mix slider", -1, [](EditingTest& t) { t.SliderMoved(Page::MIX_SLIDER, 42.0f); }, {0},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(42, p.mixPercent);
             EXPECT_EQ("42%", Text(e, Page::MIX_DISPLAY));
         }, true},
        {"input gain slider", -1, [](EditingTest& t) { t.SliderMoved(Page::INPUT_GAIN_SLIDER, -12.7f); }, {1},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(-12, p.inputGainDb) << "truncated toward zero";
             EXPECT_EQ("-12dB", Text(e, Page::INPUT_GAIN_DISPLAY));
         }, true},
        {"output gain slider", -1, [](EditingTest& t) { t.SliderMoved(Page::OUTPUT_GAIN_SLIDER, -3.0f); }, {2},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(-3, p.outputGainDb);
             EXPECT_EQ("-3dB", Text(e, Page::OUTPUT_GAIN_DISPLAY));
         }, true},
        {"room type slider", -1, [](EditingTest& t) { t.SliderMoved(Page::ROOM_TYPE_SLIDER, 0.0f); }, {12},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(0, p.roomType); }, true},
        {"diffusion slider", -1, [](EditingTest& t) { t.SliderMoved(Page::DIFFUSION_SLIDER, -10.0f); }, {11},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(-10, p.diffusionTrim); }, true},
        {"low damping slider", -1, [](EditingTest& t) { t.SliderMoved(Page::LO_DAMP_SLIDER, 5.0f); }, {8},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(5, p.loDampIndex);
             // The pad's column is the low damping index and its row the high damping index. Row 1
             // is preset 0's high damping index, left unchanged.
             EXPECT_EQ(5, e->Pad()->Column());
             EXPECT_EQ(1, e->Pad()->Row());
         }, true},
        {"high damping slider", -1, [](EditingTest& t) { t.SliderMoved(Page::HI_DAMP_SLIDER, 6.0f); }, {6},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(6, p.hiDampIndex);
             // Column 0 is preset 0's low damping index, left unchanged.
             EXPECT_EQ(0, e->Pad()->Column());
             EXPECT_EQ(6, e->Pad()->Row());
         }, true},
        {"shape pad", -1, [](EditingTest& t) { t.PadPicked(4, 6); }, {8},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(4, p.loDampIndex);
             EXPECT_EQ(6, p.hiDampIndex);
             // The pad moves both damping sliders but sends only ParamId 8 and leaves the preset
             // label as it was.
             EXPECT_EQ(4.0f, Shown(e->Slider(Page::LO_DAMP_SLIDER)));
             EXPECT_EQ(6.0f, Shown(e->Slider(Page::HI_DAMP_SLIDER)));
             EXPECT_EQ(-1, e->LastEditId()) << "the pad starts no edit run";
         }, false},
        {"dial in decay mode", 1, [](EditingTest& t) { t.SliderMoved(Page::DIAL, 37.0f); }, {3},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(37, p.decayTenths);
             EXPECT_EQ("Decay Time: 3.7 secs", Text(e, Page::DECAY_DISPLAY));
         }, true},
        {"dial in size mode", 2, [](EditingTest& t) { t.SliderMoved(Page::DIAL, 5.0f); }, {13},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(5, p.roomSize);
             EXPECT_EQ("Room Size: XTRA LARGE", Text(e, Page::SIZE_DISPLAY));
             EXPECT_EQ("30", Text(e, Page::DELAY_DISPLAY)) << "the new room's own pre-delay";
         }, true},
        {"pre-delay up", -1, [](EditingTest& t) { t.ButtonSent(Page::DELAY_UP_BUTTON, 1); }, {17},
         [](const ReverbParams& p, Page* e) {
             // The record stores the offset from the room's own pre-delay, +1, while the display
             // shows the sum, 15 + 1.
             EXPECT_EQ(1, p.earlyDelayMs);
             EXPECT_EQ("16", Text(e, Page::DELAY_DISPLAY));
         }, true},
        {"pre-delay down", -1, [](EditingTest& t) { t.ButtonSent(Page::DELAY_DOWN_BUTTON, 1); }, {17},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(-1, p.earlyDelayMs);
             EXPECT_EQ("14", Text(e, Page::DELAY_DISPLAY));
         }, true},
        {"pre-delay button released", -1, [](EditingTest& t) { t.ButtonSent(Page::DELAY_UP_BUTTON, 0); }, {},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(0, p.earlyDelayMs); }, false},
        {"pre-delay display reset", -1,
         [](EditingTest& t) {
             // Up first, then a shift-click on the display puts the offset back to 0, which sends
             // 17 a second time.
             t.ButtonSent(Page::DELAY_UP_BUTTON, 1);
             t.DisplayPressed(Page::DELAY_DISPLAY, MK_SHIFT | MK_LBUTTON);
         },
         {17, 17}, [](const ReverbParams& p, Page*) { EXPECT_EQ(0, p.earlyDelayMs); }, true},
        {"mix display down", -1, [](EditingTest& t) { t.DisplayPressed(Page::MIX_DISPLAY, MK_LBUTTON); }, {0},
         [](const ReverbParams& p, Page* e) {
             // A left click steps down by one and a right click steps up by one, and the slider
             // follows the display.
             EXPECT_EQ(49, p.mixPercent);
             EXPECT_EQ(49.0f, Shown(e->Slider(Page::MIX_SLIDER)));
         }, true},
        {"mix display up", -1, [](EditingTest& t) { t.DisplayPressed(Page::MIX_DISPLAY, MK_RBUTTON); }, {0},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(51, p.mixPercent); }, true},
        {"input gain display up at the top", -1,
         [](EditingTest& t) { t.DisplayPressed(Page::INPUT_GAIN_DISPLAY, MK_RBUTTON); }, {1},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(0, p.inputGainDb); }, true},
        {"output gain display down", -1,
         [](EditingTest& t) { t.DisplayPressed(Page::OUTPUT_GAIN_DISPLAY, MK_LBUTTON); }, {2},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(-1, p.outputGainDb);
             EXPECT_EQ("-1dB", Text(e, Page::OUTPUT_GAIN_DISPLAY));
             EXPECT_EQ(-1.0f, Shown(e->Slider(Page::OUTPUT_GAIN_SLIDER)));
         }, true},
        {"decay display reset", -1,
         [](EditingTest& t) {
             // The right click raises decay to 26, then Shift alone returns it to the preset's 25.
             // Each press sends 3.
             t.DisplayPressed(Page::DECAY_DISPLAY, MK_RBUTTON);
             t.DisplayPressed(Page::DECAY_DISPLAY, MK_SHIFT);
         },
         {3, 3}, [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(25, p.decayTenths);
             EXPECT_EQ("Decay Time: 2.5 secs", Text(e, Page::DECAY_DISPLAY));
             EXPECT_EQ(25.0f, Shown(e->Dial()));
         }, true},
        {"size display up", -1, [](EditingTest& t) { t.DisplayPressed(Page::SIZE_DISPLAY, MK_RBUTTON); }, {13},
         [](const ReverbParams& p, Page* e) {
             // Room size goes from 2 up one to 3, shown as MEDIUM.
             EXPECT_EQ(3, p.roomSize);
             EXPECT_EQ("Room Size: MEDIUM", Text(e, Page::SIZE_DISPLAY));
         }, true},
        {"mode button released outside", -1,
         [](EditingTest& t) { t.ButtonSent(Page::SIZE_MODE_BUTTON, 0); }, {},
         [](const ReverbParams&, Page* e) {
             // Releasing the size mode button still switches the dial to mode 2: range 0..8,
             // showing room size 2. The active mode's button is disabled and the others stay
             // enabled.
             EXPECT_EQ(2, e->dialMode());
             EXPECT_EQ(8.0f, e->Dial()->PositionToValue(e->Dial()->Steps()));
             EXPECT_EQ(2.0f, Shown(e->Dial()));
             EXPECT_FALSE(e->Button(Page::SIZE_MODE_BUTTON)->IsEnabled());
             EXPECT_TRUE(e->Button(Page::DECAY_MODE_BUTTON)->IsEnabled());
         }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        // Mode buttons follow PRESET_MODE_BUTTON in order: +1 picks decay and +2 picks room size,
        // as the dial rows show.
        if (row.dialMode >= 0) ButtonSent(Page::PRESET_MODE_BUTTON + row.dialMode, 1);
        row.act(*this);
        // The list and its order must match exactly, and an empty list means the action must send
        // nothing.
        EXPECT_EQ(row.sends, control_->sent);
        row.check(filterRecord().params, editor());
        // The page's own copy is what the filter got.
        const ReverbParamsEx stored = filterRecord();
        // The comparison is byte for byte, so every field of the page's record must equal the
        // filter's, not only the one edited.
        EXPECT_EQ(0, std::memcmp(&editor()->Record().params, &stored.params, sizeof(ReverbParams)));
        // The label is the preset number (index + 1) and its name, with ** in place of the number
        // once the record was edited.
        EXPECT_EQ(std::string(row.labelled ? "**: Default" : "01: Default"), Text(editor(), Page::PRESET_DISPLAY));
        Close();
        control_->sent.clear();
        // The filter goes back to preset 0 after Close, so the next row's Open starts from it.
        ReverbParamsEx fresh{FactoryPresets[0], 1};
        static_cast<IReverbControl*>(reverb_)->SetParameter(ALL_PARAMS, &fresh);
    }
}

// The wheel edits as a drag or a click does: the same ParamId, the same edit
// run, the same texts.
TEST_F(EditorTest, TheWheelEditsLikeADragOrAClick) {
    // notches is signed, positive meaning up. keys are the key flags that come with the wheel.
    // over, when non-zero, is the control under the pointer.
    struct Case {
        const char* name;
        int target, notches;
        WPARAM keys;
        int over;  // where the pointer is, when not over the target
        std::vector<ParamId> sends;
        std::function<void(const ReverbParams&, ReverbEditorPage*)> check;
    };
    const Case cases[] = {
        {"dial in decay mode", Page::DIAL, 1, 0, 0, {3},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(26, p.decayTenths);
             EXPECT_EQ("Decay Time: 2.6 secs", Text(e, Page::DECAY_DISPLAY));
             EXPECT_EQ(3, e->LastEditId());
         }},
        {"mix slider, two notches down", Page::MIX_SLIDER, -2, 0, 0, {0},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(48, p.mixPercent);
             EXPECT_EQ("48%", Text(e, Page::MIX_DISPLAY));
         }},
        {"high damping slider up", Page::HI_DAMP_SLIDER, 1, 0, 0, {6},
         [](const ReverbParams& p, Page* e) {
             EXPECT_EQ(2, p.hiDampIndex);
             EXPECT_EQ(2, e->Pad()->Row());
         }},
        {"output gain display, Shift held", Page::OUTPUT_GAIN_DISPLAY, -3, MK_SHIFT, 0, {2, 2, 2},
         [](const ReverbParams& p, Page* e) {
             // With Shift held, three notches still send three separate changes of one step each.
             EXPECT_EQ(-3, p.outputGainDb);
             EXPECT_EQ(-3.0f, Shown(e->Slider(Page::OUTPUT_GAIN_SLIDER)));
         }},
        {"size display up", Page::SIZE_DISPLAY, 1, 0, 0, {13},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(3, p.roomSize); }},
        {"the focus on a button, the pointer over the decay display", Page::COMPARE_BUTTON, -1, 0,
         Page::DECAY_DISPLAY, {3}, [](const ReverbParams& p, Page*) { EXPECT_EQ(24, p.decayTenths); }},
        {"the focus on the pad, the pointer over the mix slider", Page::SHAPE_PAD, 1, 0, Page::MIX_SLIDER, {0},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(51, p.mixPercent); }},
        {"a button under the pointer", Page::COMPARE_BUTTON, 1, 0, 0, {},
         [](const ReverbParams& p, Page*) { EXPECT_EQ(0, std::memcmp(&p, &FactoryPresets[0], sizeof p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        // The wheel goes to the control under the pointer even when another control has the focus.
        // A button under the pointer takes nothing.
        Wheel(c.target, c.notches, c.keys, c.over);
        EXPECT_EQ(c.sends, control_->sent);
        c.check(filterRecord().params, editor());
        // The label turns to ** exactly when something was sent.
        EXPECT_EQ(std::string(c.sends.empty() ? "01: Default" : "**: Default"), Text(editor(), Page::PRESET_DISPLAY));
        Close();
        control_->sent.clear();
        ReverbParamsEx fresh{FactoryPresets[0], 1};
        static_cast<IReverbControl*>(reverb_)->SetParameter(ALL_PARAMS, &fresh);
    }
}

// A preset change keeps mix and both gains and takes every other field from the preset.
TEST_F(EditorTest, PresetsFromDialAndDisplayKeepMixAndGains) {
    Open();
    SliderMoved(Page::MIX_SLIDER, 30.0f);
    SliderMoved(Page::INPUT_GAIN_SLIDER, -6.0f);
    SliderMoved(Page::OUTPUT_GAIN_SLIDER, -2.0f);
    control_->sent.clear();

    // Press and release put the dial in preset mode, with range 0..9 and one step per preset.
    ButtonSent(Page::PRESET_MODE_BUTTON, 1);
    ButtonSent(Page::PRESET_MODE_BUTTON, 0);
    EXPECT_EQ(9.0f, editor()->Dial()->PositionToValue(editor()->Dial()->Steps()));
    SliderMoved(Page::DIAL, 3.0f);
    ReverbParams p = filterRecord().params;
    ReverbParams expected = FactoryPresets[3];
    expected.mixPercent = 30;
    expected.inputGainDb = -6;
    expected.outputGainDb = -2;
    EXPECT_EQ(0, std::memcmp(&expected, &p, sizeof p));
    // The label number is the preset index plus one.
    EXPECT_EQ("04: Church", Text(editor(), Page::PRESET_DISPLAY));
    EXPECT_EQ(3, editor()->PresetIndex());

    // Display 123 steps from the current preset, down with the left button.
    DisplayPressed(Page::PRESET_DISPLAY, MK_LBUTTON);
    expected = FactoryPresets[2];
    expected.mixPercent = 30;
    expected.inputGainDb = -6;
    expected.outputGainDb = -2;
    p = filterRecord().params;
    EXPECT_EQ(0, std::memcmp(&expected, &p, sizeof p));
    EXPECT_EQ("03: Small Hall", Text(editor(), Page::PRESET_DISPLAY));
    EXPECT_EQ(2.0f, Shown(editor()->Dial())) << "the dial follows in preset mode";

    // Stepping stops at the ends; Shift goes back to the first.
    for (int i = 0; i < 12; ++i) DisplayPressed(Page::PRESET_DISPLAY, MK_RBUTTON);
    EXPECT_EQ("10: Tiny box", Text(editor(), Page::PRESET_DISPLAY));
    DisplayPressed(Page::PRESET_DISPLAY, MK_SHIFT);
    EXPECT_EQ("01: Default", Text(editor(), Page::PRESET_DISPLAY));
    // Preset changes send PRESET_PARAMS, not ALL_PARAMS.
    for (ParamId id : control_->sent) EXPECT_EQ(PRESET_PARAMS, id);
    EXPECT_EQ(30, filterRecord().params.mixPercent);

    // Any edit marks the preset modified until one is chosen again.
    SliderMoved(Page::DIFFUSION_SLIDER, 5.0f);
    EXPECT_EQ("**: Default", Text(editor(), Page::PRESET_DISPLAY));
}

// The two mix moves in a row form one edit run, and the input gain move starts another. Compare
// swaps the record from before that last run with the current one.
TEST_F(EditorTest, CompareSwapsWithTheRecordBeforeTheLastEditRun) {
    Open();
    SliderMoved(Page::MIX_SLIDER, 40.0f);
    SliderMoved(Page::MIX_SLIDER, 35.0f);
    SliderMoved(Page::INPUT_GAIN_SLIDER, -9.0f);
    control_->sent.clear();

    ButtonSent(Page::COMPARE_BUTTON, 1);
    ButtonSent(Page::COMPARE_BUTTON, 0);
    // Only the press sends. The release sends nothing.
    EXPECT_EQ(std::vector<ParamId>{ALL_PARAMS}, control_->sent);
    EXPECT_EQ(35, filterRecord().params.mixPercent) << "mix as last set";
    EXPECT_EQ(0, filterRecord().params.inputGainDb) << "before the slider-109 run";
    EXPECT_EQ(0.0f, Shown(editor()->Slider(Page::INPUT_GAIN_SLIDER)));
    EXPECT_EQ("0dB", Text(editor(), Page::INPUT_GAIN_DISPLAY));

    ButtonSent(Page::COMPARE_BUTTON, 1);
    // A second press swaps the two records back.
    EXPECT_EQ(-9, filterRecord().params.inputGainDb) << "pressed again: back where it started";
    EXPECT_EQ(35, filterRecord().params.mixPercent);
    EXPECT_EQ("**: Default", Text(editor(), Page::PRESET_DISPLAY)) << "compare keeps the label";
    // The last edit run is still the input gain's, ParamId 1.
    EXPECT_EQ(1, editor()->LastEditId());
}

// The shown pre-delay is the room's own pre-delay B plus the stored offset, held within 0..100 ms.
// With B = 15 the offset can range from −15 to 85.
TEST_F(EditorTest, PreDelayStopsAtZeroAndAHundred) {
    Open();
    // Room type 2, size 2: the room's own pre-delay is 15 ms.
    for (int i = 0; i < 30; ++i) ButtonSent(Page::DELAY_DOWN_BUTTON, 1);
    EXPECT_EQ(-15, filterRecord().params.earlyDelayMs);
    EXPECT_EQ("0", Text(editor(), Page::DELAY_DISPLAY));
    for (int i = 0; i < 120; ++i) ButtonSent(Page::DELAY_UP_BUTTON, 1);
    EXPECT_EQ(85, filterRecord().params.earlyDelayMs);
    EXPECT_EQ("100", Text(editor(), Page::DELAY_DISPLAY));
    // At 100 a right click changes nothing.
    DisplayPressed(Page::DELAY_DISPLAY, MK_RBUTTON);
    EXPECT_EQ(85, filterRecord().params.earlyDelayMs);

    // A larger room raises its own share; the shown P is clamped, the record is not.
    ButtonSent(Page::SIZE_MODE_BUTTON, 1);
    // At size 7 the record's offset stays 85, although B plus 85 is now above 100.
    SliderMoved(Page::DIAL, 7.0f);
    EXPECT_EQ(85, filterRecord().params.earlyDelayMs);
    EXPECT_EQ("100", Text(editor(), Page::DELAY_DISPLAY));
    // The display's step pulls the offset into range in one move, to 100 − B, rather than by one.
    DisplayPressed(Page::DELAY_DISPLAY, MK_LBUTTON);
    EXPECT_EQ(50, filterRecord().params.earlyDelayMs) << "re-clamped: 50 + 50 = 100";
}

// A room change can leave the room's own pre-delay plus the offset outside
// 0..100 ms; from there each button still moves toward the range, and only
// the step that would leave it further is refused.
TEST_F(EditorTest, PreDelayButtonsLeadBackIntoRange) {
    Open();
    struct Case {
        const char* name;
        int type, size, early;  // the room's own pre-delay B and the offset e
        int button;
        int after;
    };
    const Case cases[] = {
        {"B + e = 135, down", 0, 7, 85, Page::DELAY_DOWN_BUTTON, 84},
        {"B + e = 135, up", 0, 7, 85, Page::DELAY_UP_BUTTON, 85},
        {"B + e = 101, down", 0, 7, 51, Page::DELAY_DOWN_BUTTON, 50},
        {"B + e = -15, up", 2, 8, -15, Page::DELAY_UP_BUTTON, -14},
        {"B + e = -15, down", 2, 8, -15, Page::DELAY_DOWN_BUTTON, -15},
        {"B + e = -1, up", 2, 8, -1, Page::DELAY_UP_BUTTON, 0},
    };
    // Each case runs on the same page, which WM_REVERB_PARAMS hands the record to directly. The
    // out-of-range sum exists on the page before any press, and the filter learns the result only
    // from the button's send.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbParamsEx record = filterRecord();
        record.params.roomType = c.type;
        record.params.roomSize = c.size;
        record.params.earlyDelayMs = c.early;
        SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
        control_->sent.clear();
        // With B + e = 135, down moves the offset to 84 and up is refused, leaving 85. From −15,
        // up gives −14 and down is refused.
        ButtonSent(c.button, 1);
        // A refused step still sends 17.
        EXPECT_EQ(std::vector<ParamId>{17}, control_->sent);
        EXPECT_EQ(c.after, filterRecord().params.earlyDelayMs);
        EXPECT_EQ(c.after, editor()->Record().params.earlyDelayMs);
    }
}

// Typed entry through the real box: double-click, type, Enter.
class ValueEntryTest : public EditorTest {
protected:
    // Scripts the next value box with the text (null keeps the pre-filled text) and either a key
    // or the activation of another window. It then double-clicks the control and returns 1 if a
    // box came up.
    int Enter(int id, const char* text, WPARAM key, HWND activate = nullptr) {
        script = EntryScript{};
        script.text = text;
        script.key = key;
        script.activateInstead = activate;
        ScriptNextEntry(&script);
        Notify(id, static_cast<UINT>(NM_DBLCLK));
        StopEntryScript();
        return script.found ? 1 : 0;
    }
    EntryScript script{};
};

// The cases run in order on one page, and each case's pre-filled text is the previous case's
// result.
TEST_F(ValueEntryTest, TypedValuesAreRoundedToTheFieldsStepAndClamped) {
    Open();
    struct Case {
        int id;
        const char* text;
        const char* shown;  // the pre-filled text
        std::function<int(const ReverbParams&)> field;
        int expected;
        ParamId sent;
    };
    // Worked values: decay 1.349 s rounds to 13 tenths, 0.06 s rounds to 1, and 99 s clamps to 200
    // tenths. Mix accepts a trailing %, and 63.9 gives 64. Delay 40.5 ms is shown as 41, which
    // with B = 15 stores an offset of 26. 500 and −3 clamp the sum to 100 and 0, giving offsets 85
    // and −15.
    const Case cases[] = {
        {Page::DECAY_DISPLAY, "2.3", "2.5 secs", [](const ReverbParams& p) { return p.decayTenths; }, 23, 3},
        {Page::DECAY_DISPLAY, "0.06", "2.3 secs", [](const ReverbParams& p) { return p.decayTenths; }, 1, 3},
        {Page::DECAY_DISPLAY, "1.349", "0.1 secs", [](const ReverbParams& p) { return p.decayTenths; }, 13, 3},
        {Page::DECAY_DISPLAY, "99", "1.3 secs", [](const ReverbParams& p) { return p.decayTenths; }, 200, 3},
        {Page::MIX_SLIDER, "63.9 %", "50 %", [](const ReverbParams& p) { return p.mixPercent; }, 64, 0},
        {Page::MIX_DISPLAY, "63.4", "64 %", [](const ReverbParams& p) { return p.mixPercent; }, 63, 0},
        {Page::MIX_DISPLAY, "-4", "63 %", [](const ReverbParams& p) { return p.mixPercent; }, 0, 0},
        {Page::INPUT_GAIN_DISPLAY, "-80", "0 dB", [](const ReverbParams& p) { return p.inputGainDb; }, -70, 1},
        {Page::INPUT_GAIN_SLIDER, "-0.4", "-70 dB", [](const ReverbParams& p) { return p.inputGainDb; }, 0, 1},
        {Page::OUTPUT_GAIN_SLIDER, "-7.6", "0 dB", [](const ReverbParams& p) { return p.outputGainDb; }, -8, 2},
        {Page::DELAY_UP_BUTTON, "40.5", "15 ms", [](const ReverbParams& p) { return p.earlyDelayMs; }, 26, 17},
        {Page::DELAY_DISPLAY, "500", "41 ms", [](const ReverbParams& p) { return p.earlyDelayMs; }, 85, 17},
        {Page::DELAY_DOWN_BUTTON, "-3", "100 ms", [](const ReverbParams& p) { return p.earlyDelayMs; }, -15, 17},
        {Page::DECAY_DISPLAY, "1e30", "20 secs", [](const ReverbParams& p) { return p.decayTenths; }, 200, 3},
        {Page::DECAY_DISPLAY, "-1e30", "20 secs", [](const ReverbParams& p) { return p.decayTenths; }, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        control_->sent.clear();
        ASSERT_EQ(1, Enter(c.id, c.text, VK_RETURN));
        EXPECT_EQ(c.shown, script.shownText);
        EXPECT_EQ(c.expected, c.field(filterRecord().params));
        EXPECT_EQ(std::vector<ParamId>{c.sent}, control_->sent);
    }
    // The last case clamped decay to its smallest value, 1 tenth.
    EXPECT_EQ("Decay Time: 0.1 secs", Text(editor(), Page::DECAY_DISPLAY));
}

// Enter on the pre-filled text gives back the value the box opened with,
// for every decay time the page offers and at the ends of the other fields.
TEST_F(ValueEntryTest, EnterOnThePrefilledTextKeepsTheValue) {
    Open();
    ReverbParamsEx r = filterRecord();
    for (int tenths = 1; tenths <= 200; ++tenths) {
        SCOPED_TRACE(tenths);
        r.params.decayTenths = tenths;
        // Both the page and the filter get the value, so the box opens on it and the check reads
        // it back from the filter.
        SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&r));
        static_cast<IReverbControl*>(reverb_)->SetParameter(3, &r);
        // With no text the pre-filled text is confirmed as it stands, so its formatting must parse
        // back to the same tenth for every value from 1 to 200.
        ASSERT_EQ(1, Enter(Page::DECAY_DISPLAY, nullptr, VK_RETURN));
        ASSERT_EQ(tenths, filterRecord().params.decayTenths);
    }
    const struct {
        int id;
        int ReverbParams::*field;
        int value;
    } ends[] = {
        {Page::MIX_DISPLAY, &ReverbParams::mixPercent, 0},     {Page::MIX_DISPLAY, &ReverbParams::mixPercent, 100},
        {Page::INPUT_GAIN_DISPLAY, &ReverbParams::inputGainDb, -70},
        {Page::OUTPUT_GAIN_DISPLAY, &ReverbParams::outputGainDb, -12},
        {Page::DELAY_DISPLAY, &ReverbParams::earlyDelayMs, 85}, {Page::DELAY_DISPLAY, &ReverbParams::earlyDelayMs, -15},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.value);
        r = filterRecord();
        r.params.*e.field = e.value;
        SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&r));
        static_cast<IReverbControl*>(reverb_)->SetParameter(ALL_PARAMS, &r);
        ASSERT_EQ(1, Enter(e.id, nullptr, VK_RETURN));
        EXPECT_EQ(e.value, filterRecord().params.*e.field);
    }
}

TEST_F(ValueEntryTest, LettersEscapeAndDeactivationChangeNothing) {
    Open();
    SliderMoved(Page::MIX_SLIDER, 44.0f);
    control_->sent.clear();
    // Unparsable text confirmed with Enter leaves 44 in place but still sends mix.
    ASSERT_EQ(1, Enter(Page::MIX_DISPLAY, "abc", VK_RETURN));
    EXPECT_EQ(44, filterRecord().params.mixPercent);
    EXPECT_EQ(std::vector<ParamId>{0}, control_->sent) << "OK re-applies the value it had";

    // Another window of the program taking the activation cancels, like Escape.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 600, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    control_->sent.clear();
    ASSERT_EQ(1, Enter(Page::MIX_DISPLAY, "10", VK_ESCAPE));
    // Here the other window is activated in place of a key.
    ASSERT_EQ(1, Enter(Page::MIX_DISPLAY, "10", 0, other));
    EXPECT_EQ(44, filterRecord().params.mixPercent);
    EXPECT_TRUE(control_->sent.empty());
    DestroyWindow(other);

    // Controls without a value to type open nothing.
    EXPECT_EQ(0, Enter(Page::ROOM_TYPE_SLIDER, "1", VK_RETURN));
    EXPECT_TRUE(control_->sent.empty());
}

// The page may be closed inside any of its modal loops, also inside a menu
// opened while the value box is up (the box has no owner, so the page stays
// live under it). The box goes with the page, and its Enter, or anything
// else, edits nothing.
TEST_F(ValueEntryTest, APageClosedInsideNestedLoopsIsLeftAlone) {
    const struct {
        const char* name;
        bool closedByTheMenu;  // else after the menu, still inside the box
    } cases[] = {{"closed inside the menu", true}, {"closed after the menu", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        control_->sent.clear();
        bool boxLeftOpen = true;
        script = EntryScript{};
        script.text = "10";
        script.key = VK_RETURN;
        // first runs while the box is up. It opens the dial's context menu, whose scripted answer
        // is Cancel. When g_whileMenuOpen is set, it closes the page inside the menu loop;
        // otherwise the page closes after the menu returns. The box's visibility is read right
        // after.
        script.first = [&] {
            g_whileMenuOpen = c.closedByTheMenu ? std::function<void()>([this] { Deactivate(); }) : nullptr;
            g_menuAnswers = {Page::CMD_CANCEL};
            Notify(Page::DIAL, static_cast<UINT>(NM_RCLICK));
            g_whileMenuOpen = nullptr;
            if (!c.closedByTheMenu) Deactivate();
            boxLeftOpen = IsWindowVisible(script.box) != FALSE;
        };
        ScriptNextEntry(&script);
        Notify(Page::MIX_DISPLAY, static_cast<UINT>(NM_DBLCLK));
        StopEntryScript();
        EXPECT_TRUE(script.found);
        // A null editor means the page is gone.
        EXPECT_EQ(nullptr, editor());
        EXPECT_FALSE(boxLeftOpen) << "the box outlived its page";
        EXPECT_TRUE(control_->sent.empty()) << "the closed page sent the typed value";
        EXPECT_EQ(50, filterRecord().params.mixPercent);
        Close();
    }
}

TEST_F(ValueEntryTest, TheBoxOpensOneLineAboveThePointer) {
    Open();
    // The position is read back because SetCursorPos can be clamped to the screen.
    SetCursorPos(300, 300);
    POINT cursor;
    GetCursorPos(&cursor);
    ASSERT_EQ(1, Enter(Page::MIX_DISPLAY, nullptr, VK_ESCAPE));
    // The box's left edge sits at the pointer's x, and its top lies within 40 pixels above the
    // pointer.
    EXPECT_EQ(cursor.x, script.shownRect.left);
    EXPECT_LT(script.shownRect.top, cursor.y);
    EXPECT_GT(script.shownRect.top, cursor.y - 40);
}

}  // namespace
