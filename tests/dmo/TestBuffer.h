#pragma once
// An IMediaBuffer for tests: its own bytes, a length and a maximum that may
// lie about them, and a count of the references it holds.

#include <windows.h>
#include <mediaobj.h>

#include <vector>

class TestBuffer : public IMediaBuffer {
public:
    // A buffer of capacity bytes holding data (at most capacity of it).
    static TestBuffer* Create(DWORD capacity, const std::vector<BYTE>& data = {});
    virtual ~TestBuffer() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetLength(DWORD length) override;
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override;
    HRESULT STDMETHODCALLTYPE GetBufferAndLength(BYTE** buffer, DWORD* length) override;

    std::vector<BYTE> Data() const { return std::vector<BYTE>(bytes_.begin(), bytes_.begin() + length_); }
    LONG Refs() const { return refs_; }

    // Lies and faults for the hostile cases.
    DWORD claimedLength = 0xFFFFFFFF;     // reported instead of the true length, unless all ones
    bool nullPointer = false;             // GetBufferAndLength hands out no pointer
    HRESULT failWith = S_OK;              // GetBufferAndLength fails so

private:
    explicit TestBuffer(DWORD capacity) : bytes_(capacity) {}
    volatile LONG refs_ = 1;
    std::vector<BYTE> bytes_;
    DWORD length_ = 0;
};
