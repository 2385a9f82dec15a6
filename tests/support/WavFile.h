#pragma once
// Writes small WAV files for graph tests.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A path in the temporary folder.
std::wstring TempFilePath(const wchar_t* name);

// 16-bit PCM (format tag 1) or 32-bit float (tag 3, with a fact chunk);
// data holds interleaved frames. False when the file cannot be written.
bool WriteWavFile(const std::wstring& path, WORD formatTag, WORD channels, DWORD rate, const void* data,
                  size_t bytes);
bool WriteWavPcm16(const std::wstring& path, WORD channels, DWORD rate, const std::vector<int16_t>& samples);
bool WriteWavFloat(const std::wstring& path, WORD channels, DWORD rate, const std::vector<float>& samples);
