#include "TestSource.h"

#include <algorithm>
#include <cstring>

std::vector<TestBuffer> SplitIntoBuffers(const std::vector<BYTE>& bytes, size_t chunk, DWORD bytesPerSecond) {
    std::vector<TestBuffer> buffers;
    for (size_t offset = 0; offset < bytes.size(); offset += chunk) {
        size_t length = std::min(chunk, bytes.size() - offset);
        TestBuffer buffer;
        buffer.data.assign(bytes.begin() + offset, bytes.begin() + offset + length);
        buffer.times(static_cast<REFERENCE_TIME>(offset) * 10000000 / bytesPerSecond,
                     static_cast<REFERENCE_TIME>(offset + length) * 10000000 / bytesPerSecond);
        buffer.syncPoint = true;
        buffer.discontinuity = offset == 0;
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

CTestSourcePin::CTestSourcePin(CTestSource* filter, CCritSec* lock)
    : CBaseOutputPin(filter, lock, L"Out", L"Out"), source_(filter) {}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* type) {
    return *type == source_->type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return type->Set(source_->type_);
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = std::max(request->cBuffers, source_->requestCount_);
    request->cbBuffer = std::max(request->cbBuffer, source_->RequestSize());
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < source_->RequestSize() ? E_FAIL : S_OK;
}

HRESULT CTestSourcePin::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (SUCCEEDED(hr) && source_->autoPush_) source_->StartPushThread();
    return hr;
}

HRESULT CTestSourcePin::Inactive() {
    // Decommitting first makes a push thread waiting for a buffer give up.
    HRESULT hr = CBaseOutputPin::Inactive();
    source_->JoinPushThread();
    return hr;
}

CTestSource::CTestSource(const CMediaType& type)
    : CBaseFilter(L"Test Source", nullptr, &lock_, GUID_NULL), type_(type), pin_(this, &lock_) {}

CTestSource::~CTestSource() { JoinPushThread(); }

CTestSource* CTestSource::Create(const CMediaType& type) {
    auto* source = new CTestSource(type);
    source->NonDelegatingAddRef();
    return source;
}

CBasePin* CTestSource::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

LONG CTestSource::RequestSize() const {
    if (requestSize_ > 0) return requestSize_;
    size_t largest = 1;
    for (const TestBuffer& buffer : buffers_) largest = std::max(largest, buffer.data.size());
    return static_cast<LONG>(largest);
}

HRESULT CTestSource::Push(const TestBuffer& buffer) {
    IMediaSample* sample = nullptr;
    HRESULT hr = pin_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* pointer = nullptr;
    sample->GetPointer(&pointer);
    LONG length = static_cast<LONG>(std::min<size_t>(buffer.data.size(), static_cast<size_t>(sample->GetSize())));
    if (length > 0) std::memcpy(pointer, buffer.data.data(), static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    REFERENCE_TIME start = buffer.start, stop = buffer.stop;
    sample->SetTime(buffer.hasStart ? &start : nullptr, buffer.hasStop ? &stop : nullptr);
    LONGLONG mediaStart = buffer.mediaStart, mediaStop = buffer.mediaStop;
    if (buffer.hasMediaTime) sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetSyncPoint(buffer.syncPoint);
    sample->SetPreroll(buffer.preroll);
    sample->SetDiscontinuity(buffer.discontinuity);
    if (buffer.type) sample->SetMediaType(buffer.type.get());
    hr = pin_.Deliver(sample);
    sample->Release();
    return hr;
}

HRESULT CTestSource::PushAll(bool endOfStream) {
    HRESULT result = S_OK;
    for (const TestBuffer& buffer : buffers_) {
        HRESULT hr = Push(buffer);
        if (hr != S_OK) {
            result = hr;
            break;
        }
    }
    if (endOfStream && SUCCEEDED(result)) result = pin_.DeliverEndOfStream();
    return result;
}

DWORD WINAPI CTestSource::PushThread(void* self) {
    auto* source = static_cast<CTestSource*>(self);
    source->threadResult_ = source->PushAll(true);
    return 0;
}

void CTestSource::StartPushThread() {
    JoinPushThread();
    threadResult_ = S_OK;
    thread_ = CreateThread(nullptr, 0, PushThread, this, 0, nullptr);
}

void CTestSource::JoinPushThread() {
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

HRESULT CTestSource::WaitForPushThread(DWORD timeoutMs) {
    if (!thread_) return threadResult_;
    if (WaitForSingleObject(thread_, timeoutMs) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
    return threadResult_;
}
