#include "ContextHelp.h"

#include <cstring>

// Every listed control's topic is its own id; sliders 114 to 116 have none
// and get the page topic.
const DWORD HelpIdPairs[] = {
    108, 108, 120, 120, 101, 101, 102, 102, 103, 103, 104, 104, 105, 105, 106, 106, 107, 107,
    108, 108, 109, 109, 110, 110, 111, 111, 112, 112, 113, 113, 117, 117, 118, 118, 119, 119,
    120, 120, 121, 121, 122, 122, 123, 123, 124, 124, 125, 125, 0,   0,
};

ContextHelp::WinHelpFunction ContextHelp::winHelp = WinHelpA;

ContextHelp::ContextHelp(HINSTANCE moduleInstance, HWND ownerWindow, const char* fileName, const DWORD* table)
    : instance(moduleInstance), owner(ownerWindow), path{}, pairs(table), popup(moduleInstance) {
    if (!fileName) fileName = "";
    const size_t nameLength = std::strlen(fileName);
    char module[MAX_PATH_CHARS];
    const DWORD length = GetModuleFileNameA(instance, module, sizeof module);
    // The directory is what follows; a module path that was cut short or
    // leaves no room for the name gives the bare name, never a cut path.
    size_t directory = 0;
    if (length > 0 && length < sizeof module) {
        for (DWORD i = 0; i < length; ++i)
            if (module[i] == '\\' || module[i] == ':') directory = i + 1;
    }
    if (directory + nameLength >= sizeof path) directory = 0;
    if (nameLength >= sizeof path) return;
    std::memcpy(path, module, directory);
    std::memcpy(path + directory, fileName, nameLength + 1);
}

ContextHelp::~ContextHelp() { show(nullptr); }

bool ContextHelp::Listed(int controlId) const {
    if (!pairs) return false;
    for (const DWORD* pair = pairs; pair[0] != 0; pair += 2)
        if (pair[0] == static_cast<DWORD>(controlId)) return true;
    return false;
}

bool ContextHelp::HelpFileThere() const {
    const DWORD attributes = path[0] ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ContextHelp::show(const HELPINFO* request) {
    if (!request) {
        popup.Close();
        if (winHelp) winHelp(owner, path, HELP_QUIT, 0);
        return;
    }
    // Without the file the viewer could only open itself empty, or not at all.
    if (winHelp && HelpFileThere()) {
        BOOL shown;
        if (request->iContextType == HELPINFO_WINDOW && Listed(request->iCtrlId))
            shown = winHelp(static_cast<HWND>(request->hItemHandle), path, HELP_WM_HELP,
                            reinterpret_cast<ULONG_PTR>(pairs));
        else
            shown = winHelp(owner, path, HELP_CONTEXT, PAGE_TOPIC);
        if (shown) return;
    }
    ShowText(request);
}

void ContextHelp::ShowText(const HELPINFO* request) {
    const bool control = request->iContextType == HELPINFO_WINDOW;
    HWND anchor = control && IsWindow(static_cast<HWND>(request->hItemHandle))
                      ? static_cast<HWND>(request->hItemHandle)
                      : owner;
    char text[512] = "";
    // A control's own text, else the page's.
    if (!control || request->iCtrlId <= 0 || request->iCtrlId >= static_cast<int>(PAGE_TOPIC) ||
        LoadStringA(instance, HELP_TEXTS + static_cast<UINT>(request->iCtrlId), text, sizeof text) <= 0)
        LoadStringA(instance, HELP_TEXTS + PAGE_TOPIC, text, sizeof text);
    if (text[0]) popup.Show(anchor, text);
}
