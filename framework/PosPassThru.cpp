#include "PosPassThru.h"

#include <oleauto.h>

namespace {

// OleAut32 is needed only when a client asks for type information, so it is
// loaded then, once per process, and kept.
HMODULE OleAut32() {
    static HMODULE volatile module = nullptr;
    HMODULE loaded = module;
    if (!loaded) {
        loaded = LoadLibraryW(L"OleAut32.dll");
        if (loaded &&
            InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&module), loaded, nullptr) != nullptr)
            FreeLibrary(loaded);  // another thread won; its handle stays
        loaded = module;
    }
    return loaded;
}

template <typename Interface, typename Call>
HRESULT Forward(HRESULT found, Interface* peer, Call call) {
    if (FAILED(found)) return found;
    HRESULT hr = call(peer);
    peer->Release();
    return hr;
}

}  // namespace

CPosPassThru::CPosPassThru(IUnknown* outer, IPin* input) : CUnknown(outer), input_(input) {}

CPosPassThru::~CPosPassThru() {
    if (typeInfo_) typeInfo_->Release();
}

HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), out);
    if (IsEqualIID(iid, IID_IMediaPosition) || IsEqualIID(iid, IID_IDispatch))
        return GetInterface(static_cast<IMediaPosition*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CPosPassThru::PeerSeeking(IMediaSeeking** seeking) {
    *seeking = nullptr;
    IPin* peer = nullptr;
    if (!input_ || FAILED(input_->ConnectedTo(&peer)) || !peer) return E_UNEXPECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

HRESULT CPosPassThru::PeerPosition(IMediaPosition** position) {
    *position = nullptr;
    IPin* peer = nullptr;
    if (!input_ || FAILED(input_->ConnectedTo(&peer)) || !peer) return E_UNEXPECTED;
    HRESULT hr = peer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position));
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

#define LX_SEEKING(call)                                                        \
    IMediaSeeking* peer;                                                        \
    HRESULT found = PeerSeeking(&peer);                                         \
    return Forward(found, peer, [&](IMediaSeeking* forwardTo) { return forwardTo->call; })

#define LX_POSITION(call)                                                       \
    IMediaPosition* peer;                                                       \
    HRESULT found = PeerPosition(&peer);                                        \
    return Forward(found, peer, [&](IMediaPosition* forwardTo) { return forwardTo->call; })

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCapabilities(DWORD* c) { LX_SEEKING(GetCapabilities(c)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::CheckCapabilities(DWORD* c) { LX_SEEKING(CheckCapabilities(c)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::IsFormatSupported(const GUID* f) { LX_SEEKING(IsFormatSupported(f)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::QueryPreferredFormat(GUID* f) { LX_SEEKING(QueryPreferredFormat(f)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetTimeFormat(GUID* f) { LX_SEEKING(GetTimeFormat(f)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::IsUsingTimeFormat(const GUID* f) { LX_SEEKING(IsUsingTimeFormat(f)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::SetTimeFormat(const GUID* f) { LX_SEEKING(SetTimeFormat(f)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetDuration(LONGLONG* d) { LX_SEEKING(GetDuration(d)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetStopPosition(LONGLONG* s) { LX_SEEKING(GetStopPosition(s)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetCurrentPosition(LONGLONG* c) { LX_SEEKING(GetCurrentPosition(c)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                          LONGLONG source, const GUID* sourceFormat) {
    LX_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                     DWORD stopFlags) {
    LX_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::GetPositions(LONGLONG* c, LONGLONG* s) { LX_SEEKING(GetPositions(c, s)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetAvailable(LONGLONG* e, LONGLONG* l) { LX_SEEKING(GetAvailable(e, l)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::SetRate(double r) { LX_SEEKING(SetRate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetRate(double* r) { LX_SEEKING(GetRate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::GetPreroll(LONGLONG* p) { LX_SEEKING(GetPreroll(p)); }

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Duration(REFTIME* t) { LX_POSITION(get_Duration(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::put_CurrentPosition(REFTIME t) { LX_POSITION(put_CurrentPosition(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::get_CurrentPosition(REFTIME* t) { LX_POSITION(get_CurrentPosition(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::get_StopTime(REFTIME* t) { LX_POSITION(get_StopTime(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::put_StopTime(REFTIME t) { LX_POSITION(put_StopTime(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::get_PrerollTime(REFTIME* t) { LX_POSITION(get_PrerollTime(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::put_PrerollTime(REFTIME t) { LX_POSITION(put_PrerollTime(t)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::put_Rate(double r) { LX_POSITION(put_Rate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::get_Rate(double* r) { LX_POSITION(get_Rate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekForward(LONG* c) { LX_POSITION(CanSeekForward(c)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekBackward(LONG* c) { LX_POSITION(CanSeekBackward(c)); }

#undef LX_SEEKING
#undef LX_POSITION

HRESULT CPosPassThru::LoadTypeInfo() {
    if (typeInfo_) return S_OK;
    HMODULE oleaut = OleAut32();
    if (!oleaut) return HRESULT_FROM_WIN32(GetLastError());
    using LoadRegTypeLibFn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, ITypeLib**);
    using LoadTypeLibFn = HRESULT(WINAPI*)(LPCOLESTR, ITypeLib**);
    auto loadRegistered = reinterpret_cast<LoadRegTypeLibFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(oleaut, "LoadRegTypeLib")));
    auto loadFile =
        reinterpret_cast<LoadTypeLibFn>(reinterpret_cast<void (*)()>(GetProcAddress(oleaut, "LoadTypeLib")));

    ITypeLib* library = nullptr;
    HRESULT hr = E_FAIL;
    if (loadRegistered) hr = loadRegistered(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, &library);
    if (FAILED(hr) && loadFile) hr = loadFile(L"control.tlb", &library);
    if (FAILED(hr)) return hr;

    ITypeInfo* info = nullptr;
    hr = library->GetTypeInfoOfGuid(IID_IMediaPosition, &info);
    library->Release();
    if (FAILED(hr)) return hr;
    // Two threads may race here; the loser's copy is dropped.
    if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&typeInfo_), info, nullptr) != nullptr)
        info->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    *info = typeInfo_;
    typeInfo_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                                      DISPID* ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    return typeInfo_->GetIDsOfNames(names, count, ids);
}

HRESULT STDMETHODCALLTYPE CPosPassThru::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                               VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = LoadTypeInfo();
    if (FAILED(hr)) return hr;
    return typeInfo_->Invoke(static_cast<IMediaPosition*>(this), id, flags, params, result, exception,
                             argumentError);
}
