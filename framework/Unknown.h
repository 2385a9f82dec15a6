#pragma once
// COM identity for every framework object: a non-delegating IUnknown (so the
// object can be aggregated) and the module-wide count of live objects that
// decides whether the library may unload.

#include <windows.h>
#include <unknwn.h>

struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Counts itself in the module's live-object total for its whole life.
class CBaseObject {
public:
    CBaseObject();
    CBaseObject(const CBaseObject&);
    CBaseObject& operator=(const CBaseObject&) = default;
    virtual ~CBaseObject();
    static LONG ObjectsActive();
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // outer: the aggregating object, or null for a stand-alone object.
    explicit CUnknown(IUnknown* outer);
    ~CUnknown() override;
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // The IUnknown that public QueryInterface/AddRef/Release go to.
    IUnknown* GetOwner() const { return outer_; }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG refCount_ = 0;

private:
    IUnknown* outer_;
};

// Hands out an interface pointer with a reference taken on it.
HRESULT GetInterface(IUnknown* unknown, void** out);

// The public IUnknown of an interface implemented by a CUnknown: every call
// goes to the owner, which is the aggregating object when there is one.
#define LX_DELEGATE_IUNKNOWN                                                        \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {     \
        return GetOwner()->QueryInterface(iid, out);                                \
    }                                                                               \
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }      \
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
