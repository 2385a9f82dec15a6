#pragma once
// The reverb editor: the skinned window that fills the property page. It
// carries 24 controls and the shape pad, keeps its own copy of the record,
// sends every edit to the filter at once, and polls the filter's peaks for
// its two meters. It deletes itself when its window is destroyed.
//
// The class spans three files: ReverbEditorPageLayout.cpp (construction,
// the control table, painting, teardown), ReverbEditorPageEditing.cpp (what
// each control does to the record, apply, the dial modes, presets, compare,
// typed entry) and ReverbEditorPageMeters.cpp (meter tick, menus, help).

#include <windows.h>

#include "EditorPage.h"

class DialogHost;
class LxBitmapSet;
class LxButton;
class LxDial;
class LxDisplay;
class LxMeter;
class LxSlider;
class ShapePad;

class ReverbEditorPage : public EditorPage {
public:
    // Control ids, as the layout table and the help table name them.
    enum : int {
        INPUT_METER = 101,
        OUTPUT_METER = 102,
        STEREO_BUTTON = 103,
        DIAL = 104,
        PRESET_MODE_BUTTON = 105,
        DECAY_MODE_BUTTON = 106,
        SIZE_MODE_BUTTON = 107,
        MIX_SLIDER = 108,
        INPUT_GAIN_SLIDER = 109,
        OUTPUT_GAIN_SLIDER = 110,
        DELAY_UP_BUTTON = 111,
        DELAY_DOWN_BUTTON = 112,
        ROOM_TYPE_SLIDER = 113,
        DIFFUSION_SLIDER = 114,
        LO_DAMP_SLIDER = 115,
        HI_DAMP_SLIDER = 116,
        COMPARE_BUTTON = 117,
        SHAPE_PAD = 118,
        DELAY_DISPLAY = 119,
        MIX_DISPLAY = 120,
        INPUT_GAIN_DISPLAY = 121,
        OUTPUT_GAIN_DISPLAY = 122,
        PRESET_DISPLAY = 123,
        DECAY_DISPLAY = 124,
        SIZE_DISPLAY = 125,
        FIRST_CONTROL = INPUT_METER,
        LAST_CONTROL = SIZE_DISPLAY,
    };

    static constexpr UINT_PTR METER_TIMER = 100;
    static constexpr UINT METER_PERIOD_MS = 55;

    // Peak menu and help menu commands.
    enum : int { CMD_CANCEL = 0, CMD_PEAK_HOLD_ON = 1, CMD_PEAK_HOLD_OFF = 2, CMD_RESET_PEAKS = 3, CMD_WHATS_THIS = 9 };

    ReverbEditorPage(HWND parent, const ReverbParamsEx& initial);
    ~ReverbEditorPage() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int apply(ParamId id, const ReverbParams* record) override;
    void setStereoInput(bool stereo) override;

    // The record the filter holds, when the page opens or connects or the
    // filter has loaded a setting: shown whole, labelled with the factory
    // preset it is ("**" for none), the mono output switch as the filter
    // has it. fresh (opening, connecting): compare then swaps with this
    // record.
    void ShowFilterRecord(const ReverbParamsEx& filterRecord, bool fresh);
    // The factory preset a record is in every field that choosing a preset
    // sets (all but mix and gains, the name included); -1 for none.
    static int MatchingPreset(const ReverbParams& r);

    // Frame of the diffusion strip shown for a diffusion trim: 0..15 for -25..25.
    static int DiffusionFrame(int diffusionTrim);
    // Meter fraction of a peak amplitude; 0 stays 0.
    static float InputFraction(float amplitude);
    static float OutputFraction(float amplitude);

    // Shows a popup menu at a screen point, owned by the page, and returns
    // the command chosen (0 when dismissed). Replaceable, because a test
    // cannot reach into a menu's modal loop.
    using MenuTracker = int (*)(HMENU menu, int x, int y, HWND owner);
    static MenuTracker trackMenu;

    // What tests and hosts may look at.
    int dialMode() const { return DialMode; }
    int PresetIndex() const { return presetIndex; }
    const char* PresetLabel() const { return presetLabel; }
    const ReverbParams& UndoSnapshot() const { return undoSnapshot; }
    int LastEditId() const { return lastEditId; }
    HMENU PeakMenu() const { return peakMenu; }
    HMENU HelpMenu() const { return helpMenu; }
    bool MeterTimerRunning() const { return timerRunning; }
    LxSlider* Slider(int id) const;
    LxDisplay* Display(int id) const;
    LxButton* Button(int id) const;
    LxMeter* Meter(int id) const;
    LxDial* Dial() const;
    ShapePad* Pad() const;

private:
    // Layout
    void CreateControls();
    void DeleteControls();
    LxGraphics*& Slot(int id);
    void PaintBackground(HDC dc);
    void PaintIndicators(HDC dc);
    bool RouteWheel(WPARAM wParam, LPARAM lParam);
    void InvalidateDiffusionIndicator();
    void InvalidateRoomTypeIndicator();

    // Editing
    void OnCommand(int id, LPARAM lParam);
    void OnSlider(int id, int value);
    void OnDial(int value);
    void OnButton(int id, LPARAM state);
    void OnDisplay(int id, WPARAM keys);
    void OnPad(const int* cell);
    void OnDoubleClick(int id, HWND control);
    void FitDisplayFonts();
    void BeginEdit(int editId);
    void ShowPresetLine();
    void RefreshDialSection();
    void ChoosePreset(int index);
    void Compare();
    void Send(ParamId id);
    // The display alone (a slider being dragged keeps its own position), or display and slider.
    void ShowMixText();
    void ShowInputGainText();
    void ShowOutputGainText();
    void ShowMix();
    void ShowInputGain();
    void ShowOutputGain();
    void ShowPreDelay();
    void ShowPadCell();
    void ShowStereoOutput(int stereoOutput);
    int RoomPreDelay() const;
    int PreDelay() const;
    void ClampEarlyDelay();

    // Meters, menus, help
    void StartMeterTimer();
    void StopMeterTimer();
    void BuildMenus();
    void DestroyMenus();
    void OnMeterTick();
    void OnRightClick(int id, HWND control);

    int DialMode;
    int presetIndex;
    char presetLabel[8];
    ReverbParams undoSnapshot;
    int lastEditId;

    LxBitmapSet* skin;
    HBITMAP background;
    int backgroundWidth, backgroundHeight;
    HBITMAP diffusionStrip;
    int diffusionFrameWidth, diffusionFrameHeight;
    HBITMAP roomTypeStrip;
    int roomTypeFrameWidth, roomTypeFrameHeight;

    LxGraphics* controls[LAST_CONTROL - FIRST_CONTROL + 1];
    HMENU peakMenu;
    HMENU helpMenu;
    HWND window;  // kept past the base's detach so teardown can stop the timer
    bool timerRunning;

    // One per modal loop the page runs (a menu, the value box), innermost
    // first: the page may be closed inside any of them, also inside a loop
    // nested in another, and every one must learn of it.
    class ModalLoop {
    public:
        explicit ModalLoop(ReverbEditorPage* page);
        ~ModalLoop();
        ModalLoop(const ModalLoop&) = delete;
        ModalLoop& operator=(const ModalLoop&) = delete;
        bool PageAlive() const { return page != nullptr; }
        // A dialog the loop runs, closed when the page goes: it would have
        // nothing left to edit.
        void Runs(DialogHost* box) { dialog = box; }

    private:
        friend class ReverbEditorPage;
        ReverbEditorPage* page;
        ModalLoop* outer;
        DialogHost* dialog;
    };
    ModalLoop* modalLoops;
};
