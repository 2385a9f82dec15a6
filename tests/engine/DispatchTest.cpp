// Which values each identifier recomputes: every step named for it takes the
// new record's values, every other step keeps the old ones.

#include <gtest/gtest.h>

#include <memory>

#include "EngineTestSupport.h"

namespace {

// A record in which every field differs from preset 0, far enough that each
// step's results differ too.
ReverbParams everythingDifferent() {
    ReverbParams p = preset(0);
    p.mixPercent = 30;
    p.inputGainDb = -3;
    p.outputGainDb = -2;
    p.decayTenths = 40;
    p.lateLevelDb = 2;
    p.hiDampIndex = 3;
    p.hiDampTrim = 5;
    p.loDampIndex = 2;
    p.loDampTrim = -4;
    p.lateDelayMs = 7;
    p.diffusionTrim = 9;
    p.roomType = 1;
    p.roomSize = 4;
    p.earlyLevelDb = -3;
    p.earlyToneIndex = 2;
    p.earlyToneTrim = 10;
    p.earlyDelayMs = 5;
    p.reverbLevelDb = -2;
    return p;
}

struct DispatchCase {
    ParamId id;
    int steps;
};

const DispatchCase kCases[] = {
    {-1, ALL_STEPS},
    {-2, ALL_STEPS & ~(MIX | INPUT_GAIN | OUTPUT_GAIN)},
    {0, MIX},
    {1, INPUT_GAIN},
    {2, OUTPUT_GAIN},
    {3, LOOP_FILTERS | DIFFUSION},
    {5, PATH_LEVELS},
    {6, LOOP_FILTERS | DIFFUSION | LATE_LOW_PASS | EQUALISER | TAP_GAINS},
    {7, LOOP_FILTERS | DIFFUSION | LATE_LOW_PASS | EQUALISER | TAP_GAINS},
    {8, LOOP_FILTERS | DIFFUSION},
    {9, LOOP_FILTERS | DIFFUSION},
    {10, LATE_PRE_DELAY},
    {11, DIFFUSION},
    {12, PATH_LEVELS | LATE_PRE_DELAY | TAP_POSITIONS | TAP_GAINS | EQUALISER},
    {13, PATH_LEVELS | LATE_PRE_DELAY | TAP_POSITIONS | TAP_GAINS | EQUALISER},
    {14, PATH_LEVELS},
    {15, EQUALISER | TAP_GAINS},
    {16, EQUALISER | TAP_GAINS},
    {17, TAP_POSITIONS},
    {18, PATH_LEVELS},
};

TEST(Dispatch, EachIdentifierRecomputesItsSteps) {
    const ReverbParams oldRecord = preset(0);
    const ReverbParams newRecord = everythingDifferent();
    std::unique_ptr<ReverbEngine> before(makeEngine(44100, 2, 2, oldRecord));
    std::unique_ptr<ReverbEngine> after(makeEngine(44100, 2, 2, newRecord));
    // The late signs are constants; every other step must tell the records apart.
    for (int step = 1; step < LATE_SIGNS; step <<= 1)
        ASSERT_FALSE(sameStep(step, before->coefficients(), after->coefficients())) << "step " << step;

    for (const DispatchCase& c : kCases) {
        std::unique_ptr<ReverbEngine> e(makeEngine(44100, 2, 2, oldRecord));
        ASSERT_EQ(1, e->apply(c.id, newRecord));
        for (int step = 1; step < LATE_SIGNS; step <<= 1) {
            const ReverbCoefficients& expected =
                (c.steps & step) ? after->coefficients() : before->coefficients();
            EXPECT_TRUE(sameStep(step, expected, e->coefficients()))
                << "id " << c.id << " step " << step;
        }
    }
}

// Changing the room keeps the user's offsets: only the model values move.
TEST(Dispatch, RoomChangeKeepsUserOffsets) {
    ReverbParams p = preset(0);
    p.earlyDelayMs = 20;
    p.lateDelayMs = 10;
    std::unique_ptr<ReverbEngine> e(makeEngine(44100, 2, 2, p));
    p.roomSize = 4;  // LARGE: early 25 ms, late 50 ms
    e->apply(13, p);
    const int u = 441;
    EXPECT_EQ((25 + 20) * u / 10, e->coefficients().tapDelay[0][3]);  // type 2, channel 0, time 0
    EXPECT_EQ((50 + 10) * 441 / 10, e->coefficients().latePreDelay);
}

}  // namespace
