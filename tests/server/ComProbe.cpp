// lxprobe: a host of either architecture, as the side-by-side and package
// tests need one. It finds every class whose registered in-process server is
// the given DLL (in this process's own registry view), creates each through
// COM and checks that the object's code comes from that very file; a filter
// must be in the filter mapper and name its page, the property page must
// describe itself and take the filter as its object.
//
//   lxprobe DLL           all of that; exit 0 when the DLL serves the filter
//                         and its page and every class of it passed
//   lxprobe --absent DLL  exit 0 when no class names the DLL, the filter
//                         cannot be created and the mapper does not list it

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <shellapi.h>
#include <strmif.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "ComInit.h"
#include "ComPtr.h"
#include "ReverbControl.h"

namespace {

int failures = 0;

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::wstring GuidText(REFGUID guid) {
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

void Fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
}

// Same file by volume and file index, however the two paths are spelt.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileW(paths[i]->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const BOOL ok = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!ok) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// The class ids whose InprocServer32 is the DLL.
std::vector<CLSID> ClassesServedBy(const std::wstring& dll) {
    std::vector<CLSID> found;
    HKEY classes = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return found;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        const LONG error = RegEnumKeyExW(classes, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) break;
        if (error != ERROR_SUCCESS) continue;
        WCHAR server[MAX_PATH * 2];
        DWORD size = sizeof(server);
        const std::wstring key = std::wstring(name) + L"\\InprocServer32";
        if (RegGetValueW(classes, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, server, &size) != ERROR_SUCCESS)
            continue;
        CLSID clsid;
        if (SameFile(server, dll) && SUCCEEDED(CLSIDFromString(name, &clsid))) found.push_back(clsid);
    }
    RegCloseKey(classes);
    return found;
}

// The file the object's code (its first vtable) was loaded from.
std::wstring CodeModule(IUnknown* object) {
    HMODULE module = nullptr;
    const void* vtable = *reinterpret_cast<void* const*>(object);
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(vtable), &module))
        return L"<no module>";
    WCHAR path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
    return std::wstring(path, n);
}

void DescribeFilter(const CLSID& clsid, IUnknown* object) {
    if (MapperAudioFilters(clsid).empty())
        Fail("the filter mapper does not list " + Utf8(GuidText(clsid)));
    else
        std::printf("  a filter, in the filter mapper\n");
    auto specify = ComPtr<IUnknown>(object).as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    CAUUID pages = {};
    bool namesPage = false;
    if (specify && SUCCEEDED(specify->GetPages(&pages))) {
        for (ULONG i = 0; i < pages.cElems; ++i) {
            std::printf("  names page %s\n", Utf8(GuidText(pages.pElems[i])).c_str());
            namesPage = namesPage || IsEqualCLSID(pages.pElems[i], CLSID_ReverbPropertyPage);
        }
        CoTaskMemFree(pages.pElems);
    }
    if (!namesPage) Fail("the filter does not name its property page");
}

void DescribePage(const CLSID& clsid, IUnknown* object, IUnknown* filter) {
    auto page = ComPtr<IUnknown>(object).as<IPropertyPage>(IID_IPropertyPage);
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    const HRESULT hr = page->GetPageInfo(&info);
    if (FAILED(hr)) {
        Fail("GetPageInfo of " + Utf8(GuidText(clsid)));
        return;
    }
    const std::string title = info.pszTitle ? Utf8(info.pszTitle) : "";
    std::printf("  page \"%s\", %ld x %ld\n", title.c_str(), static_cast<long>(info.size.cx),
                static_cast<long>(info.size.cy));
    if (title != "Lx Vantre Reverb") Fail("the page's title comes out as \"" + title + "\"");
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    if (!filter) return;
    IUnknown* objects[1] = {filter};
    if (FAILED(page->SetObjects(1, objects))) Fail("the page does not take the filter");
    page->SetObjects(0, nullptr);
}

int Probe(const std::wstring& dll) {
    const std::vector<CLSID> classes = ClassesServedBy(dll);
    bool servesFilter = false, servesPage = false;
    std::vector<ComPtr<IUnknown>> objects;
    ComPtr<IUnknown> filter;
    for (const CLSID& clsid : classes) {
        const std::string id = Utf8(GuidText(clsid));
        std::printf("class %s \"%s\"\n", id.c_str(), Utf8(ClassesRootString(ClassKey(clsid), nullptr)).c_str());
        ComPtr<IUnknown> object;
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid());
        if (FAILED(hr)) {
            char text[80];
            std::snprintf(text, sizeof text, "cannot create %s: 0x%08lx", id.c_str(), static_cast<unsigned long>(hr));
            Fail(text);
            objects.emplace_back();
            continue;
        }
        const std::wstring from = CodeModule(object.get());
        std::printf("  from %s\n", Utf8(from).c_str());
        if (!SameFile(from, dll)) Fail(id + " comes from another file");
        if (IsEqualCLSID(clsid, CLSID_ReverbFilter)) {
            servesFilter = true;
            filter = object;
        }
        if (IsEqualCLSID(clsid, CLSID_ReverbPropertyPage)) servesPage = true;
        objects.push_back(object);
    }
    for (size_t i = 0; i < classes.size(); ++i) {
        IUnknown* object = objects[i].get();
        if (!object) continue;
        if (objects[i].as<IBaseFilter>(IID_IBaseFilter)) DescribeFilter(classes[i], object);
        if (objects[i].as<IPropertyPage>(IID_IPropertyPage)) DescribePage(classes[i], object, filter.get());
    }
    if (!servesFilter) Fail("the DLL does not serve the filter");
    if (!servesPage) Fail("the DLL does not serve the property page");
    std::printf("lxprobe: %u class(es) of %s, %d failure(s)\n", static_cast<unsigned>(classes.size()),
                Utf8(dll).c_str(), failures);
    return failures ? 1 : 0;
}

int ProbeAbsent(const std::wstring& dll) {
    for (const CLSID& clsid : ClassesServedBy(dll)) Fail("still registered: " + Utf8(GuidText(clsid)));
    ComPtr<IUnknown> object;
    if (SUCCEEDED(CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   object.putVoid())))
        Fail("the filter can still be created, from " + Utf8(CodeModule(object.get())));
    if (!MapperAudioFilters(CLSID_ReverbFilter).empty()) Fail("the filter mapper still lists the filter");
    std::printf("lxprobe: %s %s\n", Utf8(dll).c_str(), failures ? "is still served" : "serves nothing here");
    return failures ? 1 : 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool absent = argc == 3 && std::wstring(argv[1]) == L"--absent";
    if (!argv || (argc != 2 && !absent)) {
        std::fprintf(stderr, "usage: lxprobe [--absent] DLL\n");
        return 2;
    }
    const std::wstring dll = argv[argc - 1];
    LocalFree(argv);
    std::printf("lxprobe: %d-bit host\n", static_cast<int>(sizeof(void*) * 8));
    CComInit com;
    return absent ? ProbeAbsent(dll) : Probe(dll);
}
