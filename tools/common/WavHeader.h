#pragma once
// The layout of a RIFF WAVE file (or its 64-bit form, RF64) read from its
// header: the format and where the audio data is. Portable, so that both renderers judge a file by the
// same rules and the reader can be fuzzed natively.

#include <cstdint>
#include <functional>
#include <string>

#include "SampleLayout.h"
#include "WaveFormat.h"

struct WavLayout {
    WaveFormatBlock format;
    bool rf64 = false;             // RF64: the data size is in the ds64 chunk
    bool formatAfterData = false;  // a fmt chunk only after the data chunk
    uint64_t formatOffset = 0;     // of the fmt chunk's body
    uint32_t formatBytes = 0;      // the fmt chunk's size field
    uint64_t dataOffset = 0;       // of the first audio byte
    uint32_t declaredBytes = 0;    // the data chunk's size field
    uint64_t ds64Bytes = 0;        // RF64: the data size in the ds64 chunk
    uint64_t presentBytes = 0;     // audio bytes in the file from dataOffset
    // The data size the header gives: the ds64 chunk's for RF64 (where the
    // data chunk's own field is 0xFFFFFFFF).
    uint64_t promisedBytes() const { return rf64 && declaredBytes == 0xFFFFFFFFu ? ds64Bytes : declaredBytes; }
    // A size of all ones: written by a stream that did not know its length;
    // the audio then runs to the end of the file.
    bool lengthUnknown() const { return promisedBytes() == (rf64 ? ~uint64_t(0) : 0xFFFFFFFFu); }
    // The bytes of audio the file holds as its header describes them.
    uint64_t audioBytes() const { return lengthUnknown() ? presentBytes : promisedBytes(); }
    uint64_t frames() const { return format.blockAlign ? audioBytes() / format.blockAlign : 0; }
};

// Reads up to size bytes at offset into buffer; returns how many it read.
using ReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t size)>;
// A ReadAt over bytes in memory, which must outlive it.
ReadAt memoryReader(const void* data, size_t size);

// False with a reason when the file is not a WAV (or RF64) file with a
// format and a data chunk (the reason then names no file: the caller adds
// it). No other chunk is read.
bool readWavLayout(const ReadAt& read, uint64_t fileSize, WavLayout& layout, std::string& error);
// Whether a file's first 12 bytes are those of a WAV or an RF64 file.
bool isWavMagic(const uint8_t first[12]);

// Why the audio of a readable layout cannot be rendered by either renderer
// (a format the reverb does not take, cut short, no audio, a rate outside
// the engine's bounds), or empty; the sample layout when it can.
std::string wavAudioProblem(const WavLayout& layout, SampleLayout* samples = nullptr);

// The one line both renderers refuse a WAV file with (shownName as
// messages show it), or empty with the file's layout and sample layout.
std::string wavInputRefusal(const ReadAt& read, uint64_t fileSize, const std::string& shownName, WavLayout& layout,
                            SampleLayout& samples);

// What the graph host adds: layouts the system's WAVE parser (Wine's, under
// Wine) reads wrongly or not at all, though lxrender reads them (a plain
// file of 3 or 7 channels, fewer valid bits than the container, an odd
// data size, ...), or empty.
std::string graphParserProblem(const WavLayout& layout);

// Bytes of audio the WAVE parser is known to deliver in full.
constexpr uint64_t GRAPH_PARSER_MAX_BYTES = 0x80000000ull;
