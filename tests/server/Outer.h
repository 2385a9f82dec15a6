#pragma once
// A minimal aggregating object: it answers IUnknown itself and forwards every
// other interface to the inner object's non-delegating IUnknown.

#include <windows.h>
#include <unknwn.h>

class TestOuter : public IUnknown {
public:
    TestOuter() = default;
    virtual ~TestOuter() {
        if (inner_) inner_->Release();
    }
    TestOuter(const TestOuter&) = delete;
    TestOuter& operator=(const TestOuter&) = delete;

    // Takes over the reference on the inner object's non-delegating IUnknown.
    void SetInner(IUnknown* inner) { inner_ = inner; }
    IUnknown* Inner() const { return inner_; }
    LONG RefCount() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (!inner_) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return inner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

private:
    volatile LONG refs_ = 1;
    IUnknown* inner_ = nullptr;
};
