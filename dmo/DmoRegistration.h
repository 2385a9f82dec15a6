#pragma once
// The DMO's entry in the platform's DMO registry: the audio effect category,
// the name "Lx Vantre Reverb", audio PCM and IEEE float in and out. The
// template table's setup routine for the DMO's row.

#include <windows.h>

HRESULT SetupReverbDmo(BOOL registering, const CLSID* clsid);
