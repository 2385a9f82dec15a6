/*
 * Turns keys, wheel notches, track clicks and knob drags into a step position held by an
 * LxStepGrid, places the knob from that position, and reports each change to the parent through
 * Report. A drag runs from the press on the knob, while dragFlags holds the press flags, until
 * release or loss of capture. Holding Ctrl at the press makes the drag step one position per move
 * past a pixel threshold. Paint composes track, fill and knob off-screen.
 */
#include "LxSlider.h"

#include "LxDrawing.h"
#include "LxOffscreen.h"

LxSlider::LxSlider(HWND parentWindow, int controlId, int x, int y, HBITMAP trackBmp, HBITMAP fillBmp,
                   HBITMAP knobBmp, HBITMAP knobMaskBmp, int stepCount, const RECT* travelRect,
                   const POINT* hitPolygon, int hitPointCount, HPALETTE pal)
    : LxGraphics(parentWindow, controlId, nullptr), track(trackBmp), fill(fillBmp), knob(knobBmp),
      knobMask(knobMaskBmp), value(0.0f), position(0), grid(stepCount), vertical(0), travel{0, 0, 0, 0},
      hitRegion(nullptr), trackW(0), trackH(0), knobW(0), knobH(0), knobX(0), knobY(0), dragFlags(0), anchorX(0),
      anchorY(0), pressX(0), pressY(0) {
    palette = pal;
    LxBitmapSize(track, &trackW, &trackH);
    LxBitmapSize(knob, &knobW, &knobH);
    vertical = trackW < trackH ? 1 : 0;

    // Default travel is the track less the knob along its axis: a 30x200 track with a 30x20 knob
    // travels in y from 0 to 180.
    if (travelRect)
        travel = *travelRect;
    else if (vertical)
        travel = RECT{0, 0, trackW, trackH - knobH};
    else
        travel = RECT{0, 0, trackW - knobW, trackH};

    // The grab area is in knob-local coordinates, as OnPress shifts the point by the knob's place
    // before testing it.
    if (hitPolygon && hitPointCount > 0) {
        hitRegion = CreatePolygonRgn(hitPolygon, hitPointCount, WINDING);
    } else {
        const POINT corners[4] = {{0, 0}, {knobW, 0}, {knobW, knobH}, {0, knobH}};
        hitRegion = CreatePolygonRgn(corners, 4, WINDING);
    }

    LxBounds rect{x, y, trackW, trackH};
    Create(WS_CHILD, 0, "LxSlider", &rect, nullptr, nullptr);
    // Before SetRange this is the middle of the default 0..1 range.
    SetValue(0.5f);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

LxSlider::~LxSlider() {
    if (hwnd) DestroyWindow(hwnd);
    if (hitRegion) DeleteObject(hitRegion);
}

void LxSlider::SetRange(float min, float max) { grid.SetRange(min, max); }

float LxSlider::PositionToValue(int p) const { return grid.ValueAt(p); }

void LxSlider::SetValue(float v) {
    // The nearest step, as the dial: a value on the grid, such as -12 of
    // -70..0, comes out a hair below its step and must not be cut down to
    // the one before. NaN from an empty range gives 0.
    position = grid.Nearest(grid.Normalised(v));
    PlaceKnob();
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The negated test also sends NaN to 0; above the range it clamps, otherwise it truncates.
int LxSlider::ClampPosition(double p) const {
    if (!(p > 0.0)) return 0;
    if (p >= grid.steps) return grid.steps;
    return static_cast<int>(p);
}

// Vertical knobs count up from the bottom: travel 0..180, 100 steps and position 25 give f 45 and
// knobY 135.
void LxSlider::PlaceKnob() {
    const int len = vertical ? travel.bottom - travel.top : travel.right - travel.left;
    const double frac = grid.steps ? static_cast<double>(position) / grid.steps : 0.0;
    const int f = static_cast<int>(len * frac);
    if (vertical) {
        knobX = 0;
        knobY = travel.bottom - f;
    } else {
        knobX = f;
        knobY = 0;
    }
}

void LxSlider::MoveTo(int p) {
    position = p;
    PlaceKnob();
}

void LxSlider::Report(bool repaint) {
    value = PositionToValue(position);
    // The parent gets a pointer to the member value, which stays valid while the synchronous send
    // runs.
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&value));
    if (repaint) InvalidateRect(hwnd, nullptr, FALSE);
}

void LxSlider::OnKey(WPARAM key) {
    const int p = grid.KeyTarget(key, position);
    if (p == position) return;
    MoveTo(p);
    Report(true);
}

void LxSlider::OnWheel(WPARAM wParam) {
    const int notches = wheel.Notches(wParam);
    const int p = grid.Clamp(position + notches);
    // Notches that would run past an end are clamped away and report nothing.
    if (p == position) return;
    MoveTo(p);
    Report(true);
}

void LxSlider::OnPress(WPARAM flags, int x, int y) {
    const bool onKnob = hitRegion && PtInRegion(hitRegion, x - knobX, y - knobY);
    const bool inTravel = PtInRect(&travel, POINT{x, y});

    if (inTravel && !onKnob) {
        // A click on the knob's high-value side pages up: above its centre on a vertical slider,
        // right of it on a horizontal one.
        bool up = vertical ? y < knobY + knobH / 2 : x > knobX + knobW / 2;
        const int p = grid.Clamp(position + (up ? grid.pageStep : -grid.pageStep));
        // Reported even when pinned at an end: the click repeats the end value.
        MoveTo(p);
        Report(true);
        return;
    }
    if (!onKnob) {
        if (flags & MK_SHIFT) Report(false);
        return;
    }

    // WM_LBUTTONDOWN flags always hold MK_LBUTTON, so a non-zero dragFlags marks a drag in
    // progress.
    dragFlags = static_cast<UINT>(flags);
    if (flags & MK_CONTROL) {
        anchorX = pressX = x;
        anchorY = pressY = y;
        cursor.HideAndFree();
    }
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LxSlider::OnDrag(WPARAM flags, int x, int y) {
    if (!(flags & MK_LBUTTON) || !dragFlags) return;
    int p = position;
    if (dragFlags & MK_CONTROL) {
        if (vertical) {
            const int d = y - anchorY;
            // The anchor moves only when a step is taken, so small moves add up until they pass
            // LX_FINE_STEP_PIXELS; moving down or left lowers the position.
            if (d > LX_FINE_STEP_PIXELS && position > 0)
                p = position - 1;
            else if (d < -LX_FINE_STEP_PIXELS && position < grid.steps)
                p = position + 1;
        } else {
            const int d = x - anchorX;
            if (d > LX_FINE_STEP_PIXELS && position < grid.steps)
                p = position + 1;
            else if (d < -LX_FINE_STEP_PIXELS && position > 0)
                p = position - 1;
        }
        if (p != position) {
            anchorX = x;
            anchorY = y;
        }
    } else if (vertical) {
        const double len = travel.bottom - travel.top;
        // The knob's centre follows the pointer: with 180 pixels of travel, 100 steps and a
        // 20-wide knob, x 100 gives (100 - 10) / 180 x 100 = 50.
        p = ClampPosition((travel.bottom + knobH / 2 - y) / len * grid.steps);
    } else {
        const double len = travel.right - travel.left;
        p = ClampPosition((x - knobW / 2) / len * grid.steps);
    }
    if (p == position) return;
    MoveTo(p);
    Report(true);
}

void LxSlider::OnRelease() {
    if (!dragFlags) return;
    const UINT flags = dragFlags;
    // Cleared first: releasing the capture below reports back to us.
    dragFlags = 0;
    if (flags & MK_CONTROL) {
        cursor.Restore();
        // The cursor comes back on the knob, where the drag left it.
        RECT r;
        // GetWindowRect gives screen coordinates, so the knob's place is offset by the window's
        // corner; the axis the knob does not travel keeps the press point.
        GetWindowRect(hwnd, &r);
        if (vertical)
            SetCursorPos(r.left + pressX, r.top + knobY + knobH / 2);
        else
            SetCursorPos(r.left + knobX + knobW / 2, r.top + pressY);
    }
    ReleaseCapture();
}

LRESULT LxSlider::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        LxPaintScope paint(wnd);
        Paint(paint.Dc());
        return 0;
    }
    case WM_KEYDOWN:
        OnKey(wParam);
        return 0;
    case WM_MOUSEWHEEL:
        OnWheel(wParam);
        // Non-zero tells the shared procedure the wheel was used here and is not passed on.
        return 1;
    case WM_LBUTTONDOWN:
        OnPress(wParam, LxMouseX(lParam), LxMouseY(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnDrag(wParam, LxMouseX(lParam), LxMouseY(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnRelease();
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse mid-drag (no release will come):
        // end the drag and give the user the cursor back.
        if (dragFlags && reinterpret_cast<HWND>(lParam) != wnd) {
            const UINT flags = dragFlags;
            dragFlags = 0;
            if (flags & MK_CONTROL) cursor.Restore();
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return 0;
    }
}

void LxSlider::Paint(HDC dc) {
    LxOffscreen picture(dc, palette, trackW, trackH);
    picture.Blit(track, 0, 0, trackW, trackH, 0, 0, SRCCOPY);
    if (fill) {
        if (vertical) {
            const int top = knobY + knobH / 2;
            // The fill shows the value's side of the knob: below the knob's centre when vertical,
            // left of it when horizontal.
            picture.Blit(fill, 0, top, trackW, trackH - knobY, 0, top, SRCCOPY);
        } else {
            picture.Blit(fill, 0, 0, knobX + knobW / 2, trackH, 0, 0, SRCCOPY);
        }
    }
    if (knobMask)
        picture.Overlay(knob, knobMask, knobX, knobY, knobW, knobH);
    else
        picture.Blit(knob, knobX, knobY, knobW, knobH, 0, 0, SRCCOPY);
    picture.Present();
}
