#pragma once
// IEnumMediaTypes over a pin's proposals (CBasePin::GetMediaType by
// position); keeps the pin, and with it the filter, alive while it lives.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "Unknown.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    // from: an enumerator to clone (its position), or null.
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from);
    ~CEnumMediaTypes() override;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Each type is a CreateMediaType copy: the caller frees it with DeleteMediaType.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override;

private:
    CBasePin* pin_;
    int position_;
};
