#include "ReverbFilter.h"

#include <uuids.h>

#include <cstring>
#include <new>

#include "AudioFormat.h"
#include "ReverbLimits.h"
#include "SettingsStream.h"
#include "TransformInputPin.h"
#include "TransformOutputPin.h"

namespace {

const AMOVIESETUP_MEDIATYPE kAudioAnySubtype = {&MEDIATYPE_Audio, &GUID_NULL};
WCHAR kInputPinName[] = L"Input";
WCHAR kOutputPinName[] = L"Output";
const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Output", 1, &kAudioAnySubtype},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, L"Input", 1, &kAudioAnySubtype},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_ReverbFilter, L"Lx Vantre Reverb", 0x200000, 2, kPins};

const char REGISTRY_KEY[] = "SOFTWARE\\Orvane GmbH\\LxReverb";
const char BUFFER_SWITCH[] = "BufferSwitch";
constexpr LONG SWITCHED_BUFFER_BYTES = 32768;
constexpr LONG MIN_BUFFER_BYTES = 8192;

uint32_t ReadBufferSwitch() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key, BUFFER_SWITCH, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        size != sizeof(value))
        value = 0;
    RegCloseKey(key);
    return value;
}

}  // namespace

CUnknown* ReverbFilter::CreateInstance(IUnknown* outer, HRESULT* result) {
    ReverbFilter* filter = new (std::nothrow) ReverbFilter(outer);
    if (!filter || !filter->HasEngine()) {
        delete filter;
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    return filter;
}

ReverbFilter::ReverbFilter(IUnknown* outer)
    : CTransformFilter(nullptr, outer, CLSID_ReverbFilter), LxReverbAM(CLSID_ReverbFilter) {
    bufferSwitch = ReadBufferSwitch();
}

ReverbFilter::~ReverbFilter() = default;

HRESULT STDMETHODCALLTYPE ReverbFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (QueryReverbInterface(iid, out) == S_OK) return S_OK;
    return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

const AMOVIESETUP_FILTER* ReverbFilter::GetSetupData() { return &kSetup; }

HRESULT ReverbFilter::Transform(IMediaSample*, IMediaSample*) { return E_INVALIDARG; }

// ---- negotiation ----

HRESULT ReverbFilter::CheckInputType(const CMediaType* in) { return CheckAudioInput(*in); }

HRESULT ReverbFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    return CheckAudioTransform(*in, *out, CurrentStereoOutput());
}

HRESULT ReverbFilter::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = InputPin();
    if (!input || !input->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return ProposeOutputType(input->CurrentMediaType(), type);
}

HRESULT ReverbFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    const int pin = direction == PINDIR_INPUT ? 0 : 1;
    HRESULT hr = SetStreamFormat(pin, WaveFormatOf(*type), type->FormatLength());
    if (FAILED(hr)) return hr;
    NotifyFormatChange(pin);
    return S_OK;
}

HRESULT ReverbFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) return E_POINTER;
    // The output starts from the input side's buffers.
    CTransformInputPin* input = InputPin();
    if (input && input->IsConnected()) {
        if (IMemAllocator* upstream = input->Allocator()) {
            upstream->AddRef();
            ALLOCATOR_PROPERTIES props = {};
            if (SUCCEEDED(upstream->GetProperties(&props))) *request = props;
            upstream->Release();
        }
    }
    if (bufferSwitch) request->cbBuffer = SWITCHED_BUFFER_BYTES;
    // Whole output frames in every buffer (of any block: 3-byte samples and
    // 6 channels do not divide the usual sizes).
    const LONG block = outFormat ? outputFormat.nBlockAlign : 0;
    if (block > 0 && request->cbBuffer > 0 && request->cbBuffer % block)
        request->cbBuffer += block - request->cbBuffer % block;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    *request = actual;
    return actual.cbBuffer < MIN_BUFFER_BYTES ? E_FAIL : hr;
}

// ---- streaming ----

HRESULT ReverbFilter::StartStreaming() { return LxReverbAM::StartStreaming(); }

HRESULT ReverbFilter::StopStreaming() { return LxReverbAM::StopStreaming(); }

// A media type attached to a sample holds from that sample on. The input
// pin has checked it; it is checked again here, as a sample may show it to
// one and not the other. The rate and sample format must be those of the
// connected output, so a new format differs in its channel count at most:
// the engine restarts for it, and the editor hears of it.
HRESULT ReverbFilter::TakeSampleType(IMediaSample* sample) {
    AM_MEDIA_TYPE* attached = nullptr;
    if (sample->GetMediaType(&attached) != S_OK || !attached) return S_OK;
    CMediaType type;
    HRESULT hr = type.Set(*attached);
    DeleteMediaType(attached);
    if (FAILED(hr)) return hr;
    WAVEFORMATEX format;
    SampleLayout layout;
    if (CheckInputType(&type) != S_OK || CheckTransform(&type, &OutputPin()->CurrentMediaType()) != S_OK ||
        !NormalisedWaveFormat(type, &format) || !MediaTypeLayout(type, &layout))
        return VFW_E_INVALIDMEDIATYPE;
    // The mask and the kind of block do not change what the engine runs.
    if (std::memcmp(&format, &inputFormat, sizeof(format)) == 0 && layout.validBits == inputLayout.validBits)
        return S_OK;
    hr = SetStreamFormat(0, WaveFormatOf(type), type.FormatLength());
    if (SUCCEEDED(hr)) hr = RestartEngine();
    NotifyFormatChange(0);
    return hr;
}

namespace {

// Where an output buffer takes its frames, and how many fit. One without a
// pointer, or without room for a single frame, is refused: the tail would
// drain into it for ever.
HRESULT OutputSpace(IMediaSample* out, LONG block, BYTE** target, LONG* frames) {
    *target = nullptr;
    if (FAILED(out->GetPointer(target)) || !*target) return E_POINTER;
    const LONG size = out->GetSize();
    if (block <= 0 || size < block) return VFW_E_BUFFER_OVERFLOW;
    *frames = size / block;
    return S_OK;
}

}  // namespace

HRESULT ReverbFilter::Receive(IMediaSample* sample) {
    // Nothing is read from a sample that misstates its own buffer.
    LONG remaining = sample->GetActualDataLength();
    if (remaining < 0) return E_INVALIDARG;
    if (remaining > sample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    BYTE* in = nullptr;
    // No input pointer would read as "no input", the tail.
    if (FAILED(sample->GetPointer(&in)) || (!in && remaining > 0)) return E_POINTER;
    HRESULT hr = TakeSampleType(sample);
    if (FAILED(hr)) return hr;

    CTransformOutputPin* output = OutputPin();
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = sample->GetTime(&start, &stop) == S_OK;
    IMediaSample* out = nullptr;
    hr = output->GetDeliveryBuffer(&out, timed ? &start : nullptr, timed ? &stop : nullptr, 0);
    if (FAILED(hr)) return hr;

    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    ProcessMode mode = discontinuity ? PROCESS_DISCONTINUITY : PROCESS_CONTINUE;
    out->SetTime(timed ? &start : nullptr, timed ? &stop : nullptr);
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(discontinuity);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop))) out->SetMediaTime(&mediaStart, &mediaStop);

    // Downstream learns that the output no longer matches the setting.
    if (CheckChannels(&inputFormat, &outputFormat)) {
        CMediaType now;
        if (GetMediaType(0, &now) == S_OK) out->SetMediaType(&now);
    }

    const LONG inBlock = inputFormat.nBlockAlign;
    const LONG outBlock = outputFormat.nBlockAlign;
    for (;;) {
        BYTE* target = nullptr;
        LONG outFrames = 0;
        hr = OutputSpace(out, outBlock, &target, &outFrames);
        if (FAILED(hr)) break;
        LONG inFrames = remaining / inBlock;
        hr = Process(mode, in, &inFrames, target, &outFrames);
        if (FAILED(hr)) break;
        out->SetActualDataLength(outFrames * outBlock);
        hr = output->Deliver(out);
        if (FAILED(hr)) break;

        const LONG consumed = inFrames * inBlock;
        if (consumed >= remaining) break;
        remaining -= consumed;
        in += consumed;
        // A trailing partial frame can never be consumed: drop it rather
        // than ask for output buffers for ever.
        if (consumed == 0 || remaining < inBlock) break;

        out->Release();
        out = nullptr;
        mode = PROCESS_CONTINUE;
        hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr)) break;
    }
    if (out) out->Release();
    return hr;
}

HRESULT ReverbFilter::EndOfStream() {
    CTransformOutputPin* output = OutputPin();
    if (!output) return S_OK;
    OutputDebugStringA("EndOfStream started...\n");

    HRESULT deliveryError = S_OK;
    const LONG outBlock = outputFormat.nBlockAlign;
    for (;;) {
        IMediaSample* out = nullptr;
        HRESULT hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr)) return hr;
        BYTE* target = nullptr;
        LONG outFrames = 0;
        hr = OutputSpace(out, outBlock, &target, &outFrames);
        if (FAILED(hr)) {
            // As good as no buffer at all.
            out->Release();
            return hr;
        }
        hr = Process(PROCESS_DRAIN, nullptr, nullptr, target, &outFrames);
        if (hr == S_OK) {
            out->SetActualDataLength(outFrames * outBlock);
            hr = output->Deliver(out);
            out->Release();
            if (FAILED(hr)) {
                deliveryError = hr;
                break;
            }
            continue;
        }
        // The tail has finished (or cannot go on): its last frames, if any.
        if (hr == S_FALSE && outFrames > 0) {
            out->SetActualDataLength(outFrames * outBlock);
            HRESULT delivered = output->Deliver(out);
            if (FAILED(delivered)) deliveryError = delivered;
        }
        out->Release();
        break;
    }

    HRESULT hr = output->DeliverEndOfStream();
    OutputDebugStringA("EndOfStream finished.\n");
    return FAILED(deliveryError) ? deliveryError : hr;
}

// ---- persistence ----

HRESULT STDMETHODCALLTYPE ReverbFilter::GetClassID(CLSID* clsid) { return LxReverbAM::GetClassID(clsid); }
