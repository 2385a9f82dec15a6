// The classes this library creates. Row order is registration order;
// unregistration runs backwards.

#include "FactoryTemplate.h"
#include "ReverbControl.h"
#include "ReverbFilter.h"
#include "ReverbPropertyPage.h"

const CFactoryTemplate g_Templates[] = {
    {L"Lx Vantre Reverb", &CLSID_ReverbFilter, ReverbFilter::CreateInstance, nullptr},
    {L"Lx Vantre Reverb Property Page", &CLSID_ReverbPropertyPage, ReverbPropertyPage::CreateInstance, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
