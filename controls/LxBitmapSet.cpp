#include "LxBitmapSet.h"

#include <cstdlib>

namespace {

const BITMAPINFOHEADER* LockBitmapResource(HINSTANCE instance, int id, HGLOBAL* handle) {
    *handle = nullptr;
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(id & 0xFFFF), reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!res) return nullptr;
    *handle = LoadResource(instance, res);
    if (!*handle) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(*handle));
}

void ReleaseBitmapResource(HGLOBAL handle) {
    if (handle) FreeResource(handle);
}

}  // namespace

HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER* dib, int* colours) {
    int n = 0;
    if (dib && dib->biBitCount <= 8) n = 1 << dib->biBitCount;
    if (colours) *colours = n;
    if (n == 0) return nullptr;

    auto* log = static_cast<LOGPALETTE*>(std::calloc(1, sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * n));
    if (!log) return nullptr;
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(n);
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + 40);
    for (int i = 0; i < n; ++i) {
        log->palPalEntry[i].peRed = table[i].rgbRed;
        log->palPalEntry[i].peGreen = table[i].rgbGreen;
        log->palPalEntry[i].peBlue = table[i].rgbBlue;
        log->palPalEntry[i].peFlags = 0;
    }
    HPALETTE pal = CreatePalette(log);
    std::free(log);
    return pal;
}

LxBitmapSet::LxBitmapSet(const int* idList, int idCount, HINSTANCE instance)
    : count(idList && idCount > 0 ? idCount : 0), ids(idList, idList + count), bitmaps(count, nullptr),
      palette(nullptr) {
    if (count == 0) return;

    HGLOBAL first;
    const BITMAPINFOHEADER* header = LockBitmapResource(instance, ids[0], &first);
    if (!header) {
        ReleaseBitmapResource(first);
        return;
    }
    HDC dc = GetDC(nullptr);
    int colours = 0;
    palette = CreatePaletteFromDib(header, &colours);
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    ReleaseBitmapResource(first);

    // Every bitmap of the skin shares the first one's colour table size.
    for (int i = 0; i < count; ++i) {
        HGLOBAL handle;
        const BITMAPINFOHEADER* h = LockBitmapResource(instance, ids[i], &handle);
        if (h) {
            const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize + 4 * colours;
            bitmaps[i] = CreateDIBitmap(dc, h, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(h),
                                        DIB_RGB_COLORS);
        }
        ReleaseBitmapResource(handle);
    }
    if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
    ReleaseDC(nullptr, dc);
}

LxBitmapSet::~LxBitmapSet() {
    for (HBITMAP bmp : bitmaps)
        if (bmp) DeleteObject(bmp);
    if (palette) DeleteObject(palette);
}

HBITMAP LxBitmapSet::GetBitmap(int id) const {
    int i = IndexOf(id);
    return i < 0 ? nullptr : bitmaps[i];
}

int LxBitmapSet::IndexOf(int id) const {
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return i;
    return -1;
}
