#include "TestSink.h"

#include <evcode.h>

#include <new>

#include "PosPassThru.h"

CTestSinkPin::CTestSinkPin(CTestSink* filter, CCritSec* lock)
    : CBaseInputPin(filter, lock, L"In", L"In"), sink_(filter) {}

HRESULT STDMETHODCALLTYPE CTestSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;

    ReceivedSample got;
    BYTE* pointer = nullptr;
    sample->GetPointer(&pointer);
    LONG length = sample->GetActualDataLength();
    if (pointer && length > 0) got.data.assign(pointer, pointer + length);
    got.bufferSize = sample->GetSize();
    got.timeResult = sample->GetTime(&got.start, &got.stop);
    got.mediaTimeResult = sample->GetMediaTime(&got.mediaStart, &got.mediaStop);
    got.syncPoint = sample->IsSyncPoint() == S_OK;
    got.preroll = sample->IsPreroll() == S_OK;
    got.discontinuity = sample->IsDiscontinuity() == S_OK;
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) {
        got.hasType = true;
        got.type = *type;
        DeleteMediaType(type);
    }
    sink_->Record(std::move(got));

    if (sink_->blocking_) {
        SetEvent(sink_->blocked_);
        WaitForSingleObject(sink_->release_, INFINITE);
    }
    return sink_->receiveResult_;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    sink_->RecordEndOfStream();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::BeginFlush() {
    {
        CAutoLock lock(&sink_->recordLock_);
        ++sink_->beginFlushes_;
    }
    return CBaseInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::EndFlush() {
    {
        CAutoLock lock(&sink_->recordLock_);
        ++sink_->endFlushes_;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    {
        CAutoLock lock(&sink_->recordLock_);
        sink_->segments_.push_back({start, stop, rate});
    }
    return CBaseInputPin::NewSegment(start, stop, rate);
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    if (!sink_->hasRequirements_) return E_NOTIMPL;
    *props = sink_->requirements_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    if (!sink_->offered_) return CBaseInputPin::GetAllocator(allocator);
    *allocator = sink_->offered_;
    (*allocator)->AddRef();
    return S_OK;
}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* type) {
    if (!sink_->accept_) return S_OK;
    return sink_->accept_(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (static_cast<size_t>(position) >= sink_->proposed_.size()) return VFW_S_NO_MORE_ITEMS;
    return type->Set(sink_->proposed_[static_cast<size_t>(position)]);
}

CTestSink::CTestSink()
    : CBaseFilter(L"Test Sink", nullptr, &lock_, GUID_NULL),
      pin_(this, &lock_),
      blocked_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      release_(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      endOfStream_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CTestSink::~CTestSink() {
    if (offered_) offered_->Release();
    delete position_;
    CloseHandle(blocked_);
    CloseHandle(release_);
    CloseHandle(endOfStream_);
}

CTestSink* CTestSink::Create() {
    auto* sink = new CTestSink();
    sink->NonDelegatingAddRef();
    return sink;
}

HRESULT STDMETHODCALLTYPE CTestSink::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    if (IsEqualIID(iid, IID_IMediaSeeking) || IsEqualIID(iid, IID_IMediaPosition)) {
        {
            CAutoLock lock(&lock_);
            if (!position_) position_ = new (std::nothrow) CPosPassThru(GetOwner(), &pin_);
        }
        if (!position_) return E_OUTOFMEMORY;
        return position_->NonDelegatingQueryInterface(iid, out);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CTestSink::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

HRESULT STDMETHODCALLTYPE CTestSink::Stop() {
    {
        CAutoLock lock(&recordLock_);
        completePending_ = false;
    }
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE CTestSink::Run(REFERENCE_TIME start) {
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) return hr;
    bool complete;
    {
        CAutoLock lock(&recordLock_);
        complete = completePending_;
        completePending_ = false;
    }
    // A renderer reports completion only while running.
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

CBasePin* CTestSink::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

void CTestSink::SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& props) {
    requirements_ = props;
    hasRequirements_ = true;
}

void CTestSink::OfferAllocator(IMemAllocator* allocator) {
    if (allocator) allocator->AddRef();
    if (offered_) offered_->Release();
    offered_ = allocator;
}

void CTestSink::BlockReceive() {
    ResetEvent(blocked_);
    ResetEvent(release_);
    blocking_ = true;
}

bool CTestSink::WaitUntilReceiveBlocked(DWORD timeoutMs) {
    return WaitForSingleObject(blocked_, timeoutMs) == WAIT_OBJECT_0;
}

void CTestSink::ReleaseReceive() {
    blocking_ = false;
    SetEvent(release_);
}

void CTestSink::Record(ReceivedSample&& sample) {
    CAutoLock lock(&recordLock_);
    samples_.push_back(std::move(sample));
}

void CTestSink::RecordEndOfStream() {
    bool running;
    {
        CAutoLock lock(&recordLock_);
        ++endOfStreams_;
        running = state_ == State_Running;
        if (!running) completePending_ = true;
    }
    SetEvent(endOfStream_);
    if (running) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

std::vector<ReceivedSample> CTestSink::Samples() {
    CAutoLock lock(&recordLock_);
    return samples_;
}

size_t CTestSink::SampleCount() {
    CAutoLock lock(&recordLock_);
    return samples_.size();
}

int CTestSink::EndOfStreamCount() {
    CAutoLock lock(&recordLock_);
    return endOfStreams_;
}

int CTestSink::BeginFlushCount() {
    CAutoLock lock(&recordLock_);
    return beginFlushes_;
}

int CTestSink::EndFlushCount() {
    CAutoLock lock(&recordLock_);
    return endFlushes_;
}

std::vector<ReceivedSegment> CTestSink::Segments() {
    CAutoLock lock(&recordLock_);
    return segments_;
}

std::vector<BYTE> CTestSink::AllBytes() {
    CAutoLock lock(&recordLock_);
    std::vector<BYTE> all;
    for (const ReceivedSample& sample : samples_) all.insert(all.end(), sample.data.begin(), sample.data.end());
    return all;
}

bool CTestSink::WaitForEndOfStream(DWORD timeoutMs) {
    return WaitForSingleObject(endOfStream_, timeoutMs) == WAIT_OBJECT_0;
}

void CTestSink::ClearRecords() {
    CAutoLock lock(&recordLock_);
    samples_.clear();
    endOfStreams_ = beginFlushes_ = endFlushes_ = 0;
    segments_.clear();
    completePending_ = false;
    ResetEvent(endOfStream_);
}
