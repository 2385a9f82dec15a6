#pragma once
// CMemAllocator: a fixed number of equal buffers cut from one VirtualAlloc
// region on Commit. Decommit frees the region at once, or when the last
// sample comes back if some are still out. GetBuffer waits for a free buffer.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "CritSec.h"
#include "Unknown.h"

class CMediaSample;

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    explicit CMemAllocator(IUnknown* outer = nullptr);
    ~CMemAllocator() override;

    // A new allocator with a reference for the caller.
    static HRESULT Create(IMemAllocator** allocator);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Alignment must divide the system's allocation granularity; the buffer
    // size is rounded up so that size plus prefix is a multiple of it.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // Blocks until a buffer is free (unless AM_GBF_NOWAIT: VFW_E_TIMEOUT), and
    // fails with VFW_E_NOT_COMMITTED once decommitted, waking every waiter.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                        DWORD flags) override;
    // Called by a sample's last Release; only this allocator's samples.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

    // Buffers on the free list; for diagnostics and tests.
    int FreeCount();

private:
    friend class CMediaSample;
    void ReturnSample(CMediaSample* sample);
    HRESULT Allocate();
    void FreeAll();

    CCritSec lock_;
    HANDLE wakeup_;
    LONG waiting_ = 0;
    ALLOCATOR_PROPERTIES props_ = {0, 0, 1, 0};
    bool committed_ = false;
    bool decommitPending_ = false;
    BYTE* region_ = nullptr;
    CMediaSample** samples_ = nullptr;
    int sampleCount_ = 0;
    CMediaSample* free_ = nullptr;
    int freeCount_ = 0;
};
