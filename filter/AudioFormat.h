#pragma once
// Reading audio media types the way the reverb filter understands them.
//
// Inside the filter a sample format is tag 1 (16-bit PCM) or tag 3 (32-bit
// float). Parsers also label both as WAVE_FORMAT_EXTENSIBLE with a SubFormat
// GUID; such a type is handled as the plain tag its SubFormat names.

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

// Channel masks of an extensible format (KSAUDIO_SPEAKER_MONO and _STEREO).
constexpr DWORD MONO_CHANNEL_MASK = SPEAKER_FRONT_CENTER;
constexpr DWORD STEREO_CHANNEL_MASK = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;

// The format block as a WAVEFORMATEX, or null when it is shorter than 16 bytes.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type);

// WAVE_FORMAT_EXTENSIBLE with a block long enough to hold the extension.
bool IsExtensibleFormat(const AM_MEDIA_TYPE& type);

// 1 or 3 for PCM or IEEE float, plain or extensible; otherwise the block's
// own tag (0 when there is no usable format block, or an extensible block
// whose SubFormat is neither).
WORD EffectiveFormatTag(const AM_MEDIA_TYPE& type);

// The filter's own copy of a connected format: the first 16 bytes, the
// effective tag, block align and byte rate recomputed from bits, channels
// and rate, cbSize 0. False (and a zeroed copy) without a usable block.
bool NormalisedWaveFormat(const AM_MEDIA_TYPE& type, WAVEFORMATEX* copy);
