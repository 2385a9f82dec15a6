/*
 * Builds one paint's picture. The constructor realises the palette in the target and in two memory
 * DCs: one holds a target-compatible bitmap as the picture, and the other is where source bitmaps
 * are selected. Blit and Overlay draw into the picture, and Present copies it to the target. The
 * destructor undoes the selections in reverse before deleting.
 */
#include "LxOffscreen.h"

namespace {
HPALETTE UsePalette(HDC dc, HPALETTE pal) {
    if (!dc || !pal) return nullptr;
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    return old;
}
}  // namespace

LxOffscreen::LxOffscreen(HDC targetDc, HPALETTE pal, int w, int h)
    : target(targetDc), palette(pal), width(w), height(h), picture(nullptr), source(nullptr), bitmap(nullptr),
      oldPictureBitmap(nullptr), oldTargetPalette(nullptr), oldPicturePalette(nullptr), oldSourcePalette(nullptr) {
    oldTargetPalette = UsePalette(target, palette);
    picture = CreateCompatibleDC(target);
    source = CreateCompatibleDC(target);
    oldPicturePalette = UsePalette(picture, palette);
    oldSourcePalette = UsePalette(source, palette);
    bitmap = CreateCompatibleBitmap(target, width, height);
    if (picture && bitmap) oldPictureBitmap = SelectObject(picture, bitmap);
}

LxOffscreen::~LxOffscreen() {
    if (picture) {
        // The bitmap is selected out before the DC and bitmap are deleted; palettes go back only
        // where UsePalette replaced one.
        if (oldPictureBitmap) SelectObject(picture, oldPictureBitmap);
        if (oldPicturePalette) SelectPalette(picture, oldPicturePalette, TRUE);
        DeleteDC(picture);
    }
    if (source) {
        if (oldSourcePalette) SelectPalette(source, oldSourcePalette, TRUE);
        DeleteDC(source);
    }
    if (bitmap) DeleteObject(bitmap);
    if (oldTargetPalette) SelectPalette(target, oldTargetPalette, TRUE);
}

void LxOffscreen::Blit(HBITMAP src, int x, int y, int w, int h, int srcX, int srcY, DWORD rop) {
    if (!picture || !source || !src || w <= 0 || h <= 0) return;
    // The previous object goes back afterwards, so src is not left selected in the source DC.
    HGDIOBJ old = SelectObject(source, src);
    BitBlt(picture, x, y, w, h, source, srcX, srcY, rop);
    SelectObject(source, old);
}

void LxOffscreen::Overlay(HBITMAP image, HBITMAP mask, int x, int y, int w, int h) {
    Blit(mask, x, y, w, h, 0, 0, SRCAND);
    Blit(image, x, y, w, h, 0, 0, SRCPAINT);
}

void LxOffscreen::Present() {
    if (!picture || !bitmap) return;
    BitBlt(target, 0, 0, width, height, picture, 0, 0, SRCCOPY);
}
