#pragma once
// Constant tables the coefficients are derived from. Every lookup clamps its
// index into the table, so a record with out-of-range indices still reads
// only table memory.

struct RoomModel {
    int sizePercent;
    int earlyTonePercent;
    int earlyPreDelayMs;
    int earlyLevelDb;
    int latePreDelayMs;
};

struct HiDampRow {
    int crossoverHz;
    int ratioPercent;   // high-band decay in percent of the mid-band decay
    int lowPassHz;      // late input low-pass
};

struct LoDampRow {
    int crossoverHz;
    int ratioPercent;
};

struct EarlyTap {
    int timeTenthsMs;   // at 100 % room size
    int levelTenthsDb;
    int lowPassHz;      // at 100 % tone
    int polarity;       // +1 or -1
    int slot;           // output slot 0..7
};

struct PeakingRow {
    double centreHz;
    int bandwidthIndex;
    int gainTenthsDb;
};

struct EarlyToneRow {
    int tonePercent;
    PeakingRow section[2];
};

namespace ReverbTables {

constexpr int ROOM_TYPES = 3;
constexpr int ROOM_SIZES = 9;
constexpr int DAMP_ROWS = 8;
constexpr int LATE_LINES = 7;
constexpr int TAPS_PER_CHANNEL = 8;
constexpr int TONE_ROWS_PER_TYPE = 8;
constexpr int BANDWIDTHS = 17;

extern const RoomModel roomModels[ROOM_TYPES][ROOM_SIZES];
extern const HiDampRow hiDampRows[DAMP_ROWS];
extern const LoDampRow loDampRows[DAMP_ROWS];
extern const double lateTimesA[LATE_LINES];   // loop times the decay gains are computed from
extern const double lateTimesB[LATE_LINES];   // second set; the longer of the two sizes each line
extern const EarlyTap earlyTaps[2 * ROOM_TYPES * TAPS_PER_CHANNEL];
extern const EarlyToneRow earlyToneRows[ROOM_TYPES * TONE_ROWS_PER_TYPE];
extern const double bandwidthOctaves[BANDWIDTHS];
// Each +1 or -1; the late sums add or subtract accordingly.
inline constexpr int lateSignLeft[LATE_LINES] = {-1, -1, -1, -1, -1, -1, -1};
inline constexpr int lateSignRight[LATE_LINES] = {1, -1, 1, 1, 1, 1, 1};

int clampIndex(int index, int count);

const RoomModel& roomModel(int roomType, int roomSize);
const HiDampRow& hiDampRow(int index);
const LoDampRow& loDampRow(int index);
// The eight taps of one output channel (0 or 1) for a room type.
const EarlyTap* earlyTapRows(int channel, int roomType);
const EarlyToneRow& earlyToneRow(int roomType, int row);
double bandwidth(int index);

}  // namespace ReverbTables
