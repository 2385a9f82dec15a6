#include "MfAudioType.h"

#include <mfapi.h>
#include <mferror.h>
#include <uuids.h>

#include "AudioFormat.h"
#include "SampleLayout.h"

namespace {

bool Uint32(IMFMediaType* type, REFGUID key, UINT32* value) { return SUCCEEDED(type->GetUINT32(key, value)); }

}  // namespace

bool WaveFormatFromMfType(IMFMediaType* type, WAVEFORMATEXTENSIBLE* block, size_t* bytes) {
    if (!type) return false;
    GUID major = GUID_NULL, subtype = GUID_NULL;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !IsEqualGUID(major, MFMediaType_Audio)) return false;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return false;
    SampleLayout layout;
    if (IsEqualGUID(subtype, MFAudioFormat_PCM))
        layout.encoding = SampleEncoding::Pcm;
    else if (IsEqualGUID(subtype, MFAudioFormat_Float))
        layout.encoding = SampleEncoding::Float;
    else
        return false;

    UINT32 channels = 0, rate = 0, bits = 0;
    if (!Uint32(type, MF_MT_AUDIO_NUM_CHANNELS, &channels) || !Uint32(type, MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate) ||
        !Uint32(type, MF_MT_AUDIO_BITS_PER_SAMPLE, &bits))
        return false;
    // Only values a wave format can carry; the core decides what it takes.
    if (channels == 0 || channels > 0xffff || bits == 0 || bits > 0xffff || bits % 8) return false;
    layout.channels = static_cast<int>(channels);
    layout.containerBits = static_cast<int>(bits);
    layout.validBits = layout.containerBits;
    UINT32 value = 0;
    if (Uint32(type, MF_MT_AUDIO_BLOCK_ALIGNMENT, &value) && value != bits / 8 * channels) return false;
    bool extensible = channels > 2;
    if (Uint32(type, MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, &value) && value != bits) {
        layout.validBits = static_cast<int>(value);
        extensible = true;
    }
    if (Uint32(type, MF_MT_AUDIO_CHANNEL_MASK, &value)) {
        layout.channelMask = value;
        extensible = true;
    }
    layout.extensible = extensible;
    if (layout.blockAlign() > 0xffff) return false;
    *bytes = WaveFormatFor(layout, rate, block);
    return true;
}

HRESULT MfTypeFromWaveFormat(const WAVEFORMATEX* format, size_t bytes, IMFMediaType* type) {
    SampleLayout layout;
    if (!type) return E_POINTER;
    if (!WaveLayout(format, bytes, &layout)) return MF_E_INVALIDMEDIATYPE;
    const bool isFloat = layout.encoding == SampleEncoding::Float;
    HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, isFloat ? MFAudioFormat_Float : MFAudioFormat_PCM);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(layout.channels));
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, format->nSamplesPerSec);
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, static_cast<UINT32>(layout.containerBits));
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<UINT32>(layout.blockAlign()));
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND,
                             format->nSamplesPerSec * static_cast<UINT32>(layout.blockAlign()));
    if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    if (SUCCEEDED(hr) && layout.extensible) {
        hr = type->SetUINT32(MF_MT_AUDIO_VALID_BITS_PER_SAMPLE, static_cast<UINT32>(layout.validBits));
        if (SUCCEEDED(hr) && layout.channelMask) hr = type->SetUINT32(MF_MT_AUDIO_CHANNEL_MASK, layout.channelMask);
    }
    return hr;
}

AM_MEDIA_TYPE MediaTypeView(const WAVEFORMATEX* format, size_t bytes) {
    AM_MEDIA_TYPE view = {};
    view.majortype = MEDIATYPE_Audio;
    view.subtype = EffectiveFormatTag(format, bytes) == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT
                                                                               : MEDIASUBTYPE_PCM;
    view.bFixedSizeSamples = TRUE;
    view.lSampleSize = format ? format->nBlockAlign : 0;
    view.formattype = FORMAT_WaveFormatEx;
    view.cbFormat = static_cast<ULONG>(bytes);
    view.pbFormat = reinterpret_cast<BYTE*>(const_cast<WAVEFORMATEX*>(format));
    return view;
}
