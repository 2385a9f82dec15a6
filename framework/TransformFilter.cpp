#include "TransformFilter.h"

#include <new>

#include "TransformInputPin.h"
#include "TransformOutputPin.h"

CTransformFilter::CTransformFilter(const WCHAR* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &filterLock_, clsid) {}

CTransformFilter::~CTransformFilter() {
    delete input_;
    delete output_;
}

int CTransformFilter::GetPinCount() { return 2; }

bool CTransformFilter::CreatePins() {
    CAutoLock lock(&filterLock_);
    if (input_ && output_) return true;
    if (!input_) input_ = new (std::nothrow) CTransformInputPin(this);
    if (!output_ && input_) output_ = new (std::nothrow) CTransformOutputPin(this);
    if (!input_ || !output_) {
        delete input_;
        delete output_;
        input_ = nullptr;
        output_ = nullptr;
        return false;
    }
    return true;
}

CBasePin* CTransformFilter::GetPin(int n) {
    if (n != 0 && n != 1) return nullptr;
    if (!CreatePins()) return nullptr;
    return n == 0 ? static_cast<CBasePin*>(input_) : static_cast<CBasePin*>(output_);
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
    CAutoLock lock(&filterLock_);
    if (state_ == State_Stopped) return S_OK;
    if (!input_ || !input_->IsConnected() || !output_->IsConnected()) {
        state_ = State_Stopped;
        eosDelivered_ = false;
        return S_OK;
    }
    // Upstream can no longer get buffers of the input allocator; a Receive
    // already running finishes before the receive lock is ours.
    input_->Inactive();
    CAutoLock receive(&receiveLock_);
    output_->Inactive();
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        state_ = State_Stopped;
        eosDelivered_ = false;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
    CAutoLock lock(&filterLock_);
    HRESULT hr = S_OK;
    if (!CreatePins()) return E_OUTOFMEMORY;
    if (!input_->IsConnected()) {
        // Nothing will ever arrive: tell downstream so that it can complete.
        if (output_->IsConnected() && !eosDelivered_) {
            output_->DeliverEndOfStream();
            eosDelivered_ = true;
        }
        state_ = State_Paused;
    } else if (!output_->IsConnected()) {
        state_ = State_Paused;
    } else {
        if (state_ == State_Stopped) {
            CAutoLock receive(&receiveLock_);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
    }
    return hr;
}

HRESULT CTransformFilter::StartStreaming() { return S_OK; }

HRESULT CTransformFilter::StopStreaming() { return S_OK; }

HRESULT CTransformFilter::AlterQuality(Quality) { return S_FALSE; }

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT times = in->GetTime(&start, &stop);
    bool hasStart = SUCCEEDED(times);
    bool hasStop = times == S_OK;
    HRESULT hr = output_->GetDeliveryBuffer(out, hasStart ? &start : nullptr, hasStop ? &stop : nullptr, 0);
    if (FAILED(hr)) return hr;

    IMediaSample* sample = *out;
    sample->SetTime(hasStart ? &start : nullptr, hasStop ? &stop : nullptr);
    sample->SetSyncPoint(in->IsSyncPoint() == S_OK);
    sample->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    sample->SetPreroll(in->IsPreroll() == S_OK);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) sample->SetMediaTime(&mediaStart, &mediaStop);
    else sample->SetMediaTime(nullptr, nullptr);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr)) return hr;
    hr = Transform(sample, out);
    if (hr == S_OK) hr = output_->Deliver(out);
    else if (hr == S_FALSE) hr = S_OK;  // the filter chose to drop this one
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    if (!output_) return S_OK;
    return output_->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() { return output_->DeliverBeginFlush(); }

HRESULT CTransformFilter::EndFlush() { return output_->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!output_->IsConnected()) return S_OK;
    return output_->DeliverNewSegment(start, stop, rate);
}
