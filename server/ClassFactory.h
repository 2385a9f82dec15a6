#pragma once
// The class factory handed out by DllGetClassObject: one per call, bound to
// one row of the module's template table. Factories are not framework
// objects, so a host holding one does not keep the library loaded; only
// LockServer does.

#include <windows.h>
#include <unknwn.h>

#include "FactoryTemplate.h"

class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* row);
    virtual ~CClassFactory() = default;
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IClassFactory
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL lock) override;

    // The module-wide count LockServer keeps.
    static LONG LockCount();

private:
    const CFactoryTemplate* row_;
    volatile LONG refCount_ = 0;
};
