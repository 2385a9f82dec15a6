#include "ServerRegistry.h"

#include <cwchar>

namespace {

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// "CLSID\{...}" for the class.
bool ClassKeyName(REFCLSID clsid, WCHAR (&name)[64]) {
    WCHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) return false;
    std::swprintf(name, 64, L"CLSID\\%ls", text);
    return true;
}

HRESULT SetString(HKEY key, const WCHAR* valueName, const WCHAR* value) {
    const DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(WCHAR));
    return FromWin32(RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
}

HRESULT CreateKey(HKEY parent, const WCHAR* name, HKEY* key) {
    return FromWin32(RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key,
                                     nullptr));
}

}  // namespace

HRESULT RegisterServerKeys(REFCLSID clsid, const WCHAR* name, const WCHAR* path) {
    WCHAR keyName[64];
    if (!ClassKeyName(clsid, keyName)) return E_FAIL;

    HKEY classKey = nullptr;
    HRESULT hr = CreateKey(HKEY_CLASSES_ROOT, keyName, &classKey);
    if (FAILED(hr)) return hr;
    hr = SetString(classKey, nullptr, name);
    if (SUCCEEDED(hr)) {
        HKEY serverKey = nullptr;
        hr = CreateKey(classKey, L"InprocServer32", &serverKey);
        if (SUCCEEDED(hr)) {
            hr = SetString(serverKey, nullptr, path);
            if (SUCCEEDED(hr)) hr = SetString(serverKey, L"ThreadingModel", L"Both");
            RegCloseKey(serverKey);
        }
    }
    RegCloseKey(classKey);
    return hr;
}

HRESULT RemoveServerKeys(REFCLSID clsid) {
    WCHAR keyName[64];
    if (!ClassKeyName(clsid, keyName)) return E_FAIL;
    return DeleteKeyTree(HKEY_CLASSES_ROOT, keyName);
}

bool OtherViewServes(REFCLSID clsid) {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    // Only a 32-bit process on 64-bit Windows has another view; elsewhere
    // the flag would be ignored and the process's own view read.
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    WCHAR keyName[64];
    if (!ClassKeyName(clsid, keyName)) return false;
    std::wcscat(keyName, L"\\InprocServer32");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE | otherView, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name) {
    if (!name || !*name) return E_FAIL;

    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(parent, name, 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, &key);
    if (error == ERROR_FILE_NOT_FOUND) return S_OK;
    // Any other refusal (access denied) is reported: the key is still there.
    if (error != ERROR_SUCCESS) return FromWin32(error);

    HRESULT hr = S_OK;
    // Always the first subkey: each pass removes it, so the next one moves up.
    // A subkey that cannot be removed ends the loop with its error instead of
    // being found again forever.
    for (;;) {
        WCHAR subkey[261];
        DWORD length = 261;
        error = RegEnumKeyExW(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) break;
        if (error != ERROR_SUCCESS) {
            hr = FromWin32(error);
            break;
        }
        hr = DeleteKeyTree(key, subkey);
        if (FAILED(hr)) break;
    }
    RegCloseKey(key);
    if (FAILED(hr)) return hr;

    error = RegDeleteKeyW(parent, name);
    return error == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(error);
}
