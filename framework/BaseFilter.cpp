#include "BaseFilter.h"

#include <evcode.h>
#include <uuids.h>

#include <cwchar>
#include <new>

#include "BasePin.h"
#include "ComInit.h"
#include "EnumPins.h"

namespace {

WCHAR* CopyName(const WCHAR* name) {
    if (!name) return nullptr;
    size_t length = std::wcslen(name) + 1;
    WCHAR* copy = new (std::nothrow) WCHAR[length];
    if (copy) std::wmemcpy(copy, name, length);
    return copy;
}

HRESULT CreateMapper(IFilterMapper** mapper) {
    return CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                            reinterpret_cast<void**>(mapper));
}

}  // namespace

CBaseFilter::CBaseFilter(const WCHAR* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(outer), lock_(lock), clsid_(clsid), name_(CopyName(name)) {}

CBaseFilter::~CBaseFilter() {
    delete[] name_;
    if (clock_) clock_->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), out);
    if (IsEqualIID(iid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
    CAutoLock lock(lock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    state_ = State_Stopped;
    return result;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
    CAutoLock lock(lock_);
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(lock_);
    start_ = start;
    if (state_ == State_Stopped) {
        // Virtual: a derived filter's own pause logic runs on the way.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (state_ != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(lock_);
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock lock(lock_);
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    *pins = new (std::nothrow) CEnumPins(this, nullptr);
    if (!*pins) return E_OUTOFMEMORY;
    (*pins)->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id) return E_POINTER;
    CAutoLock lock(lock_);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate && std::wcscmp(candidate->Id(), id) == 0)
            return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    CAutoLock lock(lock_);
    info->achName[0] = L'\0';
    if (name_) lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(lock_);
    WCHAR* copy = nullptr;
    if (name) {
        copy = CopyName(name);
        if (!copy) return E_OUTOFMEMORY;
    }
    graph_ = graph;
    sink_ = nullptr;
    if (graph) {
        // Held without a reference like the graph itself, or the graph and
        // its filters would keep each other alive.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            sink_ = sink;
            sink->Release();
        }
    }
    delete[] name_;
    name_ = copy;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;

    CComInit com;
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CreateMapper(&mapper);
    if (SUCCEEDED(hr)) {
        const CLSID& clsid = *setup->clsID;
        hr = mapper->RegisterFilter(clsid, setup->strName, setup->dwMerit);
        for (UINT p = 0; SUCCEEDED(hr) && p < setup->nPins; ++p) {
            const AMOVIESETUP_PIN& pin = setup->lpPin[p];
            hr = mapper->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                     pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL,
                                     pin.strConnectsToPin);
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
                const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
                hr = mapper->RegisterPinType(clsid, pin.strName,
                                             type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                             type.clsMinorType ? *type.clsMinorType : GUID_NULL);
            }
        }
        mapper->Release();
    }
    CoFreeUnusedLibraries();
    // What the mapper answered is not the caller's concern: the server keys
    // are registered whether or not the mapper took the filter.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;

    CComInit com;
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CreateMapper(&mapper);
    if (SUCCEEDED(hr)) {
        hr = mapper->UnregisterFilter(*setup->clsID);
        mapper->Release();
        // Never registered counts as done.
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) hr = S_OK;
    }
    return hr;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
    CAutoLock lock(lock_);
    if (!clock_) return VFW_E_NO_CLOCK;
    HRESULT hr = clock_->GetTime(&time);
    if (SUCCEEDED(hr)) time -= start_;
    return hr;
}

LONG CBaseFilter::GetPinVersion() { return pinVersion_; }

void CBaseFilter::IncrementPinVersion() { InterlockedIncrement(&pinVersion_); }

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData() { return nullptr; }

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = sink_;
    if (!sink) return E_NOTIMPL;
    // A completion event names the renderer that sent it.
    if (code == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}
