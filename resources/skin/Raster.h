#pragma once
// A small RGB canvas with antialiased shapes (signed-distance coverage),
// enough to paint the skin before it is reduced to the shared palette.

#include <algorithm>
#include <cmath>
#include <vector>

struct Rgb {
    double r, g, b;
};

inline Rgb rgb(int r, int g, int b) { return Rgb{double(r), double(g), double(b)}; }
inline Rgb mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scaled(Rgb a, double k) { return Rgb{a.r * k, a.g * k, a.b * k}; }
inline Rgb added(Rgb a, double v) { return Rgb{a.r + v, a.g + v, a.b + v}; }

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double smooth(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Signed distances (negative inside), in pixel units.
double sdCircle(double px, double py, double cx, double cy, double r);
double sdRoundRect(double px, double py, double x0, double y0, double x1, double y1, double r);
double sdSegment(double px, double py, double ax, double ay, double bx, double by, double halfWidth);

// Deterministic per-pixel noise in [-1, 1].
double hashNoise(int x, int y, int seed);

class Image {
public:
    Image() : w(0), h(0) {}
    Image(int width, int height, Rgb fill = Rgb{0, 0, 0}) : w(width), h(height), px(size_t(width) * height, fill) {}

    int w, h;
    std::vector<Rgb> px;

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    Rgb get(int x, int y) const { return px[size_t(y) * w + x]; }
    void set(int x, int y, Rgb c) {
        if (inside(x, y)) px[size_t(y) * w + x] = c;
    }
    void blend(int x, int y, Rgb c, double a) {
        if (!inside(x, y) || a <= 0) return;
        Rgb& p = px[size_t(y) * w + x];
        p = mix(p, c, clamp01(a));
    }

    // Integer rectangle [x0, x1) x [y0, y1).
    void fillRect(int x0, int y0, int x1, int y1, Rgb c);
    void hline(int x0, int x1, int y, Rgb c, double a = 1);
    void vline(int x, int y0, int y1, Rgb c, double a = 1);

    // Antialiased fill of the region sdf < 0 over the box, colour per pixel.
    template <class Sdf, class Colour>
    void fillShape(int bx0, int by0, int bx1, int by1, Sdf sdf, Colour colour, double alpha = 1.0) {
        for (int y = std::max(by0, 0); y < std::min(by1, h); ++y)
            for (int x = std::max(bx0, 0); x < std::min(bx1, w); ++x) {
                double cx = x + 0.5, cy = y + 0.5;
                double cov = clamp01(0.5 - sdf(cx, cy));
                if (cov > 0) blend(x, y, colour(cx, cy), cov * alpha);
            }
    }
    template <class Sdf>
    void fillShapeSolid(int bx0, int by0, int bx1, int by1, Sdf sdf, Rgb c, double alpha = 1.0) {
        fillShape(bx0, by0, bx1, by1, sdf, [c](double, double) { return c; }, alpha);
    }

    void paste(const Image& src, int dx, int dy);
    Image crop(int x, int y, int cw, int ch) const;
};
