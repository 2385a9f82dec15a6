#pragma once
// What one frame of interleaved audio holds, and which layouts the reverb
// takes and gives. Every host (the filter, the DMO, the MFT, the renderers)
// decides with these rules, so that a format is taken by all of them or by
// none, and turned into the same output layout.
//
// 16-bit integer and 32-bit float, mono or stereo, are the engine's own
// formats and reach it untouched. 8-bit (unsigned), 24-bit (packed) and
// 32-bit integer go through its float path. From 3 to 8 channels the reverb
// works on the front left/right pair and every other channel passes through.

#include <cstdint>

enum class SampleEncoding { Pcm, Float };

// Speaker bits of a channel mask (the platform's SPEAKER_ values).
constexpr uint32_t SPEAKER_BIT_FRONT_LEFT = 0x1;
constexpr uint32_t SPEAKER_BIT_FRONT_RIGHT = 0x2;
constexpr uint32_t SPEAKER_BIT_FRONT_CENTER = 0x4;
constexpr uint32_t CHANNEL_MASK_MONO = SPEAKER_BIT_FRONT_CENTER;
constexpr uint32_t CHANNEL_MASK_STEREO = SPEAKER_BIT_FRONT_LEFT | SPEAKER_BIT_FRONT_RIGHT;
// The highest of the 18 speaker positions a mask may name.
constexpr uint32_t CHANNEL_MASK_ALL = 0x3FFFF;

struct SampleLayout {
    SampleEncoding encoding = SampleEncoding::Pcm;
    int containerBits = 16;  // bits a sample occupies: 8, 16, 24 or 32
    int validBits = 16;      // bits that carry the value, from the top; at most containerBits
    int channels = 2;
    uint32_t channelMask = 0;  // 0: none given (always 0 unless extensible)
    bool extensible = false;   // carried in the platform's extensible wave format

    int bytesPerSample() const { return containerBits / 8; }
    int blockAlign() const { return bytesPerSample() * channels; }
};

bool operator==(const SampleLayout& a, const SampleLayout& b);
inline bool operator!=(const SampleLayout& a, const SampleLayout& b) { return !(a == b); }

namespace SampleLayouts {

constexpr int MAX_CHANNELS = 8;

// Why a layout is refused, or null when the reverb takes it.
const char* problem(const SampleLayout& layout);
inline bool supported(const SampleLayout& layout) { return problem(layout) == nullptr; }

// True for the engine's own formats: 16-bit integer or 32-bit float with
// every bit valid, one or two channels.
bool native(const SampleLayout& layout);

// The output the reverb gives for a supported input: the same sample format
// and rate; mono becomes stereo unless stereoOutput is 0; from 3 channels
// on the same channels and mask. An extensible input gives an extensible
// output: the front centre for mono, front left and right for stereo, the
// input's mask from 3 channels on.
SampleLayout output(const SampleLayout& input, int stereoOutput);

// Whether an output fits an input under a setting: what output() gives,
// but for the mask, which only has to be a possible one.
bool fits(const SampleLayout& input, const SampleLayout& out, int stereoOutput);

// The reverb works on the first two channels of a multichannel layout:
// the front left and right are the two lowest speaker bits, so wherever a
// mask names both they come first, and where it does not the first two
// stand in for them.
constexpr int PAIR_LEFT = 0;
constexpr int PAIR_RIGHT = 1;

// Channel counts the engine is built for: from 3 channels on, the pair.
int engineInputChannels(const SampleLayout& input);
int engineOutputChannels(const SampleLayout& input, const SampleLayout& output);

// "24-bit integer, 6 channels" and the like, for messages.
const char* encodingName(const SampleLayout& layout);

}  // namespace SampleLayouts
