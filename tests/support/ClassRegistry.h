#pragma once
// What registration leaves under HKEY_CLASSES_ROOT and in the filter mapper,
// read back the way a host would find it.

#include <windows.h>

#include <string>
#include <vector>

// "CLSID\{...}" of a class.
std::wstring ClassKey(REFCLSID clsid);
// A REG_SZ value under HKEY_CLASSES_ROOT (null name: the default value), or
// "<none>".
std::wstring ClassesRootString(const std::wstring& key, const wchar_t* name);
bool ClassesRootDword(const std::wstring& key, const wchar_t* name, DWORD& value);
bool ClassesRootKeyExists(const std::wstring& key);

// The names under which the filter mapper offers the class among filters
// that take audio in and give audio out; empty when it does not.
std::vector<std::wstring> MapperAudioFilters(REFCLSID clsid);

// The full path of this build tree's LxReverb.dll, from the running
// program's folder and the way up from it to the tree (L"..\\.." for a test
// in build\tests\server).
std::wstring BuiltLibraryPath(const wchar_t* upToBuildTree);
