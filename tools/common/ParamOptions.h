#pragma once
// The reverb options both renderers share: a factory preset by number or
// name, and FIELD=VALUE overrides of single record fields.

#include <string>

#include "ReverbParams.h"

// A preset given as 0..9 or by name, in any case.
bool findPreset(const std::string& text, int& index);

// Applies one "FIELD=VALUE" to the record; false with a one-line reason.
bool applyOverride(const std::string& text, ReverbParams& params, std::string& error);

// One line per factory preset: number, name, decay time and room.
std::string presetList();

// Whole number in [lo, hi], nothing else in the text.
bool parseWholeNumber(const char* text, long lo, long hi, long& value);
