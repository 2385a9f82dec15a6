#pragma once
// CTransformFilter: one input pin, one output pin, and by default one output
// sample made from each input sample by Transform. A filter with its own
// sample path overrides Receive and EndOfStream instead.
//
// Locks: the filter lock guards state changes, connection and flushing; the
// receive lock is held around Receive, EndOfStream, StartStreaming and
// StopStreaming. Always take the filter lock before the receive lock.

#include "BaseFilter.h"
#include "MediaType.h"

class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const WCHAR* name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    // Pins are made on first request: 0 input ("In"), 1 output ("Out").
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // Overridables, in slot order.
    // Fill out from in. S_FALSE: drop this sample (nothing delivered).
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    // The output pin's proposals; asked only while the input is connected.
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    // Stopped to paused with both pins connected (filter and receive locks held).
    virtual HRESULT StartStreaming();
    // Paused or running to stopped (filter and receive locks held).
    virtual HRESULT StopStreaming();
    // A quality message arrived at the output; S_FALSE passes it upstream.
    virtual HRESULT AlterQuality(Quality quality);
    // A pin's type has been agreed (input first).
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* peer);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* peer);
    // One input sample, receive lock held, the input pin's checks passed.
    virtual HRESULT Receive(IMediaSample* sample);
    // End of stream while streaming, receive lock held: passed downstream.
    virtual HRESULT EndOfStream();
    // Passed downstream (filter lock held).
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // For derived filters. The pins exist once GetPin has been called (any
    // host does so before connecting); null before.
    CTransformInputPin* InputPin() const { return input_; }
    CTransformOutputPin* OutputPin() const { return output_; }
    CCritSec* ReceiveLock() { return &receiveLock_; }
    // Whether end of stream went downstream while the input was unconnected.
    bool EndOfStreamDeliveredUnconnected() const { return eosDelivered_; }

protected:
    // The output sample for in, with in's times, flags and media times.
    HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);
    bool CreatePins();

    CCritSec filterLock_;
    CCritSec receiveLock_;
    CTransformInputPin* input_ = nullptr;
    CTransformOutputPin* output_ = nullptr;
    bool eosDelivered_ = false;

    friend class CTransformInputPin;
    friend class CTransformOutputPin;
};
