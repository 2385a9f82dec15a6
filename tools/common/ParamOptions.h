#pragma once
// What both renderers know of the reverb record: a factory preset by number
// or name, FIELD=VALUE overrides of single record fields, and the engine's
// rate bounds.

#include <cstdint>
#include <string>

#include "ReverbParams.h"

// A preset given as 0..9 or by name, in any case.
bool findPreset(const std::string& text, int& index);

// Applies one "FIELD=VALUE" to the record; false with a one-line reason.
bool applyOverride(const std::string& text, ReverbParams& params, std::string& error);

// One line per factory preset: number, name, decay time and room.
std::string presetList();

// The engine's rate bounds as messages give them: "4000 to 768000 Hz".
std::string supportedRates();
// Empty for a rate within the engine's bounds, else why it is refused.
std::string rateProblem(int64_t rate);

// Whole number in [lo, hi], nothing else in the text.
bool parseWholeNumber(const char* text, long lo, long hi, long& value);
