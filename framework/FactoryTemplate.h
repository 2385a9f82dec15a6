#pragma once
// One row of the module's table of creatable classes.

#include "Unknown.h"

// Returns the new object's non-delegating IUnknown side, or null with the
// failure in *result.
typedef CUnknown* (*LxCreateFunction)(IUnknown* outer, HRESULT* result);
typedef void (*LxInitRoutine)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
    const WCHAR* name;
    const CLSID* clsid;
    LxCreateFunction create;
    LxInitRoutine init;
};

// Defined by the module that links the framework.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
