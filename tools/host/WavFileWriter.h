#pragma once
// Writes a WAV file of any layout the reverb takes as data arrives, with the
// header both renderers write: placeholder sizes first, the sizes patched in
// when the file is finished.
// Until then the file is marked for deletion, so an unfinished file goes
// away when it is closed, and also when the process is killed.

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>

#include "SampleLayout.h"

class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();  // an unfinished file is removed
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates (or truncates) path for interleaved frames of a supported layout.
    HRESULT Open(const std::wstring& path, const SampleLayout& layout, DWORD rate);
    // Appends whole or partial frames; E_FAIL style results on write errors,
    // HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) beyond what a WAV can hold.
    HRESULT Write(const void* data, size_t bytes);
    // Patches the sizes in, keeps the file and closes it.
    HRESULT Finish();
    // Closes (and so removes) an unfinished file.
    void Close();

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    uint64_t DataBytes() const { return dataBytes_; }

private:
    HRESULT WriteAt(uint32_t offset, const void* data, DWORD bytes);
    HRESULT WriteAll(const void* data, DWORD bytes);
    bool MarkForDeletion(bool remove);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    SampleLayout layout_;
    DWORD rate_ = 0;
    uint32_t headerBytes_ = 0;
    uint64_t dataBytes_ = 0;
};
