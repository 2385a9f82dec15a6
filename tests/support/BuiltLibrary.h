#pragma once
// LxReverb.dll of this build tree, as a host loads it: the test programs run
// in build\tests\<folder>, the library is build\server\LxReverb.dll.

#include <windows.h>

#include <string>

std::wstring BuiltLibraryPath();

// The library loaded by its full path (null when it is not there).
HMODULE LoadBuiltLibrary();
