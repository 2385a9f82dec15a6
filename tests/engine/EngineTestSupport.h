/*
 * Shared helpers for the engine tests: a factory preset lookup, a seeded noise generator that
 * gives the same float or 16-bit signal on every run, an engine factory that applies a whole
 * record, and one bit per derivation step of the coefficients. Tests build engines with
 * makeEngine, take coefficients() snapshots, and compare them one step at a time with sameStep or
 * all together with sameCoefficients.
 */
#pragma once
// Shared fixtures of the engine tests: records, deterministic signals.

#include <cstdint>
#include <cstring>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"

inline ReverbParams preset(int i) {
    // i must index an existing factory preset; nothing here checks it.
    return FactoryPresets[i];
}

// Deterministic white noise in [-amplitude, amplitude).
class Noise {
public:
    explicit Noise(uint32_t seed = 12345) : state_(seed) {}
    float next(float amplitude = 1.0f) {
        state_ = state_ * 1664525u + 1013904223u;
        // The top 24 bits of the state lie in [0, 2^24); dividing by 2^23 gives [0, 2) and
        // subtracting 1 gives [-1, 1) before scaling, so 0 maps to -amplitude and 2^23 maps to 0.
        return amplitude * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
    }
    std::vector<float> floats(size_t count, float amplitude = 0.5f) {
        std::vector<float> v(count);
        for (float& x : v) x = next(amplitude);
        return v;
    }
    std::vector<int16_t> pcm16(size_t count, float amplitude = 16000.0f) {
        std::vector<int16_t> v(count);
        for (int16_t& x : v) x = static_cast<int16_t>(next(amplitude));
        return v;
    }

private:
    uint32_t state_;
};

// An engine with a record applied whole, as the filter starts streaming.
inline ReverbEngine* makeEngine(int fs, int in, int out, const ReverbParams& p) {
    // The caller owns the returned engine; the tests hold it in a unique_ptr.
    ReverbEngine* e = new ReverbEngine(fs, in, out);
    e->apply(ALL_PARAMS, p);
    return e;
}

// The values apply writes, grouped by the derivation step that writes them.
enum Step {
    MIX = 1 << 0,
    INPUT_GAIN = 1 << 1,
    OUTPUT_GAIN = 1 << 2,
    PATH_LEVELS = 1 << 3,
    LOOP_FILTERS = 1 << 4,
    DIFFUSION = 1 << 5,
    LATE_LOW_PASS = 1 << 6,
    TAP_POSITIONS = 1 << 7,
    LATE_PRE_DELAY = 1 << 8,
    TAP_GAINS = 1 << 9,
    EQUALISER = 1 << 10,
    LATE_SIGNS = 1 << 11,
    // (1 << 12) - 1 = 4095 sets all twelve bits, MIX through LATE_SIGNS.
    ALL_STEPS = (1 << 12) - 1,
};

template <class T>
bool sameBytes(const T& a, const T& b) {
    // Compares the whole object representation, so -0.0 and 0.0 differ and any padding bytes
    // count.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when the values of one step are bit for bit the same.
inline bool sameStep(int step, const ReverbCoefficients& a, const ReverbCoefficients& b) {
    switch (step) {
    case MIX: return sameBytes(a.dry, b.dry) && sameBytes(a.wet, b.wet);
    case INPUT_GAIN: return sameBytes(a.inGain, b.inGain);
    case OUTPUT_GAIN: return sameBytes(a.outGain, b.outGain);
    case PATH_LEVELS: return sameBytes(a.earlyGain, b.earlyGain) && sameBytes(a.lateGain, b.lateGain);
    case LOOP_FILTERS: return sameBytes(a.loop, b.loop);
    case DIFFUSION: return sameBytes(a.diffuserGain, b.diffuserGain);
    case LATE_LOW_PASS: return sameBytes(a.lateLowPass, b.lateLowPass);
    case TAP_POSITIONS: return sameBytes(a.tapDelay, b.tapDelay);
    case LATE_PRE_DELAY: return sameBytes(a.latePreDelay, b.latePreDelay);
    case TAP_GAINS: return sameBytes(a.tapGain, b.tapGain) && sameBytes(a.groupPole, b.groupPole);
    case EQUALISER: return sameBytes(a.equaliser, b.equaliser);
    case LATE_SIGNS: return sameBytes(a.lateSignLeft, b.lateSignLeft) && sameBytes(a.lateSignRight, b.lateSignRight);
    }
    // Reached for any value that is not a single step bit, combined masks included.
    return false;
}

inline bool sameCoefficients(const ReverbCoefficients& a, const ReverbCoefficients& b) {
    for (int step = 1; step <= LATE_SIGNS; step <<= 1)
        if (!sameStep(step, a, b)) return false;
    return true;
}
