// Switches, arrow buttons, meters, the dial, fader tracks and knobs.

#include <cmath>

#include "SkinArt.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// A raised rectangular cap on the plate: dark outline, vertical shading, a
// light top edge. pressed inverts the shading.
void DrawCap(Image& img, double x0, double y0, double x1, double y1, double r, Rgb top, Rgb bottom, bool pressed) {
    const Rgb outline = rgb(12, 13, 15);
    img.fillShapeSolid(0, 0, img.w, img.h, [=](double px, double py) {
        return sdRoundRect(px, py, x0, y0, x1, y1, r);
    }, outline);
    const double ix0 = x0 + 1, iy0 = y0 + 1, ix1 = x1 - 1, iy1 = y1 - 1;
    img.fillShape(0, 0, img.w, img.h,
                  [=](double px, double py) { return sdRoundRect(px, py, ix0, iy0, ix1, iy1, r - 0.8); },
                  [=](double, double py) {
                      double t = clamp01((py - iy0) / (iy1 - iy0));
                      return pressed ? mix(bottom, top, t * 0.7) : mix(top, bottom, t);
                  });
    // Catch light along the top edge (or the bottom one when pressed in).
    const double edgeY = pressed ? iy1 - 1 : iy0;
    for (int x = int(ix0 + 1); x < int(ix1 - 1); ++x)
        img.blend(x, int(edgeY), pressed ? added(bottom, 18) : added(top, 40), 0.8);
}

Rgb LedColour(int x) {
    // Green to -12 dB (60 px), yellow to -3 dB (100 px), red above.
    if (x < 60) return rgb(96, 240, 96);
    if (x < 100) return rgb(250, 226, 80);
    return rgb(255, 84, 64);
}

}  // namespace

Image PaintSwitch(int kind) {
    Image img(41, 15, Look::PLATE);
    const bool disabled = kind == 2;
    const Rgb top = disabled ? rgb(64, 66, 72) : rgb(96, 100, 108);
    const Rgb bottom = disabled ? rgb(50, 52, 57) : rgb(54, 57, 63);
    DrawCap(img, 0.5, 0.5, 40.5, 14.5, 3.0, top, bottom, false);

    // LED window in the middle of the cap.
    const double lx0 = 11, ly0 = 5, lx1 = 30, ly1 = 10;
    const Rgb window = kind == 0 ? Look::AMBER : (disabled ? rgb(44, 42, 40) : rgb(58, 30, 8));
    img.fillShapeSolid(0, 0, 41, 15, [=](double px, double py) {
        return sdRoundRect(px, py, lx0 - 1, ly0 - 1, lx1 + 1, ly1 + 1, 1.5);
    }, rgb(16, 14, 12));
    img.fillShape(0, 0, 41, 15, [=](double px, double py) { return sdRoundRect(px, py, lx0, ly0, lx1, ly1, 1.0); },
                  [=](double px, double py) {
                      if (kind != 0) return window;
                      // A lit LED: hot core, warm rim.
                      double dx = (px - (lx0 + lx1) / 2) / ((lx1 - lx0) / 2);
                      double dy = (py - (ly0 + ly1) / 2) / ((ly1 - ly0) / 2);
                      double core = clamp01(1.0 - (dx * dx * 0.5 + dy * dy));
                      return mix(Look::AMBER, Look::AMBER_BRIGHT, core);
                  });
    if (kind == 0) {
        // The glow spills onto the cap.
        for (int y = 2; y < 13; ++y)
            for (int x = 6; x < 35; ++x) {
                double d = sdRoundRect(x + 0.5, y + 0.5, lx0, ly0, lx1, ly1, 1.0);
                if (d > 0.5 && d < 4) img.blend(x, y, Look::AMBER, 0.22 * (1 - d / 4));
            }
    }
    return img;
}

Image PaintArrow(bool up, bool on) {
    const int w = up ? 36 : 35, h = up ? 19 : 18;
    Image img(w, h, Look::PLATE);
    DrawCap(img, 0.5, 0.5, w - 0.5, h - 0.5, 3.0, on ? rgb(70, 73, 80) : rgb(96, 100, 108),
            on ? rgb(40, 42, 47) : rgb(54, 57, 63), on);
    // A solid triangle, amber while held.
    const double cx = w / 2.0, cy = h / 2.0 + (on ? 0.5 : 0.0);
    const double hw = 6.5, hh = 4.0;
    const double dir = up ? -1 : 1;
    const Rgb colour = on ? Look::AMBER : rgb(214, 218, 224);
    auto sdTri = [=](double px, double py) {
        // Distance-like measure: inside when below both slanted edges and above the base.
        double ty = (py - cy) * dir;  // grows toward the tip
        double tip = hh, base = -hh;
        double halfAt = hw * (tip - ty) / (tip - base);
        double dSide = std::fabs(px - cx) - halfAt;
        double dBase = base - ty;
        double dTip = ty - tip;
        return std::max(std::max(dSide * 0.85, dBase), dTip);
    };
    img.fillShapeSolid(0, 0, w, h, sdTri, colour);
    if (on) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double d = sdTri(x + 0.5, y + 0.5);
                if (d > 0.5 && d < 4) img.blend(x, y, Look::AMBER, 0.18 * (1 - d / 4));
            }
    }
    return img;
}

Image PaintMeter(bool lit) {
    Image img(121, 18, Look::GLASS);
    for (int bar = 0; bar < 2; ++bar) {
        const int top = bar * 9 + 1, bottom = top + 7;  // seven LED rows per bar
        for (int x = 0; x < 121; ++x) {
            if (x % 3 == 2) continue;  // gap between segments
            Rgb led = LedColour(x);
            for (int y = top; y < bottom; ++y) {
                Rgb c;
                if (lit) {
                    double shade = (y == top) ? 1.0 : (y == bottom - 1 ? 0.72 : 0.9);
                    c = scaled(led, shade);
                    if (y == top) c = mix(c, rgb(255, 255, 255), 0.25);
                } else {
                    c = mix(Look::GLASS, led, 0.14);
                }
                img.set(x, y, c);
            }
        }
    }
    return img;
}

Image PaintDialFace() {
    Image img(57, 57, Look::PLATE);
    const double c = 28.5;
    // The recessed LED ring the dot runs in.
    img.fillShapeSolid(0, 0, 57, 57, [=](double px, double py) { return sdCircle(px, py, c, c, 28.3); },
                       rgb(10, 10, 12));
    img.fillShape(0, 0, 57, 57, [=](double px, double py) { return sdCircle(px, py, c, c, 27.2); },
                  [=](double, double py) {
                      double t = clamp01((py - 1) / 55);
                      return mix(rgb(14, 14, 17), rgb(26, 26, 30), t);
                  });
    // Scale marks inside the ring, 11 over the 270-degree travel.
    for (int k = 0; k <= 10; ++k) {
        double a = (2 * PI - PI / 4) - k * (2 * (PI - PI / 4) / 10);
        double sx = std::sin(a), cy = std::cos(a);
        double r0 = 25.2, r1 = 26.6;
        img.fillShapeSolid(0, 0, 57, 57, [=](double px, double py) {
            return sdSegment(px, py, c + sx * r0, c + cy * r0, c + sx * r1, c + cy * r1, 0.45);
        }, k == 0 || k == 10 ? rgb(150, 150, 156) : rgb(92, 92, 98));
    }
    // Knurled metal cap.
    const double capR = 17.5;
    img.fillShapeSolid(0, 0, 57, 57, [=](double px, double py) { return sdCircle(px, py, c, c, capR + 1.2); },
                       rgb(6, 6, 8));
    img.fillShape(0, 0, 57, 57, [=](double px, double py) { return sdCircle(px, py, c, c, capR); },
                  [=](double px, double py) {
                      double dx = px - c, dy = py - c;
                      double r = std::hypot(dx, dy);
                      double a = std::atan2(dy, dx);
                      // Brushed-metal sheen: two highlights across the cap, light from the top left.
                      double sheen = 0.5 + 0.5 * std::cos(2 * (a + PI / 4));
                      double base = 96 + 70 * sheen - 18 * (dy / capR);
                      if (r > capR - 2.6) {
                          // Serrated rim.
                          double teeth = std::cos(a * 40);
                          base = 70 + 26 * teeth + 30 * sheen - 14 * (dy / capR);
                      } else if (r > capR - 3.6) {
                          base -= 40;
                      }
                      double v = base;
                      return rgb(int(v), int(v + 2), int(v + 6));
                  });
    // A soft dimple in the centre.
    img.fillShape(0, 0, 57, 57, [=](double px, double py) { return sdCircle(px, py, c, c, 5.5); },
                  [=](double, double py) { return mix(rgb(96, 98, 104), rgb(170, 172, 178), clamp01((py - c + 5) / 10)); },
                  0.55);
    return img;
}

void PaintDot(Image* dot, Image* mask, std::vector<uint8_t>* opaque) {
    *dot = Image(10, 10, rgb(0, 0, 0));
    *mask = Image(10, 10, rgb(255, 255, 255));
    opaque->assign(100, 0);
    const double c = 5.0, r = 4.0;
    const Rgb ring = rgb(20, 20, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            double d = sdCircle(x + 0.5, y + 0.5, c, c, r);
            if (d >= 0.0) continue;
            // Solid pixels only (a mask has no half tones); the rim is pre-blended with the ring.
            double edge = clamp01(-d);
            double core = clamp01(1.0 - std::hypot(x + 0.5 - c + 0.6, y + 0.5 - c + 0.6) / 3.2);
            Rgb led = mix(Look::AMBER, Look::AMBER_BRIGHT, core * core);
            dot->set(x, y, mix(ring, led, 0.35 + 0.65 * edge));
            mask->set(x, y, rgb(0, 0, 0));
            (*opaque)[y * 10 + x] = 1;
        }
}

Image PaintTrack(int width) {
    Image img(width, 11, Look::PLATE);
    // Slot: dark groove with a lighter lower lip.
    img.fillShapeSolid(0, 0, width, 11, [=](double px, double py) {
        return sdRoundRect(px, py, 3, 4, width - 3, 7.4, 1.2);
    }, Look::SLOT);
    for (int x = 4; x < width - 4; ++x) img.blend(x, 7, Look::PLATE_EDGE_LIGHT, 0.7);
    // Ticks above and below at the knob centres of 0, 10, ... 100 % (every 25 % on short tracks).
    const int travel = width - 23;
    const int divisions = width > 100 ? 10 : 4;
    for (int k = 0; k <= divisions; ++k) {
        int x = 11 + int(std::lround(travel * double(k) / divisions));
        bool major = k == 0 || k == divisions || 2 * k == divisions;
        Rgb tick = major ? Look::LEGEND : Look::LEGEND_DIM;
        img.set(x, 0, tick);
        img.set(x, 10, tick);
        if (major) {
            img.set(x, 1, tick);
            img.set(x, 9, tick);
        }
    }
    return img;
}

Image PaintVerticalTrack() {
    Image img(11, 55, Look::PLATE);
    img.fillShapeSolid(0, 0, 11, 55, [](double px, double py) { return sdRoundRect(px, py, 4, 3, 7.4, 52, 1.2); },
                       Look::SLOT);
    for (int y = 4; y < 51; ++y) img.blend(7, y, Look::PLATE_EDGE_LIGHT, 0.7);
    // The knob centre runs from y 43 (0) to 11 (7): one tick per step.
    for (int k = 0; k <= 7; ++k) {
        int y = 43 - int(std::lround(32.0 * k / 7));
        bool major = k == 0 || k == 7;
        Rgb tick = major ? Look::LEGEND : Look::LEGEND_DIM;
        img.set(0, y, tick);
        img.set(10, y, tick);
        if (major) {
            img.set(1, y, tick);
            img.set(9, y, tick);
        }
    }
    return img;
}

void PaintKnob(int colour, bool vertical, Image* knob, Image* mask, std::vector<uint8_t>* opaque) {
    const int w = vertical ? 11 : 23, h = vertical ? 23 : 11;
    *knob = Image(w, h, rgb(0, 0, 0));
    *mask = Image(w, h, rgb(255, 255, 255));
    opaque->assign(size_t(w) * h, 0);

    Rgb light, dark;
    switch (colour) {
    case 1: light = rgb(255, 196, 100); dark = rgb(170, 84, 8); break;     // amber
    case 2: light = rgb(150, 210, 250); dark = rgb(34, 86, 136); break;    // steel blue
    default: light = rgb(226, 228, 232); dark = rgb(112, 116, 124); break;  // silver
    }
    // Painted on the plate first, so the hard mask edge still looks smooth.
    Image scratch(w, h, Look::PLATE);
    scratch.fillShapeSolid(0, 0, w, h, [=](double px, double py) { return sdRoundRect(px, py, 0, 0, w, h, 2.2); },
                           rgb(10, 10, 12));
    scratch.fillShape(0, 0, w, h, [=](double px, double py) { return sdRoundRect(px, py, 1, 1, w - 1, h - 1, 1.6); },
                      [=](double px, double py) {
                          double t = vertical ? clamp01((px - 1) / (w - 2)) : clamp01((py - 1) / (h - 2));
                          // Grip ribs across the travel direction.
                          double along = vertical ? py : px;
                          double rib = std::cos(along * PI / 1.5) * 0.06;
                          return scaled(mix(light, dark, t * 0.85), 1.0 + rib);
                      });
    // The index line across the cap.
    if (vertical) {
        scratch.hline(1, w - 1, h / 2, rgb(8, 8, 10));
        scratch.hline(1, w - 1, h / 2 + 1, mix(light, rgb(255, 255, 255), 0.5), 0.8);
    } else {
        scratch.vline(w / 2, 1, h - 1, rgb(8, 8, 10));
        scratch.vline(w / 2 + 1, 1, h - 1, mix(light, rgb(255, 255, 255), 0.5), 0.8);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (sdRoundRect(x + 0.5, y + 0.5, 0, 0, w, h, 2.2) < 0.0) {
                knob->set(x, y, scratch.get(x, y));
                mask->set(x, y, rgb(0, 0, 0));
                (*opaque)[size_t(y) * w + x] = 1;
            }
        }
}
