#include "MfPlatform.h"

#include <cwchar>

namespace {

typedef HRESULT(WINAPI* CreateMediaTypeFn)(IMFMediaType**);
typedef HRESULT(WINAPI* RegisterFn)(CLSID, GUID, LPWSTR, UINT32, UINT32, MFT_REGISTER_TYPE_INFO*, UINT32,
                                    MFT_REGISTER_TYPE_INFO*, IMFAttributes*);
typedef HRESULT(WINAPI* UnregisterFn)(CLSID);

struct Functions {
    CreateMediaTypeFn createMediaType = nullptr;
    RegisterFn registerTransform = nullptr;
    UnregisterFn unregisterTransform = nullptr;
};

template <class Fn>
Fn Find(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Functions Load() {
    Functions f;
    // By full path: a DLL of that name in the host's folder or the current
    // one must not stand in for the system's.
    WCHAR path[MAX_PATH + 16];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return f;
    std::wcscat(path, L"\\mfplat.dll");
    HMODULE module = LoadLibraryW(path);
    if (!module) return f;
    f.createMediaType = Find<CreateMediaTypeFn>(module, "MFCreateMediaType");
    f.registerTransform = Find<RegisterFn>(module, "MFTRegister");
    f.unregisterTransform = Find<UnregisterFn>(module, "MFTUnregister");
    return f;
}

// Loaded on first use; the function-local static is initialised once even
// when threads race for it.
const Functions& Platform() {
    static const Functions functions = Load();
    return functions;
}

}  // namespace

namespace MfPlatform {

bool Available() {
    const Functions& f = Platform();
    return f.createMediaType && f.registerTransform && f.unregisterTransform;
}

HRESULT CreateMediaType(IMFMediaType** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    return Available() ? Platform().createMediaType(type) : E_NOTIMPL;
}

HRESULT RegisterTransform(const CLSID& clsid, const GUID& category, const WCHAR* name, UINT32 flags,
                          UINT32 inputCount, const MFT_REGISTER_TYPE_INFO* inputs, UINT32 outputCount,
                          const MFT_REGISTER_TYPE_INFO* outputs) {
    if (!Available()) return E_NOTIMPL;
    // The platform's declaration takes non-const pointers; it only reads them.
    return Platform().registerTransform(clsid, category, const_cast<LPWSTR>(name), flags, inputCount,
                                        const_cast<MFT_REGISTER_TYPE_INFO*>(inputs), outputCount,
                                        const_cast<MFT_REGISTER_TYPE_INFO*>(outputs), nullptr);
}

HRESULT UnregisterTransform(const CLSID& clsid) {
    return Available() ? Platform().unregisterTransform(clsid) : E_NOTIMPL;
}

}  // namespace MfPlatform
