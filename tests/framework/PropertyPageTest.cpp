#include <windows.h>
#include <olectl.h>
#include <process.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "BasePropertyPage.h"
#include "FrameworkTest.h"
#include "PageSite.h"
#include "Module.h"
#include "ResourceString.h"
#include "TestPageResources.h"

namespace {

const CLSID CLSID_LxTestPage = {0x3f1d7a52, 0x0c6e, 0x4b9a, {0x8d, 0x21, 0x5e, 0x77, 0x90, 0x1c, 0xa4, 0x3b}};

// Records which hooks ran and what the dialog looked like at the time.
class TestPage : public CBasePropertyPage {
public:
    static TestPage* Create() {
        auto* page = new TestPage();
        page->NonDelegatingAddRef();
        return page;
    }

    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override {
        if (!info) return E_POINTER;
        WCHAR title[LX_MAX_RESOURCE_STRING];
        WideStringFromResource(title, TitleId());
        size_t bytes = (std::wcslen(title) + 1) * sizeof(WCHAR);
        info->cb = sizeof(PROPPAGEINFO);
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!info->pszTitle) return E_OUTOFMEMORY;
        std::memcpy(info->pszTitle, title, bytes);
        info->size = {240, 130};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }

    HRESULT OnConnect(IUnknown* object) override {
        ++connects;
        connected = object;
        return S_OK;
    }
    HRESULT OnDisconnect() override {
        ++disconnects;
        if (disconnectsSeen) ++*disconnectsSeen;
        connected = nullptr;
        return S_OK;
    }
    HRESULT OnActivate() override {
        ++activates;
        exStyleAtActivate = GetWindowLongPtrW(Dialog(), GWL_EXSTYLE);
        if (activated) SetEvent(activated);
        return S_OK;
    }
    HRESULT OnDeactivate() override {
        ++deactivates;
        exStyleAtDeactivate = GetWindowLongPtrW(Dialog(), GWL_EXSTYLE);
        return S_OK;
    }
    HRESULT OnApplyChanges() override {
        ++applies;
        return applyResult;
    }
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INITDIALOG) initSawDialog = Dialog() == window;
        return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
    }

    int connects = 0, disconnects = 0, activates = 0, deactivates = 0, applies = 0;
    IUnknown* connected = nullptr;
    LONG_PTR exStyleAtActivate = 0, exStyleAtDeactivate = 0;
    bool initSawDialog = false;
    HRESULT applyResult = S_OK;
    HANDLE activated = nullptr;
    int* disconnectsSeen = nullptr;  // outlives the page

private:
    TestPage() : CBasePropertyPage(nullptr, IDD_TEST_PAGE, IDS_TEST_TITLE) {}
};

using FakeSite = TestPageSite;

class PropertyPageTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Hidden: destroying a shown top-level window costs seconds under Xvfb.
        parent_ = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, parent_);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        FrameworkTest::TearDown();
    }

    static RECT PlaceIn(HWND window) {
        RECT rect;
        GetWindowRect(window, &rect);
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    static bool Shown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

    HWND parent_ = nullptr;
};

TEST_F(PropertyPageTest, SetObjectsConnectsOneObjectOnly) {
    auto page = ComPtr<TestPage>::adopt(TestPage::Create());
    FakeSite object;
    IUnknown* one[] = {&object};
    IUnknown* two[] = {&object, &object};
    IUnknown* null[] = {nullptr};

    EXPECT_HR(E_POINTER, page->SetObjects(1, nullptr));
    EXPECT_HR(E_POINTER, page->SetObjects(1, null));
    EXPECT_EQ(0, page->connects);
    EXPECT_HR(S_OK, page->SetObjects(1, one));
    EXPECT_EQ(1, page->connects);
    EXPECT_EQ(&object, page->connected);
    EXPECT_TRUE(page->IsObjectSet());
    EXPECT_HR(E_UNEXPECTED, page->SetObjects(2, two));
    EXPECT_EQ(1, page->connects);
    EXPECT_HR(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(1, page->disconnects);
    EXPECT_FALSE(page->IsObjectSet());
}

TEST_F(PropertyPageTest, ActivateShowMoveDeactivate) {
    auto page = ComPtr<TestPage>::adopt(TestPage::Create());
    RECT rect = {10, 20, 210, 140};
    EXPECT_HR(E_POINTER, page->Activate(parent_, nullptr, FALSE));
    EXPECT_HR(E_UNEXPECTED, page->Show(SW_SHOW));
    EXPECT_HR(E_UNEXPECTED, page->Move(&rect));
    EXPECT_HR(E_UNEXPECTED, page->Deactivate());

    ASSERT_HR(S_OK, page->Activate(parent_, &rect, FALSE));
    HWND dialog = page->Dialog();
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(parent_, GetParent(dialog));
    EXPECT_TRUE(page->initSawDialog);
    EXPECT_EQ(1, page->activates);
    EXPECT_TRUE(page->exStyleAtActivate & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(Shown(dialog));
    RECT placed = PlaceIn(dialog);
    EXPECT_EQ(0, std::memcmp(&rect, &placed, sizeof(rect)));
    EXPECT_HR(E_UNEXPECTED, page->Activate(parent_, &rect, FALSE));

    struct ShowCase {
        UINT command;
        HRESULT expected;
        bool visible;
    };
    const ShowCase shows[] = {{SW_HIDE, S_OK, false},           {SW_SHOW, S_OK, true},
                              {SW_MINIMIZE, E_INVALIDARG, true}, {SW_MAXIMIZE, E_INVALIDARG, true},
                              {SW_HIDE, S_OK, false},           {SW_SHOWNORMAL, S_OK, true}};
    for (const ShowCase& s : shows) {
        EXPECT_HR(s.expected, page->Show(s.command)) << s.command;
        EXPECT_EQ(s.visible, Shown(dialog)) << s.command;
    }

    RECT moved = {30, 40, 130, 90};
    EXPECT_HR(E_POINTER, page->Move(nullptr));
    ASSERT_HR(S_OK, page->Move(&moved));
    placed = PlaceIn(dialog);
    EXPECT_EQ(0, std::memcmp(&moved, &placed, sizeof(moved)));

    ASSERT_HR(S_OK, page->Deactivate());
    EXPECT_EQ(1, page->deactivates);
    EXPECT_FALSE(page->exStyleAtDeactivate & WS_EX_CONTROLPARENT);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(nullptr, page->Dialog());
    EXPECT_HR(E_UNEXPECTED, page->Deactivate());

    // It can be shown again.
    ASSERT_HR(S_OK, page->Activate(parent_, &rect, FALSE));
    EXPECT_EQ(2, page->activates);
}

TEST_F(PropertyPageTest, KeepsOnePageSite) {
    auto page = ComPtr<TestPage>::adopt(TestPage::Create());
    FakeSite first, second;
    ASSERT_HR(S_OK, page->SetPageSite(&first));
    EXPECT_EQ(2, first.refs);
    EXPECT_HR(E_UNEXPECTED, page->SetPageSite(&second));
    EXPECT_EQ(1, second.refs);
    ASSERT_HR(S_OK, page->SetPageSite(nullptr));
    EXPECT_EQ(1, first.refs);
    EXPECT_HR(S_OK, page->SetPageSite(nullptr));
    ASSERT_HR(S_OK, page->SetPageSite(&second));
    EXPECT_EQ(&second, page->PageSite());
    page->SetPageSite(nullptr);
}

TEST_F(PropertyPageTest, ApplyNeedsObjectAndSiteAndRunsOnlyWhenDirty) {
    struct Case {
        const char* name;
        bool object, site, dirty;
        HRESULT applyResult;
        HRESULT expected;
        int applies;
        bool dirtyAfter;
    };
    const Case cases[] = {
        {"no object", false, true, true, S_OK, E_UNEXPECTED, 0, true},
        {"no site", true, false, true, S_OK, E_UNEXPECTED, 0, true},
        {"clean", true, true, false, S_OK, S_OK, 0, false},
        {"dirty", true, true, true, S_OK, S_OK, 1, false},
        {"dirty, apply fails", true, true, true, E_FAIL, E_FAIL, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = ComPtr<TestPage>::adopt(TestPage::Create());
        FakeSite site, object;
        IUnknown* objects[] = {&object};
        if (c.object) page->SetObjects(1, objects);
        if (c.site) page->SetPageSite(&site);
        EXPECT_HR(S_FALSE, page->IsPageDirty());
        if (c.dirty) {
            page->SetDirty();
            EXPECT_HR(S_OK, page->IsPageDirty());
            if (c.site) {
                EXPECT_EQ(static_cast<DWORD>(PROPPAGESTATUS_DIRTY), site.lastStatus);
            }
        }
        page->applyResult = c.applyResult;
        EXPECT_HR(c.expected, page->Apply());
        EXPECT_EQ(c.applies, page->applies);
        EXPECT_HR(c.dirtyAfter ? S_OK : S_FALSE, page->IsPageDirty());
        page->SetPageSite(nullptr);
    }
}

TEST_F(PropertyPageTest, ReleasedWhileConnectedDisconnectsOnce) {
    FakeSite object;
    IUnknown* objects[] = {&object};
    int disconnects = 0;
    {
        auto page = ComPtr<TestPage>::adopt(TestPage::Create());
        page->disconnectsSeen = &disconnects;
        page->SetObjects(1, objects);
    }
    EXPECT_EQ(1, disconnects);
    {
        auto page = ComPtr<TestPage>::adopt(TestPage::Create());
        page->disconnectsSeen = &disconnects;
        page->SetObjects(1, objects);
        page->SetObjects(0, nullptr);
    }
    EXPECT_EQ(2, disconnects);
}

TEST_F(PropertyPageTest, HelpAndAcceleratorsAreNotImplemented) {
    auto page = ComPtr<TestPage>::adopt(TestPage::Create());
    MSG msg = {};
    EXPECT_HR(E_NOTIMPL, page->Help(L"x"));
    EXPECT_HR(E_NOTIMPL, page->TranslateAccelerator(&msg));
    ComPtr<IPropertyPage> asPage;
    EXPECT_HR(S_OK, page->QueryInterface(IID_IPropertyPage, asPage.putVoid()));
}

TEST_F(PropertyPageTest, StringResourcesLoadOnEitherPlatform) {
    const DWORD platform = LxModule::platformId();
    EXPECT_EQ(LxModule::queryPlatformId(), platform);
    const std::wstring longText = [] {
        std::wstring s;
        for (int i = 0; i < LX_MAX_RESOURCE_STRING - 1; ++i) s += static_cast<wchar_t>(L'a' + i % 26);
        return s;
    }();
    for (DWORD id : {static_cast<DWORD>(VER_PLATFORM_WIN32_NT), static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS)}) {
        SCOPED_TRACE(id);
        LxModule::setPlatformId(id);
        WCHAR buffer[LX_MAX_RESOURCE_STRING];
        EXPECT_STREQ(L"Lx Test Page", WideStringFromResource(buffer, IDS_TEST_TITLE));
        EXPECT_EQ(longText, WideStringFromResource(buffer, IDS_TEST_LONG));  // 300 characters cut to 255
        EXPECT_STREQ(L"", WideStringFromResource(buffer, 999));
    }
    LxModule::setPlatformId(platform);
}

// The platform's property frame as the client: a class object registered in
// this process serves the page.
class PageFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto created = ComPtr<TestPage>::adopt(TestPage::Create());
        created->activated = activated;
        page = created;
        return created->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }

    ComPtr<TestPage> page;
    HANDLE activated = nullptr;
};

// Runs the modal frame on an apartment thread of its own, with the page's
// class object registered there.
struct FrameCall {
    PageFactory* factory;
    IUnknown* object;
    HRESULT registered = E_PENDING;
    HRESULT result = E_PENDING;
    DWORD threadId = 0;

    static unsigned __stdcall Run(void* self) {
        auto* call = static_cast<FrameCall*>(self);
        ComInit com(COINIT_APARTMENTTHREADED);
        DWORD cookie = 0;
        call->registered = CoRegisterClassObject(CLSID_LxTestPage, call->factory, CLSCTX_INPROC_SERVER,
                                                 REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(call->registered)) return 0;
        CLSID pages[] = {CLSID_LxTestPage};
        call->result = OleCreatePropertyFrame(nullptr, 0, 0, L"Lx", 1, &call->object, 1, pages, 0, 0, nullptr);
        CoRevokeClassObject(cookie);
        return 0;
    }

    // Cancels whatever the thread shows.
    static BOOL CALLBACK Cancel(HWND window, LPARAM) {
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    void CloseFrames() { EnumThreadWindows(threadId, Cancel, 0); }
};

TEST_F(PropertyPageTest, WorksInThePlatformPropertyFrame) {
    PageFactory factory;
    factory.activated = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    FakeSite object;
    FrameCall call{&factory, &object};
    unsigned threadId = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, FrameCall::Run, &call, 0, &threadId));
    call.threadId = threadId;

    const bool activated = WaitForSingleObject(factory.activated, 10000) == WAIT_OBJECT_0;
    EXPECT_TRUE(activated);
    if (activated) {
        HWND dialog = factory.page->Dialog();
        HWND frame = GetAncestor(dialog, GA_ROOT);
        EXPECT_NE(dialog, frame);
        WCHAR caption[128] = {};
        GetWindowTextW(frame, caption, 128);
        EXPECT_NE(nullptr, std::wcsstr(caption, L"Lx")) << "caption";
    }
    DWORD waited;
    do {
        call.CloseFrames();
        waited = WaitForSingleObject(thread, 500);
    } while (waited == WAIT_TIMEOUT);
    CloseHandle(thread);

    EXPECT_HR(S_OK, call.registered);
    EXPECT_HR(S_OK, call.result);
    ASSERT_TRUE(factory.page);
    TestPage* page = factory.page.get();
    EXPECT_EQ(1, page->connects);
    EXPECT_EQ(&object, page->connected);
    EXPECT_EQ(1, page->activates);
    EXPECT_EQ(1, page->deactivates);
    EXPECT_EQ(nullptr, page->Dialog());
    // Wine's frame lets go of the page without disconnecting it; the page
    // then disconnects itself on its last release, once either way.
    int disconnects = page->disconnects;
    page->disconnectsSeen = &disconnects;
    factory.page.reset();
    EXPECT_EQ(1, disconnects);
    CloseHandle(factory.activated);
}

}  // namespace
