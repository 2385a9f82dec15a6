// The DMO as DirectSound's per-buffer effect: a secondary buffer with
// DSBCAPS_CTRLFX, SetFX with the DMO's class, GetObjectInPath for its
// IReverbControl, played on a device without hardware (dsound-test sets up
// ALSA's file plugin, and hands over the file through LX_PLAYED_FILE).
// DirectSound mixes and converts what it plays, so its output cannot be
// held to the filter's bit for bit: the effect must run (its meters move)
// and what was played must carry the reverb, sound after a burst that is
// followed by silence, which the dry burst does not have.

#include <windows.h>
#include <dsound.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "FrameworkTest.h"
#include "ReferenceRender.h"
#include "LibraryTest.h"
#include "ReverbControl.h"
#include "WavFile.h"

namespace {

constexpr DWORD RATE = 44100;
constexpr DWORD BURST_FRAMES = RATE / 10;
constexpr DWORD BUFFER_FRAMES = RATE;

const IID kIID_IDirectSoundBuffer8 = {0x6825a449, 0x7524, 0x4d82, {0x92, 0x0f, 0x50, 0xe3, 0x6a, 0xb3, 0xab, 0x1e}};
const GUID kGUID_All_Objects = {0xaa114de5, 0xc262, 0x4169, {0xa1, 0xc8, 0x23, 0xd6, 0x98, 0xcc, 0x73, 0xb5}};

// Wine picks its audio driver from this value; ALSA is the one dsound-test
// gives a device. The prefix's own value comes back afterwards.
class AudioDriverChoice {
public:
    AudioDriverChoice() {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof(saved_);
        hadValue_ = RegQueryValueExW(key_, L"Audio", nullptr, nullptr, reinterpret_cast<BYTE*>(saved_), &size) ==
                    ERROR_SUCCESS;
        const WCHAR alsa[] = L"alsa";
        RegSetValueExW(key_, L"Audio", 0, REG_SZ, reinterpret_cast<const BYTE*>(alsa), sizeof(alsa));
    }
    ~AudioDriverChoice() {
        if (hadValue_)
            RegSetValueExW(key_, L"Audio", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved_),
                           static_cast<DWORD>((wcslen(saved_) + 1) * sizeof(WCHAR)));
        else
            RegDeleteValueW(key_, L"Audio");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    WCHAR saved_[64] = {};
    bool hadValue_ = false;
};

class DirectSoundTest : public LibraryTest {};

// The played file's frames (16-bit stereo) as the level of each 10 ms.
std::vector<double> Levels(const std::vector<BYTE>& raw) {
    std::vector<double> levels;
    const size_t window = RATE / 100 * 4;
    for (size_t at = 0; at + window <= raw.size(); at += window) {
        double peak = 0;
        for (size_t i = at; i < at + window; i += 2)
            peak = std::max(peak, std::fabs(static_cast<double>(static_cast<int16_t>(raw[i] | raw[i + 1] << 8))));
        levels.push_back(peak / 32768.0);
    }
    return levels;
}

TEST_F(DirectSoundTest, TheEffectRunsOnAPlayingBufferAndRingsOn) {
    const char* played = std::getenv("LX_PLAYED_FILE");
    ASSERT_NE(nullptr, played) << "run by dsound-test, which sets up the device";
    AudioDriverChoice alsa;

    ComPtr<IDirectSound8> sound;
    ASSERT_HR(S_OK, DirectSoundCreate8(nullptr, sound.put(), nullptr));
    ASSERT_HR(S_OK, sound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY));

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = RATE * 4;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLFX | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = BUFFER_FRAMES * 4;
    desc.lpwfxFormat = &format;
    ComPtr<IDirectSoundBuffer> plain;
    ASSERT_HR(S_OK, sound->CreateSoundBuffer(&desc, plain.put(), nullptr));
    auto buffer = plain.as<IDirectSoundBuffer8>(kIID_IDirectSoundBuffer8);
    ASSERT_TRUE(buffer);

    // A burst of noise, then silence to the buffer's end.
    void* data = nullptr;
    DWORD bytes = 0;
    ASSERT_HR(S_OK, buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
    auto* samples = static_cast<int16_t*>(data);
    uint32_t seed = 7;
    for (DWORD i = 0; i < bytes / 2; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples[i] = i < BURST_FRAMES * 2 ? static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 3 : 0;
    }
    buffer->Unlock(data, bytes, nullptr, 0);

    DSEFFECTDESC effect{};
    effect.dwSize = sizeof(effect);
    effect.guidDSFXClass = CLSID_ReverbDmo;
    DWORD result = DSFXR_UNKNOWN;
    ASSERT_HR(S_OK, buffer->SetFX(1, &effect, &result));
    EXPECT_TRUE(result == DSFXR_LOCSOFTWARE || result == DSFXR_LOCHARDWARE) << "SetFX result " << result;

    ComPtr<IReverbControl> control;
    ASSERT_HR(S_OK, buffer->GetObjectInPath(kGUID_All_Objects, 0, IID_IReverbControl, control.putVoid()));
    ASSERT_TRUE(ConfigureReverb(control.get(), 1));
    // A longer decay than the other forms' tests: the mixer works ahead of
    // the clock, and the tail must still ring when the meters are read.
    ReverbParamsEx record{};
    control->GetParameters(ALL_PARAMS, &record);
    record.params.decayTenths = 20;
    control->SetParameter(ALL_PARAMS, &record);
    WAVEFORMATEX connected{};
    EXPECT_HR(S_OK, control->GetMediaFormat(&connected, 0)) << "DirectSound gave the DMO its format";

    ASSERT_HR(S_OK, buffer->Play(0, 0, 0));
    // Meters read after the burst has passed: the input is silent, the
    // output still rings.
    Sleep(200);
    float in[2] = {}, out[2] = {};
    control->GetLevels(in, 2, out, 2);
    Sleep(300);
    float tailIn[2] = {}, tailOut[2] = {};
    control->GetLevels(tailIn, 2, tailOut, 2);
    Sleep(600);
    buffer->Stop();
    std::printf("levels while the burst played: in %.3f out %.3f; in the tail: in %.4f out %.4f\n", in[0], out[0],
                tailIn[0], tailOut[0]);
    EXPECT_GT(in[0], 0.05f) << "the effect saw the burst";
    EXPECT_GT(tailOut[0], 0.001f) << "the effect rings on after the burst";
    EXPECT_GT(tailOut[0], 10 * tailIn[0]) << "in the tail the output is the reverb's, not the input's";

    control.reset();
    buffer.reset();
    plain.reset();
    sound.reset();

    // What Wine's mixer wrote: the burst, then sound where the dry buffer
    // is silent.
    std::wstring file;
    for (const char* c = played; *c; ++c) file += static_cast<wchar_t>(*c);
    const std::vector<BYTE> raw = ReadFileBytes(file);
    const std::vector<double> levels = Levels(raw);
    size_t start = 0;
    while (start < levels.size() && levels[start] < 0.05) ++start;
    ASSERT_LT(start, levels.size()) << "nothing was played (" << raw.size() << " bytes)";
    // 100 ms of burst; 150 to 300 ms after its start the dry signal is silent.
    double after = 0;
    for (size_t w = start + 15; w < start + 30 && w < levels.size(); ++w) after = std::max(after, levels[w]);
    std::printf("played %zu bytes; burst at %zu ms; peak 50 to 200 ms after the burst: %.4f\n", raw.size(),
                start * 10, after);
    EXPECT_GT(after, 0.002) << "what was played carries no reverb after the burst";
}

}  // namespace
