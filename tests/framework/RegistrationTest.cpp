#include <windows.h>

#include <uuids.h>

#include <string>

#include "ClassRegistry.h"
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

using RegistrationTest = FrameworkTest;

TEST_F(RegistrationTest, RegistersWithTheFilterMapperAndUnregisters) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    gain->setup_ = &kSetup;
    auto setup = ComPtr<GainFilter>(gain).as<IAMovieSetup>(IID_IAMovieSetup);
    ASSERT_TRUE(setup);

    EXPECT_HR(S_OK, setup->Unregister());  // never registered: still fine
    ASSERT_HR(S_OK, setup->Register());
    // Listed (under its class id: the test writes no server key to name it).
    EXPECT_EQ(1u, MapperAudioFilters(CLSID_LxTestGain).size());

    // Pins and merit as recorded by the mapper.
    const std::wstring key = ClassKey(CLSID_LxTestGain);
    DWORD merit = 0;
    EXPECT_TRUE(ClassesRootDword(key, L"Merit", merit));
    EXPECT_EQ(0x200000u, merit);
    for (const wchar_t* pin : {L"Input", L"Output"})
        EXPECT_TRUE(ClassesRootKeyExists(key + L"\\Pins\\" + pin)) << pin;

    ASSERT_HR(S_OK, setup->Register());  // again: still one entry
    EXPECT_EQ(1u, MapperAudioFilters(CLSID_LxTestGain).size());
    ASSERT_HR(S_OK, setup->Unregister());
    EXPECT_TRUE(MapperAudioFilters(CLSID_LxTestGain).empty());
    EXPECT_HR(S_OK, setup->Unregister());
}

TEST_F(RegistrationTest, NothingToRegisterWithoutSetupData) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    auto setup = ComPtr<GainFilter>(gain).as<IAMovieSetup>(IID_IAMovieSetup);
    EXPECT_HR(S_FALSE, setup->Register());
    EXPECT_HR(S_FALSE, setup->Unregister());
}

}  // namespace
