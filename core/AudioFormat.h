#pragma once
// Reading audio media types the way the reverb understands them, for every
// adapter: the filter and the DMO (whose media type has the same layout)
// take these directly, the Media Foundation transform through a wave format
// block of its own types.
//
// A format is PCM or IEEE float, in a plain wave format (tag 1 or 3) or in
// WAVE_FORMAT_EXTENSIBLE with a SubFormat GUID, valid bits and a channel
// mask; what the reverb takes of it is decided by SampleLayouts (engine/).

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

#include <cstddef>

#include "SampleLayout.h"

// Channel masks of an extensible format (KSAUDIO_SPEAKER_MONO and _STEREO).
constexpr DWORD MONO_CHANNEL_MASK = SPEAKER_FRONT_CENTER;
constexpr DWORD STEREO_CHANNEL_MASK = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;

// The format block as a WAVEFORMATEX, or null when it is shorter than 16 bytes.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type);

// WAVE_FORMAT_EXTENSIBLE with a block long enough to hold the extension.
bool IsExtensibleFormat(const AM_MEDIA_TYPE& type);
bool IsExtensibleFormat(const WAVEFORMATEX* format, size_t bytes);

// 1 or 3 for PCM or IEEE float, plain or extensible; otherwise the block's
// own tag (0 when there is no usable format block, or an extensible block
// whose SubFormat is neither).
WORD EffectiveFormatTag(const AM_MEDIA_TYPE& type);
WORD EffectiveFormatTag(const WAVEFORMATEX* format, size_t bytes);

// The reverb's own copy of a connected format: the first 16 bytes, the
// effective tag, block align and byte rate recomputed from bits, channels
// and rate, cbSize 0. False (and a zeroed copy) without a usable block.
bool NormalisedWaveFormat(const AM_MEDIA_TYPE& type, WAVEFORMATEX* copy);
bool NormalisedWaveFormat(const WAVEFORMATEX* format, size_t bytes, WAVEFORMATEX* copy);

// What a block of PCM or float describes (whether or not the reverb takes
// it); false for anything else or a block cut short.
bool WaveLayout(const WAVEFORMATEX* format, size_t bytes, SampleLayout* layout);
bool MediaTypeLayout(const AM_MEDIA_TYPE& type, SampleLayout* layout);

// The block that describes a layout at a rate: a plain WAVEFORMATEX (18
// bytes, cbSize 0) or, for an extensible layout, a WAVEFORMATEXTENSIBLE (40
// bytes). Returns the block's size.
size_t WaveFormatFor(const SampleLayout& layout, DWORD rate, WAVEFORMATEXTENSIBLE* block);

// Whether the reverb takes an input type: audio, not temporally
// compressed, a layout SampleLayouts supports, a rate within the engine's
// bounds. The subtype and format type are not examined. S_OK or E_INVALIDARG.
HRESULT CheckAudioInput(const AM_MEDIA_TYPE& type);

// Whether out may follow in under a setting: both audio, neither
// compressed, the same sample format, bits and rate, and the channels that
// SampleLayouts::output gives. S_OK or E_INVALIDARG.
HRESULT CheckAudioTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out, int stereoOutput);
