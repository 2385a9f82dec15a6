/*
 * Hands out fixed-size media samples from one VirtualAlloc region. SetProperties fixes the count
 * and aligned size, Commit calls Allocate to carve the region and build one CMediaSample per
 * buffer on a singly linked free list, GetBuffer pops from that list, and ReturnSample pushes
 * back. lock_ guards all of this state; threads waiting for a buffer block on the wakeup_
 * semaphore outside the lock, and waiting_ counts them so that each return or Decommit releases
 * exactly that many. Decommit frees at once only when every sample is home; otherwise
 * decommitPending_ makes the last ReturnSample do it.
 */
#include "MemAllocator.h"

#include <climits>
#include <new>

#include "MediaSample.h"

CMemAllocator::CMemAllocator(IUnknown* outer)
    : CUnknown(outer), wakeup_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

CMemAllocator::~CMemAllocator() {
    FreeAll();
    if (wakeup_) CloseHandle(wakeup_);
}

HRESULT CMemAllocator::Create(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CMemAllocator* created = new (std::nothrow) CMemAllocator();
    *allocator = created;
    if (!created) return E_OUTOFMEMORY;
    // Gives the caller the one reference the new object starts with.
    created->NonDelegatingAddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // For example, with a granularity of 65536, an alignment of 16 passes and 24 fails.
    if (request->cbAlign <= 0 || system.dwAllocationGranularity % static_cast<DWORD>(request->cbAlign) != 0)
        return VFW_E_BADALIGN;

    CAutoLock lock(&lock_);
    if (committed_) return VFW_E_ALREADY_COMMITTED;
    if (decommitPending_) return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;

    // Worked in 64 bits: cbBuffer 1000, prefix 10, align 16 gives stride 1010, remainder 2, so
    // stride becomes 1024, and the buffer size reported back is 1014.
    LONGLONG stride = static_cast<LONGLONG>(request->cbBuffer) + request->cbPrefix;
    LONGLONG remainder = stride % request->cbAlign;
    if (remainder) stride += request->cbAlign - remainder;
    if (stride > LONG_MAX) return E_INVALIDARG;

    props_.cBuffers = request->cBuffers;
    props_.cbBuffer = static_cast<LONG>(stride - request->cbPrefix);
    props_.cbAlign = request->cbAlign;
    props_.cbPrefix = request->cbPrefix;
    *actual = props_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    CAutoLock lock(&lock_);
    *props = props_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Commit() {
    CAutoLock lock(&lock_);
    if (committed_) return S_OK;
    if (decommitPending_) {
        // The old buffers never went away: use them again.
        decommitPending_ = false;
        committed_ = true;
        return S_OK;
    }
    if (props_.cBuffers <= 0 || props_.cbBuffer <= 0) return VFW_E_SIZENOTSET;
    if (!wakeup_) return E_OUTOFMEMORY;
    HRESULT hr = Allocate();
    if (FAILED(hr)) return hr;
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Allocate() {
    const LONGLONG stride = static_cast<LONGLONG>(props_.cbBuffer) + props_.cbPrefix;
    const LONGLONG total = stride * props_.cBuffers;
    // Rejects zero sizes and totals too large to allocate.
    if (total <= 0 || static_cast<ULONGLONG>(total) > static_cast<ULONGLONG>(SIZE_MAX) / 2)
        return E_OUTOFMEMORY;

    region_ = static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT, PAGE_READWRITE));
    samples_ = new (std::nothrow) CMediaSample*[props_.cBuffers];
    if (!region_ || !samples_) {
        FreeAll();
        return E_OUTOFMEMORY;
    }
    for (int i = 0; i < props_.cBuffers; ++i) {
        // Each buffer begins after its own prefix; with stride 1024 and prefix 10, sample 2's
        // buffer is at offset 2058.
        BYTE* buffer = region_ + stride * i + props_.cbPrefix;
        CMediaSample* sample = new (std::nothrow) CMediaSample(this, buffer, props_.cbBuffer);
        if (!sample) {
            FreeAll();
            return E_OUTOFMEMORY;
        }
        // Counting samples one at a time lets FreeAll delete exactly those that were built if a
        // later one fails.
        samples_[sampleCount_++] = sample;
        // Samples are pushed at the head, so the last one built is the first handed out.
        sample->next_ = free_;
        free_ = sample;
        ++freeCount_;
    }
    return S_OK;
}

void CMemAllocator::FreeAll() {
    for (int i = 0; i < sampleCount_; ++i) delete samples_[i];
    delete[] samples_;
    samples_ = nullptr;
    sampleCount_ = 0;
    free_ = nullptr;
    freeCount_ = 0;
    if (region_) {
        VirtualFree(region_, 0, MEM_RELEASE);
        region_ = nullptr;
    }
    // Clearing this lets a later Commit allocate afresh.
    decommitPending_ = false;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::Decommit() {
    CAutoLock lock(&lock_);
    if (!committed_) return S_OK;
    committed_ = false;
    if (freeCount_ == sampleCount_) FreeAll();
    else decommitPending_ = true;
    // Wakes every blocked GetBuffer; each one then sees committed_ false and returns
    // VFW_E_NOT_COMMITTED.
    if (waiting_ > 0) {
        ReleaseSemaphore(wakeup_, waiting_, nullptr);
        waiting_ = 0;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::GetBuffer(IMediaSample** out, REFERENCE_TIME* start,
                                                   REFERENCE_TIME* stop, DWORD flags) {
    if (!out) return E_POINTER;
    *out = nullptr;
    CMediaSample* sample = nullptr;
    for (;;) {
        {
            // The lock is scoped to one pass so that the wait below happens without holding it.
            CAutoLock lock(&lock_);
            if (!committed_) return VFW_E_NOT_COMMITTED;
            if (free_) {
                sample = free_;
                free_ = sample->next_;
                sample->next_ = nullptr;
                --freeCount_;
                break;
            }
            if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            ++waiting_;
        }
        WaitForSingleObject(wakeup_, INFINITE);
    }
    // Every sample out keeps its allocator alive.
    static_cast<IMemAllocator*>(this)->AddRef();
    // The sample starts with the caller's single reference; out_ marks it as lent.
    sample->refCount_ = 1;
    sample->out_ = true;
    if (start) sample->SetTime(start, stop);
    *out = sample;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    CMediaSample* ours = nullptr;
    {
        CAutoLock lock(&lock_);
        // A linear search confirms the pointer is one of this allocator's samples before it is
        // treated as one.
        for (int i = 0; i < sampleCount_ && !ours; ++i)
            if (static_cast<IMediaSample*>(samples_[i]) == sample) ours = samples_[i];
    }
    if (!ours) return E_INVALIDARG;
    ReturnSample(ours);
    return S_OK;
}

void CMemAllocator::ReturnSample(CMediaSample* sample) {
    {
        CAutoLock lock(&lock_);
        // A second return of the same buffer must not put it on the list twice.
        if (!sample->out_) return;
        sample->out_ = false;
        sample->Reset();
        sample->next_ = free_;
        free_ = sample;
        ++freeCount_;
        if (waiting_ > 0) {
            // The waiter is uncounted here so that a later Decommit does not release the semaphore
            // for it again.
            --waiting_;
            ReleaseSemaphore(wakeup_, 1, nullptr);
        }
        // A pending decommit completes when the last sample comes back.
        if (decommitPending_ && freeCount_ == sampleCount_) FreeAll();
    }
    // This drops the reference GetBuffer took. It happens after the lock is gone because it can
    // destroy the allocator, and with it lock_.
    static_cast<IMemAllocator*>(this)->Release();
}

int CMemAllocator::FreeCount() {
    CAutoLock lock(&lock_);
    return freeCount_;
}
