#include "GainFilter.h"

#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TransformInputPin.h"

extern "C" const CLSID CLSID_LxTestGain = {
    0x6b0c3f2e, 0x5a41, 0x4d8e, {0x9c, 0x17, 0x2f, 0x60, 0x81, 0x3a, 0x44, 0xd1}};

namespace {

// 16-bit PCM, or 32-bit float in either of the two ways parsers label it.
int SampleKind(const CMediaType& type) {
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || type.cbFormat < 16) return 0;
    auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    if (format->wFormatTag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16) return 16;
    if (format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format->wBitsPerSample == 32) return 32;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE && type.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
        auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(type.pbFormat);
        if (IsEqualGUID(extensible->SubFormat, MEDIASUBTYPE_IEEE_FLOAT) && format->wBitsPerSample == 32)
            return 32;
        if (IsEqualGUID(extensible->SubFormat, MEDIASUBTYPE_PCM) && format->wBitsPerSample == 16) return 16;
    }
    return 0;
}

}  // namespace

GainFilter::GainFilter(float gain) : CTransformFilter(L"Gain", nullptr, CLSID_LxTestGain), gain_(gain) {}

GainFilter* GainFilter::Create(float gain) {
    auto* filter = new GainFilter(gain);
    filter->NonDelegatingAddRef();
    return filter;
}

HRESULT GainFilter::CheckInputType(const CMediaType* in) { return SampleKind(*in) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }

HRESULT GainFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    return SampleKind(*in) && *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT GainFilter::GetMediaType(int position, CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(InputPin()->CurrentMediaType());
}

HRESULT GainFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // As many and as large buffers as upstream uses: one output per input.
    ALLOCATOR_PROPERTIES upstream = {};
    if (IMemAllocator* in = InputPin()->Allocator()) in->GetProperties(&upstream);
    request->cBuffers = std::max<LONG>({request->cBuffers, upstream.cBuffers, 1});
    request->cbBuffer = std::max<LONG>({request->cbBuffer, upstream.cbBuffer, 4096});
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT GainFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    if (direction == PINDIR_INPUT) {
        isFloat_ = SampleKind(*type) == 32;
        ++inputTypesSet;
    } else {
        ++outputTypesSet;
    }
    return S_OK;
}

HRESULT GainFilter::StartStreaming() {
    ++starts;
    return startResult;
}

HRESULT GainFilter::StopStreaming() {
    ++stops;
    return S_OK;
}

HRESULT GainFilter::Transform(IMediaSample* in, IMediaSample* out) {
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    in->GetPointer(&source);
    out->GetPointer(&target);
    LONG length = in->GetActualDataLength();
    if (length > out->GetSize()) return E_FAIL;
    if (isFloat_) {
        for (LONG i = 0; i + 4 <= length; i += 4) {
            float v;
            std::memcpy(&v, source + i, 4);
            v *= gain_;
            std::memcpy(target + i, &v, 4);
        }
    } else {
        for (LONG i = 0; i + 2 <= length; i += 2) {
            int16_t v;
            std::memcpy(&v, source + i, 2);
            float scaled = std::round(v * gain_);
            v = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
            std::memcpy(target + i, &v, 2);
        }
    }
    return out->SetActualDataLength(length);
}
