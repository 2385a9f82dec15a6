// The library's COM entry points over the module's template table.

#include <windows.h>
#include <olectl.h>

#include <new>
#include <vector>

#include "ClassFactory.h"
#include "FactoryTemplate.h"
#include "Module.h"
#include "MovieSetup.h"
#include "Server.h"
#include "ServerRegistry.h"

namespace {

const CFactoryTemplate* FindRow(REFCLSID clsid) {
    for (int i = 0; i < g_cTemplates; ++i)
        if (IsEqualCLSID(*g_Templates[i].clsid, clsid)) return &g_Templates[i];
    return nullptr;
}

void RunInitRoutines(BOOL loading) {
    for (int i = 0; i < g_cTemplates; ++i)
        if (g_Templates[i].init) g_Templates[i].init(loading, g_Templates[i].clsid);
}

// The full path of this module. The wide call keeps a path that the ANSI
// code page cannot spell, and a truncated path is an error, not a value to
// register.
HRESULT ModulePath(std::vector<WCHAR>& path) {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        path.assign(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(LxModule::instance(), path.data(), size);
        const DWORD error = GetLastError();
        if (length == 0) return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        if (length < size && error != ERROR_INSUFFICIENT_BUFFER) return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace

void ServerProcessAttach(HINSTANCE module) {
    LxModule::setPlatformId(LxModule::queryPlatformId());
    LxModule::setInstance(module);
    RunInitRoutines(TRUE);
}

void ServerProcessDetach() { RunInitRoutines(FALSE); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    const CFactoryTemplate* row = FindRow(clsid);
    if (!row) return CLASS_E_CLASSNOTAVAILABLE;

    auto* factory = new (std::nothrow) CClassFactory(row);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *out = static_cast<IClassFactory*>(factory);
    return S_OK;
}

STDAPI DllCanUnloadNow() {
    return CClassFactory::LockCount() > 0 || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer() {
    std::vector<WCHAR> path;
    HRESULT hr = ModulePath(path);
    if (FAILED(hr)) return hr;

    // Table order; the first failure ends registration and rows before it
    // stay registered.
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& row = g_Templates[i];
        hr = RegisterServerKeys(*row.clsid, row.name, path.data());
        if (SUCCEEDED(hr)) hr = RegisterWithMapper(row);
        if (SUCCEEDED(hr) && row.setup) hr = row.setup(TRUE, row.clsid);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    for (int i = g_cTemplates - 1; i >= 0; --i) {
        const CFactoryTemplate& row = g_Templates[i];
        // Unlike the mapper's key, the DMO and Media Foundation registries
        // are redirected per registry view, as the class keys are.
        HRESULT hr = row.setup ? row.setup(FALSE, row.clsid) : S_OK;
        if (SUCCEEDED(hr)) hr = UnregisterFromMapper(row);
        if (SUCCEEDED(hr)) hr = RemoveServerKeys(*row.clsid);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
