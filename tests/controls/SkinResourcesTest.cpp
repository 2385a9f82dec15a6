// The module's resources: the 34 skin bitmaps, the two dialog templates and
// the product name.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A skin bitmap id with its expected size in pixels.
struct Expect {
    int id, width, height;
};
// All 34 ids from 105 to 138 with their sizes.
const Expect SIZES[] = {
    {105, 550, 250}, {106, 121, 18}, {107, 121, 18}, {108, 121, 18}, {109, 41, 15}, {110, 41, 15},
    {111, 41, 15},   {112, 57, 57},  {113, 10, 10},  {114, 10, 10},  {115, 57, 11}, {116, 143, 11},
    {117, 23, 11},   {118, 23, 11},  {119, 23, 11},  {120, 11, 23},  {121, 11, 23}, {122, 11, 55},
    {123, 30, 13},   {124, 36, 19},  {125, 36, 19},  {126, 35, 18},  {127, 35, 18}, {128, 130, 130},
    {129, 130, 130}, {130, 58, 56},  {131, 58, 56},  {132, 986, 56}, {133, 174, 56}, {134, 23, 11},
    {135, 29, 13},   {136, 125, 15}, {137, 125, 15}, {138, 130, 15},
};

const BITMAPINFOHEADER* Dib(int id) {
    HMODULE self = GetModuleHandleA(nullptr);
    // A bitmap resource holds a packed DIB that starts at its BITMAPINFOHEADER; a missing id gives
    // null.
    HRSRC r = FindResourceA(self, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!r) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(self, r)));
}

const RGBQUAD* Table(const BITMAPINFOHEADER* h) {
    // The colour table starts right after the header, biSize bytes in.
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
}

// Palette index of pixel (x, y), top row 0.
int Index(const BITMAPINFOHEADER* h, int x, int y) {
    // This assumes 8-bit pixels after a full 256-entry table. Rows are padded to 4 bytes (width 41
    // gives stride 44) and stored bottom-up, so y = 0 reads the last stored row.
    const BYTE* bits = reinterpret_cast<const BYTE*>(h) + h->biSize + 256 * 4;
    const int stride = (h->biWidth + 3) & ~3;
    return bits[(h->biHeight - 1 - y) * stride + x];
}

// Every skin bitmap must be 8-bit, uncompressed and sized as listed, with a colour table identical
// to bitmap 105's.
TEST(SkinResources, EveryBitmapIsEightBitWithTheSharedTable) {
    const BITMAPINFOHEADER* first = Dib(105);
    ASSERT_NE(first, nullptr);
    for (const Expect& e : SIZES) {
        SCOPED_TRACE(e.id);
        const BITMAPINFOHEADER* h = Dib(e.id);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, e.width);
        EXPECT_EQ(h->biHeight, e.height);
        EXPECT_EQ(h->biBitCount, 8);
        EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
        // For an 8-bit DIB, biClrUsed 0 means the full 256 colours.
        EXPECT_TRUE(h->biClrUsed == 0 || h->biClrUsed == 256);
        EXPECT_EQ(std::memcmp(Table(h), Table(first), 256 * 4), 0);
    }
}

TEST(SkinResources, PaletteHasTheColoursTheControlsNameByIndex) {
    const RGBQUAD* t = Table(Dib(105));
    // Masks rely on exact black and white; 158 and 255 are the display text colours.
    EXPECT_EQ(t[0].rgbRed | t[0].rgbGreen | t[0].rgbBlue, 0);
    EXPECT_EQ(t[255].rgbRed & t[255].rgbGreen & t[255].rgbBlue, 255);
    EXPECT_GT(t[158].rgbRed + t[158].rgbGreen + t[158].rgbBlue, 300);
}

// Mask pixels may only be index 0 or 255. Where the mask is 255 the image must be index 0, and
// where it is 0 the image must be nonzero; each pair needs at least one opaque pixel. Mask 117
// serves three images. The loops use the image's size, so the masks must be at least as large.
TEST(SkinResources, MasksAreBlackUnderTheirImagesAndImagesBlackOutside) {
    struct Pair {
        int image, mask;
    };
    const Pair pairs[] = {{113, 114}, {118, 117}, {119, 117}, {134, 117}, {120, 121}, {128, 129}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.image);
        const BITMAPINFOHEADER* img = Dib(p.image);
        const BITMAPINFOHEADER* mask = Dib(p.mask);
        ASSERT_NE(img, nullptr);
        ASSERT_NE(mask, nullptr);
        int under = 0;
        // Nested loops visit every pixel of the image, top row first through Index.
        for (int y = 0; y < img->biHeight; ++y)
            for (int x = 0; x < img->biWidth; ++x) {
                int m = Index(mask, x, y), v = Index(img, x, y);
                ASSERT_TRUE(m == 0 || m == 255) << x << "," << y;
                if (m == 255)
                    ASSERT_EQ(v, 0) << "image shows outside its mask at " << x << "," << y;
                else {
                    ASSERT_NE(v, 0) << "image would be transparent at " << x << "," << y;
                    ++under;
                }
            }
        EXPECT_GT(under, 0);
    }
}

// Each small bitmap must match, pixel for pixel, the region of bitmap 105 at the given offset; 135
// is checked at three offsets.
TEST(SkinResources, DisplayBackgroundsMatchThePageWhereTheySit) {
    struct Spot {
        int id, x, y;
    };
    const Spot spots[] = {{123, 479, 154}, {135, 176, 122}, {135, 176, 142}, {135, 176, 163},
                          {136, 223, 36},  {137, 223, 55},  {138, 223, 73}};
    const BITMAPINFOHEADER* page = Dib(105);
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.id);
        const BITMAPINFOHEADER* d = Dib(s.id);
        for (int y = 0; y < d->biHeight; ++y)
            for (int x = 0; x < d->biWidth; ++x) ASSERT_EQ(Index(d, x, y), Index(page, s.x + x, s.y + y));
    }
}

// Reads a sz_Or_Ord field and moves past it.
std::wstring ReadField(const WORD*& p) {
    // 0xFFFF marks an ordinal in the next WORD, returned as "#n" and consuming two WORDs.
    // Otherwise the field is a null-terminated UTF-16 string, and an empty string is a single 0
    // WORD.
    std::wstring s;
    if (*p == 0xFFFF) {
        s = L"#" + std::to_wstring(p[1]);
        p += 2;
        return s;
    }
    while (*p) s += wchar_t(*p++);
    ++p;
    return s;
}

const WORD* Align4(const WORD* p, const void* base) {
    // Rounds the offset from the template start up to a multiple of 4, the alignment each item of
    // a template needs.
    auto off = reinterpret_cast<const BYTE*>(p) - static_cast<const BYTE*>(base);
    return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(base) + ((off + 3) & ~3));
}

const BYTE* Dialog(int id) {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(self, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
    return r ? static_cast<const BYTE*>(LockResource(LoadResource(self, r))) : nullptr;
}

TEST(SkinResources, ValueEntryTemplate) {
    // In DLGTEMPLATEEX order: dlgVer and signature WORDs, then helpID, exStyle and style DWORDs,
    // so d[1] is exStyle and d[2] the style. The item count and x, y, cx, cy follow at byte 16.
    const BYTE* t = Dialog(100);
    ASSERT_NE(t, nullptr);
    const WORD* w = reinterpret_cast<const WORD*>(t);
    ASSERT_EQ(w[0], 1);       // dlgVer: an extended template
    ASSERT_EQ(w[1], 0xFFFF);  // signature
    const DWORD* d = reinterpret_cast<const DWORD*>(t + 4);
    EXPECT_EQ(d[1], static_cast<DWORD>(WS_EX_TOOLWINDOW));
    EXPECT_EQ(d[2], static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFOREGROUND | DS_SETFONT));
    const WORD* p = reinterpret_cast<const WORD*>(t + 16);
    EXPECT_EQ(p[0], 1);  // one item
    EXPECT_EQ(short(p[1]), 0);
    EXPECT_EQ(short(p[2]), 0);
    EXPECT_EQ(short(p[3]), 97);
    EXPECT_EQ(short(p[4]), 29);
    p += 5;
    EXPECT_EQ(ReadField(p), L"");  // menu
    EXPECT_EQ(ReadField(p), L"");  // class
    EXPECT_EQ(ReadField(p), L"");  // caption
    EXPECT_EQ(p[0], 8);            // point size
    EXPECT_EQ(p[1], 0);            // weight
    const BYTE* b = reinterpret_cast<const BYTE*>(p + 2);
    EXPECT_EQ(b[0], 0);  // not italic
    EXPECT_EQ(b[1], 1);  // charset
    // Skips the point size and weight WORDs and the italic and charset bytes.
    p += 3;
    EXPECT_EQ(ReadField(p), L"MS Sans Serif");

    p = Align4(p, t);
    // An extended item is helpID, exStyle and style DWORDs, then four shorts of geometry and a
    // DWORD ID, so the ID sits at geom + 4 and the class at geom + 6.
    const DWORD* item = reinterpret_cast<const DWORD*>(p);
    EXPECT_EQ(item[1], 0u);  // exStyle
    EXPECT_EQ(item[2], static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL));
    const short* geom = reinterpret_cast<const short*>(item + 3);
    EXPECT_EQ(geom[0], 0);
    EXPECT_EQ(geom[1], 0);
    EXPECT_EQ(geom[2], 85);
    EXPECT_EQ(geom[3], 25);
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(geom + 4), 101u);
    p = reinterpret_cast<const WORD*>(geom + 6);
    std::wstring cls = ReadField(p);
    // A class ordinal of 0x0081 is the predefined edit class in dialog templates, so the item may
    // name it either by ordinal or by name.
    EXPECT_TRUE(cls == L"#129" || _wcsicmp(cls.c_str(), L"EDIT") == 0);
}

// A plain DLGTEMPLATE starts with the style and exStyle DWORDs. Its second WORD is therefore part
// of the style, not the extended signature, and the item count follows at byte 8.
TEST(SkinResources, PropertyPageTemplate) {
    const BYTE* t = Dialog(102);
    ASSERT_NE(t, nullptr);
    const DWORD* d = reinterpret_cast<const DWORD*>(t);
    ASSERT_NE(reinterpret_cast<const WORD*>(t)[1], 0xFFFF);  // a plain template
    EXPECT_EQ(d[0] & ~static_cast<DWORD>(DS_SETFONT), static_cast<DWORD>(WS_CHILD));
    EXPECT_NE(d[0] & DS_SETFONT, 0u);
    const WORD* p = reinterpret_cast<const WORD*>(t + 8);
    EXPECT_EQ(p[0], 0);  // no items
    EXPECT_EQ(short(p[3]), 500);
    EXPECT_EQ(short(p[4]), 250);
    p += 5;
    ReadField(p);
    ReadField(p);
    EXPECT_EQ(ReadField(p), L"");  // no caption
    // A plain template's font is only a point size WORD and then the face name.
    EXPECT_EQ(p[0], 8);
    ++p;
    EXPECT_EQ(ReadField(p), L"MS Sans Serif");
}

TEST(SkinResources, ProductName) {
    char text[64] = {};
    ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), 1, text, sizeof text), 0);
    EXPECT_STREQ(text, "Lx Vantre Reverb");
}

}  // namespace
