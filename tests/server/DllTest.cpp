// LxReverb.dll as a host meets it: loaded from the build tree, asked for its
// class objects, registered and unregistered, and found again through COM
// and the filter mapper.

#include <windows.h>
#include <dmoreg.h>
#include <mediaobj.h>
#include <mfapi.h>
#include <mftransform.h>
#include <ocidl.h>
#include <olectl.h>
#include <uuids.h>

#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "FrameworkTest.h"
#include "LxVersion.h"
#include "Outer.h"
#include "ReverbControl.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();

// Every class the library creates, with the name it registers.
struct ServedClass {
    const CLSID* clsid;
    const wchar_t* name;
};
// Each name is what registration must write as the default value of the class's key, and
// ClassObjectsForItsClassesOnly asks the library for a class object of every entry.
const ServedClass kClasses[] = {
    {&CLSID_ReverbFilter, L"Lx Vantre Reverb"},
    {&CLSID_ReverbPropertyPage, L"Lx Vantre Reverb Property Page"},
    {&CLSID_ReverbDmo, L"Lx Vantre Reverb DMO"},
    {&CLSID_ReverbMft, L"Lx Vantre Reverb MFT"},
};

// The DMO and the transform: each with the interface its hosts use.
struct EffectClass {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
};
// The iid is the interface each plain creation asks for, and the one an aggregating creation must
// refuse.
const EffectClass kEffects[] = {
    {"DMO", &CLSID_ReverbDmo, &IID_IMediaObject},
    {"MFT", &CLSID_ReverbMft, &IID_IMFTransform},
};

// What the DMO registry says of the DMO: its name and its input and output
// types, "" when it does not know it.
std::wstring DmoRegistryName() {
    WCHAR name[80] = {};
    // DMOGetName fills at most 80 wide characters, and any answer but S_OK, including a class the
    // registry does not know, yields "".
    return DMOGetName(CLSID_ReverbDmo, name) == S_OK ? name : L"";
}

// Whether enumerating the audio effect category finds the class.
bool DmoCategoryLists(REFCLSID clsid) {
    IEnumDMO* list = nullptr;
    if (FAILED(DMOEnum(DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr, &list)) || !list) return false;
    bool found = false;
    CLSID next;
    WCHAR* name = nullptr;
    // Each entry comes with a name the enumeration allocated, so the loop runs to the end and
    // frees every one, even after the class was found.
    while (list->Next(1, &next, &name, nullptr) == S_OK) {
        found = found || IsEqualCLSID(next, clsid);
        CoTaskMemFree(name);
    }
    list->Release();
    return found;
}

// What Media Foundation's registry says of the transform: its name, ""
// when it does not know it.
std::wstring MftRegistryName(UINT32* inputs, UINT32* outputs) {
    LPWSTR name = nullptr;
    MFT_REGISTER_TYPE_INFO* in = nullptr;
    MFT_REGISTER_TYPE_INFO* out = nullptr;
    *inputs = *outputs = 0;
    // The counts were zeroed first, so a failed lookup leaves them at 0. The type arrays are only
    // freed, since the tests read just the counts.
    if (FAILED(MFTGetInfo(CLSID_ReverbMft, &name, &in, inputs, &out, outputs, nullptr))) return L"";
    std::wstring text = name ? name : L"";
    CoTaskMemFree(name);
    CoTaskMemFree(in);
    CoTaskMemFree(out);
    return text;
}

class DllTest : public FrameworkTest {
protected:
    static void SetUpTestSuite() {
        // The test runs in build\tests\server.
        module_ = LoadLibraryW(BuiltLibraryPath(L"..\\..").c_str());
        if (module_) GetModuleFileNameW(module_, modulePath_, MAX_PATH);
    }

    void SetUp() override {
        FrameworkTest::SetUp();
        // Each test resolves the four exports again. The ASSERT stops the test when the library
        // could not be loaded, before any null export is called.
        ASSERT_NE(nullptr, module_) << "cannot load LxReverb.dll from the build tree";
        getClassObject_ = Export<GetClassObjectFn>("DllGetClassObject");
        canUnloadNow_ = Export<NoArgumentFn>("DllCanUnloadNow");
        registerServer_ = Export<NoArgumentFn>("DllRegisterServer");
        unregisterServer_ = Export<NoArgumentFn>("DllUnregisterServer");
        ASSERT_TRUE(getClassObject_ && canUnloadNow_ && registerServer_ && unregisterServer_);
    }

    template <class Fn>
    static Fn Export(const char* name) {
        // The cast passes through void* because FARPROC and the entry-point types are unrelated
        // function pointer types.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        // This is an EXPECT rather than an ASSERT, so on failure the caller gets an empty pointer
        // and decides whether to go on.
        EXPECT_HR(S_OK, getClassObject_(clsid, IID_IClassFactory, factory.putVoid()));
        return factory;
    }

    static HMODULE module_;
    static WCHAR modulePath_[MAX_PATH];
    GetClassObjectFn getClassObject_ = nullptr;
    NoArgumentFn canUnloadNow_ = nullptr;
    NoArgumentFn registerServer_ = nullptr;
    NoArgumentFn unregisterServer_ = nullptr;
};

HMODULE DllTest::module_ = nullptr;
WCHAR DllTest::modulePath_[MAX_PATH] = {};

TEST_F(DllTest, ExportsTheFourEntryPointsByNameAndOrdinal) {
    const char* names[] = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"};
    // Ordinals 1 to 4 must resolve to the same addresses as the names, in the order of the array.
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        FARPROC byName = GetProcAddress(module_, names[ordinal - 1]);
        EXPECT_NE(nullptr, byName);
        EXPECT_EQ(byName, GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
    }
    // DllMain is not exported by name, and no fifth ordinal exists.
    EXPECT_EQ(nullptr, GetProcAddress(module_, "DllMain"));
    EXPECT_EQ(nullptr, GetProcAddress(module_, MAKEINTRESOURCEA(5)));
}

// What Explorer shows: the numbers of the VERSION file and the fixed names.
TEST_F(DllTest, CarriesItsVersionResource) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(modulePath_, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(modulePath_, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // MAKELONG puts its second argument in the high word. For a version 2.3.4 the high part is
    // 0x00020003 and the low part 0x00040000, with the lowest word always 0.
    const DWORD high = MAKELONG(LX_VERSION_MINOR, LX_VERSION_MAJOR), low = MAKELONG(0, LX_VERSION_PATCH);
    EXPECT_EQ(high, fixed->dwFileVersionMS);
    EXPECT_EQ(low, fixed->dwFileVersionLS);
    EXPECT_EQ(high, fixed->dwProductVersionMS);
    EXPECT_EQ(low, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    const std::string text = LX_VERSION_TEXT;
    // The version text is widened character by character, which keeps its digits and dots
    // unchanged.
    const std::wstring version(text.begin(), text.end());
    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"FileDescription", L"Lx Vantre Reverb"},
        {L"OriginalFilename", L"LxReverb.dll"},
        {L"FileVersion", version},
        {L"ProductVersion", version},
    };
    for (const auto& s : strings) {
        SCOPED_TRACE(s.name);
        wchar_t* value = nullptr;
        // Every value is read from the 040904B0 string table, so strings kept under another table
        // make the ASSERT fail.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + s.name;
        ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(s.value, std::wstring(value));
    }
}

TEST_F(DllTest, ClassObjectsForItsClassesOnly) {
    for (const ServedClass& c : kClasses) {
        auto factory = Factory(*c.clsid);
        EXPECT_TRUE(factory);
    }
    // The pointer is seeded non-null so the test can see the failing call clear it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, getClassObject_(CLSID_FilterGraph, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    // A known and an unknown class both answer E_NOINTERFACE when their class object is asked for
    // IBaseFilter, so the interface is judged before the class.
    EXPECT_HR(E_NOINTERFACE, getClassObject_(CLSID_FilterGraph, IID_IBaseFilter, &out));
    EXPECT_HR(E_NOINTERFACE, getClassObject_(CLSID_ReverbFilter, IID_IBaseFilter, &out));
}

TEST_F(DllTest, CreatesTheFilterAndStaysLoadedWhileItLives) {
    auto factory = Factory(CLSID_ReverbFilter);
    ASSERT_TRUE(factory);
    // Holding only the factory does not keep the library loaded; a live object or LockServer(TRUE)
    // does. Each answer goes back to S_OK once the object or lock is released.
    EXPECT_HR(S_OK, canUnloadNow_());

    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid()));
    CLSID clsid = {};
    EXPECT_HR(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ReverbFilter, clsid));
    EXPECT_HR(S_FALSE, canUnloadNow_());
    filter.reset();
    EXPECT_HR(S_OK, canUnloadNow_());

    factory->LockServer(TRUE);
    EXPECT_HR(S_FALSE, canUnloadNow_());
    factory->LockServer(FALSE);
    EXPECT_HR(S_OK, canUnloadNow_());
}

TEST_F(DllTest, CreatesThePropertyPageAndStaysLoadedWhileItLives) {
    auto factory = Factory(CLSID_ReverbPropertyPage);
    ASSERT_TRUE(factory);
    ComPtr<IPropertyPage> page;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.putVoid()));
    EXPECT_HR(S_FALSE, canUnloadNow_());
    PROPPAGEINFO info{};
    ASSERT_HR(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Lx Vantre Reverb", info.pszTitle) << "the title comes from the library's own strings";
    // The help file sits beside the library.
    std::wstring help(modulePath_);
    // The path is cut after its last backslash, so the help file is expected in the library's own
    // directory.
    help = help.substr(0, help.find_last_of(L'\\') + 1) + L"LxReverb.hlp";
    EXPECT_STREQ(help.c_str(), info.pszHelpFile);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);

    // Shown on a window of ours with the library's own dialog and skin.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 560, 260, nullptr, nullptr, nullptr, nullptr);
    RECT rect = {0, 0, 549, 249};
    // The page gets a rectangle just inside the 560 by 260 popup. FindWindowExA then looks under
    // the parent's first child for a window of class LxGraphics with the reverb's title.
    ASSERT_HR(S_OK, page->Activate(parent, &rect, FALSE));
    HWND editor = FindWindowExA(GetWindow(parent, GW_CHILD), nullptr, "LxGraphics", "Lx Vantre Reverb");
    ASSERT_NE(nullptr, editor);
    EXPECT_NE(nullptr, GetDlgItem(editor, 104)) << "the dial";
    // The page is deactivated before its parent window is destroyed, and released before the
    // unload check.
    EXPECT_HR(S_OK, page->Deactivate());
    DestroyWindow(parent);
    page.reset();
    EXPECT_HR(S_OK, canUnloadNow_());
}

TEST_F(DllTest, TheFilterCanBeAggregated) {
    auto factory = Factory(CLSID_ReverbFilter);
    ASSERT_TRUE(factory);
    TestOuter* outer = new TestOuter;
    void* out = reinterpret_cast<void*>(1);
    // Under COM aggregation rules, a creation with an outer may ask only for IUnknown. Any other
    // interface must fail with E_NOINTERFACE and leave the out pointer null.
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(outer, IID_IBaseFilter, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_HR(S_OK, canUnloadNow_()) << "nothing was created";

    IUnknown* inner = nullptr;
    ASSERT_HR(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    outer->SetInner(inner);
    ComPtr<IReverbControl> control;
    ASSERT_HR(S_OK, outer->QueryInterface(IID_IReverbControl, control.putVoid()));
    ComPtr<IUnknown> identity;
    // An interface reached through the outer must answer IUnknown with the outer itself, which is
    // the identity rule for an aggregated object.
    ASSERT_HR(S_OK, control->QueryInterface(IID_IUnknown, identity.putVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(outer), identity.get());
    ComPtr<IBaseFilter> filter;
    EXPECT_HR(S_OK, control->QueryInterface(IID_IBaseFilter, filter.putVoid()));
    identity.reset();
    control.reset();
    filter.reset();
    // Once every interface is reset, the outer must be back at a count of 1 before its last
    // Release, so no reference taken through it is left over.
    EXPECT_EQ(1, outer->RefCount());
    outer->Release();
    EXPECT_HR(S_OK, canUnloadNow_());
}

TEST_F(DllTest, CreatesTheDmoAndTheTransformAndStaysLoadedWhileTheyLive) {
    for (const EffectClass& e : kEffects) {
        SCOPED_TRACE(e.name);
        auto factory = Factory(*e.clsid);
        ASSERT_TRUE(factory);
        EXPECT_HR(S_OK, canUnloadNow_());
        ComPtr<IUnknown> object;
        // Each effect is created for its own host interface, and must also offer IPersistStream
        // and IReverbControl.
        ASSERT_HR(S_OK, factory->CreateInstance(nullptr, *e.iid, object.putVoid()));
        EXPECT_HR(S_FALSE, canUnloadNow_());
        auto persist = object.as<IPersistStream>(IID_IPersistStream);
        ASSERT_TRUE(persist);
        CLSID clsid = {};
        EXPECT_HR(S_OK, persist->GetClassID(&clsid));
        EXPECT_TRUE(IsEqualCLSID(*e.clsid, clsid)) << "the persisted setting names the class it came from";
        EXPECT_TRUE(object.as<IReverbControl>(IID_IReverbControl));
        persist.reset();
        object.reset();
        EXPECT_HR(S_OK, canUnloadNow_());
    }
}

// DMO hosts (the platform's DMO wrapper filter) make the DMO the inner object.
TEST_F(DllTest, TheDmoAndTheTransformCanBeAggregated) {
    for (const EffectClass& e : kEffects) {
        SCOPED_TRACE(e.name);
        auto factory = Factory(*e.clsid);
        ASSERT_TRUE(factory);
        TestOuter* outer = new TestOuter;
        void* out = reinterpret_cast<void*>(1);
        // The DMO and the transform follow the same aggregation rule as the filter: with an outer,
        // only IUnknown may be asked for.
        EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(outer, *e.iid, &out));
        EXPECT_EQ(nullptr, out);
        IUnknown* inner = nullptr;
        ASSERT_HR(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
        outer->SetInner(inner);
        ComPtr<IUnknown> main;
        ASSERT_HR(S_OK, outer->QueryInterface(*e.iid, main.putVoid()));
        ComPtr<IReverbControl> control;
        ASSERT_HR(S_OK, main->QueryInterface(IID_IReverbControl, control.putVoid()));
        ComPtr<IUnknown> identity;
        ASSERT_HR(S_OK, control->QueryInterface(IID_IUnknown, identity.putVoid()));
        // The identity check is made through IReverbControl, reached from the host interface that
        // was itself obtained through the outer.
        EXPECT_EQ(static_cast<IUnknown*>(outer), identity.get());
        identity.reset();
        control.reset();
        main.reset();
        EXPECT_EQ(1, outer->RefCount());
        outer->Release();
        EXPECT_HR(S_OK, canUnloadNow_());
    }
}

// Registration writes to the shared prefix; every test leaves it unregistered.
class DllRegistrationTest : public DllTest {
protected:
    void TearDown() override {
        // Every test unregisters at the end, pass or fail, so no registration survives into the
        // next test. The result of the call is not checked here.
        unregisterServer_();
        DllTest::TearDown();
    }
};

TEST_F(DllRegistrationTest, RegistersServerKeysAndTheMapperEntry) {
    // Two rounds show that registering over an existing registration succeeds and leaves the same
    // keys and values.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first registration" : "registered again");
        ASSERT_HR(S_OK, registerServer_());
        for (const ServedClass& c : kClasses) {
            const std::wstring key = ClassKey(*c.clsid);
            EXPECT_EQ(std::wstring(c.name), ClassesRootString(key, nullptr));
            // The paths are compared as strings, so the registered server path must be spelt
            // exactly as the loader reported it.
            EXPECT_EQ(std::wstring(modulePath_), ClassesRootString(key + L"\\InprocServer32", nullptr));
            EXPECT_EQ(L"Both", ClassesRootString(key + L"\\InprocServer32", L"ThreadingModel"));
        }

        // The mapper's own record of the filter: name, merit, two pins of any audio.
        EXPECT_EQ(std::vector<std::wstring>{L"Lx Vantre Reverb"}, MapperAudioFilters(CLSID_ReverbFilter));
        const std::wstring key = ClassKey(CLSID_ReverbFilter);
        DWORD merit = 0;
        EXPECT_TRUE(ClassesRootDword(key, L"Merit", merit));
        // Merit is read as a DWORD from the filter's own class key.
        EXPECT_EQ(0x200000u, merit);
        WCHAR audio[40], any[40];
        // Each type key is spelt in StringFromGUID2's braced GUID text, major type first and
        // subtype below it.
        StringFromGUID2(MEDIATYPE_Audio, audio, 40);
        StringFromGUID2(GUID_NULL, any, 40);
        struct Pin {
            const wchar_t* name;
            DWORD direction;
        } pins[] = {{L"Input", 0}, {L"Output", 1}};
        for (const Pin& pin : pins) {
            SCOPED_TRACE(std::string(pin.name, pin.name + wcslen(pin.name)));
            const std::wstring pinKey = key + L"\\Pins\\" + pin.name;
            // The values are seeded with 99 so a read that never writes cannot pass as 0.
            DWORD direction = 99, rendered = 99, many = 99, zero = 99;
            EXPECT_TRUE(ClassesRootDword(pinKey, L"Direction", direction));
            EXPECT_EQ(pin.direction, direction);
            EXPECT_TRUE(ClassesRootDword(pinKey, L"IsRendered", rendered));
            EXPECT_EQ(0u, rendered);
            EXPECT_TRUE(ClassesRootDword(pinKey, L"AllowedMany", many));
            EXPECT_EQ(0u, many);
            EXPECT_TRUE(ClassesRootDword(pinKey, L"AllowedZero", zero));
            EXPECT_EQ(0u, zero);
            EXPECT_TRUE(ClassesRootKeyExists(pinKey + L"\\Types\\" + audio + L"\\" + any));
        }

        // And any host now finds the filter and its page through the registry.
        ComPtr<IBaseFilter> filter;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter.putVoid()));
        ComPtr<IPropertyPage> page;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_ReverbPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IPropertyPage, page.putVoid()));
        // The page lists no mapper entry of its own.
        EXPECT_TRUE(MapperAudioFilters(CLSID_ReverbPropertyPage).empty());

        // The DMO in the DMO registry's audio effects, the transform in
        // Media Foundation's; neither in the filter mapper.
        EXPECT_EQ(L"Lx Vantre Reverb", DmoRegistryName());
        EXPECT_TRUE(DmoCategoryLists(CLSID_ReverbDmo));
        ULONG dmoInputs = 0, dmoOutputs = 0;
        DMO_PARTIAL_MEDIATYPE in[4], out[4];
        // There is room for four types on each side. Exactly two must come back, PCM first and
        // float second, in the same order for input and output.
        EXPECT_HR(S_OK, DMOGetTypes(CLSID_ReverbDmo, 4, &dmoInputs, in, 4, &dmoOutputs, out));
        ASSERT_EQ(2u, dmoInputs);
        ASSERT_EQ(2u, dmoOutputs);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, in[i].type) && IsEqualGUID(MEDIATYPE_Audio, out[i].type));
            const GUID& subtype = i == 0 ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_IEEE_FLOAT;
            EXPECT_TRUE(IsEqualGUID(subtype, in[i].subtype) && IsEqualGUID(subtype, out[i].subtype));
        }
        UINT32 mftInputs = 0, mftOutputs = 0;
        EXPECT_EQ(L"Lx Vantre Reverb", MftRegistryName(&mftInputs, &mftOutputs));
        EXPECT_EQ(2u, mftInputs);
        EXPECT_EQ(2u, mftOutputs);
        EXPECT_TRUE(MapperAudioFilters(CLSID_ReverbDmo).empty());
        EXPECT_TRUE(MapperAudioFilters(CLSID_ReverbMft).empty());
    }
}

TEST_F(DllRegistrationTest, UnregistersEverythingAndMayRunTwice) {
    ASSERT_HR(S_OK, registerServer_());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first unregistration" : "unregistered again");
        // The second round unregisters what is already gone and must still answer S_OK.
        EXPECT_HR(S_OK, unregisterServer_());
        for (const ServedClass& c : kClasses) EXPECT_FALSE(ClassesRootKeyExists(ClassKey(*c.clsid)));
        EXPECT_TRUE(MapperAudioFilters(CLSID_ReverbFilter).empty());
        ComPtr<IBaseFilter> filter;
        // With the keys gone, COM itself reports the class as not registered.
        EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IBaseFilter, filter.putVoid()));
        ComPtr<IPropertyPage> page;
        EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ReverbPropertyPage, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IPropertyPage, page.putVoid()));
        EXPECT_EQ(L"", DmoRegistryName());
        EXPECT_FALSE(DmoCategoryLists(CLSID_ReverbDmo));
        UINT32 inputs = 0, outputs = 0;
        // An empty name shows MFTGetInfo no longer knows the transform.
        EXPECT_EQ(L"", MftRegistryName(&inputs, &outputs));
    }
}

}  // namespace
