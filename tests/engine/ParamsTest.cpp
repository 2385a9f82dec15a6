// The record, the factory presets and which identifiers apply accepts.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "EngineTestSupport.h"

namespace {

struct PresetRow {
    const char* name;
    int decay, late, hi, lo, lateMs, diffusion, type, size, early, earlyMs, level;
};

const PresetRow kPresets[10] = {
    {"Default", 25, 0, 1, 0, 0, 0, 2, 2, 0, 0, 0},
    {"Bright Room", 12, 0, 4, 4, 0, 0, 2, 1, 0, 0, -4},
    {"Small Hall", 17, 0, 2, 2, 0, 0, 2, 2, 0, 0, 0},
    {"Church", 30, 1, 3, 3, 0, 0, 1, 5, 4, 0, -4},
    {"Grand Hall", 30, 0, 3, 3, 0, 0, 2, 6, 0, 0, -3},
    {"Cathedral", 60, 2, 2, 2, 0, 0, 0, 7, 4, 0, -3},
    {"Spring Reverb", 23, 0, 2, 2, 0, 0, 2, 8, -50, 0, -4},
    {"Drum Room", 8, 0, 0, 0, 0, 20, 2, 4, -10, 0, 0},
    {"Gate", 9, 6, 0, 1, 0, 25, 2, 8, -20, 0, 0},
    {"Tiny box", 16, 2, 2, 2, 0, -25, 1, 2, 4, 0, 0},
};

TEST(FactoryPresets, MatchTheTableInOrder) {
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        SCOPED_TRACE(i);
        const ReverbParams& p = FactoryPresets[i];
        const PresetRow& r = kPresets[i];
        EXPECT_STREQ(r.name, p.name);
        EXPECT_EQ(50, p.mixPercent);
        EXPECT_EQ(0, p.inputGainDb);
        EXPECT_EQ(0, p.outputGainDb);
        EXPECT_EQ(r.decay, p.decayTenths);
        EXPECT_EQ(r.late, p.lateLevelDb);
        EXPECT_EQ(r.hi, p.hiDampIndex);
        EXPECT_EQ(0, p.hiDampTrim);
        EXPECT_EQ(r.lo, p.loDampIndex);
        EXPECT_EQ(0, p.loDampTrim);
        EXPECT_EQ(r.lateMs, p.lateDelayMs);
        EXPECT_EQ(r.diffusion, p.diffusionTrim);
        EXPECT_EQ(r.type, p.roomType);
        EXPECT_EQ(r.size, p.roomSize);
        EXPECT_EQ(r.early, p.earlyLevelDb);
        EXPECT_EQ(0, p.earlyToneIndex);
        EXPECT_EQ(0, p.earlyToneTrim);
        EXPECT_EQ(r.earlyMs, p.earlyDelayMs);
        EXPECT_EQ(r.level, p.reverbLevelDb);
        // The rest of the name field is zero, so records compare byte for byte.
        const size_t len = std::strlen(p.name);
        for (size_t k = len; k < sizeof p.name; ++k) ASSERT_EQ(0, p.name[k]);
    }
}

TEST(FactoryPresets, RoomSizeNames) {
    const char* expected[9] = {"BOX", "TINY", "SMALL", "MEDIUM", "LARGE",
                               "XTRA LARGE", "GRAND", "HUGE", "SPRING"};
    for (int i = 0; i < ROOM_SIZE_COUNT; ++i) EXPECT_STREQ(expected[i], RoomSizeNames[i]);
}

TEST(Apply, AcceptsIdentifiersMinus2To18Except4) {
    ReverbEngine e(44100, 2, 2);
    for (ParamId id = -5; id <= 22; ++id) {
        const int expected = (id >= -2 && id <= 18 && id != 4) ? 1 : 0;
        EXPECT_EQ(expected, e.apply(id, FactoryPresets[3])) << "id " << id;
    }
}

TEST(Apply, RejectedIdentifiersChangeNothing) {
    std::unique_ptr<ReverbEngine> e(makeEngine(44100, 2, 2, preset(0)));
    ReverbParams other = preset(5);
    other.mixPercent = 10;
    other.inputGainDb = -12;
    other.outputGainDb = -7;
    const ReverbCoefficients before = e->coefficients();
    for (ParamId id : {4, 19, -3, 1000, -1000}) {
        EXPECT_EQ(0, e->apply(id, other));
        EXPECT_TRUE(sameCoefficients(before, e->coefficients())) << "id " << id;
    }
}

}  // namespace
