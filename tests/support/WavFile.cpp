/*
 * Builds WAV files in memory and writes them in one go, then reads files back and parses them
 * strictly, so tests can write inputs and check outputs. WriteWavPcm16 and WriteWavFloat pass
 * their sample vectors to WriteWavFile. WriteWavFile fills a WAVEFORMATEX and hands it to
 * WriteWavWithFormat, which lays out the RIFF header, the fmt chunk, a fact chunk for any tag but
 * PCM, and the data chunk, then patches the RIFF size. ReadFileBytes and ParseWav read such a file
 * back into a ParsedWav. TempFilePath places names in the temporary folder.
 */
#include "WavFile.h"

#include <mmreg.h>

#include <cstdio>
#include <cstring>

namespace {

// Writes the lowest byte first whatever the host's order, so 0x12345678 becomes 78 56 34 12 as
// RIFF requires.
void Put32(std::vector<BYTE>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Copies exactly four characters, so every tag passed in must have at least four, with spaces
// padding short ones as in "fmt ".
void PutTag(std::vector<BYTE>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Reads through memcpy, so an odd offset is no problem, in host byte order; the caller must keep
// at + 4 within the vector.
uint32_t U32(const std::vector<BYTE>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}

uint16_t U16(const std::vector<BYTE>& b, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, &b[at], 2);
    return v;
}

}  // namespace

std::wstring TempFilePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; either
    // way the bare name is returned, which resolves against the current directory.
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return name;
    return std::wstring(folder) + name;
}

bool WriteWavFile(const std::wstring& path, WORD formatTag, WORD channels, DWORD rate, const void* data,
                  size_t bytes) {
    // Only IEEE float gets 32-bit samples; any other tag is written as 16-bit. Float passes 18
    // format bytes so that the zeroed cbSize is included, while PCM stops at 16. For example,
    // stereo 16-bit at 44100 gives a block align of 4 and 176400 bytes a second.
    const bool isFloat = formatTag == WAVE_FORMAT_IEEE_FLOAT;
    WAVEFORMATEX format = {};
    format.wFormatTag = formatTag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = isFloat ? 32 : 16;
    format.nBlockAlign = static_cast<WORD>(channels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return WriteWavWithFormat(path, &format, isFloat ? 18 : 16, data, bytes);
}

bool WriteWavWithFormat(const std::wstring& path, const WAVEFORMATEX* format, size_t formatBytes, const void* data,
                        size_t bytes) {
    const WORD blockAlign = format->nBlockAlign;
    std::vector<BYTE> file;
    PutTag(file, "RIFF");
    // The RIFF size is known only once every chunk is in the buffer.
    Put32(file, 0);  // patched below
    PutTag(file, "WAVE");
    PutTag(file, "fmt ");
    Put32(file, static_cast<uint32_t>(formatBytes));
    const BYTE* block = reinterpret_cast<const BYTE*>(format);
    // The format block must have at least formatBytes readable bytes, for example a larger
    // structure when formatBytes exceeds sizeof(WAVEFORMATEX).
    file.insert(file.end(), block, block + formatBytes);
    if (format->wFormatTag != WAVE_FORMAT_PCM) {
        PutTag(file, "fact");
        Put32(file, 4);
        // The frame count is data bytes over block align, for example 1000 bytes of float stereo
        // with align 8 give 125. A zero block align writes 0 rather than dividing by zero.
        Put32(file, static_cast<uint32_t>(blockAlign ? bytes / blockAlign : 0));
    }
    PutTag(file, "data");
    Put32(file, static_cast<uint32_t>(bytes));
    const BYTE* begin = static_cast<const BYTE*>(data);
    file.insert(file.end(), begin, begin + bytes);
    // Chunks are padded to an even length; the pad byte counts in the RIFF size but not in the
    // data chunk's size.
    if (bytes & 1) file.push_back(0);
    // The size covers everything after the first 8 bytes. For 16 format bytes and 4 data bytes
    // that is 4 + 24 + 12 = 40 in a 48-byte file.
    const uint32_t riffSize = static_cast<uint32_t>(file.size() - 8);
    std::memcpy(&file[4], &riffSize, 4);

    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // Success needs both the whole write and a clean close, because fclose flushes what fwrite
    // buffered.
    return std::fclose(out) == 0 && ok;
}

bool WriteWavPcm16(const std::wstring& path, WORD channels, DWORD rate, const std::vector<int16_t>& samples) {
    return WriteWavFile(path, WAVE_FORMAT_PCM, channels, rate, samples.data(), samples.size() * sizeof(int16_t));
}

bool WriteWavFloat(const std::wstring& path, WORD channels, DWORD rate, const std::vector<float>& samples) {
    return WriteWavFile(path, WAVE_FORMAT_IEEE_FLOAT, channels, rate, samples.data(), samples.size() * sizeof(float));
}

// A missing file and an empty file both give an empty vector.
std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) return bytes;
    BYTE chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
    return bytes;
}

ParsedWav ParseWav(const std::vector<BYTE>& b) {
    ParsedWav w;
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4)) return w;
    // The RIFF size must match the file exactly, so trailing bytes or a truncated file both leave
    // ok false.
    if (U32(b, 4) + 8 != b.size()) return w;
    bool fmt = false, data = false;
    // The walk stops when fewer than 8 bytes remain, so a stray tail shorter than a chunk header
    // is ignored.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        // A chunk that claims more bytes than remain ends the parse with ok still false.
        if (at + 8 + size > b.size()) return w;
        // A format chunk shorter than 16 bytes is skipped and does not count as found. A later
        // format chunk overwrites an earlier one.
        if (!std::memcmp(&b[at], "fmt ", 4) && size >= 16) {
            w.tag = U16(b, at + 8);
            w.channels = U16(b, at + 10);
            w.rate = U32(b, at + 12);
            w.byteRate = U32(b, at + 16);
            w.blockAlign = U16(b, at + 20);
            w.bits = U16(b, at + 22);
            fmt = true;
        } else if (!std::memcmp(&b[at], "fact", 4) && size >= 4) {
            w.hasFact = true;
            w.factFrames = U32(b, at + 8);
        } else if (!std::memcmp(&b[at], "data", 4)) {
            // The copy excludes any pad byte. If there are several data chunks, the last one wins.
            w.data.assign(b.begin() + at + 8, b.begin() + at + 8 + size);
            data = true;
        }
        // Steps over the pad byte that follows an odd-sized chunk.
        at += 8 + size + (size & 1);
    }
    w.ok = fmt && data;
    return w;
}
