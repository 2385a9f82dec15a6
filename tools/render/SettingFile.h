#pragma once
// lxrender's side of settings files (--load-settings, --save-settings):
// the 168 bytes the filter persists, read and written natively by the
// same rules and in the same words as the graph host.

#include <string>

#include "ReverbParams.h"

// False with a one-line reason.
bool loadSettingFile(const std::string& path, ReverbParamsEx& record, std::string& error);
// Written under a temporary name and renamed over path.
bool saveSettingFile(const std::string& path, const ReverbParamsEx& record, std::string& error);
