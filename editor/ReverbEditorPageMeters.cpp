// The editor page's meters (a timer polls the filter's peaks), the peak-hold
// and help menus, and the "What's This?" request to the property page.

#include "ReverbEditorPage.h"

#include <cmath>

#include "LxMeter.h"

namespace {

// Peaks below these read as the floor of each meter: -93 dB in, -96 dB out.
constexpr double INPUT_FLOOR = 2.238721138568e-05;   // amplitude of -93 dB
constexpr double OUTPUT_FLOOR = 1.412537544623e-05;  // amplitude of -97 dB

// Five straight segments: 0 dB is full, -6 two thirds, -12 half, -24 a
// third, -48 a sixth, -96 empty. Single precision throughout.
float FractionOfDb(float db) {
    // Each segment adds its share of the bar per dB, here a third over 6 dB. So -3 dB gives
    // 0.8333334, and a peak above 0 dB gives more than 1 (+3 dB gives 1.1666667).
    if (db >= -6.0f) return 0.6666667f + (db + 6.0f) * 0.055555556f;
    if (db >= -12.0f) return 0.5f + (db + 12.0f) * 0.027777778f;
    if (db >= -24.0f) return 0.33333334f + (db + 24.0f) * 0.013888889f;
    if (db >= -48.0f) return 0.16666667f + (db + 48.0f) * 0.0069444445f;
    // With the callers' floors, the lowest result is 0 at -96 dB. The input floor of -93 dB gives
    // about 0.0104.
    return (db + 96.0f) * 0.0034722222f;
}

// TPM_RETURNCMD makes the call return the chosen item's id, or 0 when the menu is dismissed;
// TPM_NONOTIFY keeps it from also sending WM_COMMAND.
int TrackMenu(HMENU menu, int x, int y, HWND owner) {
    return static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, owner, nullptr));
}

}  // namespace

// The page reaches TrackPopupMenu through this static pointer, so it can be swapped for every page
// at once.
ReverbEditorPage::MenuTracker ReverbEditorPage::trackMenu = TrackMenu;

// Zero returns 0 before log10 could give minus infinity; any other peak under the floor, negatives
// included, reads as -93 dB. For example, 0.5 gives about -6.02 dB, and so a fraction of about
// 0.666.
float ReverbEditorPage::InputFraction(float x) {
    if (x == 0.0f) return 0.0f;
    const float db = x < INPUT_FLOOR ? -93.0f : 20.0f * std::log10(x);
    return FractionOfDb(db);
}

float ReverbEditorPage::OutputFraction(float x) {
    if (x == 0.0f) return 0.0f;
    // Unlike the input, a peak exactly at the floor also reads as the floor.
    const float db = x <= OUTPUT_FLOOR ? -96.0f : 20.0f * std::log10(x);
    return FractionOfDb(db);
}

void ReverbEditorPage::StartMeterTimer() {
    // timerRunning is true only if SetTimer succeeded, so StopMeterTimer kills only a timer that
    // exists.
    timerRunning = window && SetTimer(window, METER_TIMER, METER_PERIOD_MS, nullptr) != 0;
    if (window && !timerRunning) MessageBoxA(window, "Too much timer!", "LxReverb", MB_ICONEXCLAMATION | MB_OK);
}

void ReverbEditorPage::StopMeterTimer() {
    if (window && timerRunning) KillTimer(window, METER_TIMER);
    timerRunning = false;
}

void ReverbEditorPage::BuildMenus() {
    peakMenu = CreatePopupMenu();
    if (peakMenu) {
        AppendMenuA(peakMenu, MF_STRING, CMD_RESET_PEAKS, "&Reset Peak Hold");
        AppendMenuA(peakMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(peakMenu, MF_STRING, CMD_PEAK_HOLD_ON, "&Activate Peak Hold");
        AppendMenuA(peakMenu, MF_STRING, CMD_PEAK_HOLD_OFF, "&Deactivate Peak Hold");
        AppendMenuA(peakMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(peakMenu, MF_STRING, CMD_CANCEL, "&Cancel");
    }
    helpMenu = CreatePopupMenu();
    if (helpMenu) AppendMenuA(helpMenu, MF_STRING, CMD_WHATS_THIS, "&What's This?");
}

void ReverbEditorPage::DestroyMenus() {
    if (peakMenu) DestroyMenu(peakMenu);
    if (helpMenu) DestroyMenu(helpMenu);
    peakMenu = nullptr;
    helpMenu = nullptr;
}

void ReverbEditorPage::OnMeterTick() {
    // Until a filter is attached, or when GetLevels fails, the meters keep their last levels.
    if (!reverb) return;
    float in[2] = {0.0f, 0.0f};
    float out[2] = {0.0f, 0.0f};
    if (FAILED(reverb->GetLevels(in, 2, out, 2))) return;
    float inFraction[2], outFraction[2];
    for (int i = 0; i < 2; ++i) {
        inFraction[i] = InputFraction(in[i]);
        outFraction[i] = OutputFraction(out[i]);
    }
    if (LxMeter* m = Meter(INPUT_METER)) m->SetLevels(inFraction, 2);
    if (LxMeter* m = Meter(OUTPUT_METER)) m->SetLevels(outFraction, 2);
}

// Id 0 is no control of the page, so no menu is shown.
void ReverbEditorPage::OnRightClick(int id, HWND control) {
    if (id == 0 || !window) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    const bool meter = id == INPUT_METER || id == OUTPUT_METER;
    HMENU menu = meter ? peakMenu : helpMenu;
    if (!menu) return;

    // The menu runs its own message loop: the page may be closed under it.
    int command;
    {
        // The loop links itself into modalLoops. If the page is destroyed while the menu runs, the
        // destructor clears this loop's page and closes no menu, so nothing below may touch
        // members.
        ModalLoop loop(this);
        command = trackMenu(menu, cursor.x, cursor.y, window);
        if (!loop.PageAlive()) return;
    }

    if (meter) {
        // A peak command acts on both meters, whichever was clicked; Cancel or a dismissed menu
        // changes neither.
        LxMeter* meters[2] = {Meter(INPUT_METER), Meter(OUTPUT_METER)};
        for (LxMeter* m : meters) {
            if (!m) continue;
            if (command == CMD_RESET_PEAKS) m->ResetPeaks();
            else if (command == CMD_PEAK_HOLD_ON) m->peakHoldOn = 1;
            else if (command == CMD_PEAK_HOLD_OFF) m->peakHoldOn = 0;
        }
        return;
    }
    if (command != CMD_WHATS_THIS) return;
    // The control id doubles as the help context, and the request goes up to the dialog that owns
    // the page.
    HELPINFO help{};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = id;
    help.hItemHandle = control;
    help.dwContextId = static_cast<DWORD_PTR>(id);
    help.MousePos = cursor;
    if (HWND dialog = GetParent(window)) SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
}
