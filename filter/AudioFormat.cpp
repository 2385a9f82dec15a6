#include "AudioFormat.h"

#include <uuids.h>

#include <cstring>

// MEDIASUBTYPE_PCM and MEDIASUBTYPE_IEEE_FLOAT are the same GUIDs as the
// KSDATAFORMAT_SUBTYPE_ values an extensible format carries.

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type) {
    if (!type.pbFormat || type.cbFormat < 16) return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

bool IsExtensibleFormat(const AM_MEDIA_TYPE& type) {
    const WAVEFORMATEX* format = WaveFormatOf(type);
    return format && format->wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
           type.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE);
}

WORD EffectiveFormatTag(const AM_MEDIA_TYPE& type) {
    const WAVEFORMATEX* format = WaveFormatOf(type);
    if (!format) return 0;
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return format->wFormatTag;
    if (!IsExtensibleFormat(type)) return 0;
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
    if (IsEqualGUID(sub, MEDIASUBTYPE_PCM)) return WAVE_FORMAT_PCM;
    if (IsEqualGUID(sub, MEDIASUBTYPE_IEEE_FLOAT)) return WAVE_FORMAT_IEEE_FLOAT;
    return 0;
}

bool NormalisedWaveFormat(const AM_MEDIA_TYPE& type, WAVEFORMATEX* copy) {
    std::memset(copy, 0, sizeof(*copy));
    const WAVEFORMATEX* format = WaveFormatOf(type);
    if (!format) return false;
    std::memcpy(copy, format, 16);
    copy->wFormatTag = EffectiveFormatTag(type);
    copy->nBlockAlign = static_cast<WORD>(copy->wBitsPerSample / 8 * copy->nChannels);
    copy->nAvgBytesPerSec = copy->nSamplesPerSec * copy->nBlockAlign;
    copy->cbSize = 0;
    return true;
}
