// apply: every gain, position and coefficient of the network, derived from a
// record and the sample rate. Bounded work, no allocation.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ReverbEngine.h"
#include "ReverbMath.h"

using namespace ReverbTables;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double PI_MIX = 3.14159265359;  // the mix law keeps this rounded value
constexpr double LN2 = 0.69314718055994530942;

double trim(int t, double lo, double hi) {
    return t <= 0 ? 1.0 + lo * t : 1.0 + hi * t;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Gains and levels in dB are taken as at most this: a gain of 10^6, far
// beyond any setting (the editor's gains end at 0 dB), while every path's
// product of gains stays far from the float range even for 16-bit input in
// sample units. Large negative values are left alone: they only make 0.
constexpr int64_t MAX_LEVEL_DB = 120;

int64_t level(int32_t db) {
    return std::min<int64_t>(db, MAX_LEVEL_DB);
}

// Decay times beyond this (10^5 s) are an endless sustain already; much
// longer ones, multiplied by a large trim, would round a band's loop gain
// to exactly 1 and stop it from decaying at all.
constexpr int32_t MAX_DECAY_TENTHS = 1000000;

// Truncation toward zero of a percentage that only absurd trims push past
// the 32-bit range; saturating keeps the integer steps defined.
int64_t truncPercent(double x) {
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<int64_t>(x);
}

}  // namespace

double ReverbEngine::onePole(double hz) const {
    return ReverbMath::exp(w_ * hz);
}

int ReverbEngine::apply(ParamId id, const ReverbParams& p) {
    switch (id) {
    case ALL_PARAMS:
        deriveMix(p);
        deriveInputGain(p);
        deriveOutputGain(p);
        [[fallthrough]];
    case PRESET_PARAMS:
        deriveLoopFilters(p);
        deriveDiffusion(p);
        derivePathLevels(p);
        deriveLatePreDelay(p);
        deriveTapPositions(p, 0);
        deriveTapPositions(p, 1);
        deriveLateLowPass(p);
        deriveTapGains(p);
        deriveEqualiser(p);
        deriveLateSigns();
        return 1;
    case 0:
        deriveMix(p);
        return 1;
    case 1:
        deriveInputGain(p);
        return 1;
    case 2:
        deriveOutputGain(p);
        return 1;
    case 3:
    case 8:
    case 9:
        deriveLoopFilters(p);
        deriveDiffusion(p);
        return 1;
    case 5:
    case 14:
    case 18:
        derivePathLevels(p);
        return 1;
    case 6:
    case 7:
        deriveLoopFilters(p);
        deriveDiffusion(p);
        deriveLateLowPass(p);
        deriveEqualiser(p);
        deriveTapGains(p);
        return 1;
    case 10:
        deriveLatePreDelay(p);
        return 1;
    case 11:
        deriveDiffusion(p);
        return 1;
    case 12:
    case 13:
        derivePathLevels(p);
        deriveLatePreDelay(p);
        deriveTapPositions(p, 0);
        deriveTapPositions(p, 1);
        deriveTapGains(p);
        deriveEqualiser(p);
        return 1;
    case 15:
    case 16:
        deriveEqualiser(p);
        deriveTapGains(p);
        return 1;
    case 17:
        deriveTapPositions(p, 0);
        deriveTapPositions(p, 1);
        return 1;
    default:  // 4 names no field; anything else is not an identifier
        return 0;
    }
}

// Equal-power crossfade.
void ReverbEngine::deriveMix(const ReverbParams& p) {
    const double m = 0.01 * p.mixPercent;
    c_.dry = static_cast<float>(ReverbMath::cos(PI_MIX / 2 * m));
    c_.wet = static_cast<float>(ReverbMath::cos(PI_MIX / 2 * (1 - m)));
}

void ReverbEngine::deriveInputGain(const ReverbParams& p) {
    c_.inGain = static_cast<float>(ReverbMath::pow10(0.05 * level(p.inputGainDb)));
}

void ReverbEngine::deriveOutputGain(const ReverbParams& p) {
    c_.outGain = static_cast<float>(ReverbMath::pow10(0.05 * level(p.outputGainDb)));
}

void ReverbEngine::derivePathLevels(const ReverbParams& p) {
    const RoomModel& m = roomModel(p.roomType, p.roomSize);
    const int64_t early = level(p.earlyLevelDb) + m.earlyLevelDb + level(p.reverbLevelDb) - 14;
    const int64_t late = level(p.lateLevelDb) + level(p.reverbLevelDb) - 5;
    c_.earlyGain = static_cast<float>(ReverbMath::pow10(early / 20.0));
    c_.lateGain = static_cast<float>(0.25 * ReverbMath::pow10(late / 20.0));
}

// Each band loses 60 dB in its own decay time; a loop of tau seconds gets
// the matching fraction of that at DC, between the crossovers and near Nyquist.
void ReverbEngine::deriveLoopFilters(const ReverbParams& p) {
    const double tenth = 0.1f, lo1 = 0.01f, hi2 = 0.02f;  // single-precision constants
    const LoDampRow& lo = loDampRow(p.loDampIndex);
    const HiDampRow& hi = hiDampRow(p.hiDampIndex);
    const double t = tenth * std::min(p.decayTenths, MAX_DECAY_TENTHS);
    const double tLow = std::max(lo.ratioPercent * trim(p.loDampTrim, lo1, hi2) * t * lo1, 0.2);
    const double tMid = std::max(t, 0.2);
    const double tHigh = std::max(hi.ratioPercent * trim(p.hiDampTrim, lo1, hi2) * t * lo1, 0.2);
    const double b = onePole(lo.crossoverHz);
    const double a = onePole(hi.crossoverHz);
    for (int i = 0; i < LATE_LINES; ++i) {
        const double tau = lateTimesA[i];
        const double gLow = ReverbMath::pow10(-3 * tau / tLow);
        const double gMid = ReverbMath::pow10(-3 * tau / tMid);
        const double gHigh = ReverbMath::pow10(-3 * tau / tHigh);
        LoopFilterCoefficients& f = c_.loop[i];
        f.lowGain = (1 - b) * (gLow - gMid);
        f.lowPole = b;
        f.highGain = (1 - a) * (gMid - gHigh);
        f.highPole = a;
        f.direct = gHigh;
    }
}

void ReverbEngine::deriveDiffusion(const ReverbParams& p) {
    const int64_t rLo = truncPercent(trim(p.loDampTrim, 0.01, 0.02) * loDampRow(p.loDampIndex).ratioPercent);
    const int64_t rHi = truncPercent(trim(p.hiDampTrim, 0.01, 0.02) * hiDampRow(p.hiDampIndex).ratioPercent);
    int64_t d = p.decayTenths;
    if (rLo > 100 || rHi > 100) d = std::max(rLo, rHi) * d / 100;
    double x = d < 71 ? 0.67272 * d : 0.1801801 * d + 35;
    x += p.diffusionTrim;
    x = std::min(std::max(x, 1.0), 99.0);
    c_.diffuserGain = ReverbMath::pow(0.01 * x, 0.3333);
}

void ReverbEngine::deriveLateLowPass(const ReverbParams& p) {
    const double f = hiDampRow(p.hiDampIndex).lowPassHz * trim(p.hiDampTrim, 0.005, 0.01);
    // A trim below -100 % would put the pole above 1 and the filter would
    // run away; a cutoff of 0 Hz is as far as it goes.
    const double k = onePole(std::max(f, 0.0));
    c_.lateLowPass.gain = 1 - k;
    c_.lateLowPass.pole = k;
}

// Integer sample positions; the close pairs of the table keep their absolute
// spacing at every room size.
void ReverbEngine::deriveTapPositions(const ReverbParams& p, int channel) {
    const RoomModel& m = roomModel(p.roomType, p.roomSize);
    const int64_t s = m.sizePercent;
    const int64_t e = clamp64(int64_t(m.earlyPreDelayMs) + p.earlyDelayMs, 0, 100);
    const int64_t u = fs_ / 100;
    const int64_t limit = fs_ < 1 ? 0 : static_cast<int64_t>(0.3 * fs_);
    const EarlyTap* taps = earlyTapRows(channel, p.roomType);
    for (int j = 0; j < TAPS_PER_CHANNEL; ++j) {
        const int64_t t = taps[j].timeTenthsMs;
        int64_t d;
        if (j % 2 == 0 || t - taps[j - 1].timeTenthsMs > 10) {
            d = s * t * u / 10000;
        } else {
            const int64_t prev = taps[j - 1].timeTenthsMs;
            d = s * prev * u / 10000 + u * (t - prev) / 100;
        }
        d = d + e * u / 10;
        d = clamp64(d, 0, limit);
        c_.tapDelay[channel][clampIndex(taps[j].slot, TAPS_PER_CHANNEL)] = static_cast<int>(d);
    }
}

void ReverbEngine::deriveLatePreDelay(const ReverbParams& p) {
    const RoomModel& m = roomModel(p.roomType, p.roomSize);
    const int64_t ms = clamp64(int64_t(m.latePreDelayMs) + p.lateDelayMs, 0, 200);
    const int64_t limit = fs_ < 1 ? 0 : static_cast<int64_t>(0.3 * fs_);
    const int64_t d = static_cast<int64_t>(static_cast<double>(ms * fs_) * 0.001);
    c_.latePreDelay = static_cast<int>(clamp64(d, 0, limit));
}

void ReverbEngine::deriveTapGains(const ReverbParams& p) {
    const RoomModel& m = roomModel(p.roomType, p.roomSize);
    const bool ownTone = p.earlyToneIndex > 0;
    const int row = ownTone ? p.earlyToneIndex - 1 : p.hiDampIndex;
    const int toneTrim = ownTone ? p.earlyToneTrim : 0;
    const double base = 0.01 * earlyToneRow(p.roomType, row).tonePercent * 0.01 *
                        m.earlyTonePercent * trim(toneTrim, 0.015, 0.02);
    for (int ch = 0; ch < 2; ++ch) {
        const EarlyTap* taps = earlyTapRows(ch, p.roomType);
        for (int j = 0; j < TAPS_PER_CHANNEL; ++j) {
            const EarlyTap& tap = taps[j];
            const int slot = clampIndex(tap.slot, TAPS_PER_CHANNEL);
            // A trim below about -67 % gives a negative cutoff, a pole above 1
            // and a runaway group; 0 Hz silences the tap instead.
            const double fc = std::max(tap.lowPassHz * base, 0.0);
            const double pole = onePole(fc);
            const double level = ReverbMath::pow10(tap.levelTenthsDb / 200.0);
            double gain = level * (1 - pole);
            if (tap.polarity < 0) gain = -gain;
            c_.tapGain[ch][slot] = static_cast<float>(gain);
            if (slot % 3 == 0) {
                c_.groupPole[ch][slot / 3].gain = 1 - pole;
                c_.groupPole[ch][slot / 3].pole = pole;
            }
        }
    }
}

// Two peaking sections of the early reflections, the same for both channels.
void ReverbEngine::deriveEqualiser(const ReverbParams& p) {
    const int row = p.earlyToneIndex > 0 ? p.earlyToneIndex - 1 : p.hiDampIndex;
    const EarlyToneRow& tone = earlyToneRow(p.roomType, row);
    const float radiansPerHz = fs_ < 1 ? 0.0f : static_cast<float>(2 * PI / fs_);
    for (int s = 0; s < 2; ++s) {
        const PeakingRow& section = tone.section[s];
        const double bw = bandwidth(section.bandwidthIndex);
        const double g = 0.1 * section.gainTenthsDb;
        const double G = g == -100 ? 0.0 : ReverbMath::pow10(g / 20);
        const double A = std::sqrt(G);
        const double w0 = static_cast<double>(static_cast<float>(section.centreHz)) * radiansPerHz;
        const double sn = ReverbMath::sin(w0);
        double alpha = sn * ReverbMath::sinh(LN2 / 2 * bw * w0 / sn);
        if (G > 1.99) alpha = std::min(alpha, 2.99 * A / (G - 1.99));
        const double d = 1 / (1 + alpha / A);
        const double cs = ReverbMath::cos(w0);
        PeakingSection q;
        q.b0 = (1 + alpha * A) * d;
        q.b1 = -2 * cs * d;
        q.b2 = (1 - alpha * A) * d;
        q.a1 = 2 * cs * d;
        q.a2 = -(1 - alpha / A) * d;
        c_.equaliser[0][s] = q;
        c_.equaliser[1][s] = q;
    }
}

void ReverbEngine::deriveLateSigns() {
    for (int i = 0; i < LATE_LINES; ++i) {
        c_.lateSignLeft[i] = lateSignLeft[i];
        c_.lateSignRight[i] = lateSignRight[i];
    }
}
