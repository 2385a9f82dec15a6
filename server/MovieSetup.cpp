#include "MovieSetup.h"

#include <strmif.h>
#include <vfwmsgs.h>

#include <new>

#include "ClassFactory.h"
#include "ComInit.h"
#include "ServerRegistry.h"

namespace {

// Creates the object with its IAMovieSetup; S_FALSE (and no object) when it
// has none to offer.
HRESULT CreateSetup(const CFactoryTemplate& row, bool unregistering, IAMovieSetup** setup) {
    *setup = nullptr;
    HRESULT hr = CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                  reinterpret_cast<void**>(setup));
    if (FAILED(hr) && hr != E_NOINTERFACE && hr != VFW_E_NEED_OWNER && unregistering) {
        // COM could not reach the class here: its server keys are gone (a
        // second unregistration) or name another or a missing file (a moved
        // build). A mapper entry may remain all the same, so the object is
        // made in this module, through the row's own factory. Registration
        // has no such way out: a class that hosts cannot create must not be
        // announced to them.
        auto* factory = new (std::nothrow) CClassFactory(&row);
        if (!factory) return E_OUTOFMEMORY;
        factory->AddRef();
        hr = factory->CreateInstance(nullptr, IID_IAMovieSetup, reinterpret_cast<void**>(setup));
        factory->Release();
    }
    if (hr == E_NOINTERFACE || hr == VFW_E_NEED_OWNER) return S_FALSE;
    return hr;
}

// Drops the row's mapper entry and, when asked, registers it again.
HRESULT UpdateMapperEntry(const CFactoryTemplate& row, bool registerAgain) {
    if (!row.create) return S_OK;
    CComInit com;
    IAMovieSetup* setup = nullptr;
    HRESULT hr = CreateSetup(row, !registerAgain, &setup);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    // A stale entry (other pins, other merit) must not survive re-registration.
    hr = setup->Unregister();
    if (SUCCEEDED(hr) && registerAgain) hr = setup->Register();
    setup->Release();
    return hr;
}

}  // namespace

HRESULT RegisterWithMapper(const CFactoryTemplate& row) { return UpdateMapperEntry(row, true); }

// The mapper's own key (Classes\Filter) is one key for both registry views
// of 64-bit Windows: while the other architecture's DLL serves the class, its
// entry stays. This view's keys go with the class key.
HRESULT UnregisterFromMapper(const CFactoryTemplate& row) {
    if (OtherViewServes(*row.clsid)) return S_OK;
    return UpdateMapperEntry(row, false);
}
