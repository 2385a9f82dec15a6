#pragma once
// Decay times measured from an impulse response, as room acoustics measures
// them: the energy decay curve by backward integration of the squared
// response, in octave bands or over the whole band, and the decay time
// (the time to fall by 60 dB) from a straight line fitted to the curve
// between -5 and -35 dB.

#include <vector>

namespace DecayAnalysis {

// The octave bands measured, by centre frequency.
constexpr int BANDS = 6;
constexpr double BAND_CENTRES[BANDS] = {125, 250, 500, 1000, 2000, 4000};

// The energy decay curve in dB (0 dB at the start) of a response given as
// the energy of each frame.
std::vector<double> decayCurve(const std::vector<double>& energy);

// The decay time in seconds from a decay curve, or 0 where the curve does
// not fall to -35 dB.
double decayTime(const std::vector<double>& curveDb, int rate);

// The response's energy per frame over the channels (interleaved), in the
// octave band around centre (0: the whole band).
std::vector<double> bandEnergy(const std::vector<float>& response, int channels, int rate, double centre);

struct Figures {
    double broadband = 0;
    double bands[BANDS] = {};
    std::vector<double> curve;  // the whole band's decay curve, dB per frame
};

Figures measure(const std::vector<float>& response, int channels, int rate);

}  // namespace DecayAnalysis
