#pragma once
// The layout of a RIFF WAVE file read from its header: the format and where
// the audio data is. Portable, so that both renderers judge a file by the
// same rules and the reader can be fuzzed natively.

#include <cstdint>
#include <functional>
#include <string>

#include "SampleLayout.h"
#include "WaveFormat.h"

struct WavLayout {
    WaveFormatBlock format;
    bool formatAfterData = false;  // a fmt chunk only after the data chunk
    uint64_t formatOffset = 0;     // of the fmt chunk's body
    uint32_t formatBytes = 0;      // the fmt chunk's size field
    uint64_t dataOffset = 0;       // of the first audio byte
    uint32_t declaredBytes = 0;    // the data chunk's size field
    uint64_t presentBytes = 0;     // audio bytes in the file from dataOffset
    // A size field of 0xFFFFFFFF: written by a stream that did not know its
    // length; the audio then runs to the end of the file.
    bool lengthUnknown() const { return declaredBytes == 0xFFFFFFFFu; }
    // The bytes of audio the file holds as its header describes them.
    uint64_t audioBytes() const { return lengthUnknown() ? presentBytes : declaredBytes; }
    uint64_t frames() const { return format.blockAlign ? audioBytes() / format.blockAlign : 0; }
};

// Reads up to size bytes at offset into buffer; returns how many it read.
using ReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t size)>;

// False with a reason when the file is not a WAV file with a format and a
// data chunk (the reason then names no file: the caller adds it).
bool readWavLayout(const ReadAt& read, uint64_t fileSize, WavLayout& layout, std::string& error);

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
