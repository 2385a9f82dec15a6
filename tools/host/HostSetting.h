#pragma once
// The setting the command line asks for, put into the filter.

#include <string>

#include "HostOptions.h"
#include "ReverbGraph.h"

// A saved setting (--load-settings) or a preset, with --set and --mono-out
// on top. False with a one-line reason.
bool ConfigureFilter(const HostOptions& options, ReverbGraph& graph, std::string& error);
// The same for any form of the reverb, through its two interfaces.
bool ConfigureReverb(const HostOptions& options, IReverbControl* control, IPersistStream* persist,
                     std::string& error);
