// The base window: the shared window procedure, the notification protocol,
// class registration, palettes and the skin loader.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "ControlHarness.h"
#include "LxBitmapSet.h"
#include "LxGraphics.h"

namespace {

// A bare control that records what reaches its handler.
class Probe : public LxGraphics {
public:
    // The constructor creates the window straight away, forwarding param as the creation
    // parameter; rbuttonResult is what HandleMessage will return for WM_RBUTTONDOWN, so a test can
    // make the control either take a right click (nonzero) or leave it (zero).
    Probe(HWND parent, int id, void* param = nullptr, int rbuttonResult = 0)
        : LxGraphics(parent, id, nullptr), rbuttonResult(rbuttonResult) {
        // The creation test reads this back as Bounds().x == 10 and Bounds().width == 40.
        LxBounds rect{10, 10, 40, 20};
        Create(0, 0, "Probe", &rect, nullptr, param);
    }
    // After the window has been destroyed through the API, Window() reads null, so this guard
    // keeps the destructor from destroying a second time.
    ~Probe() override {
        if (hwnd) DestroyWindow(hwnd);
    }
    // Storing lpCreateParams lets the creation test check which pointer reaches OnCreate.
    void OnCreate(CREATESTRUCTA* cs) override {
        createParam = cs->lpCreateParams;
        seen.push_back(0);  // marks OnCreate among the messages
    }
    // Every message is appended in arrival order. At WM_DESTROY the ID and user data are read, so
    // a test can check they were already cleared before the handler ran.
    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM, LPARAM) override {
        seen.push_back(msg);
        if (msg == WM_DESTROY) {
            idAtDestroy = GetWindowLongPtrA(wnd, GWLP_ID);
            userDataAtDestroy = GetWindowLongPtrA(wnd, GWLP_USERDATA);
        }
        if (msg == WM_RBUTTONDOWN) return rbuttonResult;
        return 0;
    }
    // Each comparison adds 1 or 0, so the result is how many times msg reached the handler.
    int Count(UINT msg) const {
        int n = 0;
        for (UINT m : seen) n += m == msg;
        return n;
    }
    // Calls Create a second time on the same object at x 60, to test what happens to the first
    // window.
    HWND Create2(const char* text) {
        LxBounds rect{60, 10, 40, 20};
        return Create(0, 0, text, &rect, nullptr, nullptr);
    }

    // A 0 entry marks the point where OnCreate ran among the real messages.
    std::vector<UINT> seen;
    void* createParam = nullptr;
    // Both start at -1 so that a 0 read at WM_DESTROY can be told apart from "never reached".
    LONG_PTR idAtDestroy = -1, userDataAtDestroy = -1;
    int rbuttonResult;
};

// Every test in this fixture shares the one parent window from SharedParent, so tests clear its
// record before counting notifications.
class GraphicsTest : public ::testing::Test {
protected:
    TestParent& parent = SharedParent();
};

TEST_F(GraphicsTest, CreationLinksObjectAndWindowAtWmCreate) {
    int token = 0;
    Probe probe(parent.Window(), 7, &token);
    ASSERT_NE(probe.Window(), nullptr);
    // Nothing before WM_CREATE (WM_NCCREATE, WM_NCCALCSIZE, ...) reached the control.
    ASSERT_GE(probe.seen.size(), 2u);
    EXPECT_EQ(probe.seen[0], 0u);  // OnCreate first
    EXPECT_EQ(probe.seen[1], static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(probe.Count(WM_NCCREATE), 0);
    EXPECT_EQ(probe.Count(WM_NCCALCSIZE), 0);
    EXPECT_EQ(probe.createParam, &token);  // the caller's parameter, not the block

    EXPECT_EQ(GetWindowLongPtrA(probe.Window(), GWLP_ID), 7);
    // The window's user data holds the Probe's own address.
    EXPECT_EQ(GetWindowLongPtrA(probe.Window(), GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&probe));
    // Create was passed zeros for its first two arguments, yet these style bits are present.
    EXPECT_EQ(GetWindowLongPtrA(probe.Window(), GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(GetWindowLongPtrA(probe.Window(), GWL_EXSTYLE) & (WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY),
              WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY);
    EXPECT_EQ(probe.Bounds().x, 10);
    EXPECT_EQ(probe.Bounds().width, 40);
    char text[32];
    GetWindowTextA(probe.Window(), text, sizeof text);
    EXPECT_STREQ(text, "Probe");
}

// The window is destroyed through the API rather than the object; the object must still come out
// unlinked, with Window() null.
TEST_F(GraphicsTest, DestroyUnlinksBeforeTheLastMessage) {
    Probe probe(parent.Window(), 7);
    HWND wnd = probe.Window();
    DestroyWindow(wnd);
    EXPECT_EQ(probe.Window(), nullptr);
    EXPECT_EQ(probe.idAtDestroy, 0);
    EXPECT_EQ(probe.userDataAtDestroy, 0);
    // WM_DESTROY is the last message the control sees; WM_NCDESTROY finds no object.
    EXPECT_EQ(probe.seen.back(), static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(probe.Count(WM_NCDESTROY), 0);
}

// A second Create leaves the first window alive but with its ID and user data zeroed, so the
// object no longer answers for it.
TEST_F(GraphicsTest, CreateAgainDetachesTheOldWindowWithoutDestroyingIt) {
    Probe probe(parent.Window(), 7);
    HWND first = probe.Window();
    HWND second = probe.Create2("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_EQ(GetWindowLongPtrA(first, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtrA(first, GWLP_ID), 0);
    // The first window is no longer linked to the Probe, so the Probe's destructor only destroys
    // the second one; the test destroys this one itself.
    DestroyWindow(first);
}

// Each mouse or focus message must produce exactly one WM_NOTIFY with the matching code, sent
// under the control's ID 42 and naming the control's window as sender.
TEST_F(GraphicsTest, MouseAndFocusEventsNotifyTheParent) {
    struct Case {
        UINT msg;
        UINT code;
    };
    const Case cases[] = {
        {WM_SETFOCUS, NM_SETFOCUS},       {WM_KILLFOCUS, NM_KILLFOCUS}, {WM_LBUTTONDOWN, NM_CLICK},
        {WM_LBUTTONDBLCLK, NM_DBLCLK},    {WM_RBUTTONDOWN, NM_RCLICK},  {WM_RBUTTONDBLCLK, NM_RDBLCLK},
    };
    Probe probe(parent.Window(), 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clearing per case means each count covers only the message just sent.
        parent.Clear();
        SendMessageA(probe.Window(), c.msg, c.msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(3, 3));
        int matches = 0;
        for (const Event& e : parent.Notifies(42)) {
            if (e.code != c.code) continue;
            ++matches;
            EXPECT_EQ(e.from, probe.Window());
        }
        EXPECT_EQ(matches, 1);
        // The left press is followed by a release so it does not stay pending into the next case.
        if (c.msg == WM_LBUTTONDOWN) {
            SendMessageA(probe.Window(), WM_LBUTTONUP, 0, 0);
        }
    }
}

TEST_F(GraphicsTest, ClickTakesTheKeyboardFocus) {
    Probe probe(parent.Window(), 42);
    SetFocus(parent.Window());
    Press(probe.Window(), 2, 2);
    Release(probe.Window(), 2, 2);
    EXPECT_EQ(GetFocus(), probe.Window());
}

// With ID 0 none of these messages yields a notification.
TEST_F(GraphicsTest, ControlWithIdZeroSendsNoNotify) {
    Probe probe(parent.Window(), 0);
    for (UINT msg : {WM_SETFOCUS, WM_KILLFOCUS, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                     WM_RBUTTONDBLCLK})
        SendMessageA(probe.Window(), msg, 0, 0);
    EXPECT_TRUE(parent.Notifies().empty());
    // The control itself still sees the messages.
    EXPECT_EQ(probe.Count(WM_LBUTTONDOWN), 1);
}

// A nonzero return for WM_RBUTTONDOWN suppresses NM_RCLICK; a zero return sends NM_RCLICK and then
// offers the message to the handler again, which is why that count is 2.
TEST_F(GraphicsTest, RightClickHandledByTheControlIsNotNotified) {
    Probe handles(parent.Window(), 5, nullptr, 1);
    SendMessageA(handles.Window(), WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_TRUE(parent.Notifies(5).empty());
    EXPECT_EQ(handles.Count(WM_RBUTTONDOWN), 1);

    Probe ignores(parent.Window(), 6, nullptr, 0);
    SendMessageA(ignores.Window(), WM_RBUTTONDOWN, MK_RBUTTON, 0);
    ASSERT_EQ(parent.Notifies(6).size(), 1u);
    EXPECT_EQ(parent.Notifies(6)[0].code, NM_RCLICK);
    // Not taken, so offered to the handler a second time.
    EXPECT_EQ(ignores.Count(WM_RBUTTONDOWN), 2);
}

// Real input through SendInput: because the class has CS_DBLCLKS, Windows turns the second press
// into WM_LBUTTONDBLCLK, giving one NM_CLICK and one NM_DBLCLK.
TEST_F(GraphicsTest, RealDoubleClickGivesOneClickAndOneDoubleClick) {
    Probe probe(parent.Window(), 9);
    PumpFor(50);
    RECT r;
    GetWindowRect(probe.Window(), &r);
    // The window sits at 10,10 with size 40 x 20 in its parent, so 5,5 inside its screen rectangle
    // is on the control.
    SetCursorPos(r.left + 5, r.top + 5);
    PumpFor(50);
    // The inputs are zeroed and carry no move flag, so all four events land where the cursor is;
    // even indices press and odd indices release.
    INPUT in[4] = {};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_MOUSE;
        in[i].mi.dwFlags = (i % 2 == 0) ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    parent.Clear();
    ASSERT_EQ(SendInput(4, in, sizeof(INPUT)), 4u);
    // Pumping lets the queued input become messages and be handled before counting.
    PumpFor(200);

    int clicks = 0, doubles = 0;
    for (const Event& e : parent.Notifies(9)) {
        clicks += e.code == NM_CLICK;
        doubles += e.code == NM_DBLCLK;
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(probe.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(probe.Count(WM_LBUTTONDBLCLK), 1);
}

// Both controls share one class atom. The class has no extra class or window bytes, since the
// object pointer lives in GWLP_USERDATA, and a null background brush.
TEST_F(GraphicsTest, ClassIsRegisteredOnceAndShared) {
    Probe a(parent.Window(), 1);
    Probe b(parent.Window(), 2);
    EXPECT_EQ(GetClassLongPtrA(a.Window(), GCW_ATOM), GetClassLongPtrA(b.Window(), GCW_ATOM));
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "LxGraphics", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT));
    EXPECT_EQ(wc.lpfnWndProc, &LxGraphics::WindowProc);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hCursor, LoadCursorA(nullptr, IDC_ARROW));
}

// Without a palette RealizeOwnPalette returns 0. A WM_PALETTECHANGED naming another window returns
// 1.
TEST_F(GraphicsTest, PaletteIsRealisedOnlyForTheControlsOwnWindow) {
    Probe probe(parent.Window(), 3);
    // No palette: nothing to realise.
    EXPECT_EQ(probe.RealizeOwnPalette(true, probe.Window()), 0);
    // Another window's palette change does not concern the control.
    EXPECT_EQ(SendMessageA(probe.Window(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(parent.Window()), 0), 1);
    EXPECT_EQ(probe.RealizeOwnPalette(false, parent.Window()), 0);
}

// A packed DIB header followed by a colour table.
std::vector<BYTE> Dib(int bits, int tableEntries) {
    // 40 bytes of BITMAPINFOHEADER followed by 4 bytes per RGBQUAD, with no pixel bits; a 2 x 2
    // size is enough for palette tests.
    std::vector<BYTE> dib(40 + 4 * tableEntries, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = 40;
    h->biWidth = 2;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    for (int i = 0; i < tableEntries; ++i) {
        auto* q = reinterpret_cast<RGBQUAD*>(dib.data() + 40) + i;
        // Entry i holds red i, green 255 - i, blue i * 7 cut to a byte; for i = 255 that is 255,
        // 0, 249 (1785 - 1536).
        q->rgbRed = BYTE(i);
        q->rgbGreen = BYTE(255 - i);
        q->rgbBlue = BYTE(i * 7);
    }
    return dib;
}

// An 8-bit DIB with 256 table entries gives a 256-entry palette whose entries repeat the table,
// and reports 256 through the out parameter.
TEST(CreatePaletteFromDibTest, EightBitTableBecomesThePalette) {
    auto dib = Dib(8, 256);
    int colours = -1;
    HPALETTE pal = CreatePaletteFromDib(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), &colours);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(colours, 256);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e), 256u);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(e[i].peRed, BYTE(i));
        EXPECT_EQ(e[i].peGreen, BYTE(255 - i));
        EXPECT_EQ(e[i].peBlue, BYTE(i * 7));
    }
    DeleteObject(pal);
}

// A 4-bit DIB gives 16 colours and a palette; a 24-bit one gives no palette and reports 0 colours.
TEST(CreatePaletteFromDibTest, FourBitsGiveSixteenAndTrueColourNone) {
    auto four = Dib(4, 16);
    int colours = -1;
    HPALETTE pal = CreatePaletteFromDib(reinterpret_cast<BITMAPINFOHEADER*>(four.data()), &colours);
    EXPECT_EQ(colours, 16);
    EXPECT_NE(pal, nullptr);
    DeleteObject(pal);

    auto deep = Dib(24, 0);
    colours = -1;
    EXPECT_EQ(CreatePaletteFromDib(reinterpret_cast<BITMAPINFOHEADER*>(deep.data()), &colours), nullptr);
    EXPECT_EQ(colours, 0);
}

// The shared skin holds 34 bitmaps in SKIN_IDS order, so IndexOf gives list positions (116 sits at
// 10, not at 116 - 105), and an id outside the list gives -1 and a null bitmap.
TEST(BitmapSetTest, LoadsTheSkinInOrderWithOnePalette) {
    LxBitmapSet& skin = Skin();
    EXPECT_EQ(skin.Count(), 34);
    ASSERT_NE(skin.GetPalette(), nullptr);
    // GetPaletteEntries with a null buffer returns the palette's entry count.
    EXPECT_EQ(GetPaletteEntries(skin.GetPalette(), 0, 0, nullptr), 256u);
    for (int id : SKIN_IDS) EXPECT_NE(skin.GetBitmap(id), nullptr) << id;
    EXPECT_EQ(skin.IndexOf(105), 0);
    EXPECT_EQ(skin.IndexOf(116), 10);
    EXPECT_EQ(skin.IndexOf(135), 33);
    EXPECT_EQ(skin.IndexOf(139), -1);
    EXPECT_EQ(skin.GetBitmap(139), nullptr);
}

// An id with no resource leaves a null slot in the middle while the ids around it still load.
TEST(BitmapSetTest, MissingIdsLeaveNullSlots) {
    const int ids[] = {105, 999, 110};
    LxBitmapSet set(ids, 3, GetModuleHandleA(nullptr));
    EXPECT_NE(set.GetPalette(), nullptr);
    EXPECT_NE(set.GetBitmap(105), nullptr);
    EXPECT_EQ(set.GetBitmap(999), nullptr);
    EXPECT_NE(set.GetBitmap(110), nullptr);
}

// When the first id fails, nothing loads and there is no palette, even though the later ids exist.
TEST(BitmapSetTest, MissingFirstIdLoadsNothing) {
    const int ids[] = {999, 105, 110};
    LxBitmapSet set(ids, 3, GetModuleHandleA(nullptr));
    EXPECT_EQ(set.GetPalette(), nullptr);
    EXPECT_EQ(set.GetBitmap(105), nullptr);
    EXPECT_EQ(set.GetBitmap(110), nullptr);
}

// Only the low word selects the resource, so 0x10000 + 105 loads bitmap 105; lookups match the
// whole id, so 105 on its own finds nothing.
TEST(BitmapSetTest, OnlyTheLowWordNamesTheResource) {
    const int ids[] = {0x10000 + 105, 0x20000 + 110};
    LxBitmapSet set(ids, 2, GetModuleHandleA(nullptr));
    EXPECT_NE(set.GetBitmap(0x10000 + 105), nullptr);
    EXPECT_NE(set.GetBitmap(0x20000 + 110), nullptr);
    EXPECT_EQ(set.GetBitmap(105), nullptr);  // looked up by the whole id
}

}  // namespace
