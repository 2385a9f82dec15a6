// Converts an uncompressed 8-, 24- or 32-bit BMP to PNG, optionally enlarged
// by a whole factor (pixel copies): for looking at the skin.
//
//   bmp2png IN.bmp OUT.png [scale]

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PngWriter.h"

namespace {
uint32_t U32(const std::vector<uint8_t>& b, size_t o) {
    return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (uint32_t(b[o + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t o) { return uint16_t(b[o] | (b[o + 1] << 8)); }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bmp2png IN.bmp OUT.png [scale]\n");
        return 2;
    }
    const int scale = argc > 3 ? std::atoi(argv[3]) : 1;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "bmp2png: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> b;
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
    std::fclose(f);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        std::fprintf(stderr, "bmp2png: %s is not a BMP\n", argv[1]);
        return 1;
    }
    const uint32_t offset = U32(b, 10), headerSize = U32(b, 14);
    const int w = int(U32(b, 18));
    int h = int(int32_t(U32(b, 22)));
    const bool bottomUp = h > 0;
    if (h < 0) h = -h;
    const int bpp = U16(b, 28);
    if (U32(b, 30) != 0 || (bpp != 8 && bpp != 24 && bpp != 32) || w <= 0 || scale < 1) {
        std::fprintf(stderr, "bmp2png: unsupported bitmap\n");
        return 1;
    }
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    if (offset + stride * h > b.size()) {
        std::fprintf(stderr, "bmp2png: truncated bitmap\n");
        return 1;
    }
    const size_t table = 14 + headerSize;
    std::vector<uint8_t> rgb(size_t(w) * scale * h * scale * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &b[offset + stride * (bottomUp ? h - 1 - y : y)];
        for (int x = 0; x < w; ++x) {
            uint8_t r, g, bl;
            if (bpp == 8) {
                const uint8_t* e = &b[table + 4 * row[x]];
                bl = e[0], g = e[1], r = e[2];
            } else {
                const uint8_t* p = row + x * (bpp / 8);
                bl = p[0], g = p[1], r = p[2];
            }
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i) {
                    uint8_t* o = &rgb[((size_t(y) * scale + j) * w * scale + size_t(x) * scale + i) * 3];
                    o[0] = r, o[1] = g, o[2] = bl;
                }
        }
    }
    if (!WritePng(argv[2], w * scale, h * scale, rgb)) {
        std::fprintf(stderr, "bmp2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
