#pragma once
// The setting the command line asks for, put into the filter.

#include <string>

#include "HostOptions.h"
#include "ReverbGraph.h"

// A saved setting (--load-settings) or a preset, with --set and --mono-out
// on top. False with a one-line reason.
bool ConfigureFilter(const HostOptions& options, ReverbGraph& graph, std::string& error);
