#pragma once
// The accelerating auto-repeat of displays and buttons while they are held:
// a 55 ms timer whose ticks notify every second time for the first 20 ticks,
// then every time.

#include <windows.h>

class LxAutoRepeat {
public:
    static constexpr UINT_PTR TIMER_ID = 100;
    static constexpr UINT TIMER_MS = 55;

    // Starts the timer on wnd. A timer that cannot be made is reported with
    // "Too much timer!" under the control's caption; the repeat still counts
    // as running (no ticks arrive) until Stop.
    void Start(HWND wnd, const char* caption);
    void Stop(HWND wnd);
    bool Running() const { return running != 0; }

    // One WM_TIMER: whether this tick notifies.
    bool Tick(WPARAM timerId);

private:
    int running = 0;
    int countdown = 0;  // ticks left in the slow phase
};
