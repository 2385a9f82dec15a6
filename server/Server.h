#pragma once
// What DllMain hands over to the server on load and unload. The four COM
// entry points themselves are declared by the platform headers.

#include <windows.h>

// Records the module and the platform id, then runs every row's init routine.
void ServerProcessAttach(HINSTANCE module);
// Runs every row's init routine for unloading.
void ServerProcessDetach();
