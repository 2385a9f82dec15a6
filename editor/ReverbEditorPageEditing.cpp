// The editor page's editing: what each control does to the page's record and
// which change goes to the filter, the dial modes, presets, compare, typed
// value entry, and apply for state coming from the filter.

#include "ReverbEditorPage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FactoryPresets.h"
#include "LxBitmapSet.h"
#include "LxButton.h"
#include "LxDial.h"
#include "LxDisplay.h"
#include "LxSlider.h"
#include "ReverbTables.h"
#include "ShapePad.h"
#include "ValueEntryDialog.h"

namespace {

struct DialModeRow {
    int steps;
    float min, max;
};
// Indexed by the dial mode: preset, decay time (tenths), room size.
constexpr DialModeRow DIAL_MODES[3] = {{9, 0.0f, 9.0f}, {199, 1.0f, 200.0f}, {8, 0.0f, 8.0f}};

// What a display's reset restores.
constexpr int DEFAULT_MIX = 50;
constexpr int DEFAULT_GAIN = 0;
constexpr int DEFAULT_DECAY = 25;
constexpr int DEFAULT_SIZE = 2;
constexpr int DEFAULT_EARLY_DELAY = 0;
constexpr int DEFAULT_PRESET = 0;

// What the displays show.
constexpr const char* PRESET_LINE = "%s: %s";
constexpr const char* PRESET_NUMBER = "%.2d";
constexpr const char* MODIFIED = "**";
constexpr const char* MIX_TEXT = "%d%%";
constexpr const char* GAIN_TEXT = "%ddB";
constexpr const char* DELAY_TEXT = "%d";
constexpr const char* DECAY_TEXT = "Decay Time: %2.1f secs";
constexpr const char* SIZE_TEXT = "Room Size: %s";

// 0.1 held in single precision, the product in double, as the decay is shown.
double DecaySeconds(int tenths) { return tenths * static_cast<double>(0.1f); }

constexpr int SWITCH_ON = 109;
constexpr int SWITCH_DISABLED = 111;
constexpr int VALUE_ENTRY_TEMPLATE = 100;
constexpr int VALUE_ENTRY_EDIT = 101;

// Truncation toward zero that cannot overflow: typed text may hold any number.
int Truncate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int Clamp(long long v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// A typed number on a field's grid of whole steps: the nearest one, halves
// away from zero. The box hands back a single-precision value (0.9 arrives
// as 0.89999998), so cutting off the fraction would land a step low.
int NearestStep(double v) { return Truncate(v < 0.0 ? v - 0.5 : v + 0.5); }

// A display press: reset, one step down or one step up; 0 for none of them.
enum class Step { None, Reset, Down, Up };
Step StepOf(LPARAM keys) {
    if (keys & MK_SHIFT) return Step::Reset;
    if (keys & MK_LBUTTON) return Step::Down;
    if (keys & MK_RBUTTON) return Step::Up;
    return Step::None;
}
long long Stepped(Step step, int value, int reset) {
    return step == Step::Reset ? reset : static_cast<long long>(value) + (step == Step::Down ? -1 : 1);
}

}  // namespace

// Dispatches a control's WM_COMMAND by its id.
void ReverbEditorPage::OnCommand(int id, LPARAM lParam) {
    switch (id) {
    case MIX_SLIDER:
    case INPUT_GAIN_SLIDER:
    case OUTPUT_GAIN_SLIDER:
    case ROOM_TYPE_SLIDER:
    case DIFFUSION_SLIDER:
    case LO_DAMP_SLIDER:
    case HI_DAMP_SLIDER:
        if (lParam) OnSlider(id, Truncate(*reinterpret_cast<const float*>(lParam)));
        break;
    case DIAL:
        if (lParam) OnDial(Truncate(*reinterpret_cast<const float*>(lParam)));
        break;
    case SHAPE_PAD:
        if (lParam) OnPad(reinterpret_cast<const int*>(lParam));
        break;
    case STEREO_BUTTON:
    case COMPARE_BUTTON:
    case PRESET_MODE_BUTTON:
    case DECAY_MODE_BUTTON:
    case SIZE_MODE_BUTTON:
    case DELAY_UP_BUTTON:
    case DELAY_DOWN_BUTTON:
        OnButton(id, lParam);
        break;
    case DELAY_DISPLAY:
    case MIX_DISPLAY:
    case INPUT_GAIN_DISPLAY:
    case OUTPUT_GAIN_DISPLAY:
    case PRESET_DISPLAY:
    case DECAY_DISPLAY:
    case SIZE_DISPLAY:
        OnDisplay(id, static_cast<WPARAM>(lParam));
        break;
    default:
        break;
    }
}

void ReverbEditorPage::OnSlider(int id, int value) {
    // Each slider edits one field; the identifier starts its edit run and names it to the filter.
    struct Row {
        int slider;
        ParamId param;
        int32_t ReverbParams::*field;
        void (ReverbEditorPage::*show)();
    };
    static const Row rows[] = {
        {MIX_SLIDER, 0, &ReverbParams::mixPercent, &ReverbEditorPage::ShowMixText},
        {INPUT_GAIN_SLIDER, 1, &ReverbParams::inputGainDb, &ReverbEditorPage::ShowInputGainText},
        {OUTPUT_GAIN_SLIDER, 2, &ReverbParams::outputGainDb, &ReverbEditorPage::ShowOutputGainText},
        {ROOM_TYPE_SLIDER, 12, &ReverbParams::roomType, &ReverbEditorPage::InvalidateRoomTypeIndicator},
        {DIFFUSION_SLIDER, 11, &ReverbParams::diffusionTrim, &ReverbEditorPage::InvalidateDiffusionIndicator},
        {LO_DAMP_SLIDER, 8, &ReverbParams::loDampIndex, &ReverbEditorPage::ShowPadCell},
        {HI_DAMP_SLIDER, 6, &ReverbParams::hiDampIndex, &ReverbEditorPage::ShowPadCell},
    };
    for (const Row& r : rows) {
        if (r.slider != id) continue;
        BeginEdit(r.param);
        record.params.*r.field = value;
        Send(r.param);
        (this->*r.show)();
        return;
    }
}

void ReverbEditorPage::OnDial(int value) {
    ReverbParams& p = record.params;
    switch (DialMode) {
    case 0:
        presetIndex = ReverbTables::clampIndex(value, FACTORY_PRESET_COUNT);
        BeginEdit(PRESET_PARAMS);
        ChoosePreset(presetIndex);
        break;
    case 1:
        BeginEdit(3);
        p.decayTenths = value;
        Send(3);
        RefreshDialSection();
        break;
    case 2:
        BeginEdit(13);
        p.roomSize = value;
        Send(13);
        RefreshDialSection();
        break;
    default:
        break;
    }
}

void ReverbEditorPage::OnPad(const int* cell) {
    // Both indices at once, sent as one change; not an edit run of its own.
    record.params.loDampIndex = cell[0];
    record.params.hiDampIndex = cell[1];
    Send(8);
    if (auto* s = Slider(LO_DAMP_SLIDER)) s->SetValue(static_cast<float>(record.params.loDampIndex));
    if (auto* s = Slider(HI_DAMP_SLIDER)) s->SetValue(static_cast<float>(record.params.hiDampIndex));
}

void ReverbEditorPage::OnButton(int id, LPARAM state) {
    ReverbParams& p = record.params;
    switch (id) {
    case PRESET_MODE_BUTTON:
    case DECAY_MODE_BUTTON:
    case SIZE_MODE_BUTTON:
        // Every notification, so a press released outside still switches.
        DialMode = id - PRESET_MODE_BUTTON;
        RefreshDialSection();
        break;
    case DELAY_UP_BUTTON:
    case DELAY_DOWN_BUTTON: {
        if (!state) break;
        BeginEdit(17);
        // Each button refuses only the step that would take the sum past its
        // own end: after a room change has left it outside 0..100, the
        // other one still leads back.
        const long long sum = static_cast<long long>(RoomPreDelay()) + p.earlyDelayMs;
        if (id == DELAY_UP_BUTTON && sum + 1 <= 100) ++p.earlyDelayMs;
        if (id == DELAY_DOWN_BUTTON && sum - 1 >= 0) --p.earlyDelayMs;
        Send(17);
        ShowPreDelay();
        break;
    }
    case COMPARE_BUTTON:
        if (state) Compare();
        break;
    case STEREO_BUTTON:
        record.stereoOutput = state == 0 ? 1 : 0;
        if (reverb) reverb->SetStereoOutput(record.stereoOutput);
        break;
    default:
        break;
    }
}

void ReverbEditorPage::OnDisplay(int id, WPARAM keys) {
    const Step step = StepOf(static_cast<LPARAM>(keys));
    if (step == Step::None) return;
    ReverbParams& p = record.params;
    switch (id) {
    case DELAY_DISPLAY:
        BeginEdit(17);
        p.earlyDelayMs = Clamp(Stepped(step, p.earlyDelayMs, DEFAULT_EARLY_DELAY), std::numeric_limits<int>::min(),
                               std::numeric_limits<int>::max());
        ClampEarlyDelay();
        Send(17);
        ShowPreDelay();
        break;
    case MIX_DISPLAY:
        BeginEdit(0);
        p.mixPercent = Clamp(Stepped(step, p.mixPercent, DEFAULT_MIX), 0, 100);
        Send(0);
        ShowMix();
        break;
    case INPUT_GAIN_DISPLAY:
        BeginEdit(1);
        p.inputGainDb = Clamp(Stepped(step, p.inputGainDb, DEFAULT_GAIN), -70, 0);
        Send(1);
        ShowInputGain();
        break;
    case OUTPUT_GAIN_DISPLAY:
        BeginEdit(2);
        p.outputGainDb = Clamp(Stepped(step, p.outputGainDb, DEFAULT_GAIN), -70, 0);
        Send(2);
        ShowOutputGain();
        break;
    case PRESET_DISPLAY:
        // Saves the record for compare like an edit, but keeps the label.
        if (lastEditId != ALL_PARAMS) {
            std::memcpy(&undoSnapshot, &p, sizeof undoSnapshot);
            lastEditId = ALL_PARAMS;
        }
        ShowPresetLine();
        presetIndex = Clamp(Stepped(step, presetIndex, DEFAULT_PRESET), 0, FACTORY_PRESET_COUNT - 1);
        ChoosePreset(presetIndex);
        break;
    case DECAY_DISPLAY:
        BeginEdit(3);
        p.decayTenths = Clamp(Stepped(step, p.decayTenths, DEFAULT_DECAY), 1, 200);
        Send(3);
        RefreshDialSection();
        break;
    case SIZE_DISPLAY:
        BeginEdit(13);
        p.roomSize = Clamp(Stepped(step, p.roomSize, DEFAULT_SIZE), 0, 8);
        Send(13);
        RefreshDialSection();
        break;
    default:
        break;
    }
}

void ReverbEditorPage::OnDoubleClick(int id, HWND control) {
    ValueEntryData data{};
    const char* unit;
    switch (id) {
    case MIX_SLIDER:
    case MIX_DISPLAY:
        data.value = static_cast<float>(record.params.mixPercent);
        unit = "%";
        break;
    case INPUT_GAIN_SLIDER:
    case INPUT_GAIN_DISPLAY:
        data.value = static_cast<float>(record.params.inputGainDb);
        unit = "dB";
        break;
    case OUTPUT_GAIN_SLIDER:
    case OUTPUT_GAIN_DISPLAY:
        data.value = static_cast<float>(record.params.outputGainDb);
        unit = "dB";
        break;
    case DELAY_UP_BUTTON:
    case DELAY_DOWN_BUTTON:
    case DELAY_DISPLAY:
        data.value = static_cast<float>(PreDelay());
        unit = "ms";
        break;
    case DECAY_DISPLAY:
        data.value = static_cast<float>(DecaySeconds(record.params.decayTenths));
        unit = "secs";
        break;
    default:
        return;
    }
    std::snprintf(data.unit, sizeof data.unit, "%s", unit);
    POINT cursor{};
    GetCursorPos(&cursor);
    data.x = cursor.x;
    data.y = cursor.y;

    // The box runs its own message loop: the page may be closed under it.
    float v;
    {
        ModalLoop loop(this);
        ValueEntryDialog entry(nullptr, control, instance, VALUE_ENTRY_TEMPLATE, VALUE_ENTRY_EDIT);
        loop.Runs(&entry);
        const INT_PTR result = entry.RunModal(&data);
        if (!loop.PageAlive() || result != 1) return;
        v = entry.Value();
    }
    ReverbParams& p = record.params;
    switch (id) {
    case MIX_SLIDER:
    case MIX_DISPLAY:
        BeginEdit(0);
        p.mixPercent = Clamp(NearestStep(v), 0, 100);
        Send(0);
        ShowMix();
        break;
    case INPUT_GAIN_SLIDER:
    case INPUT_GAIN_DISPLAY:
        BeginEdit(1);
        p.inputGainDb = Clamp(NearestStep(v), -70, 0);
        Send(1);
        ShowInputGain();
        break;
    case OUTPUT_GAIN_SLIDER:
    case OUTPUT_GAIN_DISPLAY:
        BeginEdit(2);
        p.outputGainDb = Clamp(NearestStep(v), -70, 0);
        Send(2);
        ShowOutputGain();
        break;
    case DELAY_UP_BUTTON:
    case DELAY_DOWN_BUTTON:
    case DELAY_DISPLAY:
        BeginEdit(17);
        p.earlyDelayMs = Clamp(static_cast<long long>(NearestStep(v)) - RoomPreDelay(),
                               std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        ClampEarlyDelay();
        ShowPreDelay();
        Send(17);
        break;
    case DECAY_DISPLAY:
        BeginEdit(3);
        p.decayTenths = Clamp(NearestStep(static_cast<double>(v) * 10.0), 1, 200);
        Send(3);
        RefreshDialSection();
        break;
    default:
        break;
    }
}

void ReverbEditorPage::BeginEdit(int editId) {
    if (lastEditId != editId) {
        std::memcpy(&undoSnapshot, &record.params, sizeof undoSnapshot);
        lastEditId = editId;
    }
    std::snprintf(presetLabel, sizeof presetLabel, "%s", MODIFIED);
    ShowPresetLine();
}

void ReverbEditorPage::ChoosePreset(int index) {
    const int safe = ReverbTables::clampIndex(index, FACTORY_PRESET_COUNT);
    std::snprintf(presetLabel, sizeof presetLabel, PRESET_NUMBER, safe + 1);
    apply(PRESET_PARAMS, &FactoryPresets[safe]);
    Send(PRESET_PARAMS);
}

void ReverbEditorPage::Compare() {
    // A swap: pressing twice returns, and it does not start an edit run.
    ReverbParams kept;
    std::memcpy(&kept, &record.params, sizeof kept);
    apply(ALL_PARAMS, &undoSnapshot);
    std::memcpy(&undoSnapshot, &kept, sizeof undoSnapshot);
    Send(ALL_PARAMS);
}

void ReverbEditorPage::Send(ParamId id) {
    if (!reverb) return;
    // Mono expansion is the filter's, switched by button 103 or by the host
    // or a loaded setting behind the page's back: the record carries the
    // filter's current value so that no edit switches it back.
    int stereoOutput = record.stereoOutput;
    if (SUCCEEDED(reverb->GetStereoOutput(&stereoOutput)) && stereoOutput != record.stereoOutput)
        ShowStereoOutput(stereoOutput);
    reverb->SetParameter(id, &record);
}

void ReverbEditorPage::ShowStereoOutput(int stereoOutput) {
    // The switch is lit for mono output.
    record.stereoOutput = stereoOutput;
    if (LxButton* button = Button(STEREO_BUTTON)) button->SetState(stereoOutput ? 0 : 1);
}

int ReverbEditorPage::MatchingPreset(const ReverbParams& r) {
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        const ReverbParams& preset = FactoryPresets[i];
        // Fields 3..17 follow one another; the name as text.
        if (std::memcmp(&r.decayTenths, &preset.decayTenths,
                        offsetof(ReverbParams, name) - offsetof(ReverbParams, decayTenths)) == 0 &&
            std::strncmp(r.name, preset.name, sizeof r.name) == 0)
            return i;
    }
    return -1;
}

void ReverbEditorPage::ShowFilterRecord(const ReverbParamsEx& filterRecord, bool fresh) {
    const ReverbParams& r = filterRecord.params;
    const int preset = MatchingPreset(r);
    if (preset >= 0) {
        presetIndex = preset;
        std::snprintf(presetLabel, sizeof presetLabel, PRESET_NUMBER, presetIndex + 1);
    } else {
        std::snprintf(presetLabel, sizeof presetLabel, "%s", MODIFIED);
    }
    // Shows the label and, in preset mode, puts the dial on the preset.
    apply(ALL_PARAMS, &r);
    ShowStereoOutput(filterRecord.stereoOutput);
    if (fresh) {
        std::memcpy(&undoSnapshot, &record.params, sizeof undoSnapshot);
        lastEditId = -1;  // no edit run yet
    }
}

void ReverbEditorPage::FitDisplayFonts() {
    // Every text each display shows for the values the page offers, so that
    // the longest of them ("Decay Time: 15.8 secs", "Room Size: XTRA
    // LARGE") fits in whatever face the platform gives for the one asked for.
    // Measuring them all takes milliseconds, and the faces do not change
    // under a running program: a height found for a display of one size
    // serves every later page.
    struct Fitted {
        RECT area;
        int fontHeight;
    };
    static Fitted fitted[LAST_CONTROL - FIRST_CONTROL + 1];
    std::vector<std::string> texts;
    char text[LxDisplay::MAX_TEXT + 1];
    auto fit = [&](int id) {
        LxDisplay* d = Display(id);
        Fitted& known = fitted[id - FIRST_CONTROL];
        RECT area{};
        if (d) GetClientRect(d->Window(), &area);
        if (d && known.fontHeight && EqualRect(&area, &known.area)) {
            d->SetFontHeight(known.fontHeight);
        } else if (d) {
            std::vector<const char*> list;
            for (const std::string& t : texts) list.push_back(t.c_str());
            known = Fitted{area, d->FitFont(list.data(), static_cast<int>(list.size()))};
        }
        texts.clear();
    };
    for (int ms = 0; ms <= 100; ++ms) {
        std::snprintf(text, sizeof text, DELAY_TEXT, ms);
        texts.push_back(text);
    }
    fit(DELAY_DISPLAY);
    for (int percent = 0; percent <= 100; ++percent) {
        std::snprintf(text, sizeof text, MIX_TEXT, percent);
        texts.push_back(text);
    }
    fit(MIX_DISPLAY);
    for (int id : {INPUT_GAIN_DISPLAY, OUTPUT_GAIN_DISPLAY}) {
        for (int db = -70; db <= 0; ++db) {
            std::snprintf(text, sizeof text, GAIN_TEXT, db);
            texts.push_back(text);
        }
        fit(id);
    }
    for (int i = 0; i <= FACTORY_PRESET_COUNT; ++i) {
        char label[sizeof presetLabel];
        if (i < FACTORY_PRESET_COUNT)
            std::snprintf(label, sizeof label, PRESET_NUMBER, i + 1);
        else
            std::snprintf(label, sizeof label, "%s", MODIFIED);
        for (const ReverbParams& preset : FactoryPresets) {
            std::snprintf(text, sizeof text, PRESET_LINE, label, preset.name);
            texts.push_back(text);
        }
    }
    fit(PRESET_DISPLAY);
    for (int tenths = 1; tenths <= 200; ++tenths) {
        std::snprintf(text, sizeof text, DECAY_TEXT, DecaySeconds(tenths));
        texts.push_back(text);
    }
    fit(DECAY_DISPLAY);
    for (const char* size : RoomSizeNames) {
        std::snprintf(text, sizeof text, SIZE_TEXT, size);
        texts.push_back(text);
    }
    fit(SIZE_DISPLAY);

    // Displays that stand together share the smallest of their heights:
    // the three lines of the program display, the three level values.
    const int groups[][3] = {{PRESET_DISPLAY, DECAY_DISPLAY, SIZE_DISPLAY},
                             {MIX_DISPLAY, INPUT_GAIN_DISPLAY, OUTPUT_GAIN_DISPLAY}};
    for (const auto& group : groups) {
        int smallest = 0;
        for (int id : group)
            if (LxDisplay* d = Display(id)) smallest = smallest ? std::min(smallest, d->FontHeight()) : d->FontHeight();
        for (int id : group)
            if (LxDisplay* d = Display(id)) d->SetFontHeight(smallest);
    }
}

void ReverbEditorPage::ShowPresetLine() {
    // The name is printed from a terminated copy: a record may come without a NUL.
    char name[sizeof record.params.name];
    std::memcpy(name, record.params.name, sizeof name);
    name[sizeof name - 1] = '\0';
    if (auto* d = Display(PRESET_DISPLAY)) d->Printf(PRESET_LINE, presetLabel, name);
}

void ReverbEditorPage::ShowMixText() {
    if (auto* d = Display(MIX_DISPLAY)) d->Printf(MIX_TEXT, record.params.mixPercent);
}

void ReverbEditorPage::ShowInputGainText() {
    if (auto* d = Display(INPUT_GAIN_DISPLAY)) d->Printf(GAIN_TEXT, record.params.inputGainDb);
}

void ReverbEditorPage::ShowOutputGainText() {
    if (auto* d = Display(OUTPUT_GAIN_DISPLAY)) d->Printf(GAIN_TEXT, record.params.outputGainDb);
}

void ReverbEditorPage::ShowMix() {
    ShowMixText();
    if (auto* s = Slider(MIX_SLIDER)) s->SetValue(static_cast<float>(record.params.mixPercent));
}

void ReverbEditorPage::ShowInputGain() {
    ShowInputGainText();
    if (auto* s = Slider(INPUT_GAIN_SLIDER)) s->SetValue(static_cast<float>(record.params.inputGainDb));
}

void ReverbEditorPage::ShowOutputGain() {
    ShowOutputGainText();
    if (auto* s = Slider(OUTPUT_GAIN_SLIDER)) s->SetValue(static_cast<float>(record.params.outputGainDb));
}

void ReverbEditorPage::ShowPreDelay() {
    if (auto* d = Display(DELAY_DISPLAY)) d->Printf(DELAY_TEXT, PreDelay());
}

void ReverbEditorPage::ShowPadCell() {
    if (auto* pad = Pad()) pad->SetCell(record.params.loDampIndex, record.params.hiDampIndex);
}

int ReverbEditorPage::RoomPreDelay() const {
    return ReverbTables::roomModel(record.params.roomType, record.params.roomSize).earlyPreDelayMs;
}

int ReverbEditorPage::PreDelay() const {
    return Clamp(static_cast<long long>(RoomPreDelay()) + record.params.earlyDelayMs, 0, 100);
}

void ReverbEditorPage::ClampEarlyDelay() {
    // The room's own pre-delay plus the offset must stay within 0..100 ms.
    const int b = RoomPreDelay();
    int& e = record.params.earlyDelayMs;
    if (static_cast<long long>(b) + e < 0) e = -b;
    if (static_cast<long long>(b) + e > 100) e = 100 - b;
}

void ReverbEditorPage::RefreshDialSection() {
    const int mode = DialMode < 0 ? 0 : DialMode > 2 ? 2 : DialMode;
    const ReverbParams& p = record.params;
    const float modeValue[3] = {static_cast<float>(presetIndex), static_cast<float>(p.decayTenths),
                                static_cast<float>(p.roomSize)};
    LxDial* dial = Dial();
    if (dial) {
        dial->SetRange(DIAL_MODES[mode].min, DIAL_MODES[mode].max);
        dial->SetSteps(DIAL_MODES[mode].steps);
    }
    for (int m = 0; m < 3; ++m) {
        LxButton* button = Button(PRESET_MODE_BUTTON + m);
        if (m == mode) {
            if (button) button->Disable(skin ? skin->GetBitmap(SWITCH_ON) : nullptr);
            if (dial) dial->SetValue(modeValue[m]);
        } else if (button) {
            button->Enable();
            button->SetState(0);
        }
    }
    ShowPreDelay();
    ShowPresetLine();
    if (auto* d = Display(DECAY_DISPLAY)) d->Printf(DECAY_TEXT, DecaySeconds(p.decayTenths));
    if (auto* d = Display(SIZE_DISPLAY))
        d->Printf(SIZE_TEXT, RoomSizeNames[ReverbTables::clampIndex(p.roomSize, ROOM_SIZE_COUNT)]);
}

int ReverbEditorPage::apply(ParamId id, const ReverbParams* r) {
    if (!r || id < PRESET_PARAMS || id > PARAM_ID_LAST || id == 4) return 0;
    ReverbParams& p = record.params;
    switch (id) {
    case ALL_PARAMS:
    case PRESET_PARAMS: {
        ReverbParams next;
        std::memcpy(&next, r, sizeof next);
        if (id == PRESET_PARAMS) {
            // A preset never changes the levels the user set.
            next.mixPercent = p.mixPercent;
            next.inputGainDb = p.inputGainDb;
            next.outputGainDb = p.outputGainDb;
        }
        std::memcpy(&p, &next, sizeof p);
        if (id == ALL_PARAMS) {
            ShowMix();
            ShowInputGain();
            ShowOutputGain();
        }
        if (auto* s = Slider(HI_DAMP_SLIDER)) s->SetValue(static_cast<float>(p.hiDampIndex));
        if (auto* s = Slider(LO_DAMP_SLIDER)) s->SetValue(static_cast<float>(p.loDampIndex));
        ShowPadCell();
        ShowPreDelay();
        if (auto* s = Slider(DIFFUSION_SLIDER)) s->SetValue(static_cast<float>(p.diffusionTrim));
        if (auto* s = Slider(ROOM_TYPE_SLIDER)) s->SetValue(static_cast<float>(p.roomType));
        RefreshDialSection();
        InvalidateRoomTypeIndicator();
        InvalidateDiffusionIndicator();
        return 1;
    }
    case 0:
        p.mixPercent = r->mixPercent;
        ShowMix();
        break;
    case 1:
        p.inputGainDb = r->inputGainDb;
        ShowInputGain();
        break;
    case 2:
        p.outputGainDb = r->outputGainDb;
        ShowOutputGain();
        break;
    case 3:
        p.decayTenths = r->decayTenths;
        RefreshDialSection();
        break;
    case 5:
        p.lateLevelDb = r->lateLevelDb;
        break;
    case 6:
        p.hiDampIndex = r->hiDampIndex;
        if (auto* s = Slider(HI_DAMP_SLIDER)) s->SetValue(static_cast<float>(p.hiDampIndex));
        ShowPadCell();
        break;
    case 8:
        p.loDampIndex = r->loDampIndex;
        if (auto* s = Slider(LO_DAMP_SLIDER)) s->SetValue(static_cast<float>(p.loDampIndex));
        ShowPadCell();
        break;
    case 10:
        p.lateDelayMs = r->lateDelayMs;
        break;
    case 11:
        p.diffusionTrim = r->diffusionTrim;
        if (auto* s = Slider(DIFFUSION_SLIDER)) s->SetValue(static_cast<float>(p.diffusionTrim));
        InvalidateDiffusionIndicator();
        break;
    case 12:
        p.roomType = r->roomType;
        if (auto* s = Slider(ROOM_TYPE_SLIDER)) s->SetValue(static_cast<float>(p.roomType));
        InvalidateRoomTypeIndicator();
        break;
    case 13:
        p.roomSize = r->roomSize;
        ShowPreDelay();
        RefreshDialSection();
        break;
    case 14:
        p.earlyLevelDb = r->earlyLevelDb;
        break;
    case 17:
        p.earlyDelayMs = r->earlyDelayMs;
        ShowPreDelay();
        break;
    case 18:
        p.reverbLevelDb = r->reverbLevelDb;
        break;
    default:  // 7, 9, 15, 16: nothing is taken
        break;
    }
    std::snprintf(presetLabel, sizeof presetLabel, "%s", MODIFIED);
    ShowPresetLine();
    return 1;
}

void ReverbEditorPage::setStereoInput(bool stereo) {
    LxButton* button = Button(STEREO_BUTTON);
    if (!button) return;
    if (stereo)
        button->Disable(skin ? skin->GetBitmap(SWITCH_DISABLED) : nullptr);
    else
        button->Enable();
}
