#pragma once
// The wave format block (a WAV file's fmt chunk, a media type's
// WAVEFORMATEX or WAVEFORMATEXTENSIBLE) as both renderers read and write
// it, and the header of the WAV files they write. Portable: the graph
// host's writer and lxrender build their files with the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleLayout.h"

constexpr uint16_t WAVE_TAG_PCM = 1;
constexpr uint16_t WAVE_TAG_FLOAT = 3;
constexpr uint16_t WAVE_TAG_EXTENSIBLE = 0xFFFE;

struct WaveFormatBlock {
    uint16_t tag = 0;  // for an extensible block the sub-format's (1 or 3), or 0 for another sub-format
    bool extensible = false;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t validBits = 0;    // extensible only; 0 when not given
    uint32_t channelMask = 0;  // extensible only
};

// Reads the block's fields; false when it is shorter than 16 bytes. An
// extensible block too short for its extension keeps the tag 0xFFFE.
bool readWaveFormat(const uint8_t* block, size_t size, WaveFormatBlock& format);

// The sample layout of a format, or why the reverb does not take it (one
// phrase, naming no file): compressed audio, 64-bit float, 9 channels, a
// mask that does not match, a block align that does not fit, ...
std::string waveLayout(const WaveFormatBlock& format, SampleLayout& layout);

// "24-bit, stereo", "32-bit float, 6 channels", "20-bit in 24, mono".
std::string describeLayout(const SampleLayout& layout);
// Its samples alone: "24-bit", "20-bit in 24", "32-bit float".
std::string sampleBitsText(const SampleLayout& layout);
// The same for any format block: "format tag 0x0002, stereo" and the like.
std::string describeWaveFormat(const WaveFormatBlock& format);

// The RIFF header of a WAV file of the layout holding dataBytes of audio:
// a plain format block (16 bytes for PCM, 18 and a fact chunk for float)
// or the 40-byte extensible one (and a fact chunk), then the data chunk's
// head. With rf64, the 64-bit form (ds64 chunk) for more than 4 GiB; with
// reserve, a plain file with a JUNK chunk where ds64 would go, so that the
// header can become either once the size is known.
enum class WavHeaderForm { Plain, Reserve, Rf64 };
std::vector<uint8_t> wavHeader(const SampleLayout& layout, uint32_t sampleRate, uint64_t dataBytes,
                               WavHeaderForm form = WavHeaderForm::Plain);

// The most audio a plain WAV of this header can say it holds.
uint64_t wavDataLimit(size_t headerBytes);
