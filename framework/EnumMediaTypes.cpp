/*
 * Enumerates a pin's proposed media types by asking GetMediaType for each position in turn.
 * position_ is the only state: Clone copies it and Reset zeroes it. Each enumerator holds a pin
 * reference for its whole life.
 */
#include "EnumMediaTypes.h"

#include <new>

#include "BasePin.h"
#include "MediaType.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from)
    : CUnknown(nullptr), pin_(pin), position_(from ? from->position_ : 0) {
    static_cast<IPin*>(pin_)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { static_cast<IPin*>(pin_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumMediaTypes)) return GetInterface(static_cast<IEnumMediaTypes*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types) return E_POINTER;
    // fetched may be omitted only for a single type. Asking for 3 from a pin proposing 2 gives
    // *fetched 2 and S_FALSE. Any GetMediaType result other than S_OK ends the walk like the end
    // of the list.
    if (!fetched && count != 1) return E_INVALIDARG;
    ULONG got = 0;
    while (got < count) {
        CMediaType type;
        if (pin_->GetMediaType(position_, &type) != S_OK) break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            if (fetched) *fetched = got;
            return got ? S_FALSE : E_OUTOFMEMORY;
        }
        // position_ moves only after a successful copy, so a type that failed to copy is offered
        // again on the next call.
        ++position_;
        types[got++] = copy;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG count) {
    // The pin's list has no length of its own: walk it.
    while (count > 0) {
        CMediaType type;
        if (pin_->GetMediaType(position_, &type) != S_OK) return S_FALSE;
        ++position_;
        --count;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    position_ = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) CEnumMediaTypes(pin_, this);
    if (!*copy) return E_OUTOFMEMORY;
    (*copy)->AddRef();
    return S_OK;
}
