// The entry points, class factory and registration over a table of stand-in
// classes, so that every rule can be checked without the real filter.

#include <windows.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "ClassFactory.h"
#include "ClassRegistry.h"
#include "FrameworkTest.h"
#include "Module.h"
#include "Outer.h"
#include "Server.h"
#include "ServerRegistry.h"
#include "StandIn.h"

namespace {

class ServerTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        g_standIn.reset();
    }

    static ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        EXPECT_HR(S_OK, DllGetClassObject(clsid, IID_IClassFactory, factory.putVoid()));
        return factory;
    }
};

TEST_F(ServerTest, ClassObjectsByInterfaceThenClass) {
    const CLSID unknownClass = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"factory for the filter row", &CLSID_LxStandInFilter, &IID_IClassFactory, S_OK},
        {"factory for the page row", &CLSID_LxStandInPage, &IID_IClassFactory, S_OK},
        {"IUnknown of a factory", &CLSID_LxStandInFilter, &IID_IUnknown, S_OK},
        {"class not in the table", &unknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface, known class", &CLSID_LxStandInFilter, &IID_IPersist, E_NOINTERFACE},
        {"other interface is refused before the class is looked at", &unknownClass, &IID_IPersist,
         E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_HR(c.expected, DllGetClassObject(*c.clsid, *c.iid, &out));
        EXPECT_EQ(c.expected == S_OK, out != nullptr);
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_HR(E_POINTER, DllGetClassObject(CLSID_LxStandInFilter, IID_IClassFactory, nullptr));
}

TEST_F(ServerTest, FactoryAnswersOnlyItsOwnInterfaces) {
    auto factory = Factory(CLSID_LxStandInFilter);
    ASSERT_TRUE(factory);
    EXPECT_HR(E_POINTER, factory->QueryInterface(IID_IUnknown, nullptr));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, factory->QueryInterface(IID_IPersist, &out));
    EXPECT_EQ(nullptr, out);
    ComPtr<IUnknown> unknown;
    EXPECT_HR(S_OK, factory->QueryInterface(IID_IUnknown, unknown.putVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(factory.get()), unknown.get());
}

TEST_F(ServerTest, CreateInstanceResults) {
    auto factory = Factory(CLSID_LxStandInFilter);
    ASSERT_TRUE(factory);
    TestOuter* outer = new TestOuter;
    struct Case {
        const char* what;
        IUnknown* outer;
        const IID* iid;
        HRESULT nullWith;
        HRESULT failWith;
        HRESULT expected;
        int created;  // objects the create function made
    } cases[] = {
        {"stand-alone, own interface", nullptr, &IID_IPersist, S_OK, S_OK, S_OK, 1},
        {"stand-alone, interface it lacks", nullptr, &IID_IStream, S_OK, S_OK, E_NOINTERFACE, 1},
        {"aggregated, not IUnknown: nothing created", outer, &IID_IPersist, S_OK, S_OK, E_NOINTERFACE, 0},
        {"create function gives nothing", nullptr, &IID_IPersist, E_OUTOFMEMORY, S_OK, E_OUTOFMEMORY, 0},
        {"create function fails with an object", nullptr, &IID_IPersist, S_OK, E_ACCESSDENIED, E_ACCESSDENIED,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_standIn.reset();
        g_standIn.nullWith = c.nullWith;
        g_standIn.failWith = c.failWith;
        const LONG live = CBaseObject::ObjectsActive();
        void* out = reinterpret_cast<void*>(1);
        EXPECT_HR(c.expected, factory->CreateInstance(c.outer, *c.iid, &out));
        EXPECT_EQ(c.created, g_standIn.created);
        EXPECT_EQ(c.expected == S_OK, out != nullptr);
        // Whatever failed left nothing behind.
        EXPECT_EQ(live + (out ? 1 : 0), CBaseObject::ObjectsActive());
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IPersist, nullptr));
    EXPECT_EQ(1, outer->RefCount());
    outer->Release();
}

TEST_F(ServerTest, AggregatedObjectDelegatesToItsOuter) {
    auto factory = Factory(CLSID_LxStandInFilter);
    ASSERT_TRUE(factory);
    TestOuter* outer = new TestOuter;
    IUnknown* inner = nullptr;
    ASSERT_HR(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    outer->SetInner(inner);

    // The outer hands out the inner's interfaces; their IUnknown is the outer's.
    ComPtr<IPersist> persist;
    ASSERT_HR(S_OK, outer->QueryInterface(IID_IPersist, persist.putVoid()));
    EXPECT_EQ(2, outer->RefCount());
    ComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, persist->QueryInterface(IID_IUnknown, identity.putVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(outer), identity.get());
    identity.reset();
    persist.reset();
    EXPECT_EQ(1, outer->RefCount());
    // The non-delegating side answers for the inner object itself.
    ComPtr<IUnknown> own;
    ASSERT_HR(S_OK, inner->QueryInterface(IID_IUnknown, own.putVoid()));
    EXPECT_NE(static_cast<IUnknown*>(outer), own.get());
    own.reset();
    outer->Release();  // releases the inner object too
}

TEST_F(ServerTest, UnloadOnlyWithoutObjectsAndLocks) {
    ASSERT_EQ(0, CBaseObject::ObjectsActive());
    EXPECT_HR(S_OK, DllCanUnloadNow());

    auto factory = Factory(CLSID_LxStandInFilter);
    ASSERT_TRUE(factory);
    EXPECT_HR(S_OK, DllCanUnloadNow()) << "a factory alone does not hold the library";

    ComPtr<IPersist> object;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IPersist, object.putVoid()));
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    object.reset();
    EXPECT_HR(S_OK, DllCanUnloadNow());

    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
    EXPECT_HR(S_FALSE, DllCanUnloadNow());
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
    EXPECT_HR(S_OK, DllCanUnloadNow());
    EXPECT_EQ(0, CClassFactory::LockCount());
}

TEST_F(ServerTest, AttachRecordsTheModuleAndRunsInitRoutines) {
    const HINSTANCE previous = LxModule::instance();
    HINSTANCE fake = reinterpret_cast<HINSTANCE>(GetModuleHandleW(L"kernel32.dll"));
    ServerProcessAttach(fake);
    EXPECT_EQ(fake, LxModule::instance());
    EXPECT_EQ(LxModule::queryPlatformId(), LxModule::platformId());
    ServerProcessDetach();
    LxModule::setInstance(previous);
    // Only the row with an init routine is called, loading then unloading.
    EXPECT_EQ((std::vector<std::string>{"init 1 page", "init 0 page"}), g_standIn.calls);
}

// Registry trees under the current user, so that nothing shared is touched.
class KeyTreeTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LxServerTest", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &root_, nullptr));
    }
    void TearDown() override {
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LxServerTest");
        ServerTest::TearDown();
    }
    void Make(const wchar_t* path) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        const wchar_t value[] = L"x";
        RegSetValueExW(key, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
        RegCloseKey(key);
    }
    bool Exists(const wchar_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    HKEY root_ = nullptr;
};

TEST_F(KeyTreeTest, RemovesWholeTreesAndOnlyThem) {
    Make(L"tree\\a\\deep\\deeper");
    Make(L"tree\\a\\second");
    Make(L"tree\\b");
    Make(L"neighbour");
    EXPECT_HR(S_OK, DeleteKeyTree(root_, L"tree"));
    EXPECT_FALSE(Exists(L"tree"));
    EXPECT_TRUE(Exists(L"neighbour"));

    EXPECT_HR(S_OK, DeleteKeyTree(root_, L"tree")) << "an absent key counts as removed";
    EXPECT_HR(E_FAIL, DeleteKeyTree(root_, L""));
    EXPECT_HR(E_FAIL, DeleteKeyTree(root_, nullptr));
    EXPECT_TRUE(Exists(L"neighbour"));
}

// Registration with the stand-ins: COM must find them in this process, so
// their factories are registered with COM for the test's duration.
class RegistrationTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        for (int i = 0; i < g_cTemplates; ++i) {
            ComPtr<IClassFactory> factory = Factory(*g_Templates[i].clsid);
            ASSERT_HR(S_OK, CoRegisterClassObject(*g_Templates[i].clsid, factory.get(), CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, &cookies_[i]));
        }
        GetModuleFileNameW(nullptr, exePath_, MAX_PATH);
    }
    void TearDown() override {
        g_standIn.unregisterResult = S_OK;
        DllUnregisterServer();
        for (DWORD cookie : cookies_)
            if (cookie) CoRevokeClassObject(cookie);
        ServerTest::TearDown();
    }

    DWORD cookies_[2] = {};
    WCHAR exePath_[MAX_PATH] = {};
};

TEST_F(RegistrationTest, WritesServerKeysAndRefreshesTheMapperEntry) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first registration" : "second registration");
        g_standIn.calls.clear();
        ASSERT_HR(S_OK, DllRegisterServer());
        for (int i = 0; i < g_cTemplates; ++i) {
            const std::wstring key = ClassKey(*g_Templates[i].clsid);
            EXPECT_EQ(std::wstring(g_Templates[i].name), ClassesRootString(key, nullptr));
            EXPECT_EQ(std::wstring(exePath_), ClassesRootString(key + L"\\InprocServer32", nullptr));
            EXPECT_EQ(L"Both", ClassesRootString(key + L"\\InprocServer32", L"ThreadingModel"));
        }
        // Only the filter has IAMovieSetup; a stale entry is dropped first.
        EXPECT_EQ((std::vector<std::string>{"Unregister", "Register"}), g_standIn.calls);
    }
}

TEST_F(RegistrationTest, UnregistrationRemovesEverythingAndMayRunTwice) {
    ASSERT_HR(S_OK, DllRegisterServer());
    // Something below the class key that the server did not write itself.
    HKEY extra = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT,
                                             (ClassKey(CLSID_LxStandInFilter) + L"\\Pins\\Input\\Types").c_str(),
                                             0, nullptr, 0, KEY_WRITE, nullptr, &extra, nullptr));
    RegCloseKey(extra);

    for (int round = 0; round < 2; ++round) {
        g_standIn.calls.clear();
        EXPECT_HR(S_OK, DllUnregisterServer());
        EXPECT_EQ((std::vector<std::string>{"Unregister"}), g_standIn.calls);
        EXPECT_FALSE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInFilter)));
        EXPECT_FALSE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInPage)));
    }
}

TEST_F(RegistrationTest, MapperEntryGoesEvenWhenCOMCannotFindTheClass) {
    ASSERT_HR(S_OK, DllRegisterServer());
    // Server keys removed and nothing registered with COM in this process:
    // the object must still be made to drop its mapper entry.
    for (DWORD& cookie : cookies_) {
        CoRevokeClassObject(cookie);
        cookie = 0;
    }
    ASSERT_HR(S_OK, RemoveServerKeys(CLSID_LxStandInFilter));
    g_standIn.calls.clear();
    EXPECT_HR(S_OK, DllUnregisterServer());
    EXPECT_EQ((std::vector<std::string>{"Unregister"}), g_standIn.calls);
}

// Registration asks COM for the object, as a host will; a class COM cannot
// create gets no mapper entry and the failure is reported.
TEST_F(RegistrationTest, ClassThatCOMCannotCreateIsNotRegistered) {
    for (DWORD& cookie : cookies_) {
        CoRevokeClassObject(cookie);
        cookie = 0;
    }
    // The server keys name this test program, which is no in-process server.
    const HRESULT hr = DllRegisterServer();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(g_standIn.calls.empty()) << "the object was made some other way and registered";
    EXPECT_EQ(0, g_standIn.created);
    EXPECT_FALSE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInPage))) << "registration went on past the failure";
}

TEST_F(RegistrationTest, FirstFailureEndsRegistration) {
    g_standIn.unregisterResult = E_ACCESSDENIED;
    EXPECT_HR(E_ACCESSDENIED, DllRegisterServer());
    // The filter row's keys were written before its mapper step failed; the
    // page row was never reached.
    EXPECT_TRUE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInFilter)));
    EXPECT_FALSE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInPage)));
    EXPECT_EQ((std::vector<std::string>{"Unregister"}), g_standIn.calls);

    // Unregistration starts from the last row, so the page goes, the filter stays.
    EXPECT_HR(E_ACCESSDENIED, DllUnregisterServer());
    EXPECT_TRUE(ClassesRootKeyExists(ClassKey(CLSID_LxStandInFilter)));
}

}  // namespace
