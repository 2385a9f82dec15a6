#pragma once
// A property page site as a property sheet offers one, recording what the
// page tells it; also serves as any object a page may be handed. Reference
// counted for the record only: it lives on the test's stack.

#include <windows.h>
#include <ocidl.h>

#include <vector>

class TestPageSite : public IPropertyPageSite {
public:
    virtual ~TestPageSite() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPageSite)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
        lastStatus = flags;
        statusChanges.push_back(flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override {
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override {
        *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }

    long refs = 1;
    DWORD lastStatus = 0;
    std::vector<DWORD> statusChanges;
};
