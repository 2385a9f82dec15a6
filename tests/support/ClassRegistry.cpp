#include "ClassRegistry.h"

#include <strmif.h>
#include <uuids.h>

#include "ComPtr.h"

std::wstring ClassKey(REFCLSID clsid) {
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

std::wstring ClassesRootString(const std::wstring& key, const wchar_t* name) {
    WCHAR buffer[1024];
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

bool ClassesRootDword(const std::wstring& key, const wchar_t* name, DWORD& value) {
    DWORD size = sizeof(value);
    return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
           ERROR_SUCCESS;
}

bool ClassesRootKeyExists(const std::wstring& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

std::vector<std::wstring> MapperAudioFilters(REFCLSID clsid) {
    std::vector<std::wstring> names;
    ComPtr<IFilterMapper> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                mapper.putVoid())))
        return names;
    ComPtr<IEnumRegFilters> filters;
    if (FAILED(mapper->EnumMatchingFilters(filters.put(), 0, TRUE, MEDIATYPE_Audio, GUID_NULL, FALSE, TRUE,
                                           MEDIATYPE_Audio, GUID_NULL)))
        return names;
    REGFILTER* found = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &found, &fetched) == S_OK && fetched == 1) {
        if (IsEqualCLSID(found->Clsid, clsid)) names.push_back(found->Name ? found->Name : L"");
        CoTaskMemFree(found);
    }
    return names;
}

std::wstring BuiltLibraryPath(const wchar_t* upToBuildTree) {
    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\" + upToBuildTree + L"\\server\\LxReverb.dll";
    WCHAR full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}
