#pragma once
// A small owning COM pointer for tests.

#include <windows.h>
#include <unknwn.h>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a new reference.
    ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) {
        T* old = p_;
        p_ = other.p_;
        other.p_ = old;
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr adopt(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: drops the current pointer first.
    T** put() {
        reset();
        return &p_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    template <typename U>
    ComPtr<U> as(REFIID iid) const {
        ComPtr<U> result;
        if (p_) p_->QueryInterface(iid, result.putVoid());
        return result;
    }

private:
    T* p_ = nullptr;
};
