#include "LxGraphics.h"

#include <commctrl.h>

namespace {

// What CreateWindowExA carries to WM_CREATE: the object, then the caller's
// own creation parameter, which the control sees in its CREATESTRUCTA.
struct CreateParams {
    LxGraphics* object;
    void* param;
};

// The message some systems make of an F1 press besides the key itself.
constexpr UINT WM_KEYF1_MESSAGE = 0x004D;

// F1 on a control asks for its help as the platform's F1 does: WM_HELP to
// the control, which the default processing hands up to the parent window
// and on to the dialog that shows help.
void SendHelp(HWND wnd, int id) {
    HELPINFO help{};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = id;
    help.hItemHandle = wnd;
    help.dwContextId = GetWindowContextHelpId(wnd);
    const DWORD at = GetMessagePos();
    help.MousePos = POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    SendMessageA(wnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
}

void SendNotify(HWND wnd, int id, int code) {
    NMHDR nmhdr;
    nmhdr.hwndFrom = wnd;
    nmhdr.idFrom = static_cast<UINT_PTR>(id);
    nmhdr.code = static_cast<UINT>(code);
    SendMessageA(GetParent(wnd), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nmhdr));
}

}  // namespace

LxGraphics::LxGraphics(HWND parentWindow, int controlId, HINSTANCE moduleInstance)
    : hwnd(nullptr), parent(parentWindow), palette(nullptr), instance(moduleInstance), id(controlId),
      bounds{0, 0, 0, 0}, windowClass{} {
    if (!instance && parent)
        instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
}

LxGraphics::~LxGraphics() {
    if (hwnd) DestroyWindow(hwnd);
}

void LxGraphics::OnCreate(CREATESTRUCTA*) {}

HPALETTE LxGraphics::GetPalette() { return palette; }

LRESULT LxGraphics::HandleMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

HWND LxGraphics::Create(DWORD style, DWORD exStyle, const char* text, const LxBounds* rect,
                        const WNDCLASSA* cls, void* param) {
    if (hwnd) Detach();
    if (style == 0) style = WS_CHILD | WS_VISIBLE;
    if (exStyle == 0) exStyle = WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY;

    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
    if (rect) {
        x = rect->x;
        y = rect->y;
        w = rect->width;
        h = rect->height;
    }

    if (cls) {
        windowClass = *cls;
    } else {
        windowClass = WNDCLASSA{};
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_BYTEALIGNCLIENT;
        windowClass.lpfnWndProc = &LxGraphics::WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = CLASS_NAME;
    }
    // One registration per module, shared by every control and the page.
    if (!GetClassInfoA(instance, windowClass.lpszClassName, &windowClass))
        RegisterClassA(&windowClass);

    CreateParams params{this, param};
    hwnd = CreateWindowExA(exStyle, windowClass.lpszClassName, text, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, &params);

    if (rect) {
        bounds = *rect;
    } else if (hwnd) {
        RECT wr, cr;
        GetWindowRect(hwnd, &wr);
        GetClientRect(hwnd, &cr);
        bounds = LxBounds{wr.left, wr.top, cr.right - cr.left, cr.bottom - cr.top};
    }
    return hwnd;
}

void LxGraphics::Detach() {
    if (hwnd) {
        SetWindowLongPtrA(hwnd, GWLP_ID, 0);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    hwnd = nullptr;
}

int LxGraphics::RealizeOwnPalette(bool foreground, HWND wnd) {
    HPALETTE pal = GetPalette();
    if (wnd != hwnd || !pal) return 0;
    HDC dc = GetDC(wnd);
    HPALETTE old = SelectPalette(dc, pal, foreground ? FALSE : TRUE);
    int n = static_cast<int>(RealizePalette(dc));
    if (n != 0) {
        BOOL erase = foreground ? FALSE : TRUE;
        InvalidateRect(wnd, nullptr, erase);
        for (HWND child = GetWindow(wnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            InvalidateRect(child, nullptr, erase);
    }
    if (old) SelectPalette(dc, old, TRUE);
    ReleaseDC(wnd, dc);
    return n;
}

LRESULT CALLBACK LxGraphics::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int wndId = static_cast<int>(GetWindowLongPtrA(wnd, GWLP_ID));
    auto* object = reinterpret_cast<LxGraphics*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));

    if (!object) {
        if (msg != WM_CREATE) return DefWindowProcA(wnd, msg, wParam, lParam);
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* params = static_cast<CreateParams*>(cs->lpCreateParams);
        if (!params || !params->object) return DefWindowProcA(wnd, msg, wParam, lParam);
        object = params->object;
        // CreateWindowExA has not returned yet: the object learns its window here.
        object->hwnd = wnd;
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        cs->lpCreateParams = params->param;
        object->OnCreate(cs);
    } else {
        const int notifyId = wndId ? object->id : 0;
        switch (msg) {
        case WM_DESTROY:
            object->Detach();
            object->HandleMessage(wnd, WM_DESTROY, wParam, lParam);
            return 1;
        case WM_SETFOCUS:
            object->RealizeOwnPalette(true, wnd);
            if (notifyId) SendNotify(wnd, notifyId, NM_SETFOCUS);
            break;
        case WM_KILLFOCUS:
            if (notifyId) SendNotify(wnd, notifyId, NM_KILLFOCUS);
            break;
        case WM_ERASEBKGND:
            return object->HandleMessage(wnd, msg, wParam, lParam);
        case WM_GETDLGCODE:
            // Inside a dialog (the property sheet) the dialog manager takes the
            // arrow keys unless the focused control claims them here.
            return object->HandleMessage(wnd, msg, wParam, lParam);
        case WM_LBUTTONDOWN:
            // Clicking a control gives it the keys, so arrows and pages act on it.
            SetFocus(wnd);
            if (notifyId) SendNotify(wnd, notifyId, NM_CLICK);
            break;
        case WM_LBUTTONDBLCLK:
            if (notifyId) SendNotify(wnd, notifyId, NM_DBLCLK);
            break;
        case WM_RBUTTONDOWN:
            if (object->HandleMessage(wnd, msg, wParam, lParam)) return 1;
            if (notifyId) SendNotify(wnd, notifyId, NM_RCLICK);
            break;
        case WM_RBUTTONDBLCLK:
            if (notifyId) SendNotify(wnd, notifyId, NM_RDBLCLK);
            break;
        case WM_KEYDOWN:
            if (wParam == VK_F1) {
                SendHelp(wnd, wndId);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            // A control that steps with the wheel answers non-zero; the
            // others leave it to the default processing, which hands it up
            // to the parent.
            if (object->HandleMessage(wnd, msg, wParam, lParam)) return 0;
            return DefWindowProcA(wnd, msg, wParam, lParam);
        case WM_KEYF1_MESSAGE:
            // Help already went out with the key press: not twice.
            return 0;
        case WM_QUERYNEWPALETTE:
            return object->RealizeOwnPalette(false, wnd);
        case WM_PALETTECHANGED:
            object->RealizeOwnPalette(false, reinterpret_cast<HWND>(wParam));
            return 1;
        default:
            break;
        }
    }

    // A notification above may have led the parent to delete the control.
    object = reinterpret_cast<LxGraphics*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (object) object->HandleMessage(wnd, msg, wParam, lParam);
    return DefWindowProcA(wnd, msg, wParam, lParam);
}
