#include "RegisteredLibrary.h"

#include "ClassRegistry.h"

namespace {

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

EntryPoint Export(HMODULE module, const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

RegisteredLibrary::RegisteredLibrary(const wchar_t* upToBuildTree) {
    module_ = LoadLibraryW(BuiltLibraryPath(upToBuildTree).c_str());
    if (!module_) {
        result_ = HRESULT_FROM_WIN32(GetLastError());
        return;
    }
    EntryPoint registerServer = Export(module_, "DllRegisterServer");
    result_ = registerServer ? registerServer() : E_NOINTERFACE;
}

RegisteredLibrary::~RegisteredLibrary() {
    if (!module_) return;
    if (EntryPoint unregisterServer = Export(module_, "DllUnregisterServer")) unregisterServer();
    FreeLibrary(module_);
}
