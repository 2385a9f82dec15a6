#include "ResourceString.h"

#include "Module.h"

WCHAR* WideStringFromResource(WCHAR* buffer, int id) {
    buffer[0] = L'\0';
    HINSTANCE module = LxModule::instance();
    if (LxModule::platformId() == VER_PLATFORM_WIN32_NT) {
        if (LoadStringW(module, static_cast<UINT>(id), buffer, LX_MAX_RESOURCE_STRING) <= 0) buffer[0] = L'\0';
        return buffer;
    }
    char ansi[LX_MAX_RESOURCE_STRING];
    if (LoadStringA(module, static_cast<UINT>(id), ansi, LX_MAX_RESOURCE_STRING) <= 0) return buffer;
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, buffer, LX_MAX_RESOURCE_STRING) == 0) buffer[0] = L'\0';
    return buffer;
}
