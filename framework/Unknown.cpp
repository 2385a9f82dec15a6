#include "Unknown.h"

namespace {
volatile LONG liveObjects = 0;
}

CBaseObject::CBaseObject() { InterlockedIncrement(&liveObjects); }
CBaseObject::CBaseObject(const CBaseObject&) { InterlockedIncrement(&liveObjects); }
CBaseObject::~CBaseObject() { InterlockedDecrement(&liveObjects); }
LONG CBaseObject::ObjectsActive() { return liveObjects; }

CUnknown::CUnknown(IUnknown* outer)
    // The non-delegating vtable has IUnknown's layout, so a stand-alone object
    // can serve as its own owner.
    : outer_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}

CUnknown::~CUnknown() = default;

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown))
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG n = InterlockedDecrement(&refCount_);
    if (n == 0) {
        // Guard against re-entry while the destructor releases what it holds.
        refCount_ = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(n);
}

HRESULT GetInterface(IUnknown* unknown, void** out) {
    if (!out) return E_POINTER;
    *out = unknown;
    unknown->AddRef();
    return S_OK;
}
