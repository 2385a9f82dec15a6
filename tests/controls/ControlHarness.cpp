/*
 * Hosts the controls under test in a real parent window that records every WM_COMMAND and
 * WM_NOTIFY it receives as an Event, loads the skin once from this program's own resources, and
 * reads windows and bitmaps back as top-row-first RGB arrays through GDI. The window procedure
 * finds its TestParent through GWLP_USERDATA, which is stored from the create parameter at
 * WM_NCCREATE, so every later message reaches the object. Tests build expected images with
 * Overlay, CopyRect and CopyArea and compare them with Differences. The input helpers send their
 * messages synchronously, while PumpFor dispatches queued messages such as real timer ticks.
 */
#include "ControlHarness.h"

#include <commctrl.h>

// Passed whole to LxBitmapSet together with the count 34, which must match this array's length.
const int SKIN_IDS[34] = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 116, 115, 118, 134, 117, 119, 120,
                          121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 136, 137, 138, 135};

namespace {
const char* PARENT_CLASS = "LxControlTestParent";
}

TestParent::TestParent() : hwnd(nullptr) {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    // Registers the class only once per process; a later TestParent reuses the registration.
    if (!GetClassInfoA(inst, PARENT_CLASS, &wc)) {
        wc.lpfnWndProc = &TestParent::Proc;
        wc.hInstance = inst;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // COLOR_WINDOW + 1 is the Win32 way to use a system colour as a class background brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = PARENT_CLASS;
        RegisterClassA(&wc);
    }
    // this goes in as the create parameter so that Proc can store it at WM_NCCREATE, before the
    // messages that need it.
    hwnd = CreateWindowExA(0, PARENT_CLASS, "controls under test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           600, 300, nullptr, nullptr, inst, this);
    SetForegroundWindow(hwnd);
    // With ms 0, PumpFor makes one pass over the messages already queued from creation and
    // activation, and does not wait.
    PumpFor(0);
}

TestParent::~TestParent() {
    // hwnd is already null when the window was destroyed elsewhere, because Proc clears it on
    // WM_DESTROY.
    if (hwnd) DestroyWindow(hwnd);
}

LRESULT CALLBACK TestParent::Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Messages that arrive before WM_NCCREATE find no user data, so self is null and they go
    // straight to DefWindowProcA.
    auto* self = reinterpret_cast<TestParent*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (self && msg == WM_COMMAND) {
        Event e{Event::COMMAND, static_cast<int>(wParam), lParam, 0.0f, 0, nullptr};
        // The float is read at once, while the sender's pointer is still valid. Only ids
        // registered with ReportsFloat are read through, and a zero lParam is skipped.
        if (self->floatIds.count(e.id) && lParam) e.value = *reinterpret_cast<const float*>(lParam);
        self->events.push_back(e);
        // The hook runs after the event is stored, so any hook that reads the events already sees
        // this one.
        if (self->onCommand) self->onCommand(e);
        return 0;
    }
    if (self && msg == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        // The notify code and the sending window are copied out of the NMHDR now; the stored
        // lParam is only the raw value.
        self->events.push_back(Event{Event::NOTIFY, static_cast<int>(wParam), lParam, 0.0f,
                                     nm->code, nm->hwndFrom});
        return 0;
    }
    // Clearing hwnd here keeps the destructor from destroying the window a second time.
    if (msg == WM_DESTROY && self) self->hwnd = nullptr;
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void TestParent::Reset() {
    events.clear();
    floatIds.clear();
    onCommand = nullptr;
}

TestParent& SharedParent() {
    // Built on first use and kept for the whole program; the reset on every call hands each
    // fixture a clean parent.
    static TestParent parent;
    parent.Reset();
    return parent;
}

std::vector<Event> TestParent::Commands(int id) const {
    std::vector<Event> out;
    for (const auto& e : events)
        if (e.kind == Event::COMMAND && (id < 0 || e.id == id)) out.push_back(e);
    return out;
}

std::vector<Event> TestParent::Notifies(int id) const {
    std::vector<Event> out;
    for (const auto& e : events)
        if (e.kind == Event::NOTIFY && (id < 0 || e.id == id)) out.push_back(e);
    return out;
}

std::vector<float> TestParent::Values(int id) const {
    std::vector<float> out;
    // For ids that were not registered as float ids, each value is the 0.0f filled in when the
    // event was recorded.
    for (const auto& e : Commands(id)) out.push_back(e.value);
    return out;
}

std::vector<LPARAM> TestParent::Params(int id) const {
    std::vector<LPARAM> out;
    for (const auto& e : Commands(id)) out.push_back(e.lParam);
    return out;
}

LxBitmapSet& Skin() {
    // Loaded from this executable's resources on the first call, then shared by all tests.
    static LxBitmapSet skin(SKIN_IDS, 34, GetModuleHandleA(nullptr));
    return skin;
}

namespace {
// Copies a w x h area of the DC into a 32-bit top-down DIB (the negative height) so the pixels can
// be read as dwords. GdiFlush makes sure the BitBlt is finished before the bits are read.
Pixels FromDc(HDC src, int w, int h) {
    Pixels p;
    p.width = w;
    p.height = h;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC mem = CreateCompatibleDC(src);
    HBITMAP dib = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* q = static_cast<const DWORD*>(bits);
    p.rgb.resize(size_t(w) * h);
    for (size_t i = 0; i < p.rgb.size(); ++i) {
        DWORD v = q[i];
        // In a DIB dword, blue is the low byte and red is bits 16 to 23, so 0x00112233 becomes
        // RGB(0x11, 0x22, 0x33) and compares equal to colours built with RGB().
        p.rgb[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // The old object is selected back before the DIB is deleted, because a bitmap still selected
    // into a DC can't be deleted.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    return p;
}
}  // namespace

Pixels Capture(HWND wnd) {
    UpdateWindow(wnd);
    RECT r;
    GetClientRect(wnd, &r);
    HDC dc = GetDC(wnd);
    // Only the client area is read, starting at (0, 0) of the window's DC.
    Pixels p = FromDc(dc, r.right, r.bottom);
    ReleaseDC(wnd, dc);
    return p;
}

Pixels BitmapPixels(HBITMAP bmp) {
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The bitmap's own bmWidth and bmHeight give the size; blitting through a screen-compatible DC
    // gives the colours the screen would show.
    Pixels p = FromDc(mem, info.bmWidth, info.bmHeight);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}

void Overlay(Pixels& dst, const Pixels& image, const Pixels& mask, int x, int y) {
    for (int j = 0; j < image.height; ++j)
        for (int i = 0; i < image.width; ++i) {
            int dx = x + i, dy = y + j;
            // Only destination pixels are clipped. The mask is read at the same (i, j) as the
            // image, so it must cover the image's full size.
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            COLORREF& d = dst.rgb[size_t(dy) * dst.width + dx];
            // A black mask pixel lets the image pixel replace the destination. A white mask pixel
            // keeps the destination and ORs the image in, so the image should be black wherever it
            // is to stay unchanged.
            d = (d & mask.at(i, j)) | image.at(i, j);
        }
}

void CopyRect(Pixels& dst, const Pixels& src, int x0, int y0, int x1, int y1) {
    // Negative starts are clipped to 0 and the ends to dst's size; src is read at the same
    // coordinates, so it must be at least as large.
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < dst.height; ++y)
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < dst.width; ++x) dst.rgb[size_t(y) * dst.width + x] = src.at(x, y);
}

void CopyArea(Pixels& dst, const Pixels& src, int x, int y, int w, int h, int srcX, int srcY) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, dy = y + j, sx = srcX + i, sy = srcY + j;
            if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
            // Unlike CopyRect, the source side is clipped as well, so an offset copy near an edge
            // only drops the part that falls outside.
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
            dst.rgb[size_t(dy) * dst.width + dx] = src.at(sx, sy);
        }
}

int Differences(const Pixels& a, const Pixels& b) {
    // -1 for differing sizes means a wrongly sized capture can never pass an EXPECT of 0.
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
    return n;
}

void Press(HWND wnd, int x, int y, WPARAM keys) {
    // MK_LBUTTON is added to the key flags because a real left press carries it.
    SendMessageA(wnd, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(x, y));
}
void Move(HWND wnd, int x, int y, WPARAM keys) { SendMessageA(wnd, WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }
void Release(HWND wnd, int x, int y, WPARAM keys) { SendMessageA(wnd, WM_LBUTTONUP, keys, MAKELPARAM(x, y)); }
// Sends only WM_KEYDOWN; lParam 1 is a repeat count of one.
void Key(HWND wnd, WPARAM vk) { SendMessageA(wnd, WM_KEYDOWN, vk, 1); }
void Wheel(HWND wnd, int delta, WPARAM keys) {
    RECT r;
    GetWindowRect(wnd, &r);
    // The delta is the signed high word of wParam, hence the cast through short: -360 becomes
    // 0xFE98. WM_MOUSEWHEEL carries screen coordinates, so the centre is taken from the window
    // rectangle.
    SendMessageA(wnd, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

void PumpFor(DWORD ms) {
    // The do loop makes at least one pass even for 0 ms, and the unsigned subtraction stays right
    // when GetTickCount wraps around.
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Waits up to 5 ms for new messages so the loop doesn't spin; this is skipped at 0 ms so
        // the single pass returns at once.
        if (ms) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}
