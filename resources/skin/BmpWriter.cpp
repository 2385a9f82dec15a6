/*
 * Builds an 8-bit palettised BMP in memory and writes it with one fwrite. The file header, a
 * 40-byte info header, a 256-entry colour table from SkinPalette and the padded pixel rows are
 * appended to one byte vector in file order.
 */
#include "BmpWriter.h"

#include <cstdio>

#include "SkinPalette.h"

namespace {
// Low byte first: every multi-byte BMP field is little-endian.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
}  // namespace

bool WriteBmp8(const std::string& path, int width, int height, const std::vector<uint8_t>& indices) {
    // Each row is padded to a multiple of four bytes, e.g. width 41 gives stride 44.
    const uint32_t stride = (uint32_t(width) + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(height);
    // A 14-byte file header, a 40-byte info header and 256 four-byte palette entries put the
    // pixels at byte 1078.
    const uint32_t bitsOffset = 14 + 40 + 256 * 4;

    std::vector<uint8_t> out;
    out.reserve(bitsOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, bitsOffset + imageSize);
    Put32(out, 0);
    Put32(out, bitsOffset);
    // BITMAPINFOHEADER
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));  // bottom-up
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 256);
    Put32(out, 0);
    // Each palette entry is stored as blue, green, red, then a zero byte.
    for (const auto& e : SkinPalette()) {
        out.push_back(e.b);
        out.push_back(e.g);
        out.push_back(e.r);
        out.push_back(0);
    }
    // A positive height means bottom-up, so the last row of indices is written first; indices must
    // hold at least width x height entries.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) out.push_back(indices[size_t(y) * width + x]);
        for (uint32_t pad = uint32_t(width); pad < stride; ++pad) out.push_back(0);
    }

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The fclose result counts too, so a failed final flush returns false even after a full
    // fwrite.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
