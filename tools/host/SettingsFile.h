#pragma once
// The reverb setting as a file: exactly the 168 bytes the filter writes to a
// host's stream through IPersistStream (size, interface tag, record).

#include <windows.h>
#include <objidl.h>

#include <string>

// Checks the file (size, header) and hands it to the filter's Load. False
// with a one-line reason.
bool LoadSettingsFile(IPersistStream* filter, const std::wstring& path, std::string& error);

// The filter's Save into a temporary next to path, then moved over it.
bool SaveSettingsFile(IPersistStream* filter, const std::wstring& path, std::string& error);
