#pragma once
// What slider and dial share for dragging their knobs: the mouse position of
// a message, the fine-drag threshold and the cursor during a drag.

#include <windows.h>

// Signed: a captured mouse left of or above the control gives negatives.
inline int LxMouseX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
inline int LxMouseY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

// Beyond this many pixels from the anchor a fine drag takes one step.
constexpr int LX_FINE_STEP_PIXELS = 10;

class LxDragCursor {
public:
    // Fine drag: the cursor disappears and may travel the whole coordinate
    // space, so the mouse never stops at a screen edge mid-drag.
    void HideAndFree();
    // Shows another cursor for the drag, keeping the one it replaces.
    void Show(HCURSOR cursor);
    // Back to the clip rectangle saved by HideAndFree.
    void RestoreClip();
    // Back to the cursor that HideAndFree or Show replaced.
    void RestoreShape();
    // Both, after a fine drag.
    void Restore() {
        RestoreClip();
        RestoreShape();
    }

private:
    HCURSOR savedCursor = nullptr;
    RECT savedClip = {0, 0, 0, 0};
};
