/*
 * Synthesizes the built-in demo: each voice (click, plucked string, chord, snare) is made as a
 * mono float vector, added by a Mixer into left and right buses at a start time and a pan, and the
 * buses are then interleaved for the requested channel count. The noise generator keeps its seed
 * in file-level state, so render resets it first and every call yields identical samples.
 */
#include "DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DemoSignal {

namespace {

constexpr double PI = 3.14159265358979323846;

class Mixer {
public:
    Mixer(int rate, size_t frames) : rate_(rate), left_(frames), right_(frames) {}

    // Adds a mono voice at time t (seconds), panned from 0 (left) to 1 (right).
    void add(const std::vector<float>& voice, double t, double pan) {
        // Samples that would fall past the end of the mix are dropped, so a voice starting near
        // SECONDS is cut short. The pan gains follow a quarter cosine and sine: pan 0.5 gives
        // about 0.707 on each side, which keeps the power constant.
        const size_t start = static_cast<size_t>(t * rate_);
        const float l = static_cast<float>(std::cos(pan * PI / 2)), r = static_cast<float>(std::sin(pan * PI / 2));
        for (size_t i = 0; i < voice.size() && start + i < left_.size(); ++i) {
            left_[start + i] += l * voice[i];
            right_[start + i] += r * voice[i];
        }
    }

    std::vector<float> interleave(int channels) const {
        std::vector<float> out(left_.size() * channels);
        for (size_t i = 0; i < left_.size(); ++i) {
            // Any channel count other than 2 is treated as mono, the average of both buses.
            if (channels == 2) {
                out[2 * i] = left_[i];
                out[2 * i + 1] = right_[i];
            } else {
                out[i] = 0.5f * (left_[i] + right_[i]);
            }
        }
        return out;
    }

    int rate() const { return rate_; }

private:
    int rate_;
    std::vector<float> left_, right_;
};

uint32_t seed = 1;

// A linear congruential step: the top 24 bits divided by 2^23 lie in [0, 2), and subtracting 1
// shifts them to [-1, 1).
float noise() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

std::vector<float> click(int rate) {
    std::vector<float> v(static_cast<size_t>(rate * 0.004));
    for (size_t i = 0; i < v.size(); ++i) v[i] = 0.7f * std::exp(-static_cast<float>(i) / (rate * 0.0004f));
    return v;
}

// Karplus-Strong string: a noise burst circulating through an averaging loop.
std::vector<float> pluck(int rate, double hz, double seconds) {
    // The loop length sets the pitch. At 44100 Hz and 220 Hz it is 200 samples, and it is at least
    // 2 so that the neighbour average has two entries.
    const size_t period = std::max<size_t>(2, static_cast<size_t>(rate / hz));
    std::vector<float> loop(period);
    for (float& x : loop) x = 0.5f * noise();
    std::vector<float> v(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t k = i % period;
        v[i] = loop[k];
        // Each pass averages neighbours, which acts as a low-pass, and scales by 0.996, so high
        // partials fade first and the tone dies away.
        loop[k] = 0.996f * 0.5f * (loop[k] + loop[(k + 1) % period]);
    }
    return v;
}

// A few harmonics of each note under a sharp attack and an exponential decay.
std::vector<float> chord(int rate, const std::vector<double>& notes, double seconds) {
    std::vector<float> v(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A linear rise over 5 ms, then a decay with a time constant of 0.3 of the length; the
        // third harmonic weighs 1/9 of the fundamental.
        const double env = std::min(1.0, t / 0.005) * std::exp(-t / (seconds * 0.3));
        double s = 0;
        for (double f : notes)
            for (int h = 1; h <= 3; ++h) s += std::sin(2 * PI * f * h * t) / (h * h);
        v[i] = static_cast<float>(0.12 * env * s);
    }
    return v;
}

std::vector<float> snare(int rate) {
    std::vector<float> v(static_cast<size_t>(rate * 0.12));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.5f * noise() * std::exp(-static_cast<float>(i) / (rate * 0.025f));
    return v;
}

}  // namespace

std::vector<float> render(int rate, int channels) {
    seed = 1;
    Mixer m(rate, static_cast<size_t>(rate * SECONDS));
    m.add(click(rate), 0.0, 0.5);
    m.add(click(rate), 0.5, 0.0);
    m.add(click(rate), 0.75, 1.0);
    const double arpeggio[] = {220.0, 261.63, 329.63, 440.0, 523.25};
    for (int k = 0; k < 5; ++k) m.add(pluck(rate, arpeggio[k], 1.0), 1.3 + 0.18 * k, 0.2 + 0.15 * k);
    m.add(chord(rate, {174.61, 220.0, 261.63, 349.23}, 0.35), 3.4, 0.4);
    m.add(snare(rate), 4.2, 0.6);
    m.add(chord(rate, {130.81, 196.0, 261.63, 329.63}, 0.35), 4.45, 0.6);
    m.add(pluck(rate, 98.0, 1.5), 4.45, 0.5);
    return m.interleave(channels);
}

}  // namespace DemoSignal
