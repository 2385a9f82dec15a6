#pragma once
// The line a renderer ends a render with, the same in both and never
// wider than an 80-column terminal: a long file or preset name gives way.

#include <cstdint>
#include <string>

#include "SampleLayout.h"

// "lxrender: wrote out.wav: 24-bit stereo 44100 Hz, 7.00 + 3.75 s, Church"
// (the input's length, then the tail's), names escaped as messages show
// them, the middle of a long file or preset name given up where the line
// would pass 79 columns.
std::string summaryLine(const std::string& program, const std::string& output, const SampleLayout& layout,
                        uint32_t rate, uint64_t inputFrames, uint64_t tailFrames, const char (&presetName)[72]);
