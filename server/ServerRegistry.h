#pragma once
// The in-process server keys under HKEY_CLASSES_ROOT\CLSID. Failures come
// back as HRESULTs of facility Win32.

#include <windows.h>

// CLSID\{clsid} = name; its InprocServer32 = path, ThreadingModel "Both".
HRESULT RegisterServerKeys(REFCLSID clsid, const WCHAR* name, const WCHAR* path);

// Removes CLSID\{clsid} with everything below it; a key that is not there
// counts as removed.
HRESULT RemoveServerKeys(REFCLSID clsid);

// Whether the other registry view of 64-bit Windows (the 32-bit one for a
// 64-bit process, and the other way round) has an in-process server for the
// class: the DLL of the other architecture serves it.
bool OtherViewServes(REFCLSID clsid);

// Removes parent\name and all its subkeys, depth first. An empty name is
// refused (E_FAIL) so that a caller can never delete the parent itself.
HRESULT DeleteKeyTree(HKEY parent, const WCHAR* name);
