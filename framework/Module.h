#pragma once
// Module-wide facts that the DLL's entry point records at load time. Programs
// that link the framework without a DllMain (tests) get the executable's
// handle and the running system's platform id.

#include <windows.h>

class LxModule {
public:
    // The module whose resources (dialogs, strings) framework objects load.
    static HINSTANCE instance();
    static void setInstance(HINSTANCE module);

    // dwPlatformId of GetVersionExA, 1 (Win32 on Windows) when that fails.
    static DWORD platformId();
    static void setPlatformId(DWORD id);

    // What DllMain records: the platform id as GetVersionExA reports it.
    static DWORD queryPlatformId();
};
