/*
 * Walks a CBaseFilter's pins by index against the filter's pin version taken at creation. Once the
 * filter reports another version, Next, Skip and Clone return VFW_E_ENUM_OUT_OF_SYNC until Reset
 * takes the new version and restarts at index 0. A clone starts with the same index and version as
 * its source.
 */
#include "EnumPins.h"

#include <new>

#include "BaseFilter.h"
#include "BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from)
    : CUnknown(nullptr),
      filter_(filter),
      position_(from ? from->position_ : 0),
      version_(from ? from->version_ : filter->GetPinVersion()) {
    static_cast<IBaseFilter*>(filter_)->AddRef();
}

CEnumPins::~CEnumPins() { static_cast<IBaseFilter*>(filter_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CEnumPins::OutOfSync() const { return version_ != filter_->GetPinVersion(); }

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    if (!fetched && count != 1) return E_INVALIDARG;
    // Zeroed before the sync check, so an out-of-sync call reports no pins.
    if (fetched) *fetched = 0;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG got = 0;
    while (got < count && position_ < filter_->GetPinCount()) {
        CBasePin* pin = filter_->GetPin(position_);
        // A null pin ends the walk early, as the end of the list would.
        if (!pin) break;
        ++position_;
        // Each pin goes out with a reference the caller must release.
        pins[got] = pin;
        pins[got]->AddRef();
        ++got;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG left = static_cast<ULONG>(filter_->GetPinCount() - position_);
    // With 3 pins and position 1, left is 2; Skip(5) moves to 3 and returns S_FALSE.
    if (count > left) {
        position_ = filter_->GetPinCount();
        return S_FALSE;
    }
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    position_ = 0;
    version_ = filter_->GetPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** copy) {
    if (!copy) return E_POINTER;
    if (OutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *copy = new (std::nothrow) CEnumPins(filter_, this);
    if (!*copy) return E_OUTOFMEMORY;
    (*copy)->AddRef();
    return S_OK;
}
