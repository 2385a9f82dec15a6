#pragma once
// Media Foundation audio types as the wave format blocks the processing core
// reads, and back: subtype (PCM or float), rate, channels, bits, block
// alignment, valid bits and channel mask. Written once, for every use the
// transform has (its checks, its proposals, its current types).

#include <windows.h>
#include <mmreg.h>
#include <mfobjects.h>
#include <strmif.h>

#include <cstddef>

// A media type's audio as a wave format block: a plain one for mono or
// stereo with every bit valid and no mask, else WAVE_FORMAT_EXTENSIBLE.
// False (block untouched) for anything that is not PCM or float audio with
// rate, channels and bits, or whose block alignment disagrees with them.
bool WaveFormatFromMfType(IMFMediaType* type, WAVEFORMATEXTENSIBLE* block, size_t* bytes);

// The media type for a wave format block, into an empty type.
HRESULT MfTypeFromWaveFormat(const WAVEFORMATEX* format, size_t bytes, IMFMediaType* type);

// The block seen as the DirectShow media type the core's checks read
// (pointing at the block, which must outlive it).
AM_MEDIA_TYPE MediaTypeView(const WAVEFORMATEX* format, size_t bytes);
