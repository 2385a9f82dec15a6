#pragma once
// Stand-in classes for the server's template table in tests: an aggregatable
// object with IPersist and IAMovieSetup that records what is done to it, and
// a page-like object without IAMovieSetup.

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "FactoryTemplate.h"
#include "Unknown.h"

extern "C" const CLSID CLSID_LxStandInFilter;
extern "C" const CLSID CLSID_LxStandInPage;

struct StandInLog {
    int created = 0;
    std::vector<std::string> calls;  // "Register", "Unregister", "init 1 page", ...
    // The next creation returns null with this result (when set) ...
    HRESULT nullWith = S_OK;
    // ... or an object together with this failure.
    HRESULT failWith = S_OK;
    HRESULT unregisterResult = S_OK;
    void reset() { *this = StandInLog(); }
};
extern StandInLog g_standIn;

class StandInFilter : public CUnknown, public IPersist, public IAMovieSetup {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* result);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

private:
    explicit StandInFilter(IUnknown* outer) : CUnknown(outer) {}
};

class StandInPage : public CUnknown, public IPersist {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* result);
    static void Init(BOOL loading, const CLSID* clsid);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

private:
    explicit StandInPage(IUnknown* outer) : CUnknown(outer) {}
};
