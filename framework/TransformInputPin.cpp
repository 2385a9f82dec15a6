#include "TransformInputPin.h"

#include "TransformFilter.h"
#include "TransformOutputPin.h"

CTransformInputPin::CTransformInputPin(CTransformFilter* filter)
    : CBaseInputPin(filter, &filter->filterLock_, L"XForm In", L"In"), transform_(filter) {}

HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample* sample) {
    CAutoLock receive(&transform_->receiveLock_);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return transform_->Receive(sample);
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
    CAutoLock receive(&transform_->receiveLock_);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return transform_->EndOfStream();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
    CAutoLock lock(lock_);
    if (!IsConnected() || !transform_->output_ || !transform_->output_->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return transform_->BeginFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
    CAutoLock lock(lock_);
    if (!IsConnected() || !transform_->output_ || !transform_->output_->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = transform_->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return transform_->NewSegment(start, stop, rate);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
    HRESULT hr = transform_->CheckInputType(type);
    if (hr != S_OK) return hr;
    CTransformOutputPin* output = transform_->output_;
    if (output && output->IsConnected()) return transform_->CheckTransform(type, &output->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin* peer) {
    HRESULT hr = transform_->CheckConnect(PINDIR_INPUT, peer);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(peer);
}

HRESULT CTransformInputPin::BreakConnect() {
    transform_->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* peer) {
    HRESULT hr = transform_->CompleteConnect(PINDIR_INPUT, peer);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(peer);
}
