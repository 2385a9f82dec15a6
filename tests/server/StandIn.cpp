#include "StandIn.h"

#include <new>

extern "C" const CLSID CLSID_LxStandInFilter = {
    0x6c1e0b52, 0x3f7a, 0x4d21, {0x9a, 0x55, 0x0b, 0x41, 0x7e, 0x2d, 0x88, 0x10}};
extern "C" const CLSID CLSID_LxStandInPage = {
    0x6c1e0b53, 0x3f7a, 0x4d21, {0x9a, 0x55, 0x0b, 0x41, 0x7e, 0x2d, 0x88, 0x10}};

StandInLog g_standIn;

// The table the server code works on in this test program.
const CFactoryTemplate g_Templates[] = {
    {L"Lx Stand-in Filter", &CLSID_LxStandInFilter, StandInFilter::Create, nullptr, nullptr},
    {L"Lx Stand-in Page", &CLSID_LxStandInPage, StandInPage::Create, StandInPage::Init, nullptr},
};
const int g_cTemplates = 2;

CUnknown* StandInFilter::Create(IUnknown* outer, HRESULT* result) {
    if (FAILED(g_standIn.nullWith)) {
        *result = g_standIn.nullWith;
        return nullptr;
    }
    auto* object = new (std::nothrow) StandInFilter(outer);
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    ++g_standIn.created;
    if (FAILED(g_standIn.failWith)) *result = g_standIn.failWith;
    return object;
}

HRESULT STDMETHODCALLTYPE StandInFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), out);
    if (IsEqualIID(iid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE StandInFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_LxStandInFilter;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StandInFilter::Register() {
    g_standIn.calls.push_back("Register");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE StandInFilter::Unregister() {
    g_standIn.calls.push_back("Unregister");
    return g_standIn.unregisterResult;
}

CUnknown* StandInPage::Create(IUnknown* outer, HRESULT* result) {
    auto* object = new (std::nothrow) StandInPage(outer);
    if (!object) *result = E_OUTOFMEMORY;
    return object;
}

void StandInPage::Init(BOOL loading, const CLSID* clsid) {
    g_standIn.calls.push_back(std::string("init ") + (loading ? "1" : "0") +
                              (IsEqualCLSID(*clsid, CLSID_LxStandInPage) ? " page" : " ?"));
}

HRESULT STDMETHODCALLTYPE StandInPage::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE StandInPage::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_LxStandInPage;
    return S_OK;
}
