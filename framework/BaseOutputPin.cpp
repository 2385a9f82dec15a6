#include "BaseOutputPin.h"

#include "MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id)
    : CBasePin(filter, lock, name, id, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (allocator_) allocator_->Release();
    if (peerInput_) peerInput_->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* peer) {
    HRESULT hr = CBasePin::CheckConnect(peer);
    if (FAILED(hr)) return hr;
    IMemInputPin* input = nullptr;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input))))
        return VFW_E_NO_TRANSPORT;
    if (peerInput_) peerInput_->Release();
    peerInput_ = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (!peerInput_) return VFW_E_NO_TRANSPORT;
    return DecideAllocator(peerInput_, &allocator_);
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (allocator_) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    if (peerInput_) {
        peerInput_->Release();
        peerInput_ = nullptr;
    }
    return S_OK;
}

namespace {

void ReleaseAllocator(IMemAllocator** allocator) {
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
}

}  // namespace

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* peer, IMemAllocator** allocator) {
    ReleaseAllocator(allocator);
    ALLOCATOR_PROPERTIES request = {};
    peer->GetAllocatorRequirements(&request);
    // No stated alignment means any: 1 is the one every allocator takes.
    if (request.cbAlign == 0) request.cbAlign = 1;

    // Sizes the allocator just obtained and announces it downstream; lets go
    // of it when either fails.
    auto use = [&](HRESULT obtained) {
        ALLOCATOR_PROPERTIES asked = request;
        HRESULT hr = obtained;
        if (SUCCEEDED(hr) && !*allocator) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = DecideBufferSize(*allocator, &asked);
        if (SUCCEEDED(hr)) hr = peer->NotifyAllocator(*allocator, FALSE);
        if (SUCCEEDED(hr)) return S_OK;
        ReleaseAllocator(allocator);
        return hr;
    };
    if (SUCCEEDED(use(peer->GetAllocator(allocator)))) return S_OK;
    return use(InitAllocator(allocator));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) { return CMemAllocator::Create(allocator); }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    if (!sample) return E_POINTER;
    if (!allocator_) {
        *sample = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    return allocator_->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    if (!peerInput_) return VFW_E_NOT_CONNECTED;
    return peerInput_->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return connected_->NewSegment(start, stop, rate);
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::Active() {
    if (!allocator_) return VFW_E_NO_ALLOCATOR;
    return allocator_->Commit();
}

HRESULT CBaseOutputPin::Inactive() { return allocator_ ? allocator_->Decommit() : S_OK; }
