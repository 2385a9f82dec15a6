#include "LxDrawing.h"

void DrawBitmap(HDC dc, HBITMAP bmp, HPALETTE pal) {
    int w = 0, h = 0;
    LxBitmapSize(bmp, &w, &h);
    DrawBitmapPart(dc, bmp, pal, 0, 0, w, h, 0, 0);
}

void DrawBitmapPart(HDC dc, HBITMAP bmp, HPALETTE pal, int x, int y, int w, int h, int srcX, int srcY) {
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HPALETTE oldTargetPal = nullptr, oldMemPal = nullptr;
    if (pal) {
        oldTargetPal = SelectPalette(dc, pal, FALSE);
        RealizePalette(dc);
        oldMemPal = SelectPalette(mem, pal, FALSE);
        RealizePalette(mem);
    }
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    BitBlt(dc, x, y, w, h, mem, srcX, srcY, SRCCOPY);
    SelectObject(mem, oldBmp);
    if (oldMemPal) SelectPalette(mem, oldMemPal, TRUE);
    if (oldTargetPal) SelectPalette(dc, oldTargetPal, TRUE);
    DeleteDC(mem);
}

void LxBitmapSize(HBITMAP bmp, int* width, int* height) {
    BITMAP info{};
    if (!bmp || !GetObjectA(bmp, sizeof info, &info)) {
        info.bmWidth = 0;
        info.bmHeight = 0;
    }
    if (width) *width = info.bmWidth;
    if (height) *height = info.bmHeight;
}
