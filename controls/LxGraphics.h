#pragma once
// Base of every skinned control and of the editor page: one object owns one
// window of the class "LxGraphics", and one shared window procedure reaches
// the object's handler through its virtual operations.
//
// Controls report to their parent in two ways:
//  - WM_NOTIFY (sent by the shared procedure, only for a non-zero id):
//    NM_SETFOCUS, NM_KILLFOCUS, NM_CLICK, NM_DBLCLK, NM_RCLICK, NM_RDBLCLK;
//  - WM_COMMAND (sent by the controls themselves): wParam = the whole id,
//    lParam = the control's news (a pointer to its float value for slider and
//    dial, mouse-key flags for the display, the state for a button).
//
// F1 on any of these windows sends WM_HELP (HELPINFO_WINDOW, the window and
// its id) to the window itself, whose default processing hands it up to the
// parent: the dialog that hosts the page shows the help.
//
// WM_MOUSEWHEEL: a control whose HandleMessage answers non-zero has used it;
// any other answer passes it on to the parent.
//
// A control that acts on arrow keys answers WM_GETDLGCODE with
// DLGC_WANTARROWS from HandleMessage (the procedure returns that answer), so
// that a dialog hosting the page leaves the arrows to it.
//
// Keyboard focus cues are off for the whole library and need no switch at
// load time: no control draws a focus rectangle or has WS_TABSTOP, and
// buttons ignore keys, so the DLL has nothing to call for it.

#include <windows.h>

// Position and size of a control in its parent's client coordinates.
struct LxBounds {
    int x;
    int y;
    int width;
    int height;
};

class LxGraphics {
public:
    // instance 0: taken from the parent window.
    LxGraphics(HWND parent, int id, HINSTANCE instance);
    virtual ~LxGraphics();

    LxGraphics(const LxGraphics&) = delete;
    LxGraphics& operator=(const LxGraphics&) = delete;

    virtual void OnCreate(CREATESTRUCTA* cs);
    virtual HPALETTE GetPalette();
    virtual LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Unlinks object and window without destroying the window.
    void Detach();

    // Selects and realises the palette for the control's own window and, when
    // entries changed, repaints it and its children. Returns the count changed.
    int RealizeOwnPalette(bool foreground, HWND wnd);

    HWND Window() const { return hwnd; }
    HWND Parent() const { return parent; }
    int Id() const { return id; }
    HINSTANCE Instance() const { return instance; }
    const LxBounds& Bounds() const { return bounds; }

    static constexpr const char* CLASS_NAME = "LxGraphics";
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // style 0: WS_CHILD | WS_VISIBLE; exStyle 0: WS_EX_CONTROLPARENT |
    // WS_EX_NOPARENTNOTIFY; rect null: CW_USEDEFAULT; cls null: the library's
    // own class description. Registers the class once per module.
    HWND Create(DWORD style, DWORD exStyle, const char* text, const LxBounds* rect,
                const WNDCLASSA* cls, void* param);

    HWND hwnd;
    HWND parent;
    HPALETTE palette;  // borrowed from the skin
    HINSTANCE instance;
    int id;
    LxBounds bounds;
    WNDCLASSA windowClass;

};
