#pragma once
// A renderer-like sink filter for tests: one input pin "In" that accepts a
// configurable set of types and records everything that arrives (sample
// bytes, times, media times, flags, attached type; end of stream, flushes,
// new segments). It can hold a Receive until released, signals EC_COMPLETE
// like a renderer, and passes IMediaSeeking/IMediaPosition upstream.

#include <windows.h>

#include <functional>
#include <vector>

#include "BaseFilter.h"
#include "BaseInputPin.h"
#include "MediaType.h"

class CPosPassThru;

struct ReceivedSample {
    std::vector<BYTE> data;
    LONG bufferSize = 0;
    HRESULT timeResult = S_OK;  // GetTime's answer
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT mediaTimeResult = S_OK;  // GetMediaTime's answer
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;
    bool hasType = false;
    CMediaType type;
};

struct ReceivedSegment {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
};

class CTestSink;

class CTestSinkPin : public CBaseInputPin {
public:
    CTestSinkPin(CTestSink* filter, CCritSec* lock);
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;

private:
    CTestSink* sink_;
};

class CTestSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // A new sink with one reference for the caller.
    static CTestSink* Create();

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // Which types the pin takes (default: any).
    void SetAcceptor(std::function<bool(const CMediaType&)> accept) { accept_ = std::move(accept); }
    // What the pin proposes when it is asked (default: nothing).
    void SetProposedTypes(std::vector<CMediaType> types) { proposed_ = std::move(types); }
    // What GetAllocatorRequirements reports (default: E_NOTIMPL).
    void SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& props);
    // The allocator the pin offers upstream (default: a CMemAllocator of its own).
    void OfferAllocator(IMemAllocator* allocator);
    // What Receive answers once it has recorded a sample (default S_OK).
    void SetReceiveResult(HRESULT hr) { receiveResult_ = hr; }

    // While on, each Receive waits (after recording) until ReleaseReceive.
    void BlockReceive();
    // True once a Receive is waiting.
    bool WaitUntilReceiveBlocked(DWORD timeoutMs);
    void ReleaseReceive();

    std::vector<ReceivedSample> Samples();
    size_t SampleCount();
    int EndOfStreamCount();
    int BeginFlushCount();
    int EndFlushCount();
    std::vector<ReceivedSegment> Segments();
    // Every recorded sample's bytes, in order.
    std::vector<BYTE> AllBytes();
    bool WaitForEndOfStream(DWORD timeoutMs);
    void ClearRecords();

    CTestSinkPin* InputPin() { return &pin_; }

private:
    CTestSink();
    ~CTestSink() override;
    friend class CTestSinkPin;
    void Record(ReceivedSample&& sample);
    void RecordEndOfStream();

    CCritSec lock_;
    CCritSec recordLock_;
    CTestSinkPin pin_;
    CPosPassThru* position_ = nullptr;
    std::function<bool(const CMediaType&)> accept_;
    std::vector<CMediaType> proposed_;
    bool hasRequirements_ = false;
    ALLOCATOR_PROPERTIES requirements_ = {};
    HRESULT receiveResult_ = S_OK;
    IMemAllocator* offered_ = nullptr;

    std::vector<ReceivedSample> samples_;
    int endOfStreams_ = 0;
    int beginFlushes_ = 0;
    int endFlushes_ = 0;
    std::vector<ReceivedSegment> segments_;
    bool completePending_ = false;

    volatile bool blocking_ = false;
    HANDLE blocked_;    // set while a Receive waits
    HANDLE release_;    // set to let it go
    HANDLE endOfStream_;
};
