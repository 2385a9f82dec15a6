#pragma once
// Writes small WAV files for graph tests and reads back what was written.

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>
#include <vector>

// A path in the temporary folder.
std::wstring TempFilePath(const wchar_t* name);

// 16-bit PCM (format tag 1) or 32-bit float (tag 3, with a fact chunk);
// data holds interleaved frames. False when the file cannot be written.
bool WriteWavFile(const std::wstring& path, WORD formatTag, WORD channels, DWORD rate, const void* data,
                  size_t bytes);
// Any format block as the file's format chunk (a fact chunk for every tag
// but PCM).
bool WriteWavWithFormat(const std::wstring& path, const WAVEFORMATEX* format, size_t formatBytes, const void* data,
                        size_t bytes);
bool WriteWavPcm16(const std::wstring& path, WORD channels, DWORD rate, const std::vector<int16_t>& samples);
bool WriteWavFloat(const std::wstring& path, WORD channels, DWORD rate, const std::vector<float>& samples);

// The whole file; empty when it cannot be read.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);

struct ParsedWav {
    bool ok = false;
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0, byteRate = 0, factFrames = 0;
    bool hasFact = false;
    std::vector<BYTE> data;

    uint32_t frames() const { return blockAlign ? static_cast<uint32_t>(data.size() / blockAlign) : 0; }
};

// A strict reader: the RIFF size must match the file, every chunk must fit,
// and there must be a format and a data chunk.
ParsedWav ParseWav(const std::vector<BYTE>& bytes);
