#include "HostileSample.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

DWORD PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

}  // namespace

CHostileSample* CHostileSample::Create(const HostileSamplePlan& plan) {
    auto* sample = new (std::nothrow) CHostileSample(plan);
    if (sample && !sample->region_) {
        delete sample;
        return nullptr;
    }
    return sample;
}

CHostileSample::CHostileSample(const HostileSamplePlan& plan) : plan_(plan) {
    if (!plan_.size) plan_.size = plan_.bufferBytes;
    const DWORD page = PageSize();
    const size_t bytes = static_cast<size_t>(std::max<LONG>(plan_.bufferBytes, 0));
    const size_t pages = (bytes + page - 1) / page;
    region_ = static_cast<BYTE*>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!region_) return;
    DWORD old;
    VirtualProtect(region_ + pages * page, page, PAGE_NOACCESS, &old);
    data_ = region_ + pages * page - bytes;
}

CHostileSample::~CHostileSample() {
    if (region_) VirtualFree(region_, 0, MEM_RELEASE);
}

HRESULT STDMETHODCALLTYPE CHostileSample::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaSample) || IsEqualIID(iid, IID_IMediaSample2)) {
        *out = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CHostileSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG STDMETHODCALLTYPE CHostileSample::Release() {
    const LONG n = InterlockedDecrement(&refCount_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE CHostileSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = plan_.nullPointer ? nullptr : data_;
    return plan_.pointerResult;
}

LONG STDMETHODCALLTYPE CHostileSample::GetSize() { return *plan_.size; }

HRESULT STDMETHODCALLTYPE CHostileSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) return E_POINTER;
    if (!plan_.timed) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = plan_.start;
    *stop = plan_.stop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    plan_.timed = start && stop;
    if (plan_.timed) {
        plan_.start = *start;
        plan_.stop = *stop;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::IsSyncPoint() { return plan_.syncPoint ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CHostileSample::SetSyncPoint(WINBOOL syncPoint) {
    plan_.syncPoint = syncPoint != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::IsPreroll() { return S_FALSE; }

HRESULT STDMETHODCALLTYPE CHostileSample::SetPreroll(WINBOOL) { return S_OK; }

LONG STDMETHODCALLTYPE CHostileSample::GetActualDataLength() { return plan_.actual; }

HRESULT STDMETHODCALLTYPE CHostileSample::SetActualDataLength(LONG length) {
    plan_.actual = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!plan_.type) return S_FALSE;
    *type = CreateMediaType(plan_.type.get());
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CHostileSample::SetMediaType(AM_MEDIA_TYPE* type) {
    if (type) plan_.type = std::make_shared<CMediaType>(*type);
    else plan_.type.reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::IsDiscontinuity() { return plan_.discontinuity ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CHostileSample::SetDiscontinuity(WINBOOL discontinuity) {
    plan_.discontinuity = discontinuity != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::GetMediaTime(LONGLONG*, LONGLONG*) { return VFW_E_MEDIA_TIME_NOT_SET; }

HRESULT STDMETHODCALLTYPE CHostileSample::SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }

HRESULT STDMETHODCALLTYPE CHostileSample::GetProperties(DWORD size, BYTE* properties) {
    if (!properties) return E_POINTER;
    lastProperties_ = properties;
    AM_SAMPLE2_PROPERTIES all = {};
    all.cbData = std::min<DWORD>(std::min<DWORD>(size, sizeof(all)), plan_.propertiesBytes);
    all.dwSampleFlags = (plan_.timed ? AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID : 0) |
                        (plan_.syncPoint ? AM_SAMPLE_SPLICEPOINT : 0) |
                        (plan_.discontinuity ? AM_SAMPLE_DATADISCONTINUITY : 0) |
                        (plan_.type ? AM_SAMPLE_TYPECHANGED : 0);
    all.lActual = plan_.actual;
    all.tStart = plan_.start;
    all.tStop = plan_.stop;
    all.dwStreamId = AM_STREAM_MEDIA;
    all.pMediaType = plan_.type.get();
    all.pbBuffer = plan_.nullPointer ? nullptr : data_;
    all.cbBuffer = *plan_.size;
    std::memcpy(properties, &all, all.cbData);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileSample::SetProperties(DWORD, const BYTE*) { return E_NOTIMPL; }

// ---- allocator ----

CHostileAllocator* CHostileAllocator::Create(std::function<HostileSamplePlan()> nextSample) {
    return new CHostileAllocator(std::move(nextSample));
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMemAllocator)) {
        *out = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CHostileAllocator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG STDMETHODCALLTYPE CHostileAllocator::Release() {
    const LONG n = InterlockedDecrement(&refCount_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                           ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    props_ = *request;
    *actual = props_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    *props = props_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::Commit() {
    committed_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::Decommit() {
    committed_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                                       DWORD) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (!committed_) return VFW_E_NOT_COMMITTED;
    HostileSamplePlan plan = next_ ? next_() : HostileSamplePlan();
    if (plan.bufferBytes <= 0 && !plan.size) plan.bufferBytes = props_.cbBuffer;
    *sample = CHostileSample::Create(plan);
    return *sample ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CHostileAllocator::ReleaseBuffer(IMediaSample*) { return S_OK; }
