#include "PropertyFrame.h"

#include <cstring>

#include "ControlHarness.h"

namespace {

BOOL CALLBACK FindEditor(HWND window, LPARAM found) {
    char cls[32] = {}, text[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, text, sizeof text);
    if (std::strcmp(cls, "LxGraphics") == 0 && std::strcmp(text, "Lx Vantre Reverb") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM found) {
    HWND editor = nullptr;
    if (IsWindowVisible(window)) EnumChildWindows(window, FindEditor, reinterpret_cast<LPARAM>(&editor));
    if (!editor) return TRUE;
    reinterpret_cast<HWND*>(found)[0] = window;
    reinterpret_cast<HWND*>(found)[1] = editor;
    return FALSE;
}

}  // namespace

bool FindEditorInFrame(HWND* frame, HWND* editor) {
    HWND found[2] = {};
    EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(found));
    *frame = found[0];
    *editor = found[1];
    return found[0] != nullptr;
}

void Click(HWND control, int x, int y) {
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void KeyOn(HWND control, WPARAM vk) { SendMessageA(control, WM_KEYDOWN, vk, 1); }

bool InputMeterLit(HWND editor, HMODULE library) {
    HBITMAP unlit = LoadBitmapA(library, MAKEINTRESOURCEA(107));
    const bool lit = Differences(Capture(GetDlgItem(editor, 101)), BitmapPixels(unlit)) > 0;
    DeleteObject(unlit);
    return lit;
}
