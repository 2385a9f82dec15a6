#pragma once
// Filter mapper entries through an object's own IAMovieSetup.

#include <windows.h>

#include "FactoryTemplate.h"

// Creates the row's object through COM (as any host would find it) and has it
// unregister from the filter mapper, then register again. An object that
// has no mapper entry (no IAMovieSetup, or one that needs an owner) is done.
HRESULT RegisterWithMapper(const CFactoryTemplate& row);
HRESULT UnregisterFromMapper(const CFactoryTemplate& row);
