#include "SettingsFile.h"

#include <shlwapi.h>

#include "PendingFile.h"
#include "SavedSetting.h"
#include "Text.h"

bool LoadSettingsFile(IPersistStream* filter, const std::wstring& path, std::string& error) {
    const std::string name = "'" + DisplayPath(path) + "'";
    // The filter only checks the header; a short or overlong file is told
    // apart here, with a clearer message than a failed read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open settings " + name + ": " + HResultText(HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    LARGE_INTEGER size = {};
    BYTE bytes[SAVED_SETTING_READ] = {};
    DWORD read = 0;
    const bool sized = GetFileSizeEx(file, &size);
    const bool readOk = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    const std::string problem =
        savedSettingProblem(bytes, readOk ? read : 0, sized ? static_cast<uint64_t>(size.QuadPart) : 0);
    if (!problem.empty()) {
        error = name + " " + problem;
        return false;
    }

    IStream* stream = nullptr;
    HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL,
                                        FALSE, nullptr, &stream);
    if (FAILED(hr)) {
        error = "cannot open settings " + name + ": " + HResultText(hr);
        return false;
    }
    hr = filter->Load(stream);
    stream->Release();
    if (FAILED(hr)) {
        error = "the reverb filter refused the settings in " + name + ": " + HResultText(hr);
        return false;
    }
    return true;
}

bool SaveSettingsFile(IPersistStream* filter, const std::wstring& path, std::string& error) {
    const std::string name = "'" + DisplayPath(path) + "'";
    PendingFile pending;
    HRESULT hr = pending.Create(path);
    if (FAILED(hr)) {
        error = "cannot write settings " + name + ": " + HResultText(hr);
        return false;
    }
    IStream* stream = nullptr;
    hr = SHCreateStreamOnFileEx(pending.TempPath().c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &stream);
    if (SUCCEEDED(hr)) {
        hr = filter->Save(stream, TRUE);
        // Releasing the stream closes the file before it is moved.
        stream->Release();
    }
    if (SUCCEEDED(hr)) hr = pending.Commit();
    if (FAILED(hr)) {
        error = "cannot write settings " + name + ": " + HResultText(hr);
        return false;
    }
    return true;
}
