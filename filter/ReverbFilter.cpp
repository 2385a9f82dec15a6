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

// Persisted stream: total size, the interface's GUID as tag, the record.
constexpr ULONG HEADER_BYTES = 20;
constexpr ULONG STREAM_BYTES = HEADER_BYTES + sizeof(ReverbParamsEx);
static_assert(STREAM_BYTES == SettingsStream::BYTES, "the persisted stream is 168 bytes");

void StreamHeader(BYTE header[HEADER_BYTES]) {
    SettingsStream::encodeHeader(header);
}

// A read that comes back short is as bad as a failed one: nothing of a
// truncated stream may be taken for a setting.
HRESULT ReadExactly(IStream* stream, void* buffer, ULONG bytes) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buffer, bytes, &got);
    if (FAILED(hr)) return hr;
    return got == bytes ? S_OK : E_FAIL;
}

HRESULT WriteExactly(IStream* stream, const void* buffer, ULONG bytes) {
    ULONG written = 0;
    HRESULT hr = stream->Write(buffer, bytes, &written);
    if (FAILED(hr)) return hr;
    return written == bytes ? S_OK : STG_E_MEDIUMFULL;
}

bool IsAcceptedSampleFormat(WORD tag, WORD bits) {
    return (tag == WAVE_FORMAT_PCM && bits == 16) || (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32);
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

ReverbFilter::ReverbFilter(IUnknown* outer) : CTransformFilter(nullptr, outer, CLSID_ReverbFilter) {}

ReverbFilter::~ReverbFilter() = default;

HRESULT STDMETHODCALLTYPE ReverbFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IReverbControl)) return GetInterface(static_cast<IReverbControl*>(this), out);
    if (IsEqualIID(iid, IID_ISpecifyPropertyPages))
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    if (IsEqualIID(iid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), out);
    return CTransformFilter::NonDelegatingQueryInterface(iid, out);
}

const AMOVIESETUP_FILTER* ReverbFilter::GetSetupData() { return &kSetup; }

HRESULT ReverbFilter::Transform(IMediaSample*, IMediaSample*) { return E_INVALIDARG; }

// ---- negotiation ----

HRESULT ReverbFilter::CheckInputType(const CMediaType* in) {
    if (!IsEqualGUID(in->majortype, MEDIATYPE_Audio) || in->IsTemporalCompressed()) return E_INVALIDARG;
    const WAVEFORMATEX* format = WaveFormatOf(*in);
    if (!format || (format->nChannels != 1 && format->nChannels != 2)) return E_INVALIDARG;
    // Outside these the engine's filters go wrong, or its delay memory
    // would take what the machine has.
    if (!ReverbLimits::rateSupported(format->nSamplesPerSec)) return E_INVALIDARG;
    return IsAcceptedSampleFormat(EffectiveFormatTag(*in), format->wBitsPerSample) ? S_OK : E_INVALIDARG;
}

HRESULT ReverbFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!IsEqualGUID(in->majortype, MEDIATYPE_Audio) || !IsEqualGUID(out->majortype, MEDIATYPE_Audio))
        return E_INVALIDARG;
    const WAVEFORMATEX* input = WaveFormatOf(*in);
    const WAVEFORMATEX* output = WaveFormatOf(*out);
    if (!input || !output || in->IsTemporalCompressed() || out->IsTemporalCompressed()) return E_INVALIDARG;
    if (EffectiveFormatTag(*in) != EffectiveFormatTag(*out) || input->wBitsPerSample != output->wBitsPerSample ||
        input->nSamplesPerSec != output->nSamplesPerSec)
        return E_INVALIDARG;
    return CheckChannels(input, output) == 0 ? S_OK : E_INVALIDARG;
}

HRESULT ReverbFilter::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = InputPin();
    if (!input || !input->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = type->Set(input->CurrentMediaType());
    if (FAILED(hr)) return hr;
    if (type->FormatLength() < 16) return E_UNEXPECTED;

    auto* format = reinterpret_cast<WAVEFORMATEX*>(type->Format());
    const bool extensible = IsExtensibleFormat(*type);
    // A block of 16 or 17 bytes has no room for cbSize.
    if (type->FormatLength() >= sizeof(WAVEFORMATEX) && !extensible) format->cbSize = 0;
    BuildOutputFormat(format);
    if (extensible)
        reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask =
            format->nChannels == 1 ? MONO_CHANNEL_MASK : STEREO_CHANNEL_MASK;
    return S_OK;
}

HRESULT ReverbFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    WAVEFORMATEX copy;
    if (!NormalisedWaveFormat(*type, &copy)) return VFW_E_TYPE_NOT_ACCEPTED;
    {
        CAutoLock lock(&paramLock);
        if (direction == PINDIR_INPUT) {
            inputFormat = copy;
            inFormat = &inputFormat;
        } else {
            outputFormat = copy;
            outFormat = &outputFormat;
        }
    }
    NotifyFormatChange(direction == PINDIR_INPUT ? 0 : 1);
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
    return LxReverbAM::DecideBufferSize(allocator, request);
}

// ---- streaming ----

HRESULT ReverbFilter::StartStreaming() {
    {
        CAutoLock lock(&paramLock);
        inFormat = &inputFormat;
        outFormat = &outputFormat;
    }
    return LxReverbAM::StartStreaming(&inputFormat, &outputFormat);
}

HRESULT ReverbFilter::StopStreaming() { return LxReverbAM::StopStreaming(); }

HRESULT ReverbFilter::ProcessPiece(ProcessMode mode, const BYTE* in, LONG* inFrames, BYTE* out, LONG* outFrames) {
    if (inputFormat.wFormatTag == WAVE_FORMAT_PCM)
        return Process(mode, reinterpret_cast<const int16_t*>(in), inFrames, reinterpret_cast<int16_t*>(out),
                       outFrames);
    if (inputFormat.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return Process(mode, reinterpret_cast<const float*>(in), inFrames, reinterpret_cast<float*>(out),
                       outFrames);
    return E_UNEXPECTED;
}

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
    if (CheckInputType(&type) != S_OK || CheckTransform(&type, &OutputPin()->CurrentMediaType()) != S_OK ||
        !NormalisedWaveFormat(type, &format))
        return VFW_E_INVALIDMEDIATYPE;
    if (std::memcmp(&format, &inputFormat, sizeof(format)) == 0) return S_OK;
    {
        CAutoLock lock(&paramLock);
        inputFormat = format;
    }
    hr = RestartEngine(&inputFormat, &outputFormat);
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
        hr = ProcessPiece(mode, in, &inFrames, target, &outFrames);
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
        hr = ProcessPiece(PROCESS_DRAIN, nullptr, nullptr, target, &outFrames);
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

// ---- property pages and persistence ----

HRESULT STDMETHODCALLTYPE ReverbFilter::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_ReverbPropertyPage;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ReverbFilter;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbFilter::IsDirty() { return IsDirtyFlagSet() ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE ReverbFilter::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    BYTE header[SettingsStream::HEADER_BYTES] = {};
    HRESULT hr = ReadExactly(stream, header, sizeof(header));
    if (FAILED(hr)) return hr;
    if (!SettingsStream::headerMatches(header)) return E_FAIL;

    BYTE bytes[SettingsStream::RECORD_BYTES] = {};
    hr = ReadExactly(stream, bytes, sizeof(bytes));
    if (FAILED(hr)) return hr;
    const ReverbParamsEx record = SettingsStream::decodeRecord(bytes);
    SetParameter(ALL_PARAMS, &record);
    NotifyParamsLoaded();
    return hr;
}

HRESULT STDMETHODCALLTYPE ReverbFilter::Save(IStream* stream, WINBOOL clearDirty) {
    if (!stream) return E_POINTER;
    BYTE header[HEADER_BYTES];
    StreamHeader(header);
    HRESULT hr = WriteExactly(stream, header, HEADER_BYTES);
    if (FAILED(hr)) return hr;
    const ReverbParamsEx record = CurrentParams();
    hr = WriteExactly(stream, &record, sizeof(record));
    if (FAILED(hr)) return hr;
    SetDirtyFlag(!clearDirty);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbFilter::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = STREAM_BYTES;
    return S_OK;
}
