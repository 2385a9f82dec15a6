#pragma once
// lxhost editor: the reverb filter from the registered DLL plays a file in a
// loop at real-time pace while its property page is open in the system's
// property frame, so every edit is heard (or seen on the meters) at once.

#include "HostOptions.h"

// Runs until the user closes the frame (or the screenshot is taken); the
// process's exit status.
int RunEditor(const HostOptions& options);
