#pragma once
// The reverb setting: one flat record, copied whole wherever it travels.

#include <cstddef>
#include <cstdint>

struct ReverbParams {
    int32_t mixPercent;      // 0 dry .. 100 wet
    int32_t inputGainDb;
    int32_t outputGainDb;
    int32_t decayTenths;     // 25 = 2.5 s
    int32_t lateLevelDb;
    int32_t hiDampIndex;     // 0..7
    int32_t hiDampTrim;      // percent
    int32_t loDampIndex;     // 0..7
    int32_t loDampTrim;      // percent
    int32_t lateDelayMs;
    int32_t diffusionTrim;
    int32_t roomType;        // 0..2
    int32_t roomSize;        // 0..8
    int32_t earlyLevelDb;
    int32_t earlyToneIndex;  // 0 = follow hiDampIndex, 1..8 = row k-1
    int32_t earlyToneTrim;   // percent
    int32_t earlyDelayMs;
    int32_t reverbLevelDb;
    char name[72];
};

// The record that crosses the filter's parameter interface and its stream.
struct ReverbParamsEx {
    ReverbParams params;
    int32_t stereoOutput;    // 1: mono input gives stereo output
};

static_assert(sizeof(ReverbParams) == 144, "ReverbParams is a 144-byte record");
static_assert(offsetof(ReverbParams, reverbLevelDb) == 68, "18 fields precede the name");
static_assert(offsetof(ReverbParams, name) == 72, "name follows the 18 fields");
static_assert(sizeof(ReverbParamsEx) == 148, "ReverbParamsEx is a 148-byte record");
static_assert(offsetof(ReverbParamsEx, stereoOutput) == 144, "stereoOutput follows the record");

// Identifies which field(s) of a record a change carries: -2 .. 18.
using ParamId = int32_t;
constexpr ParamId PRESET_PARAMS = -2;  // every field but mix, input gain and output gain
constexpr ParamId ALL_PARAMS = -1;
constexpr ParamId PARAM_ID_LAST = 18;
