#pragma once
// Painters of the skin's 34 bitmaps. Colours, sizes and the editor's control
// positions they are drawn for live here; main.cpp writes the files.

#include <cstdint>
#include <string>
#include <vector>

#include "Raster.h"

namespace Look {
// Every control sits on the flat plate colour, so their own images blend in.
const Rgb PLATE = rgb(47, 50, 56);
const Rgb PLATE_DARK = rgb(28, 30, 34);
const Rgb PLATE_EDGE_LIGHT = rgb(78, 82, 90);
const Rgb GROOVE = rgb(22, 23, 27);
const Rgb LEGEND = rgb(206, 210, 216);
const Rgb LEGEND_DIM = rgb(138, 144, 154);
const Rgb AMBER = rgb(255, 170, 52);
const Rgb AMBER_BRIGHT = rgb(255, 226, 150);
const Rgb AMBER_DIM = rgb(120, 62, 10);
const Rgb GLASS = rgb(20, 13, 8);
const Rgb SLOT = rgb(12, 12, 14);
}  // namespace Look

// Where the editor puts each control (top-left, page pixels).
namespace Layout {
constexpr int PAGE_W = 550, PAGE_H = 250;
struct Spot {
    int x, y;
};
constexpr Spot METER_IN{41, 38}, METER_OUT{41, 66};
constexpr Spot BTN_MONO{139, 186}, BTN_COMPARE{31, 186};
constexpr Spot BTN_PRESET{372, 37}, BTN_DECAY{372, 56}, BTN_SIZE{372, 75};
constexpr Spot BTN_UP{477, 132}, BTN_DOWN{477, 170};
constexpr Spot DISP_PREDELAY{479, 154};
constexpr Spot SLIDER_MIX{31, 164}, SLIDER_IN{31, 123}, SLIDER_OUT{31, 143};
constexpr Spot DISP_MIX{176, 163}, DISP_IN{176, 122}, DISP_OUT{176, 142};
constexpr Spot SLIDER_TYPE{220, 185}, SLIDER_DIFFUSION{296, 185}, SLIDER_LO{373, 185}, SLIDER_HI{438, 122};
constexpr Spot DIAL{468, 34};
constexpr Spot PAD{372, 121};
constexpr Spot DISP_PRESET{223, 36}, DISP_DECAY{223, 55}, DISP_SIZE{223, 73};
constexpr Spot INDICATOR_DIFFUSION{295, 121}, INDICATOR_TYPE{219, 121};
}  // namespace Layout

struct SkinBitmap {
    int id;
    std::string name;
    Image image;
    // Non-zero where a masked image must stay opaque (never palette index 0).
    std::vector<uint8_t> opaque;
};

// Control images (each on the plate colour where it shows the panel).
Image PaintSwitch(int kind);  // 0 on, 1 off, 2 disabled
Image PaintArrow(bool up, bool on);
Image PaintMeter(bool lit);
Image PaintDialFace();
void PaintDot(Image* dot, Image* mask, std::vector<uint8_t>* opaque);
Image PaintTrack(int width);
Image PaintVerticalTrack();
void PaintKnob(int colour, bool vertical, Image* knob, Image* mask, std::vector<uint8_t>* opaque);

// Screens of the middle and right sections.
Image PaintPadBackground();
Image PaintPadLit();
void PaintShape(Image* shape, Image* mask, std::vector<uint8_t>* opaque);
Image PaintDiffusionStrip();  // 17 frames
Image PaintRoomTypeStrip();   // 3 frames
constexpr int SCREEN_W = 58, SCREEN_H = 56;

// The page, with every control's resting image placed where it will sit.
Image PaintBackground(const std::vector<SkinBitmap>& controls);

std::vector<SkinBitmap> PaintSkin();
