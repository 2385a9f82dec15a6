#pragma once
// The skin: a list of 8-bit bitmap resources converted once to device
// bitmaps, with one palette built from the first one's colour table. The set
// owns the bitmaps and the palette; controls borrow them, so the set must
// outlive every control it was handed to.

#include <windows.h>

#include <vector>

class LxBitmapSet {
public:
    // Only the low 16 bits of each id name the resource.
    LxBitmapSet(const int* ids, int count, HINSTANCE instance);
    ~LxBitmapSet();

    LxBitmapSet(const LxBitmapSet&) = delete;
    LxBitmapSet& operator=(const LxBitmapSet&) = delete;

    // Null for an id that is not in the set or whose resource was missing.
    HBITMAP GetBitmap(int id) const;
    // Index of the first entry equal to id, or -1.
    int IndexOf(int id) const;

    HPALETTE GetPalette() const { return palette; }
    int Count() const { return count; }

private:
    int count;
    std::vector<int> ids;
    std::vector<HBITMAP> bitmaps;
    HPALETTE palette;
};

// A palette from the colour table of a packed DIB (a 40-byte header assumed),
// with *colours set to 2^biBitCount for up to 8 bits per pixel; for deeper
// bitmaps *colours is 0 and no palette is made.
HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER* dib, int* colours);
