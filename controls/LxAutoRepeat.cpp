#include "LxAutoRepeat.h"

namespace {
constexpr int SLOW_TICKS = 20;
}  // namespace

void LxAutoRepeat::Start(HWND wnd, const char* caption) {
    if (!SetTimer(wnd, TIMER_ID, TIMER_MS, nullptr)) MessageBoxA(wnd, "Too much timer!", caption, MB_ICONEXCLAMATION);
    running = 1;
    countdown = SLOW_TICKS;
}

void LxAutoRepeat::Stop(HWND wnd) {
    if (running) {
        running = 0;
        KillTimer(wnd, TIMER_ID);
    }
}

bool LxAutoRepeat::Tick(WPARAM timerId) {
    if (timerId != TIMER_ID || !running) return false;
    if (countdown == 0) return true;
    const bool notify = (countdown & 1) != 0;
    --countdown;
    return notify;
}
