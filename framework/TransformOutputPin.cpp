#include "TransformOutputPin.h"

#include <new>

#include "PosPassThru.h"
#include "TransformFilter.h"
#include "TransformInputPin.h"

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter)
    : CBaseOutputPin(filter, &filter->filterLock_, L"XForm Out", L"Out"), transform_(filter) {}

CTransformOutputPin::~CTransformOutputPin() { delete position_; }

HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaPosition) || IsEqualIID(iid, IID_IMediaSeeking)) {
        {
            // Renderers ask for this on their streaming thread, inside our
            // Deliver or DeliverEndOfStream; the filter lock may then be held
            // by a Stop that waits for that very call to return.
            CAutoLock lock(&positionLock_);
            if (!position_) {
                position_ = new (std::nothrow) CPosPassThru(static_cast<IPin*>(this), transform_->input_);
                if (!position_) {
                    *out = nullptr;
                    return E_OUTOFMEMORY;
                }
            }
        }
        return position_->NonDelegatingQueryInterface(iid, out);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::Notify(IBaseFilter* sender, Quality quality) {
    HRESULT hr = transform_->AlterQuality(quality);
    if (hr != S_FALSE) return hr;
    // Upstream: the input pin's quality sink if one was set, else the pin it
    // is connected to.
    CTransformInputPin* input = transform_->input_;
    if (!input) return VFW_E_NOT_FOUND;
    if (IQualityControl* sink = input->QualitySink()) return sink->Notify(transform_, quality);
    IPin* upstream = input->GetConnected();
    if (!upstream) return VFW_E_NOT_CONNECTED;
    IQualityControl* control = nullptr;
    if (FAILED(upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&control))))
        return VFW_E_NOT_FOUND;
    (void)sender;
    hr = control->Notify(transform_, quality);
    control->Release();
    return hr;
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    CTransformInputPin* input = transform_->input_;
    if (!input || !input->IsConnected()) return E_UNEXPECTED;
    return transform_->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseOutputPin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = transform_->input_;
    if (!input || !input->IsConnected()) return E_UNEXPECTED;
    return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* peer) {
    CTransformInputPin* input = transform_->input_;
    if (!input || !input->IsConnected()) return E_UNEXPECTED;
    HRESULT hr = transform_->CheckConnect(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(peer);
}

HRESULT CTransformOutputPin::BreakConnect() {
    transform_->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* peer) {
    HRESULT hr = transform_->CompleteConnect(PINDIR_OUTPUT, peer);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CompleteConnect(peer);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return transform_->DecideBufferSize(allocator, request);
}
