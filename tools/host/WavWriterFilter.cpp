#include "WavWriterFilter.h"

#include <evcode.h>
#include <uuids.h>

#include <cwchar>
#include <new>

#include "PosPassThru.h"
#include "WaveFormat.h"

bool AudioLayoutOf(const AM_MEDIA_TYPE& type, SampleLayout& layout, DWORD& rate) {
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio)) return false;
    if (!IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) && !IsEqualGUID(type.formattype, GUID_NULL))
        return false;
    WaveFormatBlock format;
    if (!type.pbFormat || !readWaveFormat(type.pbFormat, type.cbFormat, format) || format.sampleRate == 0 ||
        !waveLayout(format, layout).empty())
        return false;
    rate = format.sampleRate;
    return true;
}

namespace {

// The same samples: a file's layout may differ from a type's in its mask
// and in whether it is extensible.
bool SameSamples(const SampleLayout& a, const SampleLayout& b) {
    return a.encoding == b.encoding && a.containerBits == b.containerBits && a.validBits == b.validBits &&
           a.channels == b.channels;
}

}  // namespace

CWavWriterPin::CWavWriterPin(CWavWriter* filter, CCritSec* lock)
    : CBaseInputPin(filter, lock, L"In", L"In"), writer_(filter) {}

HRESULT CWavWriterPin::CheckMediaType(const CMediaType* type) {
    SampleLayout layout;
    DWORD rate;
    if (!AudioLayoutOf(*type, layout, rate)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (writer_->fileLayoutGiven_ && !SameSamples(layout, writer_->fileLayout_)) return VFW_E_TYPE_NOT_ACCEPTED;
    // Once connected, a type attached to a sample may not change the format:
    // a WAV file has one.
    if (IsConnected() && (!SameSamples(layout, writer_->layout_) || rate != writer_->rate_))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CWavWriterPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (SUCCEEDED(hr) && !AudioLayoutOf(*type, writer_->layout_, writer_->rate_)) hr = VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
}

HRESULT CWavWriterPin::Active() { return writer_->StartFile(); }

HRESULT CWavWriterPin::Inactive() {
    HRESULT hr = CBaseInputPin::Inactive();
    // Stopped before the end: the unfinished file goes.
    writer_->file_.Close();
    return hr;
}

// Events go to the graph only after the receive lock is let go: the graph
// may call back into its filters (position queries) while it handles them,
// and a Stop on another thread may be waiting for that lock.
HRESULT STDMETHODCALLTYPE CWavWriterPin::Receive(IMediaSample* sample) {
    HRESULT failure = S_OK;
    HRESULT hr;
    {
        CAutoLock lock(&writer_->receiveLock_);
        hr = ReceiveLocked(sample, failure);
    }
    if (FAILED(failure)) writer_->NotifyEvent(EC_ERRORABORT, failure, 0);
    return hr;
}

HRESULT CWavWriterPin::ReceiveLocked(IMediaSample* sample, HRESULT& failure) {
    if (!sample) return E_POINTER;
    // A format change cannot go into the file: it ends the run as a failure
    // (not as an end of stream, which would finish the file as complete).
    AM_MEDIA_TYPE* attached = nullptr;
    if (sample->GetMediaType(&attached) == S_OK && attached) {
        CMediaType type(*attached);
        DeleteMediaType(attached);
        if (CheckMediaType(&type) != S_OK) {
            if (writer_->Fail(VFW_E_TYPE_NOT_ACCEPTED)) failure = VFW_E_TYPE_NOT_ACCEPTED;
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    // After a failure upstream is told to stop sending.
    if (FAILED(writer_->Result())) return S_FALSE;
    return writer_->WriteSample(sample, failure);
}

HRESULT STDMETHODCALLTYPE CWavWriterPin::EndOfStream() {
    LONG event = 0;
    HRESULT param = S_OK;
    {
        CAutoLock lock(&writer_->receiveLock_);
        HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
        writer_->FinishFile(event, param);
    }
    if (event) writer_->NotifyEvent(event, param, 0);
    return S_OK;
}

CWavWriter::CWavWriter() : CBaseFilter(L"WAV Writer", nullptr, &lock_, GUID_NULL), pin_(this, &lock_) {}

CWavWriter::~CWavWriter() { delete position_; }

CWavWriter* CWavWriter::Create() {
    auto* writer = new (std::nothrow) CWavWriter();
    if (writer) writer->NonDelegatingAddRef();
    return writer;
}

HRESULT STDMETHODCALLTYPE CWavWriter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IFileSinkFilter)) return GetInterface(static_cast<IFileSinkFilter*>(this), out);
    if (IsEqualIID(iid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    if (IsEqualIID(iid, IID_IMediaSeeking) || IsEqualIID(iid, IID_IMediaPosition)) {
        {
            CAutoLock lock(&lock_);
            if (!position_) position_ = new (std::nothrow) CPosPassThru(GetOwner(), &pin_);
        }
        if (!position_) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        return position_->NonDelegatingQueryInterface(iid, out);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

CBasePin* CWavWriter::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

HRESULT STDMETHODCALLTYPE CWavWriter::Stop() {
    CAutoLock lock(&lock_);
    // A Receive in progress finishes first, and none starts until the file
    // is closed.
    CAutoLock receiving(&receiveLock_);
    completePending_ = false;
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE CWavWriter::Run(REFERENCE_TIME start) {
    HRESULT hr;
    bool complete;
    {
        CAutoLock lock(&lock_);
        hr = CBaseFilter::Run(start);
        if (FAILED(hr)) return hr;
        CAutoLock receiving(&receiveLock_);
        complete = completePending_;
        completePending_ = false;
    }
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
    return hr;
}

HRESULT STDMETHODCALLTYPE CWavWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) {
    if (!name) return E_POINTER;
    CAutoLock lock(&lock_);
    if (!IsStopped()) return VFW_E_WRONG_STATE;
    path_ = name;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
    if (!name) return E_POINTER;
    CAutoLock lock(&lock_);
    *name = nullptr;
    if (type) {
        ZeroMemory(type, sizeof(*type));
        type->majortype = MEDIATYPE_Audio;
    }
    if (path_.empty()) return S_OK;
    const size_t bytes = (path_.size() + 1) * sizeof(WCHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::wmemcpy(*name, path_.c_str(), path_.size() + 1);
    return S_OK;
}

HRESULT CWavWriter::SetFileLayout(const SampleLayout& layout) {
    CAutoLock lock(&lock_);
    if (!IsStopped() || pin_.IsConnected()) return VFW_E_WRONG_STATE;
    if (!SampleLayouts::supported(layout)) return E_INVALIDARG;
    fileLayout_ = layout;
    fileLayoutGiven_ = true;
    return S_OK;
}

SampleLayout CWavWriter::FileLayout() const { return fileLayoutGiven_ ? fileLayout_ : layout_; }

HRESULT CWavWriter::StartFile() {
    if (path_.empty()) return E_UNEXPECTED;
    framesWritten_ = 0;
    result_ = S_OK;
    finished_ = false;
    completePending_ = false;
    HRESULT hr = file_.Open(path_, FileLayout(), rate_);
    if (FAILED(hr)) result_ = hr;
    return hr;
}

HRESULT CWavWriter::WriteSample(IMediaSample* sample, HRESULT& failure) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    hr = file_.Write(data, static_cast<size_t>(length));
    if (FAILED(hr)) {
        if (Fail(hr)) failure = hr;
        return S_FALSE;
    }
    framesWritten_ = file_.DataBytes() / static_cast<uint64_t>(layout_.blockAlign());
    return S_OK;
}

void CWavWriter::FinishFile(LONG& event, HRESULT& param) {
    if (FAILED(Result())) return;  // the abort has been reported already
    HRESULT hr = file_.Finish();
    if (FAILED(hr)) {
        if (Fail(hr)) {
            event = EC_ERRORABORT;
            param = hr;
        }
        return;
    }
    finished_ = true;
    // A renderer completes only while running; Run sends what is pending.
    if (State() == State_Running)
        event = EC_COMPLETE;
    else
        completePending_ = true;
}

bool CWavWriter::Fail(HRESULT hr) {
    HRESULT expected = S_OK;
    const bool first = result_.compare_exchange_strong(expected, hr);
    file_.Close();
    return first;
}
