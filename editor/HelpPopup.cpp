#include "HelpPopup.h"

namespace {

constexpr DWORD STYLE = WS_POPUP | WS_BORDER;
constexpr DWORD EX_STYLE = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr UINT TEXT_FORMAT = DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_TOP;
constexpr int GAP = 4;  // between the control and the pop-up

HFONT TextFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace

HelpPopup::HelpPopup(HINSTANCE moduleInstance) : instance(moduleInstance), window(nullptr) {}

HelpPopup::~HelpPopup() { Close(); }

void HelpPopup::Close() {
    if (window && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
}

void HelpPopup::Show(HWND anchor, const char* text) {
    Close();
    if (!text) return;
    WNDCLASSA cls{};
    if (!GetClassInfoA(instance, CLASS_NAME, &cls)) {
        cls = WNDCLASSA{};
        cls.style = CS_SAVEBITS;
        cls.lpfnWndProc = &HelpPopup::WindowProc;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        cls.lpszClassName = CLASS_NAME;
        RegisterClassA(&cls);
    }

    // The wrapped text's size in the font it is drawn with.
    RECT textArea{0, 0, TEXT_WIDTH, 0};
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, TextFont());
    DrawTextA(screen, text, -1, &textArea, TEXT_FORMAT | DT_CALCRECT);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    RECT frame{0, 0, textArea.right + 2 * PADDING, textArea.bottom + 2 * PADDING};
    AdjustWindowRectEx(&frame, STYLE, FALSE, EX_STYLE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    // Right of the control at its top; left of it, or pushed back, where
    // that would leave the screen.
    RECT beside{0, 0, 0, 0};
    if (anchor) GetWindowRect(anchor, &beside);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromRect(&beside, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
    int x = beside.right + GAP;
    if (x + width > work.right) x = beside.left - GAP - width;
    if (x < work.left) x = work.left;
    int y = beside.top;
    if (y + height > work.bottom) y = work.bottom - height;
    if (y < work.top) y = work.top;

    HWND owner = anchor ? GetAncestor(anchor, GA_ROOT) : nullptr;
    window = CreateWindowExA(EX_STYLE, CLASS_NAME, text, STYLE, x, y, width, height, owner, nullptr, instance, this);
    if (!window) return;
    ShowWindow(window, SW_SHOW);
    SetActiveWindow(window);
    SetFocus(window);
}

void HelpPopup::Paint(HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    char text[1024] = "";
    GetWindowTextA(wnd, text, sizeof text);
    RECT area;
    GetClientRect(wnd, &area);
    FillRect(dc, &area, GetSysColorBrush(COLOR_INFOBK));
    InflateRect(&area, -PADDING, -PADDING);
    HGDIOBJ old = SelectObject(dc, TextFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    DrawTextA(dc, text, -1, &area, TEXT_FORMAT);
    SelectObject(dc, old);
    EndPaint(wnd, &ps);
}

LRESULT CALLBACK HelpPopup::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* popup = reinterpret_cast<HelpPopup*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrA(wnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    case WM_PAINT:
        if (popup)
            popup->Paint(wnd);
        else
            ValidateRect(wnd, nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint fills it
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        DestroyWindow(wnd);
        return 0;
    case WM_ACTIVATE:
        // Another window taken up: the pop-up has been read.
        if (LOWORD(wParam) == WA_INACTIVE) PostMessageA(wnd, WM_CLOSE, 0, 0);
        break;
    case WM_NCDESTROY:
        if (popup && popup->window == wnd) popup->window = nullptr;
        SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}
