#pragma once
// A control's help text in a small pop-up beside it, where no help viewer
// can show the topic: a plain window with a border and the system's tooltip
// colours, the text wrapped to a readable width. It takes the activation, so
// that the next key, a click anywhere or switching to another window closes
// it, as a help viewer's pop-up closes.

#include <windows.h>

class HelpPopup {
public:
    explicit HelpPopup(HINSTANCE instance);
    ~HelpPopup();

    HelpPopup(const HelpPopup&) = delete;
    HelpPopup& operator=(const HelpPopup&) = delete;

    // Beside the anchor window (right of it, or left where the screen ends),
    // replacing any pop-up already open.
    void Show(HWND anchor, const char* text);
    void Close();

    HWND Window() const { return window; }

    static constexpr const char* CLASS_NAME = "LxHelpPopup";
    // Widest the text runs before it wraps, and the space around it.
    static constexpr int TEXT_WIDTH = 260;
    static constexpr int PADDING = 6;

private:
    static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Paint(HWND wnd);

    HINSTANCE instance;
    HWND window;
};
