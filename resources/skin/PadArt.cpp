// The three small screens: the damping pad (its background, lit cell and the
// sliding cross-hair shape) and the room-type and diffusion indicator strips.

#include <cmath>

#include "PixelFont.h"
#include "SkinArt.h"

namespace {

constexpr double PI = 3.14159265358979323846;

Image Glass(int w, int h) {
    Image img(w, h, Look::GLASS);
    // A faint sheen toward the top, as on a real window.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.blend(x, y, rgb(60, 44, 30), 0.10 * (1.0 - double(y) / h));
    return img;
}

void Line(Image& img, double ax, double ay, double bx, double by, Rgb c, double width = 1.1, double alpha = 1) {
    int x0 = int(std::floor(std::min(ax, bx) - 2)), x1 = int(std::ceil(std::max(ax, bx) + 2));
    int y0 = int(std::floor(std::min(ay, by) - 2)), y1 = int(std::ceil(std::max(ay, by) + 2));
    img.fillShapeSolid(x0, y0, x1, y1, [=](double px, double py) { return sdSegment(px, py, ax, ay, bx, by, width / 2); },
                       c, alpha);
}

// Cell centres of the 8 x 8 pad (pad pixels): x = 9 + 5 col, y = 10 + 5 (7 - row).
bool OnDotLattice(int x, int y) { return x % 5 == 4 && y % 5 == 0; }

}  // namespace

Image PaintPadBackground() {
    Image img = Glass(SCREEN_W, SCREEN_H);
    for (int y = 10; y <= 45; y += 5)
        for (int x = 9; x <= 44; x += 5) img.set(x, y, rgb(110, 60, 16));
    // Faint axes through the first column and the bottom row.
    for (int y = 6; y <= 49; ++y) img.blend(9, y, rgb(110, 60, 16), 0.25);
    for (int x = 5; x <= 48; ++x) img.blend(x, 45, rgb(110, 60, 16), 0.25);
    return img;
}

Image PaintPadLit() {
    // The pad copies an 11 x 11 square from (X - 1, Y - 1) of this image to
    // (X + 4, Y + 5): the lit look is drawn in pad coordinates and shifted.
    Image lit(SCREEN_W, SCREEN_H, Look::GLASS);
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            int px = x + 5, py = y + 6;
            Rgb c = mix(Look::GLASS, Look::AMBER, 0.30);
            if (OnDotLattice(px, py)) c = Look::AMBER_BRIGHT;
            lit.set(x, y, c);
        }
    return lit;
}

void PaintShape(Image* shape, Image* mask, std::vector<uint8_t>* opaque) {
    const int n = 130;
    const double c = 64.5;  // lands on the cell centre of the pad
    Image art(n, n, Look::GLASS);
    std::vector<double> cover(size_t(n) * n, 0.0);
    auto mark = [&](double px, double py, double cov, Rgb colour) {
        int x = int(px), y = int(py);
        if (x < 0 || y < 0 || x >= n || y >= n || cov <= 0) return;
        art.blend(x, y, colour, cov);
        cover[size_t(y) * n + x] = std::max(cover[size_t(y) * n + x], cov);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double dx = px - c, dy = py - c, r = std::hypot(dx, dy);
            // Cross-hair, broken around the cell.
            double hair = std::min(std::fabs(dx), std::fabs(dy));
            if (r > 9 && hair < 0.5) mark(px, py, 1.0, rgb(150, 82, 18));
            // Ring round the selected cell.
            double ring = std::fabs(r - 7.5) - 0.6;
            if (ring < 0.5) mark(px, py, clamp01(0.5 - ring) * 1.0, Look::AMBER);
        }
    *shape = Image(n, n, rgb(0, 0, 0));
    *mask = Image(n, n, rgb(255, 255, 255));
    opaque->assign(size_t(n) * n, 0);
    for (int i = 0; i < n * n; ++i)
        if (cover[i] >= 0.5) {
            shape->px[i] = art.px[i];
            mask->px[i] = rgb(0, 0, 0);
            (*opaque)[i] = 1;
        }
}

Image PaintDiffusionStrip() {
    const int frames = 17;
    Image strip(SCREEN_W * frames, SCREEN_H);
    for (int k = 0; k < frames; ++k) {
        Image f = Glass(SCREEN_W, SCREEN_H);
        const int base = 40;
        // Direct sound, then reflections that grow denser with diffusion.
        Line(f, 6.5, base, 6.5, base - 30, Look::AMBER_BRIGHT, 1.2);
        const int count = 4 + k * 3;
        for (int i = 0; i < count; ++i) {
            double u = (i + 0.5 + 0.45 * hashNoise(i, k, 7)) / count;
            double x = 10 + u * 41;
            double env = std::exp(-(x - 10) / 17.0);
            double h = 28 * env * (0.55 + 0.45 * (0.5 + 0.5 * hashNoise(i, 3, 11)));
            double sparse = 1.0 - k / 20.0;  // sparse echoes stand out more
            Line(f, x, base, x, base - h * (0.6 + 0.4 * sparse), Look::AMBER, 0.9, 0.55 + 0.45 * sparse);
        }
        f.hline(4, 54, base + 1, rgb(120, 64, 14));
        // Density gauge: 16 segments, lit up to this frame.
        for (int s = 0; s < 16; ++s) {
            int x = 5 + s * 3;
            Rgb c = s <= k ? Look::AMBER : rgb(50, 28, 10);
            f.fillRect(x, 46, x + 2, 51, c);
        }
        strip.paste(f, k * SCREEN_W, 0);
    }
    return strip;
}

Image PaintRoomTypeStrip() {
    Image strip(SCREEN_W * 3, SCREEN_H);
    const char* names[3] = {"HALL", "CHAMBER", "ROOM"};
    for (int t = 0; t < 3; ++t) {
        Image f = Glass(SCREEN_W, SCREEN_H);
        const Rgb ink = Look::AMBER;
        if (t == 0) {
            // A long hall: pitched roof on a row of columns.
            Line(f, 7, 19, 29, 7, ink);
            Line(f, 29, 7, 51, 19, ink);
            Line(f, 7, 19, 51, 19, ink);
            Line(f, 9, 38, 49, 38, ink);
            for (int i = 0; i < 6; ++i) {
                double x = 12 + i * 6.8;
                Line(f, x, 22, x, 36, ink, 1.6);
            }
        } else if (t == 1) {
            // A tall vaulted chamber.
            for (double a = 0; a < PI; a += PI / 40) {
                double a2 = a + PI / 40;
                Line(f, 29 - 13 * std::cos(a), 20 - 13 * std::sin(a), 29 - 13 * std::cos(a2), 20 - 13 * std::sin(a2), ink);
                Line(f, 29 - 7 * std::cos(a), 24 - 7 * std::sin(a), 29 - 7 * std::cos(a2), 24 - 7 * std::sin(a2), ink, 0.9);
            }
            Line(f, 16, 20, 16, 39, ink);
            Line(f, 42, 20, 42, 39, ink);
            Line(f, 22, 24, 22, 39, ink, 0.9);
            Line(f, 36, 24, 36, 39, ink, 0.9);
            Line(f, 12, 39, 46, 39, ink);
        } else {
            // A plain room, seen as a box.
            Line(f, 13, 14, 37, 14, ink);
            Line(f, 37, 14, 37, 38, ink);
            Line(f, 37, 38, 13, 38, ink);
            Line(f, 13, 38, 13, 14, ink);
            Line(f, 13, 14, 21, 8, ink, 0.9);
            Line(f, 37, 14, 45, 8, ink, 0.9);
            Line(f, 37, 38, 45, 32, ink, 0.9);
            Line(f, 21, 8, 45, 8, ink, 0.9);
            Line(f, 45, 8, 45, 32, ink, 0.9);
            // Sound bouncing inside.
            Line(f, 17, 34, 27, 18, Look::AMBER_DIM, 0.8);
            Line(f, 27, 18, 33, 30, Look::AMBER_DIM, 0.8);
        }
        DrawTextCentred(f, SCREEN_W / 2, 44, names[t], Look::AMBER_BRIGHT);
        strip.paste(f, t * SCREEN_W, 0);
    }
    return strip;
}
