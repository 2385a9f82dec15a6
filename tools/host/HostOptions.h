#pragma once
// Command line of lxhost.

#include <string>
#include <vector>

#include "CommandLine.h"

struct HostOptions : CommonOptions {
    std::string loadSettings;  // 168-byte persisted setting to start from
    std::string saveSettings;  // where to store the setting used
    bool messagesToStdout = false;
    // "PATH|NAME": call PATH by NAME in messages (for a wrapper that hands
    // over files under names of its own).
    std::vector<std::string> shownAs;
    bool editor = false;       // "lxhost editor": play in a loop and show the editor
    std::string via = "filter";  // the reverb's form: filter, dmo or mft
    std::string screenshot;    // editor: PNG of the open editor, then close it

    // Only a settings file is wanted: no input, no output.
    bool settingsOnly() const { return input.empty() && output.empty() && !saveSettings.empty(); }
};

// Fills options from the arguments (UTF-8, without the program name); on
// failure returns false with a one-line reason.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

const char* hostUsageText();
