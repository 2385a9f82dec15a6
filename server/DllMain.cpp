// The library's entry point, behind the runtime's start-up (which has run the
// static initialisers by now).

#include <windows.h>

#include "Server.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(module);
        ServerProcessAttach(module);
        break;
    case DLL_PROCESS_DETACH:
        ServerProcessDetach();
        break;
    default:
        break;
    }
    return TRUE;
}
