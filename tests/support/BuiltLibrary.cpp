#include "BuiltLibrary.h"

std::wstring BuiltLibraryPath() {
    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\..\\server\\LxReverb.dll";
    WCHAR full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

HMODULE LoadBuiltLibrary() { return LoadLibraryW(BuiltLibraryPath().c_str()); }
