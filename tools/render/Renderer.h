#pragma once
// Drives the engine the way the filter does: the input in calls of a fixed
// number of frames through the format driver, then the tail (1.5 times the
// decay time, within the engine's bound) with no input. An input without a
// frame is refused, as the filter would play no tail for it.

#include <cstdint>
#include <string>

#include "RenderOptions.h"
#include "SampleLayout.h"

struct RenderResult {
    int rate = 0;
    SampleLayout input;
    SampleLayout output;
    int64_t inputFrames = 0;
    int64_t tailFrames = 0;
    std::string inputName;  // for messages
};

bool render(const RenderOptions& options, const ReverbParamsEx& setting, RenderResult& result, std::string& error);
