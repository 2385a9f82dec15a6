#include "WavFile.h"

#include <mmreg.h>

#include <cstdio>
#include <cstring>

namespace {

void Put32(std::vector<BYTE>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void Put16(std::vector<BYTE>& out, uint16_t v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void PutTag(std::vector<BYTE>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::wstring TempFilePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder) + name;
}

bool WriteWavFile(const std::wstring& path, WORD formatTag, WORD channels, DWORD rate, const void* data,
                  size_t bytes) {
    const bool isFloat = formatTag == WAVE_FORMAT_IEEE_FLOAT;
    const WORD bits = isFloat ? 32 : 16;
    const WORD blockAlign = static_cast<WORD>(channels * bits / 8);

    std::vector<BYTE> file;
    PutTag(file, "RIFF");
    Put32(file, 0);  // patched below
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    Put32(file, isFloat ? 18 : 16);
    Put16(file, formatTag);
    Put16(file, channels);
    Put32(file, rate);
    Put32(file, rate * blockAlign);
    Put16(file, blockAlign);
    Put16(file, bits);
    if (isFloat) {
        Put16(file, 0);
        PutTag(file, "fact");
        Put32(file, 4);
        Put32(file, static_cast<uint32_t>(bytes / blockAlign));
    }
    PutTag(file, "data");
    Put32(file, static_cast<uint32_t>(bytes));
    const BYTE* begin = static_cast<const BYTE*>(data);
    file.insert(file.end(), begin, begin + bytes);
    if (bytes & 1) file.push_back(0);
    const uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
    std::memcpy(&file[4], &riffSize, 4);

    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}

bool WriteWavPcm16(const std::wstring& path, WORD channels, DWORD rate, const std::vector<int16_t>& samples) {
    return WriteWavFile(path, WAVE_FORMAT_PCM, channels, rate, samples.data(), samples.size() * sizeof(int16_t));
}

bool WriteWavFloat(const std::wstring& path, WORD channels, DWORD rate, const std::vector<float>& samples) {
    return WriteWavFile(path, WAVE_FORMAT_IEEE_FLOAT, channels, rate, samples.data(), samples.size() * sizeof(float));
}
