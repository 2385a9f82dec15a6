#pragma once
// CBaseOutputPin: an output pin that delivers samples to a downstream
// IMemInputPin. Decides the allocator when it connects, commits it while the
// filter is active, and hands samples, end of stream, flushes and segments on.

#include "BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id);
    ~CBaseOutputPin() override;

    // Overridables.
    // Sets the allocator's properties, starting from the downstream pin's
    // requirements in request; the derived pin says how many and how large.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // Downstream's allocator if it offers one, else InitAllocator's; sized by
    // DecideBufferSize, then announced downstream with NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* peer, IMemAllocator** allocator);
    // A new CMemAllocator.
    virtual HRESULT InitAllocator(IMemAllocator** allocator);

    // Streaming, for the derived filter.
    // A free buffer of the committed allocator (waits for one); times may be null.
    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    // Downstream's Receive answer.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // IPin: these arrive at input pins only.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT CheckConnect(IPin* peer) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The allocator decided on (no reference added), or null.
    IMemAllocator* Allocator() const { return allocator_; }
    // The downstream pin's IMemInputPin (no reference added), or null.
    IMemInputPin* PeerInputPin() const { return peerInput_; }

protected:
    IMemAllocator* allocator_ = nullptr;
    IMemInputPin* peerInput_ = nullptr;
};
