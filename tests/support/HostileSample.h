#pragma once
// Media samples and an allocator that say whatever a test tells them to, as
// a faulty upstream filter or a broken allocator might: a length beyond the
// buffer, a failed or null pointer, properties filled only in part. The
// buffer ends right before an inaccessible page, so a read or write past
// its real size faults at once instead of passing unseen.

#include <windows.h>
#include <strmif.h>

#include <functional>
#include <memory>
#include <optional>

#include "MediaType.h"

struct HostileSamplePlan {
    LONG bufferBytes = 0;          // really there
    std::optional<LONG> size;      // what GetSize says; none: bufferBytes
    LONG actual = 0;               // what GetActualDataLength says
    HRESULT pointerResult = S_OK;  // GetPointer's answer
    bool nullPointer = false;      // GetPointer hands out null
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    std::shared_ptr<CMediaType> type;  // attached when set
    // Bytes of AM_SAMPLE2_PROPERTIES that GetProperties fills (cbData says so).
    DWORD propertiesBytes = sizeof(AM_SAMPLE2_PROPERTIES);
};

class CHostileSample : public IMediaSample2 {
public:
    // A new sample with one reference for the caller; null when its buffer
    // cannot be had.
    static CHostileSample* Create(const HostileSamplePlan& plan);

    // The bufferBytes that are really there.
    BYTE* Data() const { return data_; }
    HostileSamplePlan& Plan() { return plan_; }
    // Where the last caller of GetProperties kept its structure. A test that
    // calls again from the same place can leave garbage there first (with
    // plain writes from its own frame: a function called for it would have
    // its frame in that very place).
    BYTE* LastPropertiesAt() const { return lastProperties_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(WINBOOL syncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(WINBOOL preroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(WINBOOL discontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    // IMediaSample2
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

private:
    explicit CHostileSample(const HostileSamplePlan& plan);
    virtual ~CHostileSample();

    HostileSamplePlan plan_;
    volatile LONG refCount_ = 1;
    BYTE* region_ = nullptr;
    BYTE* data_ = nullptr;
    BYTE* lastProperties_ = nullptr;
};

// An allocator whose every buffer is a CHostileSample made from the plan
// that the given function returns (bufferBytes defaults to the agreed size).
class CHostileAllocator : public IMemAllocator {
public:
    // A new allocator with one reference for the caller.
    static CHostileAllocator* Create(std::function<HostileSamplePlan()> nextSample);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Grants whatever is asked.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

private:
    explicit CHostileAllocator(std::function<HostileSamplePlan()> nextSample) : next_(std::move(nextSample)) {}
    virtual ~CHostileAllocator() = default;
    std::function<HostileSamplePlan()> next_;
    volatile LONG refCount_ = 1;
    ALLOCATOR_PROPERTIES props_ = {};
    bool committed_ = false;
};
