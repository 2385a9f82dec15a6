#pragma once
// Registration records: what the filter mapper learns about a filter.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

// Same layouts as the mapper's own pin and media type records.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};
