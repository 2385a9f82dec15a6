#include "ReverbMft.h"

#include <mfapi.h>
#include <mferror.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "AudioFormat.h"
#include "MfAudioType.h"
#include "MfPlatform.h"
#include "ReverbControl.h"

namespace {

// The sample formats offered before an input type is set.
const GUID* const kSubtypes[] = {&MFAudioFormat_PCM, &MFAudioFormat_Float};
constexpr DWORD kSubtypeCount = sizeof(kSubtypes) / sizeof(kSubtypes[0]);

// Output buffers of a second of audio (at least one engine block): a session
// that pulls one output per input gets all of an input's output at once.
constexpr DWORD kOutputSeconds = 1;

HRESULT PartialType(DWORD index, IMFMediaType** type) {
    if (index >= kSubtypeCount) return MF_E_NO_MORE_TYPES;
    IMFMediaType* offer = nullptr;
    HRESULT hr = MfPlatform::CreateMediaType(&offer);
    if (FAILED(hr)) return hr;
    hr = offer->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    if (SUCCEEDED(hr)) hr = offer->SetGUID(MF_MT_SUBTYPE, *kSubtypes[index]);
    if (FAILED(hr)) {
        offer->Release();
        return hr;
    }
    *type = offer;
    return S_OK;
}

// Gives back a sample's buffer that ProcessInput locked.
void UnlockBuffer(IUnknown* keeper) {
    auto* buffer = static_cast<IMFMediaBuffer*>(keeper);
    buffer->Unlock();
    buffer->Release();
}

}  // namespace

CUnknown* ReverbMft::CreateInstance(IUnknown* outer, HRESULT* result) {
    ReverbMft* mft = new (std::nothrow) ReverbMft(outer);
    if (!mft || !mft->HasEngine()) {
        delete mft;
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    return mft;
}

ReverbMft::ReverbMft(IUnknown* outer) : CUnknown(outer), LxReverbAM(CLSID_ReverbMft), stream_(*this) {}

ReverbMft::~ReverbMft() = default;

HRESULT STDMETHODCALLTYPE ReverbMft::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMFTransform)) return GetInterface(static_cast<IMFTransform*>(this), out);
    if (QueryReverbInterface(iid, out) == S_OK) return S_OK;
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// ---- streams ----

HRESULT STDMETHODCALLTYPE ReverbMft::GetStreamLimits(DWORD* inputMin, DWORD* inputMax, DWORD* outputMin,
                                                     DWORD* outputMax) {
    if (!inputMin || !inputMax || !outputMin || !outputMax) return E_POINTER;
    *inputMin = *inputMax = *outputMin = *outputMax = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetStreamCount(DWORD* inputs, DWORD* outputs) {
    if (!inputs || !outputs) return E_POINTER;
    *inputs = *outputs = 1;
    return S_OK;
}

// One stream each way, numbered 0.
HRESULT STDMETHODCALLTYPE ReverbMft::GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE ReverbMft::GetInputStreamInfo(DWORD id, MFT_INPUT_STREAM_INFO* info) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!info) return E_POINTER;
    CAutoLock lock(&streamLock_);
    *info = MFT_INPUT_STREAM_INFO();
    info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES;
    info->cbSize = input_.set ? input_.block.Format.nBlockAlign : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!info) return E_POINTER;
    CAutoLock lock(&streamLock_);
    *info = MFT_OUTPUT_STREAM_INFO();
    info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES;
    if (output_.set) {
        const WAVEFORMATEX& f = output_.block.Format;
        const DWORD frames = std::max<DWORD>(f.nSamplesPerSec * kOutputSeconds, ReverbEngine::BLOCK);
        info->cbSize = frames * f.nBlockAlign;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetAttributes(IMFAttributes**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ReverbMft::GetInputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ReverbMft::GetOutputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ReverbMft::DeleteInputStream(DWORD) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ReverbMft::AddInputStreams(DWORD, DWORD*) { return E_NOTIMPL; }

// ---- types ----

HRESULT ReverbMft::TypeFor(const WAVEFORMATEX* format, size_t bytes, IMFMediaType** type) {
    IMFMediaType* made = nullptr;
    HRESULT hr = MfPlatform::CreateMediaType(&made);
    if (FAILED(hr)) return hr;
    hr = MfTypeFromWaveFormat(format, bytes, made);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *type = made;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetInputAvailableType(DWORD id, DWORD index, IMFMediaType** type) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    *type = nullptr;
    return PartialType(index, type);
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    *type = nullptr;
    CAutoLock lock(&streamLock_);
    // Until the input is known, the sample formats; then the one output
    // that follows from it and the setting.
    if (!input_.set) return PartialType(index, type);
    if (index > 0) return MF_E_NO_MORE_TYPES;
    CMediaType offer;
    HRESULT hr = ProposeOutputType(MediaTypeView(&input_.block.Format, input_.bytes), &offer);
    if (FAILED(hr)) return hr;
    return TypeFor(WaveFormatOf(offer), offer.FormatLength(), type);
}

HRESULT ReverbMft::TakeFormat(int direction, const WAVEFORMATEXTENSIBLE& block, size_t bytes) {
    HRESULT hr = SetStreamFormat(direction, &block.Format, bytes);
    if (FAILED(hr)) return hr;
    Format& kept = direction == 0 ? input_ : output_;
    const bool changed = !kept.set || kept.bytes != bytes || std::memcmp(&kept.block, &block, bytes) != 0;
    kept.set = true;
    kept.block = block;
    kept.bytes = bytes;
    // The engine starts again for new formats.
    if (changed) stream_.Stop();
    NotifyFormatChange(direction);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::SetInputType(DWORD id, IMFMediaType* type, DWORD flags) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    if (!type) {
        // A null type clears the stream's type.
        if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
        input_.set = false;
        stream_.Stop();
        return S_OK;
    }
    WAVEFORMATEXTENSIBLE block;
    size_t bytes = 0;
    if (!WaveFormatFromMfType(type, &block, &bytes) || CheckAudioInput(MediaTypeView(&block.Format, bytes)) != S_OK)
        return MF_E_INVALIDMEDIATYPE;
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    HRESULT hr = TakeFormat(0, block, bytes);
    if (FAILED(hr)) return hr;
    // An output that no longer follows from the input must be chosen again.
    if (output_.set && CheckAudioTransform(MediaTypeView(&input_.block.Format, input_.bytes),
                                           MediaTypeView(&output_.block.Format, output_.bytes),
                                           CurrentStereoOutput()) != S_OK) {
        output_.set = false;
        stream_.Stop();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::SetOutputType(DWORD id, IMFMediaType* type, DWORD flags) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (flags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    if (!type) {
        if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
        output_.set = false;
        stream_.Stop();
        return S_OK;
    }
    if (!input_.set) return MF_E_TRANSFORM_TYPE_NOT_SET;
    WAVEFORMATEXTENSIBLE block;
    size_t bytes = 0;
    if (!WaveFormatFromMfType(type, &block, &bytes) ||
        CheckAudioTransform(MediaTypeView(&input_.block.Format, input_.bytes), MediaTypeView(&block.Format, bytes),
                            CurrentStereoOutput()) != S_OK)
        return MF_E_INVALIDMEDIATYPE;
    if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
    return TakeFormat(1, block, bytes);
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetInputCurrentType(DWORD id, IMFMediaType** type) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    *type = nullptr;
    CAutoLock lock(&streamLock_);
    if (!input_.set) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return TypeFor(&input_.block.Format, input_.bytes, type);
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetOutputCurrentType(DWORD id, IMFMediaType** type) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_POINTER;
    *type = nullptr;
    CAutoLock lock(&streamLock_);
    if (!output_.set) return MF_E_TRANSFORM_TYPE_NOT_SET;
    return TypeFor(&output_.block.Format, output_.bytes, type);
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetInputStatus(DWORD id, DWORD* flags) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!flags) return E_POINTER;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *flags = stream_.Accepting() ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::GetOutputStatus(DWORD* flags) {
    if (!flags) return E_POINTER;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    *flags = stream_.HasOutput() ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::SetOutputBounds(LONGLONG, LONGLONG) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE ReverbMft::ProcessEvent(DWORD, IMFMediaEvent*) { return E_NOTIMPL; }

// ---- streaming ----

HRESULT STDMETHODCALLTYPE ReverbMft::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR) {
    CAutoLock lock(&streamLock_);
    switch (message) {
    case MFT_MESSAGE_COMMAND_FLUSH:
        stream_.Flush();
        return S_OK;
    case MFT_MESSAGE_COMMAND_DRAIN:
        stream_.EndStream();
        return S_OK;
    case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        // A new run starts from a fresh engine, as a filter's does.
        if (!TypesSet()) return S_OK;
        stream_.Stop();
        return stream_.Start();
    case MFT_MESSAGE_NOTIFY_END_STREAMING:
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
    case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
    case MFT_MESSAGE_COMMAND_MARKER:
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

HRESULT STDMETHODCALLTYPE ReverbMft::ProcessInput(DWORD id, IMFSample* sample, DWORD flags) {
    if (id != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!sample) return E_POINTER;
    if (flags != 0) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!stream_.Accepting()) return MF_E_NOTACCEPTING;
    HRESULT hr = stream_.Start();
    if (FAILED(hr)) return hr;

    IMFMediaBuffer* buffer = nullptr;
    hr = sample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) return hr;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD capacity = 0, length = 0;
    hr = buffer->Lock(&data, &capacity, &length);
    if (FAILED(hr)) {
        buffer->Release();
        return hr;
    }
    // Nothing is read from a buffer that misstates its own size.
    if (length > capacity || (!data && length > 0)) {
        buffer->Unlock();
        buffer->Release();
        return E_INVALIDARG;
    }

    EffectStream::Input input;
    input.data = data;
    input.bytes = length;
    input.keeper = buffer;
    input.letGo = UnlockBuffer;
    LONGLONG start = 0;
    input.timed = sample->GetSampleTime(&start) == S_OK;
    input.start = start;
    UINT32 discontinuity = FALSE;
    input.discontinuity =
        SUCCEEDED(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity)) && discontinuity;
    input.syncPoint = true;
    // The stream holds its own reference (and the lock) until consumed.
    stream_.Hold(input);
    buffer->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbMft::ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* samples,
                                                   DWORD* status) {
    if (!samples || !status) return E_POINTER;
    if (count != 1) return E_INVALIDARG;
    *status = 0;
    MFT_OUTPUT_DATA_BUFFER& slot = samples[0];
    if (slot.dwStreamID != 0) return MF_E_INVALIDSTREAMNUMBER;
    slot.dwStatus = 0;
    slot.pEvents = nullptr;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (!stream_.HasOutput()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    if (!slot.pSample) {
        if (!(flags & MFT_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER)) return E_INVALIDARG;
        stream_.Discard();
        return MF_E_TRANSFORM_NEED_MORE_INPUT;
    }

    IMFMediaBuffer* buffer = nullptr;
    HRESULT hr = slot.pSample->ConvertToContiguousBuffer(&buffer);
    if (FAILED(hr)) return hr;
    if (!buffer) return E_POINTER;
    BYTE* data = nullptr;
    DWORD capacity = 0;
    hr = buffer->Lock(&data, &capacity, nullptr);
    if (FAILED(hr)) {
        buffer->Release();
        return hr;
    }
    EffectStream::Piece piece;
    hr = data ? stream_.Produce(data, capacity, &piece) : E_POINTER;
    buffer->Unlock();
    if (SUCCEEDED(hr) && piece.bytes == 0) hr = MF_E_BUFFERTOOSMALL;
    if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(piece.bytes);
    buffer->Release();
    if (FAILED(hr)) return hr;

    if (piece.timed) {
        slot.pSample->SetSampleTime(piece.start);
        slot.pSample->SetSampleDuration(piece.duration);
    }
    if (piece.more) slot.dwStatus |= MFT_OUTPUT_DATA_BUFFER_INCOMPLETE;
    return S_OK;
}
