/*
 * Keeps AM_MEDIA_TYPE structures and the task-memory blocks they point to in step: the free
 * functions copy, create and free plain structures as they cross interfaces, and CMediaType wraps
 * one so that it owns its format block and its pUnk reference. Set and the copy and assignment
 * paths free what the type holds, then deep-copy through CopyMediaType; InitMediaType frees and
 * restores the defaults. The format-buffer methods always allocate the new block before freeing
 * the old one, so the old block survives a failed allocation. A format block is freed only when
 * cbFormat is nonzero.
 */
#include "MediaType.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& type) {
    // A block is owned only when it has a length, as every producer of task
    // memory types agrees.
    if (type.cbFormat != 0) {
        CoTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        // The structure holds one reference to pUnk, which is dropped here and cleared so that a
        // second free does nothing.
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    FreeMediaType(*type);
    // The structure itself is freed with CoTaskMemFree, so this is only for structures allocated
    // in task memory, as CreateMediaType does.
    CoTaskMemFree(type);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) return E_POINTER;
    // Copying onto itself would replace the source's pointers with fresh ones and take an extra
    // pUnk reference.
    if (target == source) return S_OK;
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            // The shallow copy already holds the source's pUnk, without a reference of its own, so
            // it is cleared rather than released.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A zero length or a null block both become "no format".
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    if (!source) return nullptr;
    // The structure is allocated in task memory so that DeleteMediaType can free it.
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

// The base is value-initialized first so that the FreeMediaType inside InitMediaType sees zeros,
// not garbage.
CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) : AM_MEDIA_TYPE() {
    InitMediaType();
    if (majorType) majortype = *majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE() {
    InitMediaType();
    Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE() {
    InitMediaType();
    Set(other);
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    Set(other);
    return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
    // Without this check, FreeMediaType would free the very block about to be copied.
    if (&other == static_cast<AM_MEDIA_TYPE*>(this)) return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &other);
    if (FAILED(hr)) InitMediaType();
    return hr;
}

void CMediaType::InitMediaType() {
    FreeMediaType(*this);
    // Only the AM_MEDIA_TYPE part is cleared.
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    // The defaults are fixed-size samples of size 1.
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

bool CMediaType::operator==(const CMediaType& other) const {
    // Sample size, the flags and pUnk are not compared.
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size) {
    // A size of 0 means variable-size samples; lSampleSize keeps its old value.
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return true;
    }
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return false;
    // A null source gives a zero-filled block of the requested length.
    if (format) std::memcpy(block, format, length);
    else std::memset(block, 0, length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return true;
}

BYTE* CMediaType::ResizeFormatBuffer(ULONG length, bool keepContents) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    // The same length returns the current block untouched, even when keepContents is false.
    if (length == cbFormat && pbFormat) return pbFormat;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    // Copies the shorter of the two lengths; resizing a 100-byte block to 40 keeps its first 40
    // bytes.
    if (keepContents && pbFormat) std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    if (cbFormat != 0) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    // GUID_NULL in the partial type acts as a wildcard.
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype))
        return false;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype))
        return false;
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, partial->formattype)) return false;
        if (cbFormat != partial->cbFormat) return false;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return false;
    }
    return true;
}

bool CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) ||
           IsEqualGUID(formattype, GUID_NULL);
}
