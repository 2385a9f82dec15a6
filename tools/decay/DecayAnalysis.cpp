#include "DecayAnalysis.h"

#include <cmath>

namespace DecayAnalysis {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FIT_FROM_DB = -5, FIT_TO_DB = -35;

// An octave-wide band-pass (two equal second-order sections in cascade).
struct BandPass {
    double b0, b2, a1, a2;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};

    BandPass(double centre, int rate) {
        const double w = 2 * PI * centre / rate, q = std::sqrt(2.0);
        const double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double operator()(double x) {
        for (int s = 0; s < 2; ++s) {
            const double y = b0 * x + b2 * x2[s] - a1 * y1[s] - a2 * y2[s];
            x2[s] = x1[s];
            x1[s] = x;
            y2[s] = y1[s];
            y1[s] = y;
            x = y;
        }
        return x;
    }
};

}  // namespace

std::vector<double> decayCurve(const std::vector<double>& energy) {
    std::vector<double> curve(energy.size());
    double sum = 0;
    for (size_t i = energy.size(); i-- > 0;) {
        sum += energy[i];
        curve[i] = sum;
    }
    const double total = sum > 0 ? sum : 1;
    for (double& v : curve) v = v > 0 ? 10 * std::log10(v / total) : -400;
    return curve;
}

double decayTime(const std::vector<double>& curve, int rate) {
    size_t from = 0;
    while (from < curve.size() && curve[from] > FIT_FROM_DB) ++from;
    size_t to = from;
    while (to < curve.size() && curve[to] > FIT_TO_DB) ++to;
    if (to >= curve.size() || to <= from + 1) return 0;
    // Least squares over the frames between the two levels.
    double st = 0, sy = 0, stt = 0, sty = 0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double t = static_cast<double>(i) / rate;
        st += t;
        sy += curve[i];
        stt += t * t;
        sty += t * curve[i];
    }
    const double slope = (n * sty - st * sy) / (n * stt - st * st);
    return slope < 0 ? -60 / slope : 0;
}

std::vector<double> bandEnergy(const std::vector<float>& response, int channels, int rate, double centre) {
    const size_t frames = response.size() / channels;
    std::vector<double> energy(frames, 0.0);
    for (int c = 0; c < channels; ++c) {
        BandPass filter(centre > 0 ? centre : 1000, rate);
        for (size_t f = 0; f < frames; ++f) {
            const double x = response[f * channels + c];
            const double y = centre > 0 ? filter(x) : x;
            energy[f] += y * y;
        }
    }
    return energy;
}

Figures measure(const std::vector<float>& response, int channels, int rate) {
    Figures f;
    f.curve = decayCurve(bandEnergy(response, channels, rate, 0));
    f.broadband = decayTime(f.curve, rate);
    for (int b = 0; b < BANDS; ++b)
        f.bands[b] = decayTime(decayCurve(bandEnergy(response, channels, rate, BAND_CENTRES[b])), rate);
    return f;
}

}  // namespace DecayAnalysis
