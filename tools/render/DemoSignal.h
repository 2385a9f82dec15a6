#pragma once
// The built-in demo: a few seconds of clicks, plucked strings and chord
// bursts with silences between them, so that the reverb has room to ring.

#include <vector>

namespace DemoSignal {

constexpr double SECONDS = 7.0;

// Interleaved float samples, mono or stereo, peaks below 0.7.
std::vector<float> render(int rate, int channels);

}  // namespace DemoSignal
