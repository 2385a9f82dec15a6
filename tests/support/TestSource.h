#pragma once
// A source filter for tests: one output pin "Out" that offers one media type
// and pushes a given list of buffers (bytes, times, flags, attached type),
// either on demand from the caller's thread or from its own thread as soon
// as the filter becomes active, followed by end of stream.

#include <windows.h>

#include <memory>
#include <vector>

#include "BaseFilter.h"
#include "BaseOutputPin.h"
#include "MediaType.h"

struct TestBuffer {
    std::vector<BYTE> data;
    bool hasStart = false;
    bool hasStop = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasMediaTime = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;
    // Attached to the sample when set.
    std::shared_ptr<CMediaType> type;

    TestBuffer& times(REFERENCE_TIME s, REFERENCE_TIME e) {
        hasStart = hasStop = true;
        start = s;
        stop = e;
        return *this;
    }
};

// Splits interleaved bytes into buffers of at most chunk bytes, with times
// from bytesPerSecond; the first is a discontinuity, all are sync points.
std::vector<TestBuffer> SplitIntoBuffers(const std::vector<BYTE>& bytes, size_t chunk, DWORD bytesPerSecond);

class CTestSource;

class CTestSourcePin : public CBaseOutputPin {
public:
    CTestSourcePin(CTestSource* filter, CCritSec* lock);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    CTestSource* source_;
};

class CTestSource : public CBaseFilter {
public:
    // A new source with one reference for the caller.
    static CTestSource* Create(const CMediaType& type);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // The one type the pin offers and takes; change it only while unconnected.
    void SetType(const CMediaType& type) { type_ = type; }
    void SetBuffers(std::vector<TestBuffer> buffers) { buffers_ = std::move(buffers); }
    // Output buffers asked for; size 0 means the largest TestBuffer.
    void SetAllocatorRequest(LONG count, LONG size) {
        requestCount_ = count;
        requestSize_ = size;
    }
    // Push everything (then end of stream) from a thread of the source's own
    // as soon as the filter is paused from stopped.
    void SetAutoPush(bool on) { autoPush_ = on; }

    // Delivers one buffer now, from the calling thread: downstream's answer.
    HRESULT Push(const TestBuffer& buffer);
    // All buffers, stopping at the first failure; then end of stream if asked.
    HRESULT PushAll(bool endOfStream = true);
    // Waits for the push thread's work (nothing when none runs); its result.
    HRESULT WaitForPushThread(DWORD timeoutMs = INFINITE);

    CTestSourcePin* OutputPin() { return &pin_; }
    const CMediaType& OfferedType() const { return type_; }
    LONG RequestCount() const { return requestCount_; }
    LONG RequestSize() const;

private:
    explicit CTestSource(const CMediaType& type);
    ~CTestSource() override;
    friend class CTestSourcePin;
    void StartPushThread();
    void JoinPushThread();
    static DWORD WINAPI PushThread(void* self);

    CCritSec lock_;
    CMediaType type_;
    CTestSourcePin pin_;
    std::vector<TestBuffer> buffers_;
    LONG requestCount_ = 4;
    LONG requestSize_ = 0;
    bool autoPush_ = false;
    HANDLE thread_ = nullptr;
    volatile HRESULT threadResult_ = S_OK;
};
