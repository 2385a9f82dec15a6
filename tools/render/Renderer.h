#pragma once
// Drives the engine the way the filter does: the input in calls of a fixed
// number of frames, then the tail (1.5 times the decay time) with no input.

#include <cstdint>
#include <string>

#include "RenderOptions.h"

struct RenderResult {
    int rate = 0;
    int inChannels = 0;
    int outChannels = 0;
    SampleFormat format = SampleFormat::Float;
    int64_t inputFrames = 0;
    int64_t tailFrames = 0;
};

bool render(const RenderOptions& options, RenderResult& result, std::string& error);
