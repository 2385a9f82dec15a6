// Draws the skin: every bitmap of ids 105..138 as an 8-bit BMP sharing one
// colour table. Deterministic, so the committed files can be checked against
// a fresh run.
//
//   skingen <output directory>

#include <cstdio>
#include <string>

#include "BmpWriter.h"
#include "SkinArt.h"
#include "SkinPalette.h"

std::vector<SkinBitmap> PaintSkin() {
    std::vector<SkinBitmap> list;
    auto add = [&](int id, const char* name, Image img, std::vector<uint8_t> opaque = {}) {
        list.push_back(SkinBitmap{id, name, std::move(img), std::move(opaque)});
    };

    add(106, "meter_lit", PaintMeter(true));
    add(107, "meter_in_unlit", PaintMeter(false));
    add(108, "meter_out_unlit", PaintMeter(false));
    add(109, "switch_on", PaintSwitch(0));
    add(110, "switch_off", PaintSwitch(1));
    add(111, "switch_disabled", PaintSwitch(2));
    add(112, "dial_face", PaintDialFace());
    {
        Image dot, mask;
        std::vector<uint8_t> opaque;
        PaintDot(&dot, &mask, &opaque);
        add(113, "dial_dot", dot, opaque);
        add(114, "dial_dot_mask", mask);
    }
    add(115, "track_short", PaintTrack(57));
    add(116, "track_long", PaintTrack(143));
    {
        Image knob, mask;
        std::vector<uint8_t> opaque;
        PaintKnob(0, false, &knob, &mask, &opaque);
        add(119, "knob_silver", knob, opaque);
        add(117, "knob_mask", mask);
        PaintKnob(1, false, &knob, &mask, &opaque);
        add(118, "knob_amber", knob, opaque);
        PaintKnob(2, false, &knob, &mask, &opaque);
        add(134, "knob_blue", knob, opaque);
        PaintKnob(0, true, &knob, &mask, &opaque);
        add(120, "knob_vertical", knob, opaque);
        add(121, "knob_vertical_mask", mask);
    }
    add(122, "track_vertical", PaintVerticalTrack());
    add(124, "arrow_up_on", PaintArrow(true, true));
    add(125, "arrow_up_off", PaintArrow(true, false));
    add(126, "arrow_down_on", PaintArrow(false, true));
    add(127, "arrow_down_off", PaintArrow(false, false));
    {
        Image shape, mask;
        std::vector<uint8_t> opaque;
        PaintShape(&shape, &mask, &opaque);
        add(128, "pad_shape", shape, opaque);
        add(129, "pad_shape_mask", mask);
    }
    add(130, "pad_lit", PaintPadLit());
    add(131, "pad_background", PaintPadBackground());
    add(132, "diffusion_strip", PaintDiffusionStrip());
    add(133, "roomtype_strip", PaintRoomTypeStrip());

    Image page = PaintBackground(list);
    // Display backgrounds are cut from the page, so text sits on seamless glass.
    using namespace Layout;
    add(123, "display_predelay", page.crop(DISP_PREDELAY.x, DISP_PREDELAY.y, 30, 13));
    add(135, "display_value", page.crop(DISP_IN.x, DISP_IN.y, 29, 13));
    add(136, "display_preset", page.crop(DISP_PRESET.x, DISP_PRESET.y, 125, 15));
    add(137, "display_decay", page.crop(DISP_DECAY.x, DISP_DECAY.y, 125, 15));
    add(138, "display_size", page.crop(DISP_SIZE.x, DISP_SIZE.y, 130, 15));
    add(105, "background", page);
    return list;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen <output directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto list = PaintSkin();
    int failures = 0;
    for (const auto& b : list) {
        char file[64];
        std::snprintf(file, sizeof file, "%d_%s.bmp", b.id, b.name.c_str());
        const std::string path = dir + "/" + file;
        auto indices = Quantise(b.image, b.opaque.empty() ? nullptr : &b.opaque);
        if (!WriteBmp8(path, b.image.w, b.image.h, indices)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    std::printf("skingen: wrote %zu bitmaps to %s\n", list.size() - failures, dir.c_str());
    return failures ? 1 : 0;
}
