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
    : instance(moduleInstance), owner(ownerWindow), path{}, pairs(table) {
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

void ContextHelp::show(const HELPINFO* request) {
    if (!winHelp) return;
    if (!request) {
        winHelp(owner, path, HELP_QUIT, 0);
        return;
    }
    if (request->iContextType == HELPINFO_WINDOW && Listed(request->iCtrlId)) {
        winHelp(static_cast<HWND>(request->hItemHandle), path, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
        return;
    }
    winHelp(owner, path, HELP_CONTEXT, PAGE_TOPIC);
}
