#pragma once
// What both renderers know of the reverb record: a factory preset by number
// or name, FIELD=VALUE overrides of single record fields within the bounds
// the editor keeps them to, and the engine's rate bounds.

#include <cstdint>
#include <string>

#include "ReverbParams.h"

// The numbers the editor shows the factory presets by: 01 for the first.
constexpr int FIRST_PRESET_NUMBER = 1;

// A preset given as its number (1..10, "01" as well) or by name, in any
// case; false with a one-line reason.
bool findPreset(const std::string& text, int& index, std::string& error);

// Applies one "FIELD=VALUE" to the record; false with a one-line reason,
// naming the field's bounds and unit for a value outside them.
bool applyOverride(const std::string& text, ReverbParams& params, std::string& error);

// One line per factory preset: number, name, decay time and room.
std::string presetList();

// Help lines: every field --set takes, with its range, unit and meaning.
std::string fieldHelp();

// "HALL" and the like; "?" outside 0..2.
const char* roomTypeName(int roomType);

// The engine's rate bounds as messages give them: "8000 to 768000 Hz".
std::string supportedRates();
// Empty for a rate within the engine's bounds, else why it is refused.
std::string rateProblem(int64_t rate);

// Whole number in [lo, hi], nothing else in the text.
bool parseWholeNumber(const char* text, long lo, long hi, long& value);
