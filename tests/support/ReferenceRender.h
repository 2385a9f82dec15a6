#pragma once
// The reverb filter's own output for a file, as the reference every other
// form (DMO, Media Foundation transform) is held to: the registered filter
// in File Source (Async) -> WAVE parser -> filter -> test sink, with the
// setting these tests give every form.

#include <windows.h>
#include <unknwn.h>

#include <string>
#include <vector>

#include "SampleLayout.h"

// A short decay keeps the tail, and the tests, short: 0.6 s of tail.
constexpr int EFFECT_DECAY_TENTHS = 4;

// Frames of tail after the input: 1.5 times the decay time.
inline size_t EffectTailFrames(DWORD rate) { return static_cast<size_t>(EFFECT_DECAY_TENTHS) * 3 * rate / 20; }

// Gives the reverb behind any of its forms' objects the tests' setting,
// through its IReverbControl. False when the object has none.
bool ConfigureReverb(IUnknown* reverb, int stereoOutput);

// The filter's whole output for the file, tail included, and its layout.
bool RenderWithFilter(const std::wstring& input, int stereoOutput, std::vector<BYTE>* audio, SampleLayout* layout);

// Writes the test signal of a layout as a WAV file; returns the signal.
std::vector<BYTE> WriteTestWav(const std::wstring& path, const SampleLayout& layout, DWORD rate, size_t frames);
