#pragma once
// Command line of lxrender.

#include <string>

#include "CommandLine.h"
#include "OutputType.h"
#include "ReverbParams.h"
#include "SampleLayout.h"

// input empty: raw input, the impulse or the demo.
struct RenderOptions : CommonOptions {
    std::string rawIn;
    std::string rawOut;
    bool impulse = false;     // render the impulse response instead of the demo
    int rate = 0;             // raw input, impulse and demo only; 0 = default
    int channels = 0;         // raw input, impulse and demo only; 0 = default
    bool formatGiven = false;
    SampleLayout format;      // raw input, impulse and demo only (channels apart)
    int framesPerCall = 1024;
    OutputType outputType = OutputType::Wav;  // of -o, by its extension

    // Only --save-settings: the setting is stored and nothing rendered.
    bool storeOnly() const { return settingsOnly() && rawIn.empty() && rawOut.empty() && !impulse; }
};

constexpr int DEFAULT_RATE = 44100;
constexpr int DEFAULT_CHANNELS = 2;

// Fills options from argv; on failure returns false with a one-line reason.
bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

std::string usageText();
