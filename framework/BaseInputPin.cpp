#include "BaseInputPin.h"

#include <evcode.h>

#include <cstddef>

#include "BaseFilter.h"
#include "MemAllocator.h"

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id)
    : CBasePin(filter, lock, name, id, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (allocator_) allocator_->Release();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), out);
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(lock_);
    if (!allocator_) {
        HRESULT hr = CMemAllocator::Create(&allocator_);
        if (FAILED(hr)) {
            *allocator = nullptr;
            return hr;
        }
    }
    *allocator = allocator_;
    allocator_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, WINBOOL readOnly) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(lock_);
    allocator->AddRef();
    if (allocator_) allocator_->Release();
    allocator_ = allocator;
    readOnly_ = readOnly != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    if (runtimeError_) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;

    // IMediaSample2 shows an attached type without copying it.
    const AM_MEDIA_TYPE* attached = nullptr;
    AM_MEDIA_TYPE* copied = nullptr;
    AM_SAMPLE2_PROPERTIES props = {};
    bool typeKnown = false;
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        hr = sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
        sample2->Release();
        if (FAILED(hr)) return hr;
        // A sample may fill only the start of the structure (cbData says how
        // much); flags and type it did not fill say nothing.
        typeKnown = props.cbData >= offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(props.pMediaType);
        if (typeKnown && (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) attached = props.pMediaType;
    }
    if (!typeKnown && sample->GetMediaType(&copied) == S_OK) attached = copied;
    if (!attached) return S_OK;

    CMediaType type;
    hr = type.Set(*attached);
    DeleteMediaType(copied);
    if (FAILED(hr)) return hr;
    if (CheckMediaType(&type) == S_OK) return S_OK;

    // A type we cannot take ends the stream here.
    EndOfStream();
    filter_->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    runtimeError_ = true;
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() {
    int outputs = 0;
    for (int i = 0; i < filter_->GetPinCount(); ++i) {
        CBasePin* pin = filter_->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
        ++outputs;
        IPin* peer = pin->GetConnected();
        if (!peer) continue;
        IMemInputPin* input = nullptr;
        if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)))) return S_OK;
        HRESULT hr = input->ReceiveCanBlock();
        input->Release();
        if (hr != S_FALSE) return S_OK;
    }
    // A filter without outputs (a renderer) may well block.
    return outputs == 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
    CAutoLock lock(lock_);
    flushing_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
    CAutoLock lock(lock_);
    flushing_ = false;
    runtimeError_ = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    runtimeError_ = false;
    flushing_ = false;
    // Decommitting (even upstream's allocator) frees anyone waiting for a buffer.
    return allocator_ ? allocator_->Decommit() : S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Release();
        allocator_ = nullptr;
    }
    return S_OK;
}
