#pragma once
// Everything apply derives from a record and the sample rate: the gains,
// positions and filter coefficients the network and the block driver use.

#include "ReverbTables.h"

// One-pole low-pass as stored: y = pole * y + gain * x, gain = 1 - pole.
struct PolePair {
    double gain;
    double pole;
};

// Three-band loop filter of one late line: a low and a high one-pole branch
// around a direct path.
struct LoopFilterCoefficients {
    double lowGain;
    double lowPole;
    double highGain;
    double highPole;
    double direct;
};

// Feedback terms are stored with the sign they are added with.
struct PeakingSection {
    double b0, b1, b2;
    double a1, a2;
};

struct ReverbCoefficients {
    static constexpr int LATE_LINES = ReverbTables::LATE_LINES;
    static constexpr int TAPS = ReverbTables::TAPS_PER_CHANNEL;
    static constexpr int GROUPS = 3;

    float dry = 0, wet = 0;
    float inGain = 0, outGain = 0;
    float earlyGain = 0, lateGain = 0;

    double diffuserGain = 0;
    PolePair lateLowPass = {};
    LoopFilterCoefficients loop[LATE_LINES] = {};
    int latePreDelay = 0;                 // samples behind the newest pre-delay sample

    int tapDelay[2][TAPS] = {};           // per channel, indexed by output slot
    float tapGain[2][TAPS] = {};
    PolePair groupPole[2][GROUPS] = {};
    PeakingSection equaliser[2][2] = {};  // per channel: section 1, section 2

    int lateSignLeft[LATE_LINES] = {};
    int lateSignRight[LATE_LINES] = {};
};
