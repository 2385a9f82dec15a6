#pragma once
// COM on the calling thread for a scope: balances the initialisation only
// when it took effect (a thread already in another apartment keeps its own).

#include <objbase.h>

class CComInit {
public:
    explicit CComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ~CComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    CComInit(const CComInit&) = delete;
    CComInit& operator=(const CComInit&) = delete;

    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};
