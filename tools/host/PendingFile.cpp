/*
 * Writes output under a name reserved in the destination's folder and renames it over the
 * destination on Commit. If Commit never succeeds, Discard, the destructor or a new Create deletes
 * the temporary. The console handler only sets a flag that Interrupted reads, so the polling loop
 * does its own cleanup.
 */
#include "PendingFile.h"

#include <atomic>

namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // The main loop stops the graph and removes the temporary.
        interrupted = true;
        return TRUE;
    default:
        return FALSE;
    }
}

HRESULT LastError() {
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure with no recorded code becomes E_FAIL.
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

PendingFile::~PendingFile() { Discard(); }

HRESULT PendingFile::Create(const std::wstring& destination) {
    Discard();
    destination_ = destination;
    committed_ = false;

    // The folder of the destination ("." for a bare name).
    std::wstring folder = destination;
    const size_t slash = folder.find_last_of(L"\\/");
    // Example: "C:\out.wav" has its slash at 2 after a drive letter, so the folder stays "C:\".
    // "out\x.wav" gives "out", and "\x.wav" keeps only the root.
    if (slash == std::wstring::npos)
        folder = L".";
    else if (slash == 0 || (slash == 2 && folder[1] == L':'))
        folder.resize(slash + 1);
    else
        folder.resize(slash);

    WCHAR name[MAX_PATH + 16];
    // GetTempFileNameW takes a folder of at most MAX_PATH - 14 characters.
    if (folder.size() > MAX_PATH - 14) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // Creates the file, so the name stays ours.
    if (GetTempFileNameW(folder.c_str(), L"lxh", 0, name) == 0) return LastError();
    temp_ = name;
    return S_OK;
}

HRESULT PendingFile::Commit() {
    if (temp_.empty()) return E_UNEXPECTED;
    if (!MoveFileExW(temp_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    committed_ = true;
    temp_.clear();
    return S_OK;
}

void PendingFile::Discard() {
    if (!committed_ && !temp_.empty()) DeleteFileW(temp_.c_str());
    temp_.clear();
}

void WatchForInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return interrupted; }
