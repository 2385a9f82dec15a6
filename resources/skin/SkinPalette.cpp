#include "SkinPalette.h"

#include <cmath>
#include <unordered_map>

namespace {

PaletteEntry Entry(double r, double g, double b) {
    auto c = [](double v) { return uint8_t(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v))); };
    return PaletteEntry{c(r), c(g), c(b)};
}

// A ramp from a to b over n entries, spaced by t^gamma.
void Ramp(std::array<PaletteEntry, 256>& p, int first, int n, Rgb a, Rgb b, double gamma) {
    for (int i = 0; i < n; ++i) {
        double t = std::pow(n > 1 ? double(i) / (n - 1) : 0.0, gamma);
        Rgb c = mix(a, b, t);
        p[first + i] = Entry(c.r, c.g, c.b);
    }
}

std::array<PaletteEntry, 256> Build() {
    std::array<PaletteEntry, 256> p{};
    p[0] = Entry(0, 0, 0);
    Ramp(p, 1, 63, rgb(6, 6, 6), rgb(236, 236, 236), 1.55);      // neutral greys
    Ramp(p, 64, 32, rgb(14, 16, 20), rgb(150, 160, 178), 1.45);  // graphite panel
    Ramp(p, 96, 16, rgb(6, 4, 2), rgb(64, 42, 22), 1.2);         // display glass
    Ramp(p, 112, 46, rgb(34, 14, 0), rgb(250, 168, 52), 1.1);    // amber
    p[SkinColour::AMBER_TEXT] = Entry(255, 186, 72);
    p[159] = Entry(255, 228, 160);
    Ramp(p, 160, 24, rgb(2, 18, 6), rgb(130, 255, 120), 1.15);   // green LED
    Ramp(p, 184, 16, rgb(26, 22, 0), rgb(255, 236, 96), 1.15);   // yellow LED
    Ramp(p, 200, 24, rgb(24, 3, 3), rgb(255, 108, 84), 1.15);    // red LED
    Ramp(p, 224, 16, rgb(6, 20, 34), rgb(150, 214, 255), 1.2);   // steel blue
    Ramp(p, 240, 15, rgb(20, 21, 24), rgb(76, 80, 88), 1.0);     // dark panel steps
    p[SkinColour::WHITE] = Entry(255, 255, 255);
    return p;
}

int Nearest(int r, int g, int b, bool avoidBlack) {
    const auto& pal = SkinPalette();
    int best = -1;
    long bestD = 0;
    for (int i = avoidBlack ? 1 : 0; i < 256; ++i) {
        long dr = r - pal[i].r, dg = g - pal[i].g, db = b - pal[i].b;
        long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (best < 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

}  // namespace

const std::array<PaletteEntry, 256>& SkinPalette() {
    static const std::array<PaletteEntry, 256> palette = Build();
    return palette;
}

Rgb PaletteRgb(int index) {
    const auto& e = SkinPalette()[index & 255];
    return rgb(e.r, e.g, e.b);
}

std::vector<uint8_t> Quantise(const Image& img, const std::vector<uint8_t>* keepInside) {
    std::vector<uint8_t> out(img.px.size());
    std::unordered_map<uint32_t, uint8_t> cache;
    for (size_t i = 0; i < img.px.size(); ++i) {
        auto c = [](double v) { return int(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v))); };
        int r = c(img.px[i].r), g = c(img.px[i].g), b = c(img.px[i].b);
        bool avoid = keepInside && (*keepInside)[i];
        uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b) | (avoid ? 0x1000000u : 0u);
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, uint8_t(Nearest(r, g, b, avoid))).first;
        out[i] = it->second;
    }
    return out;
}
