#pragma once
// The bounds within which the engine promises finite, meaningful output, and
// the tail every host plays after end of stream. The filter refuses
// connections outside the rate bounds; the renderers refuse such files
// before they allocate anything.

#include <cstdint>

#include "ReverbParams.h"

namespace ReverbLimits {

// The early equaliser's peaking sections are designed for centres below
// Nyquist, and the highest centre of the tone rows is 3650 Hz: at 7300 Hz
// and below some rows give sections that are unstable, or not finite where
// the rate is twice a centre (the design divides by the sine of pi). Every
// row is finite and stable from 7301 Hz up; the bound is the lowest rate in
// common use. (The one-pole filters are stable at any rate.)
constexpr int MIN_SAMPLE_RATE = 8000;
// Well above any rate in use (384 kHz); the delay memory grows with the rate.
// The engine builds no network outside these bounds: it stays not ready and
// writes silence.
constexpr int MAX_SAMPLE_RATE = 768000;

inline bool rateSupported(int64_t rate) { return rate >= MIN_SAMPLE_RATE && rate <= MAX_SAMPLE_RATE; }

// The tail is 1.5 times the decay time, never negative and at most
// MAX_TAIL_SECONDS: the editor's longest decay (20.0 s) gives 30 s.
constexpr int64_t MAX_TAIL_SECONDS = 300;

inline int64_t tailFrames(int32_t decayTenths, int64_t rate) {
    if (decayTenths <= 0 || rate <= 0) return 0;
    const int64_t frames = static_cast<int64_t>(decayTenths) * 3 * rate / 20;
    const int64_t cap = MAX_TAIL_SECONDS * rate;
    return frames < cap ? frames : cap;
}

}  // namespace ReverbLimits
