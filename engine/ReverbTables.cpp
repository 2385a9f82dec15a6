#include "ReverbTables.h"

namespace ReverbTables {

// size %, early tone %, early pre-delay ms, early level dB, late pre-delay ms
const RoomModel roomModels[ROOM_TYPES][ROOM_SIZES] = {
    {
        {20, 110, 10, 5, 20},
        {40, 108, 12, 5, 30},
        {50, 106, 15, 4, 30},
        {70, 102, 18, 3, 36},
        {100, 100, 25, 2, 50},
        {120, 95, 30, 1, 60},
        {140, 90, 38, -1, 80},
        {160, 85, 50, -3, 120},
        {160, 85, 0, -50, 0},
    },
    {
        {25, 110, 10, 5, 20},
        {40, 108, 12, 5, 30},
        {60, 106, 15, 4, 30},
        {90, 102, 18, 3, 36},
        {125, 100, 25, 2, 50},
        {150, 95, 30, 1, 60},
        {200, 90, 38, -1, 80},
        {255, 85, 50, -3, 120},
        {160, 85, 0, -50, 0},
    },
    {
        {20, 110, 10, 5, 20},
        {40, 108, 15, 5, 30},
        {50, 106, 15, 4, 30},
        {70, 102, 18, 3, 36},
        {100, 100, 25, 2, 50},
        {120, 95, 30, 1, 60},
        {150, 90, 38, -1, 80},
        {190, 85, 50, -3, 120},
        {160, 85, 0, -50, 0},
    },
};

const HiDampRow hiDampRows[DAMP_ROWS] = {
    {817, 50, 1250},  {1300, 60, 1600}, {1630, 70, 1600},  {2000, 75, 2000},
    {2500, 83, 2500}, {3160, 120, 2500}, {4600, 150, 3150}, {5000, 150, 3500},
};

const LoDampRow loDampRows[DAMP_ROWS] = {
    {398, 180}, {316, 130}, {159, 107}, {251, 96},
    {398, 85},  {501, 65},  {501, 45},  {794, 20},
};

const double lateTimesA[LATE_LINES] = {
    0.0271108, 0.0302875, 0.0341342, 0.0375592, 0.0408842, 0.0484308, 0.0507692,
};

const double lateTimesB[LATE_LINES] = {
    0.0266708, 0.0402875, 0.0441342, 0.0475592, 0.0508842, 0.0584308, 0.0607692,
};

// time (0.1 ms), level (0.1 dB), low-pass Hz, polarity, slot
const EarlyTap earlyTaps[2 * ROOM_TYPES * TAPS_PER_CHANNEL] = {
    // channel 0, type 0
    {0, -15, 4730, -1, 6}, {7, -75, 2590, -1, 0}, {260, -55, 3350, 1, 3}, {267, -115, 2590, 1, 1},
    {650, -100, 3350, 1, 4}, {720, -55, 4730, -1, 7}, {780, -40, 2590, 1, 2}, {1210, -75, 3350, -1, 5},
    // channel 0, type 1
    {0, -15, 3760, -1, 3}, {7, -75, 3070, 1, 0}, {90, -15, 2370, -1, 6}, {97, -85, 3070, 1, 1},
    {183, -30, 2370, -1, 7}, {190, -70, 3760, 1, 4}, {449, -30, 3070, -1, 2}, {536, -35, 3760, 1, 5},
    // channel 0, type 2
    {0, -45, 3760, -1, 3}, {60, -30, 2820, 1, 0}, {275, -40, 2240, 1, 6}, {380, -60, 3760, -1, 4},
    {510, -80, 3760, 1, 5}, {630, -40, 2820, 1, 1}, {820, -50, 2820, 1, 2}, {1010, -50, 2240, 1, 7},
    // channel 1, type 0
    {100, -15, 4730, 1, 6}, {106, -75, 2590, 1, 0}, {400, -55, 3350, -1, 3}, {407, -115, 2590, -1, 1},
    {690, -100, 3350, 1, 4}, {760, -55, 4730, 1, 7}, {820, -40, 2590, -1, 2}, {1250, -75, 3350, 1, 5},
    // channel 1, type 1
    {87, -15, 3760, -1, 0}, {94, -75, 3070, 1, 3}, {205, -15, 2370, 1, 6}, {212, -85, 3070, -1, 4},
    {272, -30, 2370, 1, 7}, {279, -70, 3760, -1, 1}, {578, -30, 3070, 1, 5}, {622, -35, 3760, -1, 2},
    // channel 1, type 2
    {100, -45, 3760, 1, 0}, {170, -30, 2820, -1, 3}, {342, -40, 2240, -1, 6}, {470, -60, 3760, 1, 1},
    {630, -80, 3760, -1, 2}, {713, -40, 2820, 1, 4}, {899, -50, 2820, -1, 5}, {1034, -50, 2240, 1, 7},
};

// tone %; two peaking sections (centre Hz, bandwidth index, gain 0.1 dB)
const EarlyToneRow earlyToneRows[ROOM_TYPES * TONE_ROWS_PER_TYPE] = {
    // type 0
    {20, {{129.6, 12, 30}, {1780, 13, -29}}},
    {60, {{145.4, 11, -10}, {1260, 11, 10}}},
    {100, {{145.4, 11, -22}, {1260, 11, 24}}},
    {125, {{145.4, 12, -38}, {1260, 11, 24}}},
    {150, {{145.4, 13, -45}, {1940, 12, 35}}},
    {185, {{172.8, 12, -50}, {2590, 12, 50}}},
    {200, {{172.8, 12, -50}, {3650, 13, 60}}},
    {200, {{172.8, 12, -50}, {3650, 13, 60}}},
    // type 1
    {20, {{129.6, 12, 30}, {1780, 13, -29}}},
    {60, {{149.6, 11, -10}, {1300, 11, 10}}},
    {100, {{149.6, 11, -27}, {1300, 11, 22}}},
    {110, {{149.6, 11, -45}, {1300, 11, 22}}},
    {160, {{149.6, 11, -50}, {1940, 12, 35}}},
    {185, {{172.8, 12, -60}, {2590, 12, 50}}},
    {200, {{172.8, 12, -60}, {3650, 13, 60}}},
    {200, {{172.8, 12, -60}, {3650, 13, 60}}},
    // type 2
    {20, {{129.6, 12, 30}, {1780, 13, -29}}},
    {60, {{145.4, 11, -10}, {1260, 11, 10}}},
    {100, {{145.4, 11, -22}, {1260, 11, 24}}},
    {110, {{145.4, 12, -38}, {1260, 11, 24}}},
    {160, {{145.4, 13, -45}, {1940, 12, 35}}},
    {185, {{172.8, 12, -50}, {2590, 12, 50}}},
    {200, {{172.8, 12, -50}, {3650, 13, 60}}},
    {200, {{172.8, 12, -50}, {3650, 13, 60}}},
};

const double bandwidthOctaves[BANDWIDTHS] = {
    0.1, 0.12, 0.16, 0.2, 0.25, 0.32, 0.4, 0.5, 0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5, 3.2, 4.0,
};

const int lateSignLeft[LATE_LINES] = {-1, -1, -1, -1, -1, -1, -1};
const int lateSignRight[LATE_LINES] = {1, -1, 1, 1, 1, 1, 1};

int clampIndex(int index, int count) {
    if (index < 0) return 0;
    if (index >= count) return count - 1;
    return index;
}

const RoomModel& roomModel(int roomType, int roomSize) {
    return roomModels[clampIndex(roomType, ROOM_TYPES)][clampIndex(roomSize, ROOM_SIZES)];
}

const HiDampRow& hiDampRow(int index) {
    return hiDampRows[clampIndex(index, DAMP_ROWS)];
}

const LoDampRow& loDampRow(int index) {
    return loDampRows[clampIndex(index, DAMP_ROWS)];
}

const EarlyTap* earlyTapRows(int channel, int roomType) {
    const int c = clampIndex(channel, 2);
    const int t = clampIndex(roomType, ROOM_TYPES);
    return &earlyTaps[(c * ROOM_TYPES + t) * TAPS_PER_CHANNEL];
}

const EarlyToneRow& earlyToneRow(int roomType, int row) {
    return earlyToneRows[clampIndex(roomType, ROOM_TYPES) * TONE_ROWS_PER_TYPE +
                         clampIndex(row, TONE_ROWS_PER_TYPE)];
}

double bandwidth(int index) {
    return bandwidthOctaves[clampIndex(index, BANDWIDTHS)];
}

}  // namespace ReverbTables
