#pragma once
// The transform's entry in Media Foundation's registry: the audio effect
// category, the name "Lx Vantre Reverb", synchronous, audio PCM and float in
// and out. The template table's setup routine for the transform's row.

#include <windows.h>

HRESULT SetupReverbMft(BOOL registering, const CLSID* clsid);
