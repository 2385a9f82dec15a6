/*
 * Implements the test IMediaBuffer: a fixed-capacity byte vector, a current length, and an
 * interlocked reference count that starts at 1, so the caller of Create owns the first reference.
 * The injected lies and failures take effect only in GetBufferAndLength.
 */
#include "TestBuffer.h"

#include <algorithm>

TestBuffer* TestBuffer::Create(DWORD capacity, const std::vector<BYTE>& data) {
    auto* buffer = new TestBuffer(capacity);
    // Data longer than the capacity is cut to it.
    buffer->length_ = static_cast<DWORD>(std::min<size_t>(data.size(), capacity));
    std::copy(data.begin(), data.begin() + buffer->length_, buffer->bytes_.begin());
    return buffer;
}

HRESULT STDMETHODCALLTYPE TestBuffer::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaBuffer)) {
        *out = static_cast<IMediaBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TestBuffer::Release() {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT STDMETHODCALLTYPE TestBuffer::SetLength(DWORD length) {
    // A length above the capacity is refused and the old length kept.
    if (length > bytes_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestBuffer::GetMaxLength(DWORD* length) {
    if (!length) return E_POINTER;
    *length = static_cast<DWORD>(bytes_.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestBuffer::GetBufferAndLength(BYTE** buffer, DWORD* length) {
    // failWith is checked first, so nothing is written when it fails. Otherwise nullPointer
    // replaces the pointer, and claimedLength replaces the true length unless it is all ones.
    if (FAILED(failWith)) return failWith;
    if (buffer) *buffer = nullPointer ? nullptr : bytes_.data();
    if (length) *length = claimedLength != 0xFFFFFFFF ? claimedLength : length_;
    return S_OK;
}
