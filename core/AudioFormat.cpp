/*
 * Reads DirectShow audio media types as wave formats. WaveFormatOf checks that the format block
 * holds at least the 16 bytes before cbSize, EffectiveFormatTag sees through an extensible header
 * to PCM or float, and WaveLayout turns either form into a SampleLayout. WaveFormatFor goes back
 * from a layout to a format block, and the two Check functions accept input and transform types or
 * reject them with E_INVALIDARG.
 */
#include "AudioFormat.h"

#include <uuids.h>

#include <cstring>

#include "ReverbLimits.h"

// MEDIASUBTYPE_PCM and MEDIASUBTYPE_IEEE_FLOAT are the same GUIDs as the
// KSDATAFORMAT_SUBTYPE_ values an extensible format carries.

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& type) {
    if (!type.pbFormat || type.cbFormat < 16) return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

bool IsExtensibleFormat(const WAVEFORMATEX* format, size_t bytes) {
    return format && bytes >= sizeof(WAVEFORMATEXTENSIBLE) && format->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
}

bool IsExtensibleFormat(const AM_MEDIA_TYPE& type) { return IsExtensibleFormat(WaveFormatOf(type), type.cbFormat); }

WORD EffectiveFormatTag(const WAVEFORMATEX* format, size_t bytes) {
    if (!format || bytes < 16) return 0;
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return format->wFormatTag;
    // An extensible tag on a block too short for the extensible structure reads as tag 0, as does
    // an unknown subformat.
    if (!IsExtensibleFormat(format, bytes)) return 0;
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
    if (IsEqualGUID(sub, MEDIASUBTYPE_PCM)) return WAVE_FORMAT_PCM;
    if (IsEqualGUID(sub, MEDIASUBTYPE_IEEE_FLOAT)) return WAVE_FORMAT_IEEE_FLOAT;
    return 0;
}

WORD EffectiveFormatTag(const AM_MEDIA_TYPE& type) { return EffectiveFormatTag(WaveFormatOf(type), type.cbFormat); }

bool NormalisedWaveFormat(const WAVEFORMATEX* format, size_t bytes, WAVEFORMATEX* copy) {
    std::memset(copy, 0, sizeof(*copy));
    if (!format || bytes < 16) return false;
    // Only the 16 leading bytes are taken, so cbSize and any extension never reach the copy; a
    // format that is neither PCM nor float is still copied, with tag 0.
    std::memcpy(copy, format, 16);
    copy->wFormatTag = EffectiveFormatTag(format, bytes);
    // Block size and byte rate are recomputed from the fields: 24-bit stereo at 48000 gives 6
    // bytes and 288000 per second.
    copy->nBlockAlign = static_cast<WORD>(copy->wBitsPerSample / 8 * copy->nChannels);
    copy->nAvgBytesPerSec = copy->nSamplesPerSec * copy->nBlockAlign;
    copy->cbSize = 0;
    return true;
}

bool NormalisedWaveFormat(const AM_MEDIA_TYPE& type, WAVEFORMATEX* copy) {
    return NormalisedWaveFormat(WaveFormatOf(type), type.cbFormat, copy);
}

bool WaveLayout(const WAVEFORMATEX* format, size_t bytes, SampleLayout* layout) {
    const WORD tag = EffectiveFormatTag(format, bytes);
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT) return false;
    SampleLayout l;
    l.encoding = tag == WAVE_FORMAT_PCM ? SampleEncoding::Pcm : SampleEncoding::Float;
    // Without an extensible header the valid bits equal the container size and the channel mask
    // stays 0.
    l.containerBits = format->wBitsPerSample;
    l.validBits = format->wBitsPerSample;
    l.channels = format->nChannels;
    l.channelMask = 0;
    l.extensible = IsExtensibleFormat(format, bytes);
    if (l.extensible) {
        const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
        // 0 says nothing more than the container does.
        if (ext->Samples.wValidBitsPerSample) l.validBits = ext->Samples.wValidBitsPerSample;
        l.channelMask = ext->dwChannelMask;
    }
    *layout = l;
    return true;
}

bool MediaTypeLayout(const AM_MEDIA_TYPE& type, SampleLayout* layout) {
    return WaveLayout(WaveFormatOf(type), type.cbFormat, layout);
}

size_t WaveFormatFor(const SampleLayout& layout, DWORD rate, WAVEFORMATEXTENSIBLE* block) {
    std::memset(block, 0, sizeof(*block));
    WAVEFORMATEX& f = block->Format;
    const bool isFloat = layout.encoding == SampleEncoding::Float;
    // The extensible tag is used when the layout says so; otherwise the plain tag follows the
    // encoding.
    f.wFormatTag = layout.extensible ? WAVE_FORMAT_EXTENSIBLE : isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(layout.channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = static_cast<WORD>(layout.containerBits);
    f.nBlockAlign = static_cast<WORD>(layout.blockAlign());
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    // A plain block ends at sizeof(WAVEFORMATEX) with cbSize 0; an extensible one declares the 22
    // extra bytes.
    if (!layout.extensible) return sizeof(WAVEFORMATEX);
    f.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    block->Samples.wValidBitsPerSample = static_cast<WORD>(layout.validBits);
    block->dwChannelMask = layout.channelMask;
    block->SubFormat = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    return sizeof(WAVEFORMATEXTENSIBLE);
}

HRESULT CheckAudioInput(const AM_MEDIA_TYPE& type) {
    // Compressed samples are refused before the format is looked at.
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || type.bTemporalCompression) return E_INVALIDARG;
    SampleLayout layout;
    // Once MediaTypeLayout succeeds, the format block holds at least 16 bytes, which the rate read
    // below relies on.
    if (!MediaTypeLayout(type, &layout) || !SampleLayouts::supported(layout)) return E_INVALIDARG;
    // Outside these the engine's filters go wrong, or its delay memory
    // would take what the machine has.
    return ReverbLimits::rateSupported(WaveFormatOf(type)->nSamplesPerSec) ? S_OK : E_INVALIDARG;
}

HRESULT CheckAudioTransform(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out, int stereoOutput) {
    if (!IsEqualGUID(in.majortype, MEDIATYPE_Audio) || !IsEqualGUID(out.majortype, MEDIATYPE_Audio))
        return E_INVALIDARG;
    if (in.bTemporalCompression || out.bTemporalCompression) return E_INVALIDARG;
    SampleLayout input, output;
    if (!MediaTypeLayout(in, &input) || !MediaTypeLayout(out, &output)) return E_INVALIDARG;
    if (!SampleLayouts::supported(input) || !SampleLayouts::supported(output)) return E_INVALIDARG;
    // The rates must match exactly; how channels and sample formats may differ is left to
    // SampleLayouts::fits, given stereoOutput.
    if (WaveFormatOf(in)->nSamplesPerSec != WaveFormatOf(out)->nSamplesPerSec) return E_INVALIDARG;
    return SampleLayouts::fits(input, output, stereoOutput) ? S_OK : E_INVALIDARG;
}
