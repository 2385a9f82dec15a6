#include "LxButton.h"

#include "LxDrawing.h"

LxButton::LxButton(HWND parentWindow, int controlId, int styleBits, int x, int y, HBITMAP on, HBITMAP off,
                   HBITMAP pressed, HPALETTE pal)
    : LxGraphics(parentWindow, controlId, nullptr), autoRepeat(0), onImage(on), offImage(off),
      pressedImage(pressed), disabledImage(nullptr), style(styleBits), state(0), enabled(1), tracking(0), width(0),
      height(0) {
    palette = pal;
    LxBitmapSize(onImage, &width, &height);
    LxBounds rect{x, y, width, height};
    Create(0, 0, "LxButton", &rect, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

LxButton::~LxButton() {
    if (hwnd) DestroyWindow(hwnd);
}

void LxButton::SetState(int s) {
    state = s;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void LxButton::Disable(HBITMAP look) {
    disabledImage = look;
    enabled = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void LxButton::Enable() {
    enabled = 1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool LxButton::Inside(LPARAM lParam) const {
    // Unsigned on purpose: left of or above the window wraps to far outside.
    const unsigned x = LOWORD(lParam), y = HIWORD(lParam);
    return x <= static_cast<unsigned>(width) && y <= static_cast<unsigned>(height);
}

void LxButton::Notify(int v) {
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(v));
}

void LxButton::OnPress(WPARAM flags, LPARAM lParam) {
    if (!enabled || (style & BTN_PASSIVE) || !Inside(lParam)) return;
    if (style & BTN_MOMENTARY) {
        state = 1;
        if (autoRepeat && !repeat.Running() && !(flags & MK_SHIFT)) repeat.Start(hwnd, "LxButton");
    } else {
        state = (state == 1 || state == 2) ? 3 : 2;
    }
    if ((style & BTN_NOTIFY_PRESS) && (state == 1 || state == 2)) Notify(1);
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    tracking = 1;
}

void LxButton::OnRelease(bool inside, bool holdsCapture) {
    if (!enabled || (style & BTN_PASSIVE)) {
        // Disabled while held: end the press quietly, or the capture would
        // stay with a button that no longer answers the mouse.
        if (tracking) {
            repeat.Stop(hwnd);
            tracking = 0;
            if (holdsCapture) ReleaseCapture();
        }
        return;
    }
    if (tracking) {
        if (inside) {
            if (style & BTN_MOMENTARY) {
                Notify(state);
                state = 0;
            } else if (state == 3) {
                state = 0;
            } else if (state == 2) {
                state = 1;
            }
        } else {
            // Cancelled: a toggle keeps its old setting.
            if (state == 1 || state == 2)
                state = 0;
            else if (state == 3)
                state = 1;
        }
    }
    if (!(style & BTN_NOTIFY_PRESS)) Notify(state);
    repeat.Stop(hwnd);
    // Cleared first: releasing the capture reports back to us.
    tracking = 0;
    if (holdsCapture) ReleaseCapture();
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT LxButton::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        LxPaintScope paint(wnd);
        Paint(paint.Dc());
        return 0;
    }
    case WM_LBUTTONDOWN:
        OnPress(wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnRelease(Inside(lParam), true);
        return 0;
    case WM_TIMER:
        if (repeat.Tick(wParam)) Notify(state);
        return 0;
    case WM_CAPTURECHANGED:
        // The mouse was taken from us mid-press: end it as a release outside,
        // so that a repeat does not run on with nobody holding the button.
        if (tracking && reinterpret_cast<HWND>(lParam) != wnd) OnRelease(false, false);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        return 1;
    default:
        return 0;
    }
}

void LxButton::Paint(HDC dc) {
    HBITMAP image = nullptr;
    if (!enabled && style != BTN_PASSIVE) {
        image = disabledImage ? disabledImage : offImage;
    } else {
        switch (state) {
        case 0: image = offImage; break;
        case 1: image = onImage; break;
        case 2:
        case 3: image = pressedImage ? pressedImage : onImage; break;
        default: break;
        }
    }
    if (image) DrawBitmap(dc, image, palette);
}
