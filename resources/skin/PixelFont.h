#pragma once
// Bitmap fonts for the panel legends: a 5 x 7 dot font and a 3 x 5 one for
// scales, drawn dot by dot (optionally enlarged, with softened dots).

#include <string>

#include "Raster.h"

enum class FontSize { Small, Tiny };

struct TextStyle {
    FontSize size = FontSize::Small;
    int scale = 1;        // each dot becomes scale x scale pixels
    double spacing = 1;   // pixels between glyphs, before scaling
    bool roundDots = false;
};

// Width in pixels of a text in a style.
int TextWidth(const std::string& text, const TextStyle& style);
int TextHeight(const TextStyle& style);

// Draws with the top-left corner at (x, y).
void DrawText(Image& img, int x, int y, const std::string& text, Rgb colour, const TextStyle& style = {},
              double alpha = 1.0);
// Centred on x.
void DrawTextCentred(Image& img, int cx, int y, const std::string& text, Rgb colour, const TextStyle& style = {},
                     double alpha = 1.0);
