#include "LxDrag.h"

void LxDragCursor::HideAndFree() {
    GetClipCursor(&savedClip);
    savedCursor = SetCursor(nullptr);
    const RECT everywhere{-32768, -32768, 32767, 32767};
    ClipCursor(&everywhere);
}

void LxDragCursor::Show(HCURSOR cursor) { savedCursor = SetCursor(cursor); }

void LxDragCursor::RestoreClip() { ClipCursor(&savedClip); }

void LxDragCursor::RestoreShape() { SetCursor(savedCursor); }
