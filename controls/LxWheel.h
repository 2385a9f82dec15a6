#pragma once
// The mouse wheel for the controls that step: whole notches out of the
// deltas WM_MOUSEWHEEL brings, keeping what a fine-resolution wheel sends in
// smaller parts until it makes up a notch.

#include <windows.h>

class LxWheel {
public:
    // Notches in this message: positive when the wheel turns away from the
    // user, which raises a control's value.
    int Notches(WPARAM wParam);

private:
    int remainder = 0;
};
