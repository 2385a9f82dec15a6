// The page background: a dark panel with engraved sections, legends and
// scales, with every control's resting image in its place.

#include <cmath>

#include "PixelFont.h"
#include "SkinArt.h"

namespace {

using namespace Layout;

// Linear search where the first bitmap with a matching id wins. The returned reference points into
// list, so list must outlive its use. An unknown id yields a shared, default-constructed static
// Image rather than failing.
const Image& Find(const std::vector<SkinBitmap>& list, int id) {
    for (const auto& b : list)
        if (b.id == id) return b.image;
    static const Image none;
    return none;
}

// A recess for a control or a window: dark rim, light lower-right lip.
void Bezel(Image& img, int x, int y, int w, int h) {
    // The frame sits one pixel outside the w x h area on all four sides. The top and left edges
    // are dark, and the bottom and right edges are a light lip at 0.8, so the area reads as sunk
    // into the plate.
    img.hline(x - 1, x + w + 1, y - 1, Look::PLATE_DARK);
    img.vline(x - 1, y - 1, y + h + 1, Look::PLATE_DARK);
    img.hline(x - 1, x + w + 1, y + h, Look::PLATE_EDGE_LIGHT, 0.8);
    img.vline(x + w, y - 1, y + h + 1, Look::PLATE_EDGE_LIGHT, 0.8);
}

// A dark line with a faint light line beneath it gives an engraved look; GrooveV does the same
// with the light line to the right.
void GrooveH(Image& img, int x0, int x1, int y) {
    img.hline(x0, x1, y, Look::GROOVE);
    img.hline(x0, x1, y + 1, Look::PLATE_EDGE_LIGHT, 0.55);
}

void GrooveV(Image& img, int x, int y0, int y1) {
    img.vline(x, y0, y1, Look::GROOVE);
    img.vline(x + 1, y0, y1, Look::PLATE_EDGE_LIGHT, 0.55);
}

// The head is a dark disc of radius 4.4, then a shaded disc of radius 3.6, then two crossing
// slots. Each fill is clipped to a small box around the centre, wide enough for the 4.4 radius
// plus a margin.
void Screw(Image& img, double cx, double cy) {
    img.fillShapeSolid(int(cx) - 6, int(cy) - 6, int(cx) + 7, int(cy) + 7,
                       [=](double px, double py) { return sdCircle(px, py, cx, cy, 4.4); }, rgb(16, 17, 20));
    img.fillShape(int(cx) - 6, int(cy) - 6, int(cx) + 7, int(cy) + 7,
                  [=](double px, double py) { return sdCircle(px, py, cx, cy, 3.6); },
                  [=](double px, double py) {
                      // px - cx + py - cy runs from about -6 at the upper left to +6 at the lower
                      // right, so t goes from 0 to 1 and the face fades from light to dark.
                      double t = clamp01((px - cx + py - cy + 6) / 12);
                      return mix(rgb(150, 154, 160), rgb(70, 73, 80), t);
                  });
    const double a = 0.5;
    for (int k = 0; k < 2; ++k) {
        // Angle 0.5 tilts the first slot; k = 1 adds a quarter turn, so the two 5.2-px slots cross
        // at right angles.
        double ang = a + k * 3.14159265358979 / 2;
        double dx = std::cos(ang) * 2.6, dy = std::sin(ang) * 2.6;
        img.fillShapeSolid(int(cx) - 5, int(cy) - 5, int(cx) + 6, int(cy) + 6,
                           [=](double px, double py) { return sdSegment(px, py, cx - dx, cy - dy, cx + dx, cy + dy, 0.55); },
                           rgb(30, 31, 35));
    }
}

void Legend(Image& img, int x, int y, const std::string& text, Rgb colour = Look::LEGEND) {
    DrawText(img, x, y, text, colour);
}
void LegendCentred(Image& img, int cx, int y, const std::string& text, Rgb colour = Look::LEGEND) {
    DrawTextCentred(img, cx, y, text, colour);
}
// The Tiny helpers use the tiny font and default to the dim legend colour; the Legend helpers use
// the default style in the full legend colour.
void Tiny(Image& img, int x, int y, const std::string& text, Rgb colour = Look::LEGEND_DIM) {
    DrawText(img, x, y, text, colour, TextStyle{FontSize::Tiny});
}
void TinyCentred(Image& img, int cx, int y, const std::string& text, Rgb colour = Look::LEGEND_DIM) {
    DrawTextCentred(img, cx, y, text, colour, TextStyle{FontSize::Tiny});
}

// A section heading: amber caps with a short rule either side.
void Heading(Image& img, int x0, int x1, int y, const std::string& text) {
    // The text is centred between x0 and x1, with a rule on each side that stops 4 px short of it.
    // For example, x0 10, x1 206 and a 50-px text give cx 108 and tx 83, so the left rule runs
    // from 10 to 79.
    const int w = TextWidth(text, TextStyle{});
    const int cx = (x0 + x1) / 2, tx = cx - w / 2;
    DrawText(img, tx, y, text, Look::AMBER);
    img.hline(x0, tx - 4, y + 3, Look::LEGEND_DIM, 0.6);
    img.hline(tx + w + 4, x1, y + 3, Look::LEGEND_DIM, 0.6);
}

// Unlike a blend, this overwrites the area. Each row is mixed toward a warm tint by 0.10 x (1 -
// j/h), which gives 10% on the top row and fades toward 0 at the bottom.
void Glass(Image& img, int x, int y, int w, int h) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            Rgb c = mix(Look::GLASS, rgb(60, 44, 30), 0.10 * (1.0 - double(j) / h));
            img.set(x + i, y + j, c);
        }
}

}  // namespace

// Starts from a plain plate and draws edges, screws, grooves, headings and legends. It pastes each
// control's resting image from controls by numeric id. Glass and bezels are drawn before the text
// and pastes that sit on them.
Image PaintBackground(const std::vector<SkinBitmap>& controls) {
    Image img(PAGE_W, PAGE_H, Look::PLATE);

    // Panel edge and corner screws.
    img.hline(0, PAGE_W, 0, Look::PLATE_EDGE_LIGHT);
    // Light top and left edges and dark bottom and right edges make the panel look raised; a
    // fainter light line on row 1 softens the top.
    img.vline(0, 0, PAGE_H, Look::PLATE_EDGE_LIGHT);
    img.hline(0, PAGE_W, PAGE_H - 1, rgb(14, 15, 17));
    img.vline(PAGE_W - 1, 0, PAGE_H, rgb(14, 15, 17));
    img.hline(1, PAGE_W - 1, 1, Look::PLATE_EDGE_LIGHT, 0.4);
    // Screw centres are 8.5 px in from each corner, so each 13-px clip box stays inside the page.
    Screw(img, 8.5, 8.5);
    Screw(img, PAGE_W - 8.5, 8.5);
    Screw(img, 8.5, PAGE_H - 8.5);
    Screw(img, PAGE_W - 8.5, PAGE_H - 8.5);

    // Title.
    TextStyle big{FontSize::Small, 2, 1, true};
    DrawText(img, 22, 7, "LX", Look::AMBER, big);
    // The second and third title words are placed by measuring the text before them, trailing
    // space included, so the gaps follow the font. The last word adds 2 px and drops to y 14 in
    // the normal dim font.
    DrawText(img, 22 + TextWidth("LX ", big), 7, "VANTRE", Look::LEGEND, big);
    Legend(img, 22 + TextWidth("LX VANTRE ", big) + 2, 14, "REVERB", Look::LEGEND_DIM);

    // Sections: levels | room | dial, damping and pre-delay; brand strip below.
    GrooveV(img, 212, 30, 214);
    GrooveV(img, 363, 30, 214);
    GrooveH(img, 6, PAGE_W - 6, 216);

    // --- Levels ---
    Heading(img, 10, 206, 25, "PEAK LEVEL");
    // Each bezel is 121 x 18, framing the meter image pasted at the same spot.
    for (Spot m : {METER_IN, METER_OUT}) Bezel(img, m.x, m.y, 121, 18);
    img.paste(Find(controls, 107), METER_IN.x, METER_IN.y);
    img.paste(Find(controls, 108), METER_OUT.x, METER_OUT.y);
    Legend(img, 12, METER_IN.y + 6, "IN");
    Legend(img, 12, METER_OUT.y + 6, "OUT");
    for (Spot m : {METER_IN, METER_OUT}) {
        Tiny(img, 34, m.y + 2, "L");
        Tiny(img, 34, m.y + 11, "R");
    }
    // Shared dB scale between the two meters, where the editor puts each level.
    struct Mark {
        int column;
        const char* text;
    };
    // Columns are pixel offsets into the 121-px meter. 60 and 100 match the colour steps in
    // LedColour, so the -12 and -3 labels sit where green turns yellow and yellow turns red.
    const Mark marks[] = {{20, "-48"}, {40, "-24"}, {60, "-12"}, {80, "-6"}, {100, "-3"}, {121, "0"}};
    // Ticks go on the row just below the 18-row input meter and on the row two above the output
    // meter.
    const int scaleTop = METER_IN.y + 18 + 1, scaleBottom = METER_OUT.y - 2;
    for (const Mark& mk : marks) {
        // The -1 puts column 121 on the meter's last pixel. Labels are centred one pixel right of
        // their tick, except the final 0, which is centred on it.
        int x = METER_IN.x + mk.column - 1;
        img.set(x, scaleTop, Look::LEGEND_DIM);
        img.set(x, scaleBottom, Look::LEGEND_DIM);
        TinyCentred(img, x + (mk.column == 121 ? 0 : 1), scaleTop + 2, mk.text, Look::LEGEND);
    }
    Tiny(img, 167, scaleTop + 2, "dB", Look::LEGEND);

    Heading(img, 10, 206, 104, "GAIN");
    Legend(img, 8, SLIDER_IN.y + 2, "IN");
    Legend(img, 8, SLIDER_OUT.y + 2, "OUT");
    Legend(img, 8, SLIDER_MIX.y + 2, "MIX");
    img.paste(Find(controls, 116), SLIDER_IN.x, SLIDER_IN.y);
    img.paste(Find(controls, 116), SLIDER_OUT.x, SLIDER_OUT.y);
    img.paste(Find(controls, 116), SLIDER_MIX.x, SLIDER_MIX.y);
    // Offset 11 is where the track art puts its first knob-centre tick.
    TinyCentred(img, SLIDER_MIX.x + 11, SLIDER_MIX.y + 13, "DRY");
    TinyCentred(img, SLIDER_MIX.x + 131, SLIDER_MIX.y + 13, "WET");
    TinyCentred(img, SLIDER_IN.x + 11, SLIDER_IN.y - 7, "-70");
    TinyCentred(img, SLIDER_IN.x + 131, SLIDER_IN.y - 7, "0");
    // Number windows are 29 x 13, filled with glass before their frame is drawn.
    for (Spot d : {DISP_IN, DISP_OUT, DISP_MIX}) {
        Glass(img, d.x, d.y, 29, 13);
        Bezel(img, d.x, d.y, 29, 13);
    }

    img.paste(Find(controls, 110), BTN_COMPARE.x, BTN_COMPARE.y);
    img.paste(Find(controls, 110), BTN_MONO.x, BTN_MONO.y);
    LegendCentred(img, BTN_COMPARE.x + 20, BTN_COMPARE.y + 18, "COMPARE");
    LegendCentred(img, BTN_MONO.x + 20, BTN_MONO.y + 18, "MONO OUT");

    // --- Room ---
    Heading(img, 218, 358, 25, "PROGRAM");
    const int lcdX = 217, lcdY = 34, lcdW = 141, lcdH = 57;
    Glass(img, lcdX, lcdY, lcdW, lcdH);
    Bezel(img, lcdX, lcdY, lcdW, lcdH);
    Heading(img, 218, 358, 104, "ROOM");
    LegendCentred(img, INDICATOR_TYPE.x + 29, 113, "TYPE");
    LegendCentred(img, INDICATOR_DIFFUSION.x + 29, 113, "DIFFUSION");
    Bezel(img, INDICATOR_TYPE.x, INDICATOR_TYPE.y, SCREEN_W, SCREEN_H);
    Bezel(img, INDICATOR_DIFFUSION.x, INDICATOR_DIFFUSION.y, SCREEN_W, SCREEN_H);
    // crop picks one frame of each multi-frame strip as the resting image: the third frame (x = 2
    // x SCREEN_W) and the eighth (x = 7 x SCREEN_W).
    img.paste(Find(controls, 133).crop(2 * SCREEN_W, 0, SCREEN_W, SCREEN_H), INDICATOR_TYPE.x, INDICATOR_TYPE.y);
    img.paste(Find(controls, 132).crop(7 * SCREEN_W, 0, SCREEN_W, SCREEN_H), INDICATOR_DIFFUSION.x,
              INDICATOR_DIFFUSION.y);
    img.paste(Find(controls, 115), SLIDER_TYPE.x, SLIDER_TYPE.y);
    img.paste(Find(controls, 115), SLIDER_DIFFUSION.x, SLIDER_DIFFUSION.y);
    // Labels sit 17 px apart, at offsets 11, 28 and 45 of the short fader.
    TinyCentred(img, SLIDER_TYPE.x + 11, SLIDER_TYPE.y + 14, "H");
    TinyCentred(img, SLIDER_TYPE.x + 28, SLIDER_TYPE.y + 14, "C");
    TinyCentred(img, SLIDER_TYPE.x + 45, SLIDER_TYPE.y + 14, "R");
    TinyCentred(img, SLIDER_DIFFUSION.x + 11, SLIDER_DIFFUSION.y + 14, "-");
    TinyCentred(img, SLIDER_DIFFUSION.x + 28, SLIDER_DIFFUSION.y + 14, "0");
    TinyCentred(img, SLIDER_DIFFUSION.x + 45, SLIDER_DIFFUSION.y + 14, "+");

    // --- Dial, damping, pre-delay ---
    Heading(img, 368, 544, 25, "SELECT");
    // One image serves all three select buttons; their legends go 45 px to the right.
    for (Spot b : {BTN_PRESET, BTN_DECAY, BTN_SIZE}) img.paste(Find(controls, 110), b.x, b.y);
    Legend(img, BTN_PRESET.x + 45, BTN_PRESET.y + 4, "PRESET");
    Legend(img, BTN_DECAY.x + 45, BTN_DECAY.y + 4, "DECAY");
    Legend(img, BTN_SIZE.x + 45, BTN_SIZE.y + 4, "SIZE");
    img.paste(Find(controls, 112), DIAL.x, DIAL.y);
    // MIN and MAX sit near the two ends of the dial, 58 rows below its top.
    TinyCentred(img, DIAL.x + 6, DIAL.y + 58, "MIN");
    TinyCentred(img, DIAL.x + 51, DIAL.y + 58, "MAX");

    Heading(img, 368, 460, 104, "DAMPING");
    Bezel(img, PAD.x, PAD.y, SCREEN_W, SCREEN_H);
    img.paste(Find(controls, 131), PAD.x, PAD.y);
    img.paste(Find(controls, 122), SLIDER_HI.x, SLIDER_HI.y);
    img.paste(Find(controls, 115), SLIDER_LO.x, SLIDER_LO.y);
    {
        // HIGH reads downward beside its vertical fader.
        const char* letters = "HIGH";
        // Letters are stacked 9 px apart, one std::string each, beside the vertical fader.
        for (int i = 0; i < 4; ++i)
            DrawText(img, SLIDER_HI.x + 15, SLIDER_HI.y + 10 + i * 9, std::string(1, letters[i]), Look::LEGEND);
    }
    LegendCentred(img, SLIDER_LO.x + 28, SLIDER_LO.y + 14, "LOW");

    Heading(img, 466, 544, 104, "EARLY");
    LegendCentred(img, 495, 114, "PRE-DELAY");
    img.paste(Find(controls, 125), BTN_UP.x, BTN_UP.y);
    img.paste(Find(controls, 127), BTN_DOWN.x, BTN_DOWN.y);
    Glass(img, DISP_PREDELAY.x, DISP_PREDELAY.y, 30, 13);
    Bezel(img, DISP_PREDELAY.x, DISP_PREDELAY.y, 30, 13);
    Legend(img, DISP_PREDELAY.x + 34, DISP_PREDELAY.y + 3, "ms");

    // Brand strip.
    Legend(img, 22, 227, "DIGITAL ROOM REVERBERATION", Look::LEGEND_DIM);
    // The x position comes from the word's width, so the text ends 22 px from the right edge,
    // matching the 22-px left margin of the strip legend.
    DrawText(img, PAGE_W - 22 - TextWidth("ORVANE", TextStyle{FontSize::Small, 1, 2}), 227, "ORVANE",
             Look::LEGEND_DIM, TextStyle{FontSize::Small, 1, 2});
    return img;
}
