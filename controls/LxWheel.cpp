#include "LxWheel.h"

int LxWheel::Notches(WPARAM wParam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // A turn the other way starts afresh.
    if ((delta > 0 && remainder < 0) || (delta < 0 && remainder > 0)) remainder = 0;
    const int total = remainder + delta;
    const int notches = total / WHEEL_DELTA;
    remainder = total - notches * WHEEL_DELTA;
    return notches;
}
