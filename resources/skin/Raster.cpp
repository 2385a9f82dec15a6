#include "Raster.h"

#include <cstdint>

double sdCircle(double px, double py, double cx, double cy, double r) {
    return std::hypot(px - cx, py - cy) - r;
}

double sdRoundRect(double px, double py, double x0, double y0, double x1, double y1, double r) {
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    double qx = std::fabs(px - cx) - hx, qy = std::fabs(py - cy) - hy;
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

double sdSegment(double px, double py, double ax, double ay, double bx, double by, double halfWidth) {
    double pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    double len2 = bax * bax + bay * bay;
    double t = len2 > 0 ? clamp01((pax * bax + pay * bay) / len2) : 0;
    return std::hypot(pax - bax * t, pay - bay * t) - halfWidth;
}

double hashNoise(int x, int y, int seed) {
    uint32_t v = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    v = (v ^ (v >> 13)) * 1274126177u;
    v ^= v >> 16;
    return (v & 0xFFFF) / 32767.5 - 1.0;
}

void Image::fillRect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) px[size_t(y) * w + x] = c;
}

void Image::hline(int x0, int x1, int y, Rgb c, double a) {
    for (int x = x0; x < x1; ++x) blend(x, y, c, a);
}

void Image::vline(int x, int y0, int y1, Rgb c, double a) {
    for (int y = y0; y < y1; ++y) blend(x, y, c, a);
}

void Image::paste(const Image& src, int dx, int dy) {
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) set(dx + x, dy + y, src.get(x, y));
}

Image Image::crop(int x, int y, int cw, int ch) const {
    Image out(cw, ch);
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
            if (inside(x + i, y + j)) out.set(i, j, get(x + i, y + j));
    return out;
}
