// lxprobe: a host of either architecture, as the side-by-side and package
// tests need one. It finds every class whose registered in-process server is
// the given DLL (in this process's own registry view), creates each through
// COM and checks that the object's code comes from that very file; a filter
// must be in the filter mapper and name its page, the property page must
// describe itself and take the filter as its object, the DMO must be in the
// DMO registry's audio effects and the Media Foundation transform in Media
// Foundation's, each as "Lx Vantre Reverb", and each must name the page.
//
//   lxprobe DLL           all of that; exit 0 when the DLL serves the filter,
//                         its page, the DMO and the transform, and every
//                         class of it passed
//   lxprobe --absent DLL  exit 0 when no class names the DLL, none of the
//                         three forms can be created and neither the mapper
//                         nor the DMO or Media Foundation registry lists one

#include <windows.h>
#include <dmoreg.h>
#include <mediaobj.h>
#include <mfapi.h>
#include <mftransform.h>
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

// The DMO registry's name for the class and whether its audio effects list
// it; "" when it does not know the class.
std::wstring DmoRegistryName(const CLSID& clsid, bool* listed) {
    *listed = false;
    IEnumDMO* list = nullptr;
    if (SUCCEEDED(DMOEnum(DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr, &list)) && list) {
        CLSID next;
        WCHAR* name = nullptr;
        while (list->Next(1, &next, &name, nullptr) == S_OK) {
            *listed = *listed || IsEqualCLSID(next, clsid);
            CoTaskMemFree(name);
        }
        list->Release();
    }
    WCHAR name[80] = {};
    return DMOGetName(clsid, name) == S_OK ? name : L"";
}

// Media Foundation's name for the class and whether MFTEnumEx finds it among
// the audio effects that take PCM; "" when it does not know the class.
std::wstring MftRegistryName(const CLSID& clsid, bool* listed) {
    *listed = false;
    const MFT_REGISTER_TYPE_INFO pcm = {MFMediaType_Audio, MFAudioFormat_PCM};
    IMFActivate** list = nullptr;
    UINT32 count = 0;
    if (SUCCEEDED(MFTEnumEx(MFT_CATEGORY_AUDIO_EFFECT, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT, &pcm, nullptr,
                            &list, &count))) {
        for (UINT32 i = 0; i < count; ++i) {
            GUID found = GUID_NULL;
            list[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &found);
            *listed = *listed || IsEqualGUID(found, clsid);
            list[i]->Release();
        }
        CoTaskMemFree(list);
    }
    LPWSTR name = nullptr;
    MFT_REGISTER_TYPE_INFO* inputs = nullptr;
    MFT_REGISTER_TYPE_INFO* outputs = nullptr;
    UINT32 inputCount = 0, outputCount = 0;
    if (FAILED(MFTGetInfo(clsid, &name, &inputs, &inputCount, &outputs, &outputCount, nullptr))) return L"";
    const std::wstring text = name ? name : L"";
    CoTaskMemFree(name);
    CoTaskMemFree(inputs);
    CoTaskMemFree(outputs);
    return text;
}

void NamesThePage(IUnknown* object, const char* what) {
    auto specify = ComPtr<IUnknown>(object).as<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    CAUUID pages = {};
    bool namesPage = false;
    if (specify && SUCCEEDED(specify->GetPages(&pages))) {
        for (ULONG i = 0; i < pages.cElems; ++i) namesPage = namesPage || IsEqualCLSID(pages.pElems[i], CLSID_ReverbPropertyPage);
        CoTaskMemFree(pages.pElems);
    }
    if (!namesPage) Fail(std::string("the ") + what + " does not name the property page");
}

void DescribeDmo(const CLSID& clsid, IUnknown* object) {
    bool listed = false;
    const std::wstring name = DmoRegistryName(clsid, &listed);
    if (name != L"Lx Vantre Reverb") Fail("the DMO registry names " + Utf8(GuidText(clsid)) + " \"" + Utf8(name) + "\"");
    if (!listed) Fail("the DMO registry's audio effects do not list " + Utf8(GuidText(clsid)));
    if (name == L"Lx Vantre Reverb" && listed) std::printf("  a DMO, among the DMO registry's audio effects\n");
    NamesThePage(object, "DMO");
}

void DescribeTransform(const CLSID& clsid, IUnknown* object) {
    bool listed = false;
    const std::wstring name = MftRegistryName(clsid, &listed);
    if (name != L"Lx Vantre Reverb") Fail("Media Foundation names " + Utf8(GuidText(clsid)) + " \"" + Utf8(name) + "\"");
    if (!listed) Fail("MFTEnumEx does not find " + Utf8(GuidText(clsid)) + " among the audio effects");
    if (name == L"Lx Vantre Reverb" && listed) std::printf("  a Media Foundation transform, among the audio effects\n");
    NamesThePage(object, "transform");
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
    bool servesFilter = false, servesPage = false, servesDmo = false, servesMft = false;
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
        if (IsEqualCLSID(clsid, CLSID_ReverbDmo)) servesDmo = true;
        if (IsEqualCLSID(clsid, CLSID_ReverbMft)) servesMft = true;
        objects.push_back(object);
    }
    for (size_t i = 0; i < classes.size(); ++i) {
        IUnknown* object = objects[i].get();
        if (!object) continue;
        if (objects[i].as<IBaseFilter>(IID_IBaseFilter)) DescribeFilter(classes[i], object);
        if (objects[i].as<IPropertyPage>(IID_IPropertyPage)) DescribePage(classes[i], object, filter.get());
        if (objects[i].as<IMediaObject>(IID_IMediaObject)) DescribeDmo(classes[i], object);
        if (objects[i].as<IMFTransform>(IID_IMFTransform)) DescribeTransform(classes[i], object);
    }
    if (!servesFilter) Fail("the DLL does not serve the filter");
    if (!servesPage) Fail("the DLL does not serve the property page");
    if (!servesDmo) Fail("the DLL does not serve the DMO");
    if (!servesMft) Fail("the DLL does not serve the Media Foundation transform");
    std::printf("lxprobe: %u class(es) of %s, %d failure(s)\n", static_cast<unsigned>(classes.size()),
                Utf8(dll).c_str(), failures);
    return failures ? 1 : 0;
}

int ProbeAbsent(const std::wstring& dll) {
    for (const CLSID& clsid : ClassesServedBy(dll)) Fail("still registered: " + Utf8(GuidText(clsid)));
    const struct {
        const CLSID* clsid;
        const char* what;
    } forms[] = {{&CLSID_ReverbFilter, "filter"}, {&CLSID_ReverbDmo, "DMO"}, {&CLSID_ReverbMft, "transform"}};
    for (const auto& form : forms) {
        ComPtr<IUnknown> object;
        if (SUCCEEDED(CoCreateInstance(*form.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid())))
            Fail(std::string("the ") + form.what + " can still be created, from " + Utf8(CodeModule(object.get())));
    }
    if (!MapperAudioFilters(CLSID_ReverbFilter).empty()) Fail("the filter mapper still lists the filter");
    // Both registries are per registry view, as the class keys are.
    bool listed = false;
    if (!DmoRegistryName(CLSID_ReverbDmo, &listed).empty() || listed) Fail("the DMO registry still lists the DMO");
    if (!MftRegistryName(CLSID_ReverbMft, &listed).empty() || listed)
        Fail("Media Foundation still lists the transform");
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
    MFStartup(MF_VERSION, MFSTARTUP_LITE);
    const int result = absent ? ProbeAbsent(dll) : Probe(dll);
    MFShutdown();
    return result;
}
