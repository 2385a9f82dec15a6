#include <windows.h>

#include <uuids.h>

#include <string>

#include "FrameworkTest.h"
#include "GainFilter.h"

namespace {

const AMOVIESETUP_MEDIATYPE kAudioAny = {&MEDIATYPE_Audio, &GUID_NULL};
WCHAR kInput[] = L"Input";
WCHAR kOutput[] = L"Output";
const AMOVIESETUP_PIN kPins[] = {
    {kInput, FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"Output", 1, &kAudioAny},
    {kOutput, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, L"Input", 1, &kAudioAny},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_LxTestGain, L"Lx Test Gain", 0x200000, 2, kPins};

// Whether the mapper lists the class among filters taking audio input.
bool MapperLists(const CLSID& clsid) {
    ComPtr<IFilterMapper> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                mapper.putVoid())))
        return false;
    ComPtr<IEnumRegFilters> filters;
    if (FAILED(mapper->EnumMatchingFilters(filters.put(), 0, TRUE, MEDIATYPE_Audio, GUID_NULL, FALSE, FALSE,
                                           GUID_NULL, GUID_NULL)))
        return false;
    REGFILTER* found = nullptr;
    ULONG fetched = 0;
    bool listed = false;
    while (filters->Next(1, &found, &fetched) == S_OK && fetched == 1) {
        if (IsEqualCLSID(found->Clsid, clsid)) listed = true;
        CoTaskMemFree(found);
    }
    return listed;
}

using RegistrationTest = FrameworkTest;

TEST_F(RegistrationTest, RegistersWithTheFilterMapperAndUnregisters) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    gain->setup_ = &kSetup;
    auto setup = ComPtr<GainFilter>(gain).as<IAMovieSetup>(IID_IAMovieSetup);
    ASSERT_TRUE(setup);

    EXPECT_HR(S_OK, setup->Unregister());  // never registered: still fine
    ASSERT_HR(S_OK, setup->Register());
    EXPECT_TRUE(MapperLists(CLSID_LxTestGain));

    // Pins and merit as recorded by the mapper.
    WCHAR clsid[40];
    StringFromGUID2(CLSID_LxTestGain, clsid, 40);
    std::wstring key = std::wstring(L"CLSID\\") + clsid;
    DWORD merit = 0, size = sizeof(merit);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Merit", RRF_RT_REG_DWORD, nullptr,
                                          &merit, &size));
    EXPECT_EQ(0x200000u, merit);
    for (const wchar_t* pin : {L"Input", L"Output"}) {
        HKEY pinKey = nullptr;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\Pins\\" + pin).c_str(), 0, KEY_READ, &pinKey))
            << pin;
        if (pinKey) RegCloseKey(pinKey);
    }

    ASSERT_HR(S_OK, setup->Register());  // again: still one entry
    ASSERT_HR(S_OK, setup->Unregister());
    EXPECT_FALSE(MapperLists(CLSID_LxTestGain));
    EXPECT_HR(S_OK, setup->Unregister());
}

TEST_F(RegistrationTest, NothingToRegisterWithoutSetupData) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    auto setup = ComPtr<GainFilter>(gain).as<IAMovieSetup>(IID_IAMovieSetup);
    EXPECT_HR(S_FALSE, setup->Register());
    EXPECT_HR(S_FALSE, setup->Unregister());
}

}  // namespace
