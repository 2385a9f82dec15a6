#pragma once
// A file written under a temporary name in its destination's folder and moved
// over the destination only when complete; otherwise it is removed, so an
// existing file is never replaced by a half-written one.

#include <windows.h>

#include <string>

class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();  // removes the temporary unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Reserves the temporary name next to destination.
    HRESULT Create(const std::wstring& destination);
    const std::wstring& TempPath() const { return temp_; }
    // Replaces the destination with the temporary.
    HRESULT Commit();
    // Removes the temporary now (safe to call more than once).
    void Discard();

private:
    std::wstring destination_;
    std::wstring temp_;
    bool committed_ = false;
};

// Ctrl-C and closing the console only raise a flag that the render loop
// polls, so that it stops the graph and removes its temporary file itself.
void WatchForInterrupt();
bool Interrupted();
