#pragma once
// The composed controls' drawing discipline: the skin palette realised in the
// target and in every memory DC, the whole picture built in an off-screen
// bitmap (background, then overlays), then one SRCCOPY blit to the target, so
// nothing flickers. Everything is made and released within one paint.

#include <windows.h>

class LxOffscreen {
public:
    LxOffscreen(HDC target, HPALETTE palette, int width, int height);
    ~LxOffscreen();

    LxOffscreen(const LxOffscreen&) = delete;
    LxOffscreen& operator=(const LxOffscreen&) = delete;

    // The picture's DC, for text and other direct drawing.
    HDC Dc() const { return picture; }

    // Copies (srcX, srcY, w, h) of a bitmap to (x, y) of the picture.
    void Blit(HBITMAP src, int x, int y, int w, int h, int srcX, int srcY, DWORD rop);
    // A transparent overlay: mask with SRCAND, then the image with SRCPAINT.
    void Overlay(HBITMAP image, HBITMAP mask, int x, int y, int w, int h);

    // The finished picture to (0, 0) of the target.
    void Present();

private:
    HDC target;
    HPALETTE palette;
    int width;
    int height;
    HDC picture;
    HDC source;
    HBITMAP bitmap;
    HGDIOBJ oldPictureBitmap;
    HPALETTE oldTargetPalette;
    HPALETTE oldPicturePalette;
    HPALETTE oldSourcePalette;
};
