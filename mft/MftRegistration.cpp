#include "MftRegistration.h"

#include <mfapi.h>

#include "MfPlatform.h"

namespace {

const MFT_REGISTER_TYPE_INFO kTypes[] = {
    {MFMediaType_Audio, MFAudioFormat_PCM},
    {MFMediaType_Audio, MFAudioFormat_Float},
};
constexpr UINT32 kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

}  // namespace

HRESULT SetupReverbMft(BOOL registering, const CLSID* clsid) {
    // Without Media Foundation there is no registry to enter and no host
    // that could use the transform.
    if (!MfPlatform::Available()) return S_OK;
    if (registering)
        return MfPlatform::RegisterTransform(*clsid, MFT_CATEGORY_AUDIO_EFFECT, L"Lx Vantre Reverb", 0, kTypeCount,
                                             kTypes, kTypeCount, kTypes);
    const HRESULT hr = MfPlatform::UnregisterTransform(*clsid);
    // Not registered (a second /u) is as good as removed.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
    return hr;
}
