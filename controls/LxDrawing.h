#pragma once
// Small drawing helpers shared by the controls and the editor page.

#include <windows.h>

// Blits a whole bitmap to (0, 0) of dc with the skin palette realised in both
// DCs. The palette is borrowed and stays alive.
void DrawBitmap(HDC dc, HBITMAP bmp, HPALETTE pal);
// The same for the part (srcX, srcY, w, h) of the bitmap, to (x, y) of dc.
void DrawBitmapPart(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y, int w, int h, int srcX, int srcY);

// Measures a bitmap; a null or invalid handle measures 0 x 0.
void LxBitmapSize(HBITMAP bmp, int* width, int* height);

// BeginPaint and EndPaint around one WM_PAINT.
class LxPaintScope {
public:
    explicit LxPaintScope(HWND wnd) : wnd_(wnd), dc_(BeginPaint(wnd, &ps_)) {}
    ~LxPaintScope() { EndPaint(wnd_, &ps_); }
    LxPaintScope(const LxPaintScope&) = delete;
    LxPaintScope& operator=(const LxPaintScope&) = delete;

    HDC Dc() const { return dc_; }

private:
    HWND wnd_;
    PAINTSTRUCT ps_;
    HDC dc_;
};
