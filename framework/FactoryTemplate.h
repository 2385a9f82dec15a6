#pragma once
// One row of the module's table of creatable classes.

#include "Unknown.h"

// Returns the new object's non-delegating IUnknown side, or null with the
// failure in *result.
typedef CUnknown* (*LxCreateFunction)(IUnknown* outer, HRESULT* result);
typedef void (*LxInitRoutine)(BOOL loading, const CLSID* clsid);
// What self-registration does for the class beyond its server keys and its
// filter mapper entry (a DMO's or a transform's own registry): called with
// TRUE after those are written, with FALSE before they are removed. A
// failure ends (un)registration as a failing key would.
typedef HRESULT (*LxSetupRoutine)(BOOL registering, const CLSID* clsid);

struct CFactoryTemplate {
    const WCHAR* name;
    const CLSID* clsid;
    LxCreateFunction create;
    LxInitRoutine init;
    LxSetupRoutine setup;
};

// Defined by the module that links the framework.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
