// The classes this library creates. Row order is registration order;
// unregistration runs backwards.

#include "DmoRegistration.h"
#include "FactoryTemplate.h"
#include "MftRegistration.h"
#include "ReverbControl.h"
#include "ReverbDmo.h"
#include "ReverbFilter.h"
#include "ReverbMft.h"
#include "ReverbPropertyPage.h"

const CFactoryTemplate g_Templates[] = {
    {L"Lx Vantre Reverb", &CLSID_ReverbFilter, ReverbFilter::CreateInstance, nullptr, nullptr},
    {L"Lx Vantre Reverb Property Page", &CLSID_ReverbPropertyPage, ReverbPropertyPage::CreateInstance, nullptr,
     nullptr},
    // The same reverb for DMO hosts (DirectShow's DMO wrapper, DirectSound's
    // effects) and for Media Foundation.
    {L"Lx Vantre Reverb DMO", &CLSID_ReverbDmo, ReverbDmo::CreateInstance, nullptr, SetupReverbDmo},
    {L"Lx Vantre Reverb MFT", &CLSID_ReverbMft, ReverbMft::CreateInstance, nullptr, SetupReverbMft},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
