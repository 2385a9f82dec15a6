#include "AudioTypes.h"

#include <uuids.h>

CMediaType MakeAudioType(WORD formatTag, WORD channels, DWORD rate, WORD bitsPerSample) {
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(formatTag == WAVE_FORMAT_IEEE_FLOAT ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX format = {};
    format.wFormatTag = formatTag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bitsPerSample;
    format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.cbSize = 0;
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
    type.SetSampleSize(format.nBlockAlign);
    return type;
}

const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& type) {
    if (type.cbFormat < 16 || !type.pbFormat) return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}
