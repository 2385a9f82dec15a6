#include "FactoryPresets.h"

// mix, in dB, out dB, decay, late dB, hi idx, hi trim, lo idx, lo trim, late ms,
// diffusion, type, size, early dB, tone idx, tone trim, early ms, level dB, name
const ReverbParams FactoryPresets[FACTORY_PRESET_COUNT] = {
    {50, 0, 0, 25, 0, 1, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, "Default"},
    {50, 0, 0, 12, 0, 4, 0, 4, 0, 0, 0, 2, 1, 0, 0, 0, 0, -4, "Bright Room"},
    {50, 0, 0, 17, 0, 2, 0, 2, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, "Small Hall"},
    {50, 0, 0, 30, 1, 3, 0, 3, 0, 0, 0, 1, 5, 4, 0, 0, 0, -4, "Church"},
    {50, 0, 0, 30, 0, 3, 0, 3, 0, 0, 0, 2, 6, 0, 0, 0, 0, -3, "Grand Hall"},
    {50, 0, 0, 60, 2, 2, 0, 2, 0, 0, 0, 0, 7, 4, 0, 0, 0, -3, "Cathedral"},
    {50, 0, 0, 23, 0, 2, 0, 2, 0, 0, 0, 2, 8, -50, 0, 0, 0, -4, "Spring Reverb"},
    {50, 0, 0, 8, 0, 0, 0, 0, 0, 0, 20, 2, 4, -10, 0, 0, 0, 0, "Drum Room"},
    {50, 0, 0, 9, 6, 0, 0, 1, 0, 0, 25, 2, 8, -20, 0, 0, 0, 0, "Gate"},
    {50, 0, 0, 16, 2, 2, 0, 2, 0, 0, -25, 1, 2, 4, 0, 0, 0, 0, "Tiny box"},
};

const char* const RoomSizeNames[ROOM_SIZE_COUNT] = {
    "BOX", "TINY", "SMALL", "MEDIUM", "LARGE", "XTRA LARGE", "GRAND", "HUGE", "SPRING",
};
