#pragma once
// IEnumPins over a CBaseFilter's pins; keeps the filter alive while it lives.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "Unknown.h"

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    // from: an enumerator to clone (position and version), or null.
    CEnumPins(CBaseFilter* filter, const CEnumPins* from);
    ~CEnumPins() override;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override;

private:
    bool OutOfSync() const;

    CBaseFilter* filter_;
    int position_;
    LONG version_;
};
