#pragma once
// Command line of lxhost.

#include <string>
#include <vector>

#include "ReverbParams.h"

struct HostOptions {
    std::string input;         // WAV file (UTF-8)
    std::string output;        // WAV file to write
    std::string loadSettings;  // 168-byte persisted setting to start from
    std::string saveSettings;  // where to store the setting used
    bool presetGiven = false;
    int preset = 0;
    std::vector<std::string> overrides;  // FIELD=VALUE, applied in order
    bool monoOut = false;
    bool quiet = false;
    bool help = false;
    bool listPresets = false;

    // Only a settings file is wanted: no input, no output.
    bool settingsOnly() const { return input.empty() && output.empty() && !saveSettings.empty(); }
};

// Fills options from the arguments (UTF-8, without the program name); on
// failure returns false with a one-line reason.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// The record the options make of a starting record: the preset unless a
// setting was loaded, then the overrides. False with a reason for a bad one.
bool applyHostOptions(const HostOptions& options, bool loaded, ReverbParams& params, std::string& error);

const char* hostUsageText();
