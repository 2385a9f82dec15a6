#pragma once
// String table entries of the module (LxModule::instance()) as UTF-16.

#include <windows.h>

// Longest string loaded, terminator included.
constexpr int LX_MAX_RESOURCE_STRING = 256;

// Loads string id into buffer (room for LX_MAX_RESOURCE_STRING characters):
// a wide load on the NT platform (platform id 2), an ANSI load converted with
// the ANSI code page otherwise. A missing string gives "". Returns buffer.
WCHAR* WideStringFromResource(WCHAR* buffer, int id);
