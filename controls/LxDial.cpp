#include "LxDial.h"

#include <cmath>

#include "LxDrawing.h"
#include "LxOffscreen.h"

LxDial::LxDial(HWND parentWindow, int controlId, int x, int y, HBITMAP faceBmp, HBITMAP dotBmp,
               HBITMAP dotMaskBmp, HPALETTE pal, int stepCount, float gapDegrees)
    : LxGraphics(parentWindow, controlId, nullptr), face(faceBmp), dot(dotBmp), dotMask(dotMaskBmp), value(0.0f),
      position(0), grid(stepCount), faceW(0), faceH(0), dotW(0), dotH(0), centre(0), dotRadius(0), gap(0.0f),
      angle(0.0f), stepAngle(0.0f), stepsPerPixel(0.0f), pressPosition(0), dragCursor(nullptr), dragFlags(0),
      anchorX(0), anchorY(0), pressX(0), pressY(0) {
    palette = pal;
    LxBitmapSize(face, &faceW, &faceH);
    LxBitmapSize(dot, &dotW, &dotH);
    centre = faceW / 2;
    dotRadius = dotW / 2;

    gap = gapDegrees * DEGREE;
    SetSteps(grid.steps);
    angle = TWO_PI - gap;
    dragCursor = LoadCursorA(nullptr, IDC_SIZENS);

    LxBounds rect{x, y, faceW, faceH};
    Create(WS_CHILD, 0, "LxDial", &rect, nullptr, nullptr);
    SetValue(0.5f);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

LxDial::~LxDial() {
    if (hwnd) DestroyWindow(hwnd);
}

void LxDial::SetRange(float min, float max) { grid.SetRange(min, max); }

void LxDial::SetSteps(int n) {
    stepAngle = (PI - gap) * 2.0f / static_cast<float>(n);
    stepsPerPixel = centre ? static_cast<float>(n) / static_cast<float>(centre) : 0.0f;
    grid.steps = n;
}

float LxDial::PositionToValue(int p) const { return grid.ValueAt(p); }

int LxDial::ValueToPosition(double t) const { return grid.Nearest(t); }

float LxDial::AngleOf(int p) const {
    return (TWO_PI - gap) - static_cast<float>(p) * stepAngle;
}

void LxDial::SetValue(float v) {
    position = ValueToPosition(grid.Normalised(v));
    angle = AngleOf(position);
    InvalidateRect(hwnd, nullptr, FALSE);
}

POINT LxDial::DotPosition() const {
    const int r = centre - dotRadius;
    const double a = angle;
    return POINT{centre - dotRadius + static_cast<int>(r * std::sin(a)),
                 centre - dotRadius + static_cast<int>(r * std::cos(a))};
}

void LxDial::Report() {
    value = PositionToValue(position);
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&value));
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LxDial::OnKey(WPARAM key) {
    const int p = grid.KeyTarget(key, position);
    if (p == position) return;
    position = p;
    angle = AngleOf(p);
    Report();
}

void LxDial::OnWheel(WPARAM wParam) {
    const int p = grid.Clamp(position + wheel.Notches(wParam));
    if (p == position) return;
    position = p;
    angle = AngleOf(p);
    Report();
}

void LxDial::OnPress(WPARAM flags, int x, int y) {
    // Only the dot can be grabbed.
    const POINT d = DotPosition();
    if (x < d.x || x > d.x + 2 * dotRadius || y < d.y || y > d.y + 2 * dotRadius) return;

    dragFlags = static_cast<UINT>(flags);
    pressPosition = position;
    value = PositionToValue(position);
    anchorX = x;
    anchorY = y;
    if (flags & MK_CONTROL) {
        pressX = x;
        pressY = y;
        cursor.HideAndFree();
    } else {
        cursor.Show(dragCursor);
    }
    SetCapture(hwnd);
}

void LxDial::OnDrag(WPARAM flags, int x, int y) {
    if (!(flags & MK_LBUTTON) || !dragFlags) return;
    const int before = position;
    if (flags & MK_CONTROL) {
        // Ctrl as it is now, whatever it was at the press.
        const int d = y - anchorY;
        int p = position;
        if (d < -LX_FINE_STEP_PIXELS)
            p = position + 1;
        else if (d > LX_FINE_STEP_PIXELS)
            p = position - 1;
        p = grid.Clamp(p);
        if (p != position) {
            position = p;
            anchorX = x;
            anchorY = y;
            angle = AngleOf(p);
        }
    } else {
        // The product in double precision: 14 pixels at 100/28 steps per
        // pixel must stay just below 50.
        const double moved = static_cast<double>(anchorY - y) * static_cast<double>(stepsPerPixel);
        const double limit = 2.0 * grid.steps + 1.0;
        const double clipped = moved > limit ? limit : (moved < -limit ? -limit : moved);
        const int p = grid.Clamp(static_cast<int>(clipped) + pressPosition);
        const float a = AngleOf(p);
        if (a != angle) {
            angle = a;
            position = p;
        }
    }
    if (position != before) Report();
}

void LxDial::OnRelease() {
    if (!dragFlags) return;
    const UINT flags = dragFlags;
    // Cleared first: releasing the capture below reports back to us.
    dragFlags = 0;
    if (flags & MK_CONTROL) {
        cursor.Restore();
        // The cursor comes back where it was pressed.
        RECT r;
        GetWindowRect(hwnd, &r);
        SetCursorPos(r.left + pressX, r.top + pressY);
    }
    ReleaseCapture();
    cursor.RestoreShape();
}

LRESULT LxDial::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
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
        // Another window took the mouse mid-drag: end the drag and give the
        // user the cursor back.
        if (dragFlags && reinterpret_cast<HWND>(lParam) != wnd) {
            const UINT flags = dragFlags;
            dragFlags = 0;
            if (flags & MK_CONTROL) cursor.RestoreClip();
            cursor.RestoreShape();
        }
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return 0;
    }
}

void LxDial::Paint(HDC dc) {
    LxOffscreen picture(dc, palette, faceW, faceH);
    picture.Blit(face, 0, 0, faceW, faceH, 0, 0, SRCCOPY);
    const POINT d = DotPosition();
    picture.Overlay(dot, dotMask, d.x, d.y, dotW, dotH);
    picture.Present();
}
