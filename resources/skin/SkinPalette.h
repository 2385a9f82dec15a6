#pragma once
// The skin's one 256-colour table, shared by every bitmap, and the reduction
// of an RGB picture to it. Index 0 is black and 255 white (the masks rely on
// both); 158 is the amber of the information displays and 255 the white of
// the value displays, as the editor names them by palette index.

#include <array>
#include <cstdint>
#include <vector>

#include "Raster.h"

struct PaletteEntry {
    uint8_t r, g, b;
};

namespace SkinColour {
constexpr int BLACK = 0;
constexpr int AMBER_TEXT = 158;
constexpr int WHITE = 255;
}  // namespace SkinColour

const std::array<PaletteEntry, 256>& SkinPalette();
Rgb PaletteRgb(int index);

// Nearest palette index per pixel. Where keepInside is given and non-zero,
// index 0 is avoided so that a masked image never turns transparent there.
std::vector<uint8_t> Quantise(const Image& img, const std::vector<uint8_t>* keepInside = nullptr);
