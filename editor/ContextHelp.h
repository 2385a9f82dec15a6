#pragma once
// Context help for the property page: the help file beside the module, the
// page topic by default, a control's own pop-up topic for a "What's This?"
// request on a control the pairs table lists. Where the help file is not
// there (none ships, and current systems have no viewer for it) or the
// viewer fails, the control's help text from the module's string table
// shows in a pop-up beside the control instead.

#include <windows.h>

#include "HelpPopup.h"

// (control id, help context id) pairs, ended by (0, 0).
extern const DWORD HelpIdPairs[];

class ContextHelp {
public:
    // fileName replaces the module's own file name in its path.
    ContextHelp(HINSTANCE instance, HWND owner, const char* fileName, const DWORD* pairs);
    // Tells the help viewer to quit.
    virtual ~ContextHelp();

    ContextHelp(const ContextHelp&) = delete;
    ContextHelp& operator=(const ContextHelp&) = delete;

    // null: quit the viewer; otherwise show the topic the request names.
    void show(const HELPINFO* request);

    const char* Path() const { return path; }
    // The pop-up showing a help text, while one is open.
    HWND PopupWindow() const { return popup.Window(); }

    static constexpr DWORD PAGE_TOPIC = 1000;
    static constexpr int MAX_PATH_CHARS = 260;
    // The help text of context id c is string HELP_TEXTS + c; the page's
    // topic has one too, shown for anything without a text of its own.
    static constexpr UINT HELP_TEXTS = 1000;

    // The viewer call, replaceable: a test cannot see into WinHelp.
    using WinHelpFunction = BOOL(WINAPI*)(HWND window, LPCSTR file, UINT command, ULONG_PTR data);
    static WinHelpFunction winHelp;

private:
    bool Listed(int controlId) const;
    bool HelpFileThere() const;
    void ShowText(const HELPINFO* request);

    HINSTANCE instance;
    HWND owner;
    char path[MAX_PATH_CHARS];
    const DWORD* pairs;
    HelpPopup popup;
};
