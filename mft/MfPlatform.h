#pragma once
// The few Media Foundation platform functions the transform needs, bound at
// run time: the library must load (and its filter work) on systems without
// Media Foundation, where mfplat.dll is missing. Loaded from the system
// folder only, once, and kept for the life of the process.

#include <windows.h>
#include <mfapi.h>
#include <mfobjects.h>

namespace MfPlatform {

// False when mfplat.dll or one of the functions is not there.
bool Available();

// As the platform's functions; E_NOTIMPL when it is not available.
HRESULT CreateMediaType(IMFMediaType** type);
HRESULT RegisterTransform(const CLSID& clsid, const GUID& category, const WCHAR* name, UINT32 flags,
                          UINT32 inputCount, const MFT_REGISTER_TYPE_INFO* inputs, UINT32 outputCount,
                          const MFT_REGISTER_TYPE_INFO* outputs);
HRESULT UnregisterTransform(const CLSID& clsid);

}  // namespace MfPlatform
