#include "BasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "BaseFilter.h"
#include "EnumMediaTypes.h"

namespace {

// Failures that only say "not this type"; anything else is worth reporting
// in place of the generic no-acceptable-types answer.
bool IsTypeRefusal(HRESULT hr) {
    return hr == E_FAIL || hr == E_INVALIDARG || hr == S_FALSE || hr == VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace

CBasePin::CBasePin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id,
                   PIN_DIRECTION direction)
    : CUnknown(nullptr), filter_(filter), lock_(lock), direction_(direction) {
    name_[0] = id_[0] = L'\0';
    if (name) lstrcpynW(name_, name, MAX_PIN_NAME);
    lstrcpynW(id_, id ? id : name_, MAX_PIN_NAME);
}

CBasePin::~CBasePin() {
    if (connected_) connected_->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), out);
    if (IsEqualIID(iid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
    return static_cast<IBaseFilter*>(filter_)->AddRef();
}

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
    return static_cast<IBaseFilter*>(filter_)->Release();
}

bool CBasePin::IsStopped() const { return filter_->IsStopped(); }

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    CAutoLock lock(lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;

    CMediaType partial;
    if (type && FAILED(partial.Set(*type))) return E_OUTOFMEMORY;
    return AgreeMediaType(receivePin, &partial);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    if (!partial->IsPartiallySpecified()) return AttemptConnection(receivePin, partial);

    // The peer's proposals first, then ours.
    HRESULT reported = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = round == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(hr) || !types) continue;
        hr = TryMediaTypes(receivePin, partial, types);
        types->Release();
        if (hr == S_OK) return S_OK;
        if (!IsTypeRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) reported = hr;
    }
    return reported;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    HRESULT reported = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* proposal = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &proposal, &fetched) != S_OK || fetched != 1 || !proposal) break;
        CMediaType candidate;
        HRESULT hr = candidate.Set(*proposal);
        DeleteMediaType(proposal);
        if (FAILED(hr)) return hr;
        if (!candidate.MatchesPartial(partial)) continue;
        hr = AttemptConnection(receivePin, &candidate);
        if (hr == S_OK) return S_OK;
        if (!IsTypeRefusal(hr)) reported = hr;
    }
    return reported;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    SetPeer(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) return S_OK;
            receivePin->Disconnect();
        }
    }
    DropConnection();
    BreakConnect();
    return hr;
}

void CBasePin::SetPeer(IPin* peer) {
    peer->AddRef();
    CAutoLock guard(&peerLock_);
    connected_ = peer;
}

void CBasePin::DropConnection() {
    IPin* peer;
    {
        CAutoLock guard(&peerLock_);
        peer = connected_;
        connected_ = nullptr;
    }
    if (peer) peer->Release();
    type_.InitMediaType();
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock lock(lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType proposal;
    hr = proposal.Set(*type);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(&proposal);
        if (hr != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (hr != S_OK) {
        BreakConnect();
        return hr;
    }

    SetPeer(connector);
    hr = SetMediaType(&proposal);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        DropConnection();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(lock_);
    if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    DropConnection();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    // Not the filter lock: downstream filters ask from their streaming
    // threads (position pass-through) while a state change may hold it and
    // wait for this filter's streaming to end.
    CAutoLock guard(&peerLock_);
    *pin = connected_;
    if (!connected_) return VFW_E_NOT_CONNECTED;
    connected_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(lock_);
    if (!connected_) {
        *type = AM_MEDIA_TYPE();
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &type_);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = filter_;
    info->pFilter->AddRef();
    info->dir = direction_;
    lstrcpynW(info->achName, name_, MAX_PIN_NAME);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    size_t bytes = (std::wcslen(id_) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, id_, bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CMediaType proposal;
    if (FAILED(proposal.Set(*type))) return E_OUTOFMEMORY;
    return CheckMediaType(&proposal) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!*types) return E_OUTOFMEMORY;
    (*types)->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    // Every input feeds every output.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    segmentStart_ = start;
    segmentStop_ = stop;
    segmentRate_ = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(lock_);
    // Not referenced: the sink is normally the object that set itself here.
    qualitySink_ = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return type_.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin* peer) {
    PIN_DIRECTION peerDirection;
    HRESULT hr = peer->QueryDirection(&peerDirection);
    if (FAILED(hr)) return hr;
    return peerDirection == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }
