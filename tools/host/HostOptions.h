#pragma once
// Command line of lxhost.

#include <string>
#include <vector>

#include "CommandLine.h"

struct HostOptions : CommonOptions {
    bool messagesToStdout = false;
    // "PATH|NAME": call PATH by NAME in messages (for a wrapper that hands
    // over files under names of its own).
    std::vector<std::string> shownAs;
    bool editor = false;       // "lxhost editor": play in a loop and show the editor
    std::string via = "filter";  // the reverb's form: filter, dmo or mft
    std::string screenshot;    // editor: PNG of the open editor, then close it
    std::string usageOf;       // --usage-of: a wrapper's own usage text instead

    // The name messages call path by (its --show-as name, else path).
    std::string shownName(const std::string& path) const;
};

// Fills options from the arguments (UTF-8, without the program name); on
// failure returns false with a one-line reason.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

std::string hostUsageText();
// The usage text of the Linux wrapper scripts/render, which shows lxhost
// under names and options of its own; empty for a wrapper not known.
std::string wrapperUsageText(const std::string& wrapper);
