/*
 * Adds the DMO to, or removes it from, the platform's DMO registry under the audio effect
 * category. The same two partial types, audio PCM and audio IEEE float, serve as both its input
 * and its output types.
 */
#include "DmoRegistration.h"

#include <dmoreg.h>
#include <uuids.h>

namespace {

const DMO_PARTIAL_MEDIATYPE kTypes[] = {
    {MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT},
};
constexpr DWORD kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

}  // namespace

HRESULT SetupReverbDmo(BOOL registering, const CLSID* clsid) {
    if (registering)
        return DMORegister(L"Lx Vantre Reverb", *clsid, DMOCATEGORY_AUDIO_EFFECT, 0, kTypeCount, kTypes, kTypeCount,
                           kTypes);
    // Unregistering needs only the CLSID and the category.
    const HRESULT hr = DMOUnregister(*clsid, DMOCATEGORY_AUDIO_EFFECT);
    // Not registered (a second /u) is as good as removed.
    if (hr == S_FALSE || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
    return hr;
}
