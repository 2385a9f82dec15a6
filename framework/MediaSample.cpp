/*
 * Keeps the per-use state behind IMediaSample2 over a buffer the allocator owns. The sample never
 * frees the buffer, and a count reaching zero hands the sample to CMemAllocator::ReturnSample
 * instead of deleting it. Reset, called by the allocator, clears times, flags, lengths and the
 * attached type between uses. The attached type is a private CreateMediaType copy.
 * AM_SAMPLE_TYPECHANGED is only ever set while such a copy exists, and GetMediaType and
 * GetProperties expose the type only under that flag.
 */
#include "MediaSample.h"

#include <cstddef>
#include <cstring>

#include "MediaType.h"
#include "MemAllocator.h"

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator_(allocator), buffer_(buffer), size_(size) {}

CMediaSample::~CMediaSample() { DeleteMediaType(type_); }

void CMediaSample::Reset() {
    actual_ = 0;
    flags_ = 0;
    typeSpecificFlags_ = 0;
    streamId_ = AM_STREAM_MEDIA;
    start_ = stop_ = 0;
    mediaTimeValid_ = false;
    mediaStart_ = mediaStop_ = 0;
    if (type_) {
        DeleteMediaType(type_);
        type_ = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaSample) || IsEqualIID(iid, IID_IMediaSample2)) {
        *out = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG STDMETHODCALLTYPE CMediaSample::Release() {
    LONG n = InterlockedDecrement(&refCount_);
    if (n == 0) allocator_->ReturnSample(this);
    return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetSize() { return size_; }

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) return E_POINTER;
    if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // Without a stop time the stop reads as one unit after the start: start 1000 gives stop 1001
    // and VFW_S_NO_STOP_TIME.
    if (!(flags_ & AM_SAMPLE_STOPVALID)) {
        *stop = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = stop_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    // Both validity bits are dropped first, so SetTime(null, ...) clears the times, and a start
    // alone leaves the stop invalid.
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!start) return S_OK;
    start_ = *start;
    flags_ |= AM_SAMPLE_TIMEVALID;
    if (stop) {
        stop_ = *stop;
        flags_ |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsSyncPoint() { return (flags_ & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(WINBOOL syncPoint) {
    if (syncPoint) flags_ |= AM_SAMPLE_SPLICEPOINT;
    else flags_ &= ~AM_SAMPLE_SPLICEPOINT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsPreroll() { return (flags_ & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(WINBOOL preroll) {
    if (preroll) flags_ |= AM_SAMPLE_PREROLL;
    else flags_ &= ~AM_SAMPLE_PREROLL;
    return S_OK;
}

LONG STDMETHODCALLTYPE CMediaSample::GetActualDataLength() { return actual_; }

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0) return E_INVALIDARG;
    // Valid lengths run from 0 to the buffer size inclusive.
    if (length > size_) return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!(flags_ & AM_SAMPLE_TYPECHANGED) || !type_) return S_FALSE;
    *type = CreateMediaType(type_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (type) {
        // The copy is made before the old type is freed, so running out of memory leaves the
        // previous type and flag in place; a null type detaches the current one.
        copy = CreateMediaType(type);
        if (!copy) return E_OUTOFMEMORY;
    }
    DeleteMediaType(type_);
    type_ = copy;
    if (copy) flags_ |= AM_SAMPLE_TYPECHANGED;
    else flags_ &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsDiscontinuity() {
    return (flags_ & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(WINBOOL discontinuity) {
    if (discontinuity) flags_ |= AM_SAMPLE_DATADISCONTINUITY;
    else flags_ &= ~AM_SAMPLE_DATADISCONTINUITY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    if (!start || !stop) return E_POINTER;
    if (!mediaTimeValid_) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *stop = mediaStop_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
    // A null start invalidates the media times; a start without a stop fails and keeps the old
    // ones.
    if (!start) {
        mediaTimeValid_ = false;
        return S_OK;
    }
    if (!stop) return E_POINTER;
    mediaStart_ = *start;
    mediaStop_ = *stop;
    mediaTimeValid_ = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetProperties(DWORD size, BYTE* properties) {
    if (!properties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES all = {};
    // Only as many bytes as the caller's size, capped at the structure's size, are written, and
    // cbData reports that count.
    all.cbData = size < sizeof(all) ? size : sizeof(all);
    all.dwTypeSpecificFlags = typeSpecificFlags_;
    all.dwSampleFlags = flags_;
    all.lActual = actual_;
    all.tStart = start_;
    all.tStop = stop_;
    all.dwStreamId = streamId_;
    all.pMediaType = (flags_ & AM_SAMPLE_TYPECHANGED) ? type_ : nullptr;
    all.pbBuffer = buffer_;
    all.cbBuffer = size_;
    std::memcpy(properties, &all, all.cbData);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
    if (!properties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES in = {};
    // Bytes beyond size stay zero, and covers tells which fields the caller really supplied: size
    // 16 reaches through lActual, so times, stream id and type keep their values.
    std::memcpy(&in, properties, size < sizeof(in) ? size : sizeof(in));
    auto covers = [size](size_t offset, size_t length) { return offset + length <= size; };
#define LX_COVERS(field) covers(offsetof(AM_SAMPLE2_PROPERTIES, field), sizeof(in.field))

    // The buffer is the allocator's: it can be named but not changed.
    if (LX_COVERS(pbBuffer) && in.pbBuffer && in.pbBuffer != buffer_) return E_INVALIDARG;
    // A null pbBuffer or zero cbBuffer names nothing and passes.
    if (LX_COVERS(cbBuffer) && in.cbBuffer && in.cbBuffer != size_) return E_INVALIDARG;
    // Every check comes before any field is changed, so a rejected call leaves the sample as it
    // was.
    if (LX_COVERS(lActual) && (in.lActual < 0 || in.lActual > size_)) return VFW_E_BUFFER_OVERFLOW;
    // The type is replaced only when the supplied flags carry AM_SAMPLE_TYPECHANGED; a null
    // pMediaType then detaches the type.
    if (LX_COVERS(pMediaType) && LX_COVERS(dwSampleFlags) && (in.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
        HRESULT hr = SetMediaType(in.pMediaType);
        if (FAILED(hr)) return hr;
    }
    if (LX_COVERS(dwTypeSpecificFlags)) typeSpecificFlags_ = in.dwTypeSpecificFlags;
    if (LX_COVERS(dwSampleFlags)) {
        flags_ = in.dwSampleFlags;
        // The flags are taken whole, but the type-changed bit is dropped when no type is attached,
        // so it never claims a type that is absent.
        if (!type_) flags_ &= ~AM_SAMPLE_TYPECHANGED;
    }
    if (LX_COVERS(lActual)) actual_ = in.lActual;
    if (LX_COVERS(tStart)) start_ = in.tStart;
    if (LX_COVERS(tStop)) stop_ = in.tStop;
    if (LX_COVERS(dwStreamId)) streamId_ = in.dwStreamId;
#undef LX_COVERS
    return S_OK;
}
