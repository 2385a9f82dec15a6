#pragma once
// Audio media types as hosts and parsers present them.

#include <windows.h>
#include <mmreg.h>

#include "MediaType.h"

// MEDIATYPE_Audio with FORMAT_WaveFormatEx and an 18-byte WAVEFORMATEX
// (cbSize 0); subtype PCM for tag 1, IEEE_FLOAT for tag 3.
CMediaType MakeAudioType(WORD formatTag, WORD channels, DWORD rate, WORD bitsPerSample);

// The format block as a WAVEFORMATEX, or null when it is shorter than 16 bytes.
const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type);
