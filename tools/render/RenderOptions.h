#pragma once
// Command line of lxrender.

#include <string>

#include "CommandLine.h"
#include "ReverbParams.h"

enum class SampleFormat { Unset, Float, Pcm16 };

// input empty: raw input or the demo.
struct RenderOptions : CommonOptions {
    std::string rawIn;
    std::string rawOut;
    int rate = 0;             // raw input and demo only; 0 = default
    int channels = 0;         // raw input and demo only; 0 = default
    SampleFormat format = SampleFormat::Unset;
    int framesPerCall = 1024;
    ReverbParams params;      // the preset with the overrides applied
};

constexpr int DEFAULT_RATE = 44100;
constexpr int DEFAULT_CHANNELS = 2;

// Fills options from argv; on failure returns false with a one-line reason.
bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

const char* usageText();
