#pragma once
// A real top-level window that hosts controls under test and records what
// they tell it (WM_COMMAND and WM_NOTIFY), the skin loaded from this test
// program's own resources, and pixel capture of a control's window.

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "LxBitmapSet.h"

struct Event {
    enum Kind { COMMAND, NOTIFY } kind;
    int id;
    LPARAM lParam;
    float value;  // what a float-pointer lParam pointed at when it arrived
    UINT code;    // NOTIFY: NMHDR code
    HWND from;    // NOTIFY: NMHDR hwndFrom
};

class TestParent {
public:
    TestParent();
    ~TestParent();
    HWND Window() const { return hwnd; }

    // The lParam of WM_COMMAND from these ids points at a float.
    void ReportsFloat(int id) { floatIds.insert(id); }
    std::vector<Event> Commands(int id = -1) const;
    std::vector<Event> Notifies(int id = -1) const;
    std::vector<float> Values(int id) const;
    std::vector<LPARAM> Params(int id) const;
    void Clear() { events.clear(); }
    // Forgets recorded events, hooks and float ids: a fresh start for a test.
    void Reset();

    // Runs inside the parent's WM_COMMAND handling, after recording.
    std::function<void(const Event&)> onCommand;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd;
    std::set<int> floatIds;
    std::vector<Event> events;
};

// One parent window for the whole program: making and destroying top-level
// windows under Wine costs seconds each.
TestParent& SharedParent();

// The 34 skin ids in the editor's order.
extern const int SKIN_IDS[34];
LxBitmapSet& Skin();

struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> rgb;  // RGB(), top row first
    COLORREF at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};
// What the window shows now (painted first if anything is pending).
Pixels Capture(HWND wnd);
// A bitmap's pixels as the screen shows them.
Pixels BitmapPixels(HBITMAP bmp);
// (dst & mask) | image at (x, y): a masked overlay as the controls draw it.
void Overlay(Pixels& dst, const Pixels& image, const Pixels& mask, int x, int y);
// Copies columns [x0, x1) x rows [y0, y1) of src into dst at the same place.
void CopyRect(Pixels& dst, const Pixels& src, int x0, int y0, int x1, int y1);
// Copies w x h pixels from (srcX, srcY) of src to (x, y) of dst, leaving out
// what falls outside either.
void CopyArea(Pixels& dst, const Pixels& src, int x, int y, int w, int h, int srcX, int srcY);
// Number of pixels that differ.
int Differences(const Pixels& a, const Pixels& b);

// Message helpers: mouse coordinates in the control's client area.
void Press(HWND wnd, int x, int y, WPARAM keys = 0);
void Move(HWND wnd, int x, int y, WPARAM keys = MK_LBUTTON);
void Release(HWND wnd, int x, int y, WPARAM keys = 0);
void Key(HWND wnd, WPARAM vk);
// One WM_MOUSEWHEEL of delta (120 a notch, positive away from the user),
// the pointer over the window's centre.
void Wheel(HWND wnd, int delta, WPARAM keys = 0);
// Dispatches messages (timers included) for about ms milliseconds.
void PumpFor(DWORD ms);
