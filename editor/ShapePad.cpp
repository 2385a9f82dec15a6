#include "ShapePad.h"

#include "LxDrag.h"
#include "LxDrawing.h"
#include "LxOffscreen.h"

namespace {
constexpr int LAST_CELL = 7;

int ClampCell(int v) { return v < 0 ? 0 : (v > LAST_CELL ? LAST_CELL : v); }

// A background narrower than the margins gives cells of no size; the point
// then lies in the first cell rather than dividing by zero.
int CellIndex(int offset, int size) { return size != 0 ? offset / size : 0; }
}  // namespace

ShapePad::ShapePad(HWND parentWindow, int controlId, int x, int y, HBITMAP backgroundBmp, HBITMAP litBmp,
                   HBITMAP shapeBmp, HBITMAP maskBmp, HPALETTE pal)
    : LxGraphics(parentWindow, controlId, nullptr), background(backgroundBmp), litCell(litBmp), shape(shapeBmp),
      shapeMask(maskBmp), column(3), row(3), width(0), height(0), cw(0), ch(0), shapeOffsetX(0), shapeOffsetY(0),
      dragging(0), payload{0, 0} {
    palette = pal;
    LxBitmapSize(background, &width, &height);
    cw = (width - 16) / 8;
    ch = (height - 16) / 8;
    int shapeW = 0, shapeH = 0;
    LxBitmapSize(shape, &shapeW, &shapeH);
    // The cell width in both: the cells of the editor's pad are square.
    shapeOffsetX = shapeW / 2 - cw / 2;
    shapeOffsetY = shapeH / 2 - cw / 2;

    LxBounds rect{x, y, width, height};
    Create(0, 0, "Display Shape", &rect, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

ShapePad::~ShapePad() {
    if (hwnd) DestroyWindow(hwnd);
}

void ShapePad::SetCell(int col, int r) {
    column = col;
    row = r;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ShapePad::Notify() {
    payload[0] = column;
    payload[1] = row;
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(payload));
}

void ShapePad::CellAt(int x, int y, int* col, int* r) const {
    *col = ClampCell(CellIndex(x - 6, cw));
    *r = ClampCell(LAST_CELL - CellIndex(y - 7, ch));
}

void ShapePad::OnKey(WPARAM key) {
    switch (key) {
    case VK_LEFT:
        if (column > 0) --column;
        break;
    case VK_RIGHT:
        if (column < LAST_CELL) ++column;
        break;
    case VK_UP:
        if (row < LAST_CELL) ++row;
        break;
    case VK_DOWN:
        if (row > 0) --row;
        break;
    default:
        return;
    }
    // Also at an edge: the owner hears every arrow press.
    Notify();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ShapePad::OnPress(int x, int y) {
    const int handleX = cw * column;
    const int handleY = ch * (6 - row);
    if (x > handleX && x < handleX + 20 && y > handleY && y < handleY + 20) {
        SetCapture(hwnd);
        dragging = 1;
        return;
    }
    CellAt(x, y, &column, &row);
    Notify();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ShapePad::OnDrag(int x, int y) {
    if (!dragging) return;
    int col, r;
    CellAt(x, y, &col, &r);
    if (col == column && r == row) return;
    column = col;
    row = r;
    Notify();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void ShapePad::OnRelease() {
    if (!dragging) return;
    // Cleared first: releasing the capture reports back to us.
    dragging = 0;
    ReleaseCapture();
    Notify();
}

void ShapePad::Paint(HWND wnd) {
    LxPaintScope paint(wnd);
    const int x = cw * column;
    const int y = ch * (LAST_CELL - row);
    LxOffscreen picture(paint.Dc(), palette, width, height);
    picture.Blit(background, 0, 0, width, height, 0, 0, SRCCOPY);
    // The lit look is drawn shifted in its bitmap.
    picture.Blit(litCell, x + 4, y + 5, cw + 6, ch + 6, x - 1, y - 1, SRCCOPY);
    // A square of the window's width: what falls below the window is clipped.
    const int shapeX = shapeOffsetX - x - 8;
    const int shapeY = shapeOffsetY - y - 9;
    picture.Blit(shapeMask, 0, 0, width, width, shapeX, shapeY, SRCAND);
    picture.Blit(shape, 0, 0, width, width, shapeX, shapeY, SRCPAINT);
    picture.Present();
}

LRESULT ShapePad::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint(wnd);
        return 0;
    case WM_KEYDOWN:
        OnKey(wParam);
        return 1;
    case WM_LBUTTONDOWN:
        OnPress(LxMouseX(lParam), LxMouseY(lParam));
        return 1;
    case WM_MOUSEMOVE:
        OnDrag(LxMouseX(lParam), LxMouseY(lParam));
        return 1;
    case WM_LBUTTONUP:
        OnRelease();
        return 1;
    case WM_CAPTURECHANGED:
        // Another window took the mouse mid-drag: no release will come, and
        // the pointer passing over the pad afterwards must not drag.
        if (reinterpret_cast<HWND>(lParam) != wnd) dragging = 0;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    default:
        return 0;
    }
}
