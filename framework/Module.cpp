/*
 * Holds the module handle and the platform id in file-static state; setters record them and
 * getters fall back lazily when nothing was set.
 */
#include "Module.h"

namespace {
HINSTANCE moduleInstance = nullptr;
DWORD modulePlatformId = 0;
bool platformIdKnown = false;
}

HINSTANCE LxModule::instance() {
    // Falls back to the executable's handle when nothing was recorded.
    return moduleInstance ? moduleInstance : GetModuleHandleW(nullptr);
}

void LxModule::setInstance(HINSTANCE module) { moduleInstance = module; }

DWORD LxModule::platformId() {
    // Queried on first use and cached.
    if (!platformIdKnown) setPlatformId(queryPlatformId());
    return modulePlatformId;
}

void LxModule::setPlatformId(DWORD id) {
    modulePlatformId = id;
    platformIdKnown = true;
}

DWORD LxModule::queryPlatformId() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    // Deprecated, but it is the call whose answer the platform id is defined by.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    // A failed query is reported as the Win32-on-Windows id.
    return ok ? info.dwPlatformId : VER_PLATFORM_WIN32_WINDOWS;
}
