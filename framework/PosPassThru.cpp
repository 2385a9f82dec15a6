/*
 * Lets a filter expose seeking on its output by forwarding IMediaSeeking and IMediaPosition calls
 * to whatever pin is connected to its input pin. Each call looks up the peer through
 * PeerInterface, runs the call through Forward, and releases the peer. IMediaPosition calls fall
 * back to the peer's IMediaSeeking when the peer lacks IMediaPosition, converting seconds to 100
 * ns units, but only when the peer uses media time. IDispatch is served from the IMediaPosition
 * type information, loaded on first need from OleAut32 and cached in typeInfo_.
 */
#include "PosPassThru.h"

#include <oleauto.h>
#include <uuids.h>

namespace {

// OleAut32 is needed only when a client asks for type information, so it is
// loaded then, once per process, and kept.
HMODULE OleAut32() {
    static HMODULE volatile module = nullptr;
    // The static is read once into a local so that a concurrent store cannot change the value
    // midway.
    HMODULE loaded = module;
    if (!loaded) {
        loaded = LoadLibraryW(L"OleAut32.dll");
        if (loaded &&
            InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&module), loaded, nullptr) != nullptr)
            FreeLibrary(loaded);  // another thread won; its handle stays
        // Reread so that every thread returns the handle that won the exchange.
        loaded = module;
    }
    return loaded;
}

template <typename Interface, typename Call>
HRESULT Forward(HRESULT found, Interface* peer, Call call) {
    // A failed lookup is passed through unchanged; the peer pointer is then null and is not
    // touched.
    if (FAILED(found)) return found;
    HRESULT hr = call(peer);
    // Each forwarded call releases the reference the lookup took.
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
    // IDispatch maps to IMediaPosition, whose dispatch methods are answered by Invoke below.
    if (IsEqualIID(iid, IID_IMediaPosition) || IsEqualIID(iid, IID_IDispatch))
        return GetInterface(static_cast<IMediaPosition*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CPosPassThru::PeerInterface(REFIID iid, void** out) {
    *out = nullptr;
    IPin* peer = nullptr;
    // An input pin that is absent or not connected gives E_UNEXPECTED.
    if (!input_ || FAILED(input_->ConnectedTo(&peer)) || !peer) return E_UNEXPECTED;
    HRESULT hr = peer->QueryInterface(iid, out);
    peer->Release();
    // Any query failure becomes exactly E_NOTIMPL, which the IMediaPosition path tests for before
    // falling back to IMediaSeeking.
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

HRESULT CPosPassThru::PeerSeeking(IMediaSeeking** seeking) {
    return PeerInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
}

HRESULT CPosPassThru::PeerPosition(IMediaPosition** position) {
    return PeerInterface(IID_IMediaPosition, reinterpret_cast<void**>(position));
}

// Declares the peer, looks it up and returns the forwarded result; each seeking method body is
// just this macro.
#define LX_SEEKING(call)                                                        \
    IMediaSeeking* peer;                                                        \
    HRESULT found = PeerSeeking(&peer);                                         \
    return Forward(found, peer, [&](IMediaSeeking* forwardTo) { return forwardTo->call; })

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

// Upstream pins often answer only IMediaSeeking; IMediaPosition calls are then
// expressed through it (seconds against 100 ns media time units).
#define LX_POSITION(call, viaSeeking)                                           \
    IMediaPosition* peer;                                                       \
    HRESULT found = PeerPosition(&peer);                                        \
    if (found == E_NOTIMPL) {                                                   \
        IMediaSeeking* seeking;                                                 \
        HRESULT hasSeeking = PeerSeeking(&seeking);                             \
        return Forward(hasSeeking, seeking, [&](IMediaSeeking* forwardTo) {     \
            return MediaTimeFormat(forwardTo) ? (viaSeeking) : E_NOTIMPL;       \
        });                                                                     \
    }                                                                           \
    return Forward(found, peer, [&](IMediaPosition* forwardTo) { return forwardTo->call; })

namespace {

// Automation booleans.
constexpr LONG OA_TRUE = -1;
constexpr LONG OA_FALSE = 0;

// The fallback converts seconds to 100 ns units, so a peer in any other time format gets E_NOTIMPL
// instead.
bool MediaTimeFormat(IMediaSeeking* seeking) { return seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) == S_OK; }

// Rounds half away from zero: 1.5e-7 s becomes 2 units, and -1.5e-7 s becomes -2.
LONGLONG ToMediaTime(REFTIME seconds) { return static_cast<LONGLONG>(seconds * 10000000.0 + (seconds < 0 ? -0.5 : 0.5)); }

// time is read only after the call that fills it has run.
HRESULT ToSeconds(HRESULT hr, const LONGLONG* time, REFTIME* seconds) {
    // For example, 25000000 units becomes 2.5 seconds; the output is left alone on failure.
    if (SUCCEEDED(hr)) *seconds = static_cast<REFTIME>(*time) / 10000000.0;
    return hr;
}

HRESULT SeekTo(IMediaSeeking* seeking, REFTIME current, DWORD currentFlags, REFTIME stop, DWORD stopFlags) {
    // The unused side is passed as 0 with AM_SEEKING_NoPositioning, so the peer ignores its value.
    LONGLONG c = ToMediaTime(current), s = ToMediaTime(stop);
    return seeking->SetPositions(&c, currentFlags, &s, stopFlags);
}

HRESULT CanSeek(IMediaSeeking* seeking, DWORD capability, LONG* can) {
    if (!can) return E_POINTER;
    DWORD capabilities = 0;
    HRESULT hr = seeking->GetCapabilities(&capabilities);
    // Reports the automation booleans -1 and 0 rather than 1 and 0.
    if (SUCCEEDED(hr)) *can = (capabilities & capability) ? OA_TRUE : OA_FALSE;
    return hr;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CPosPassThru::get_Duration(REFTIME* t) {
    if (!t) return E_POINTER;
    LONGLONG d = 0;
    // d is captured by reference in the fallback lambda and filled by GetDuration before ToSeconds
    // reads it.
    LX_POSITION(get_Duration(t), ToSeconds(forwardTo->GetDuration(&d), &d, t));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::put_CurrentPosition(REFTIME t) {
    LX_POSITION(put_CurrentPosition(t),
                SeekTo(forwardTo, t, AM_SEEKING_AbsolutePositioning, 0, AM_SEEKING_NoPositioning));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::get_CurrentPosition(REFTIME* t) {
    if (!t) return E_POINTER;
    LONGLONG c = 0;
    LX_POSITION(get_CurrentPosition(t), ToSeconds(forwardTo->GetCurrentPosition(&c), &c, t));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::get_StopTime(REFTIME* t) {
    if (!t) return E_POINTER;
    LONGLONG s = 0;
    LX_POSITION(get_StopTime(t), ToSeconds(forwardTo->GetStopPosition(&s), &s, t));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::put_StopTime(REFTIME t) {
    LX_POSITION(put_StopTime(t), SeekTo(forwardTo, 0, AM_SEEKING_NoPositioning, t, AM_SEEKING_AbsolutePositioning));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::get_PrerollTime(REFTIME* t) {
    if (!t) return E_POINTER;
    LONGLONG p = 0;
    LX_POSITION(get_PrerollTime(t), ToSeconds(forwardTo->GetPreroll(&p), &p, t));
}
// The fallback has no IMediaSeeking equivalent for setting preroll, so it reports E_NOTIMPL.
HRESULT STDMETHODCALLTYPE CPosPassThru::put_PrerollTime(REFTIME t) { LX_POSITION(put_PrerollTime(t), E_NOTIMPL); }
// The rate needs no unit conversion, but the fallback is still taken only when the peer uses media
// time.
HRESULT STDMETHODCALLTYPE CPosPassThru::put_Rate(double r) { LX_POSITION(put_Rate(r), forwardTo->SetRate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::get_Rate(double* r) { LX_POSITION(get_Rate(r), forwardTo->GetRate(r)); }
HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekForward(LONG* c) {
    LX_POSITION(CanSeekForward(c), CanSeek(forwardTo, AM_SEEKING_CanSeekForwards, c));
}
HRESULT STDMETHODCALLTYPE CPosPassThru::CanSeekBackward(LONG* c) {
    LX_POSITION(CanSeekBackward(c), CanSeek(forwardTo, AM_SEEKING_CanSeekBackwards, c));
}

#undef LX_SEEKING
#undef LX_POSITION

HRESULT CPosPassThru::LoadTypeInfo() {
    // Once cached, the type information is never reloaded.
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
    // The registered library version 1.0 is tried first, then control.tlb by file name.
    if (loadRegistered) hr = loadRegistered(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, &library);
    if (FAILED(hr) && loadFile) hr = loadFile(L"control.tlb", &library);
    if (FAILED(hr)) return hr;

    ITypeInfo* info = nullptr;
    hr = library->GetTypeInfoOfGuid(IID_IMediaPosition, &info);
    // Only the IMediaPosition type information is kept; the library reference is dropped.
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
    // IDispatch requires IID_NULL here; any other value gives DISP_E_UNKNOWNINTERFACE.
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
    // Dispatch calls are made on this object's IMediaPosition methods, so they take the same
    // forwarding and fallback paths as direct calls.
    return typeInfo_->Invoke(static_cast<IMediaPosition*>(this), id, flags, params, result, exception,
                             argumentError);
}
