#pragma once
// LxReverb.dll of this build tree, loaded and registered (DllRegisterServer)
// for as long as a test suite needs it, as a host finds it through COM.
// Tests that use it hold the lx_registry resource lock.

#include <windows.h>

class RegisteredLibrary {
public:
    // upToBuildTree: the way from the test program's folder to the build
    // tree (L"..\\.." for build\tests\NAME). S_OK once registered.
    explicit RegisteredLibrary(const wchar_t* upToBuildTree = L"..\\..");
    // Unregisters it again.
    ~RegisteredLibrary();
    RegisteredLibrary(const RegisteredLibrary&) = delete;
    RegisteredLibrary& operator=(const RegisteredLibrary&) = delete;

    HRESULT Result() const { return result_; }
    HMODULE Module() const { return module_; }

private:
    HMODULE module_ = nullptr;
    HRESULT result_ = E_FAIL;
};
