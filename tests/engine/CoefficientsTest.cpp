// Derived values against independent closed forms. libm may differ in the
// last place between builds: exact comparisons only where the arithmetic is
// exact (integers, table values), tight relative tolerances elsewhere.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "EngineTestSupport.h"

namespace {

// Per-line times in seconds for the seven late loop filters; each loop case below expects a
// per-pass gain of 10^(-3 tau / T), a 60 dB fall over T seconds.
const double kPi = 3.14159265358979323846;
const double kLateTimes[7] = {0.0271108, 0.0302875, 0.0341342, 0.0375592,
                              0.0408842, 0.0484308, 0.0507692};

// Wraps the engine from makeEngine in a unique_ptr, so every test frees it on scope exit even when
// an assertion fails.
std::unique_ptr<ReverbEngine> engineFor(const ReverbParams& p, int fs = 44100) {
    return std::unique_ptr<ReverbEngine>(makeEngine(fs, 2, 2, p));
}

// The tolerance scales with the expected value, so an expected 0 must match exactly.
void expectRel(double expected, double actual, double tol, const char* what) {
    EXPECT_NEAR(expected, actual, std::fabs(expected) * tol) << what;
}

// Mix follows a quarter cosine: dry = cos(mix/100 * pi/2) and wet = sin of the same angle, so dry
// squared plus wet squared stays 1.
TEST(Coefficients, MixIsAnEqualPowerCrossfade) {
    ReverbParams p = preset(0);
    p.mixPercent = 0;
    auto e = engineFor(p);
    EXPECT_EQ(1.0f, e->coefficients().dry);
    EXPECT_LT(std::fabs(e->coefficients().wet), 1e-12f);

    p.mixPercent = 100;
    // Reuses the same engine, so these checks also show apply recomputes the mix from new
    // parameters.
    e->apply(0, p);
    EXPECT_LT(std::fabs(e->coefficients().dry), 1e-12f);
    EXPECT_EQ(1.0f, e->coefficients().wet);

    p.mixPercent = 50;
    e->apply(0, p);
    EXPECT_EQ(e->coefficients().dry, e->coefficients().wet);
    EXPECT_NEAR(std::sqrt(0.5), e->coefficients().dry, 1e-7);

    p.mixPercent = 20;
    e->apply(0, p);
    const float dry = e->coefficients().dry, wet = e->coefficients().wet;
    // At 20 % the angle is 0.2 * pi/2 = 0.1 pi, so dry is cos(0.1 pi), about 0.951.
    EXPECT_NEAR(std::cos(kPi * 0.1), dry, 1e-7);
    EXPECT_NEAR(1.0, double(dry) * dry + double(wet) * wet, 1e-6);
}

TEST(Coefficients, GainsAndPathLevelsInWholeDecibels) {
    ReverbParams p = preset(0);  // type 2, size 2: model early level 4 dB
    p.inputGainDb = -6;
    p.outputGainDb = 0;
    p.earlyLevelDb = 3;
    p.lateLevelDb = -2;
    p.reverbLevelDb = -1;
    auto e = engineFor(p);
    const ReverbCoefficients& c = e->coefficients();
    expectRel(std::pow(10.0, -6 / 20.0), c.inGain, 1e-7, "inGain");
    EXPECT_EQ(1.0f, c.outGain);
    // Early level 3, model early level 4 and reverb level -1, less the fixed 14 dB offset, gives
    // -8 dB, about 0.398.
    expectRel(std::pow(10.0, (3 + 4 - 1 - 14) / 20.0), c.earlyGain, 1e-7, "earlyGain");
    // Late level -2 and reverb level -1, less 5 dB, gives -8 dB; the extra factor 0.25 brings it
    // to about 0.0995.
    expectRel(0.25 * std::pow(10.0, (-2 - 1 - 5) / 20.0), c.lateGain, 1e-7, "lateGain");
}

TEST(Coefficients, SpringModelMutesEarlyAndDropsPreDelays) {
    ReverbParams p = preset(0);
    p.roomSize = 8;
    auto e = engineFor(p);
    const ReverbCoefficients& c = e->coefficients();
    // Size 8 puts -50 dB in place of the model early level, so the early path is near silent:
    // 10^(-64/20).
    expectRel(std::pow(10.0, (-50 - 14) / 20.0), c.earlyGain, 1e-7, "earlyGain");
    EXPECT_EQ(0, c.latePreDelay);
    EXPECT_EQ(0, c.tapDelay[0][3]);  // type 2 channel 0 tap at time 0, no early pre-delay
}

// Loop filter response: gLow at DC, direct gain gHigh; each 10^(-3 tau / T).
TEST(Coefficients, LoopFiltersDecayEachBandInItsTime) {
    // Mid time is decayTenths / 10; the low and high times scale it by the damping rows, so 25
    // tenths at rows 0 and 1 gives 4.5, 2.5 and 1.5 s.
    struct Case {
        int decay, lo, hi, loTrim, hiTrim;
        double tLow, tMid, tHigh;  // seconds, worked out by hand
    } cases[] = {
        {25, 0, 1, 0, 0, 4.5, 2.5, 1.5},
        {30, 3, 3, 0, 0, 2.88, 3.0, 2.25},
        {60, 2, 6, 10, -20, 60 * 0.107 * 1.2, 6.0, 9 * 0.8},
        {0, 0, 7, 0, 0, 0.2, 0.2, 0.2},     // the 0.2 s floor in all bands
        {1, 7, 0, 0, 0, 0.2, 0.2, 0.2},
        {25, 0, 0, -150, 0, 0.2, 2.5, 1.25},  // a negative time floors too
    };
    const int loHz[8] = {398, 316, 159, 251, 398, 501, 501, 794};
    const int hiHz[8] = {817, 1300, 1630, 2000, 2500, 3160, 4600, 5000};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.decay);
        ReverbParams p = preset(0);
        p.decayTenths = k.decay;
        p.loDampIndex = k.lo;
        p.hiDampIndex = k.hi;
        p.loDampTrim = k.loTrim;
        p.hiDampTrim = k.hiTrim;
        auto e = engineFor(p);
        // One-pole poles from the damping cutoffs, exp(-2 pi f / fs), using the same cutoff tables
        // the engine reads.
        const double b = std::exp(-2 * kPi * loHz[k.lo] / 44100);
        const double a = std::exp(-2 * kPi * hiHz[k.hi] / 44100);
        for (int i = 0; i < 7; ++i) {
            const LoopFilterCoefficients& f = e->coefficients().loop[i];
            const double gLow = std::pow(10.0, -3 * kLateTimes[i] / k.tLow);
            const double gMid = std::pow(10.0, -3 * kLateTimes[i] / k.tMid);
            const double gHigh = std::pow(10.0, -3 * kLateTimes[i] / k.tHigh);
            // Each branch g / (1 - p z^-1) gives g / (1 - p) at z = 1, so this sum is the filter's
            // whole DC gain.
            const double dc = f.direct + f.lowGain / (1 - f.lowPole) + f.highGain / (1 - f.highPole);
            expectRel(gLow, dc, 1e-6, "response at DC");
            // Both branches are low-passes that fade toward high frequency, leaving the direct
            // path to carry the high-band gain.
            expectRel(gHigh, f.direct, 1e-6, "direct gain");
            EXPECT_NEAR(b, f.lowPole, 1e-12);
            EXPECT_NEAR(a, f.highPole, 1e-12);
            // The low branch adds gLow - gMid at DC, so the high branch must add gMid - gHigh.
            expectRel((1 - b) * (gLow - gMid), f.lowGain, 1e-5, "low branch");
            // With equal times in all three bands, the branch gains come out exactly zero rather
            // than only close to it.
            if (k.tLow == k.tMid && k.tMid == k.tHigh) {
                EXPECT_EQ(0.0, f.lowGain);
                EXPECT_EQ(0.0, f.highGain);
            }
        }
    }
}

// Diffusion x comes from the decay D after damping scaling; the gain is (x/100)^0.3333. For
// example, 25 tenths at lo ratio 180 gives D = 45 and x = 30.27, so g is about 0.671.
TEST(Coefficients, DiffuserGainFromDecayDampingAndTrim) {
    struct Case {
        int decay, lo, hi, trim;
        double x;  // diffusion percentage, by hand
    } cases[] = {
        {25, 0, 1, 0, 0.67272 * 45},        // lo ratio 180 > 100: D = 180 * 25 / 100
        {30, 3, 3, 0, 0.67272 * 30},        // ratios 96 and 75: D stays
        {100, 4, 0, 0, 0.1801801 * 100 + 35},
        {60, 7, 6, 0, 0.1801801 * 90 + 35},  // hi ratio 150: D = 90
        {7, 0, 0, 0, 0.67272 * 12},         // 180 * 7 / 100 truncates to 12
        {25, 0, 1, -20, 0.67272 * 45 - 20},
        {25, 0, 1, 1000, 99},               // saturates
        {25, 0, 1, -1000, 1},
    };
    for (const Case& k : cases) {
        ReverbParams p = preset(0);
        p.decayTenths = k.decay;
        p.loDampIndex = k.lo;
        p.hiDampIndex = k.hi;
        p.diffusionTrim = k.trim;
        auto e = engineFor(p);
        // The tolerance is tight because the expected value follows the engine's own exponent
        // 0.3333, not an exact cube root.
        expectRel(std::pow(0.01 * k.x, 0.3333), e->coefficients().diffuserGain, 1e-12, "g");
    }
}

// Row 6 at 3150 Hz with +20 % gives a 3780 Hz cutoff and a pole near 0.584. A gain of 1 - pole
// keeps DC at unity.
TEST(Coefficients, LateLowPassFollowsHighDampingRow) {
    ReverbParams p = preset(0);
    p.hiDampIndex = 6;  // 3150 Hz
    p.hiDampTrim = 20;  // +20 %
    auto e = engineFor(p);
    const double k = std::exp(-2 * kPi * 3150 * 1.2 / 44100);
    EXPECT_NEAR(k, e->coefficients().lateLowPass.pole, 1e-12);
    EXPECT_NEAR(1 - k, e->coefficients().lateLowPass.gain, 1e-12);
}

TEST(Coefficients, TapPositionsOfDefaultRoom) {
    auto e = engineFor(preset(0));  // type 2, size 2: S 50 %, early pre-delay 15 ms
    const int* d0 = e->coefficients().tapDelay[0];
    const int* d1 = e->coefficients().tapDelay[1];
    // At 44100 Hz, 10 ms is 441 samples; 15 ms is 661.5, truncated to 661.
    EXPECT_EQ(661, d0[3]);        // time 0: 15 ms * 441 / 10
    EXPECT_EQ(661 + 132, d0[0]);  // time 60: 50 * 60 * 441 / 10000 = 132
    EXPECT_EQ(661 + 220, d1[0]);  // channel 1 starts at time 100
    // 50 * 1034 * 441 / 10000 is 2279.97, and integer division drops the fraction.
    EXPECT_EQ(661 + 2279, d1[7]);  // time 1034: 50 * 1034 * 441 / 10000 truncates
    EXPECT_EQ(1323, e->coefficients().latePreDelay);  // 30 ms
}

// Close pairs keep their absolute spacing at every size; wide pairs scale.
TEST(Coefficients, TapPairSpacing) {
    // u is the number of samples in 10 ms at each rate.
    for (int fs : {44100, 48000, 96000, 22050}) {
        const int u = fs / 100;
        for (int size = 0; size < 9; ++size) {
            SCOPED_TRACE(size);
            ReverbParams p = preset(0);
            p.roomType = 0;
            p.roomSize = size;
            auto e = engineFor(p, fs);
            const int* d = e->coefficients().tapDelay[0];
            // type 0, channel 0: times 0 (slot 6) and 7 (slot 0); 650 (slot 4) and 720 (slot 7)
            EXPECT_EQ(u * 7 / 100, d[0] - d[6]);
            const int s[9] = {20, 40, 50, 70, 100, 120, 140, 160, 160};
            // Each term truncates on its own, as the engine truncates each tap; at 44100 Hz and
            // size 0, 635 - 573 = 62.
            EXPECT_EQ(s[size] * 720 * u / 10000 - s[size] * 650 * u / 10000, d[7] - d[4]);
        }
    }
}

TEST(Coefficients, LargestTapIsTheWholeUsableHistory) {
    ReverbParams p = preset(0);
    p.roomType = 0;
    p.roomSize = 7;
    p.earlyDelayMs = 100;
    auto e = engineFor(p);
    int largest = 0;
    for (auto& ch : e->coefficients().tapDelay)
        for (int d : ch) largest = std::max(largest, d);
    // Type 0 at size 7 with 100 ms extra early pre-delay reaches the longest tap, which must equal
    // maxTapDelay.
    EXPECT_EQ(13230, largest);  // 0.3 s at 44100 Hz
    EXPECT_EQ(13230, e->maxTapDelay());

    p.earlyDelayMs = 1000;  // the early pre-delay sum clamps at 100 ms
    // Here the requested pre-delay is far beyond the clamp, so every tap must still stay within
    // the history length found above.
    e->apply(17, p);
    for (auto& ch : e->coefficients().tapDelay)
        for (int d : ch) EXPECT_LE(d, 13230);
}

// The requested milliseconds add to the room's own 30 ms late and 15 ms early pre-delays. The sums
// clamp to 0..200 and 0..100 ms: -10 and -5 give 20 and 10 ms, which are 882 and 441 samples.
TEST(Coefficients, PreDelaysClamp) {
    struct Case {
        int lateMs, earlyMs, late, early;
    } cases[] = {
        {0, 0, 1323, 661},
        {500, 500, 8820, 4410},   // 200 ms and 100 ms
        {-100, -100, 0, 0},
        {-10, -5, 882, 441},
    };
    for (const Case& k : cases) {
        ReverbParams p = preset(0);
        p.lateDelayMs = k.lateMs;
        p.earlyDelayMs = k.earlyMs;
        auto e = engineFor(p);
        EXPECT_EQ(k.late, e->coefficients().latePreDelay);
        EXPECT_EQ(k.early, e->coefficients().tapDelay[0][3]);
    }
}

TEST(Coefficients, TapGainsAndGroupPoles) {
    auto e = engineFor(preset(0));
    const ReverbCoefficients& c = e->coefficients();
    // tone row of type 2 follows hiDampIndex 1: 60 %; model tone 106 %
    const double base = 0.60 * 1.06;
    // channel 0, type 2, first row: time 0, -4.5 dB, 3760 Hz, negative, slot 3
    const double p = std::exp(-2 * kPi * 3760 * base / 44100);
    // The cutoff 3760 * 0.636 is about 2391 Hz, giving p near 0.711. The gain -0.596 * (1 - p) is
    // about -0.172.
    expectRel(-std::pow(10.0, -4.5 / 20) * (1 - p), c.tapGain[0][3], 1e-6, "tap gain");
    EXPECT_NEAR(p, c.groupPole[0][1].pole, 1e-12);
    EXPECT_NEAR(1 - p, c.groupPole[0][1].gain, 1e-12);
    // channel 1, type 2, first row: time 100, -4.5 dB, 3760 Hz, positive, slot 0
    expectRel(std::pow(10.0, -4.5 / 20) * (1 - p), c.tapGain[1][0], 1e-6, "tap gain ch 1");
    EXPECT_NEAR(p, c.groupPole[1][0].pole, 1e-12);
}

TEST(Coefficients, EarlyToneTrimOnlyWithOwnToneRow) {
    ReverbParams p = preset(0);
    auto plain = engineFor(p);
    p.earlyToneTrim = 40;
    auto trimmed = engineFor(p);
    // Without its own tone row the trim has no effect, so every coefficient must match.
    EXPECT_TRUE(sameCoefficients(plain->coefficients(), trimmed->coefficients()));

    p.earlyToneIndex = 4;  // row 3
    p.earlyToneTrim = 0;
    auto own = engineFor(p);
    p.earlyToneTrim = 40;
    auto ownTrimmed = engineFor(p);
    // With its own row, the trim reaches the tap gains and poles but leaves the equaliser alone.
    EXPECT_FALSE(sameStep(TAP_GAINS, own->coefficients(), ownTrimmed->coefficients()));
    EXPECT_TRUE(sameStep(EQUALISER, own->coefficients(), ownTrimmed->coefficients()));
    // trim 40 %: cutoffs scale by 1 + 0.02 * 40
    const double base = 1.10 * 1.06 * 1.8;  // type 2 row 3 tone 110 %, model 106 %
    const double pole = std::exp(-2 * kPi * 3760 * base / 44100);
    EXPECT_NEAR(pole, ownTrimmed->coefficients().groupPole[0][1].pole, 1e-12);
}

// A peaking section has gain G at its centre and unity gain at DC.
TEST(Coefficients, EqualiserSectionsPeakAtTheirCentre) {
    struct Case {
        int type, row;
        double centre[2], gainDb[2];
    } cases[] = {
        {2, 1, {145.4, 1260}, {-1.0, 1.0}},
        {0, 0, {129.6, 1780}, {3.0, -2.9}},
        {1, 6, {172.8, 3650}, {-6.0, 6.0}},  // 6 dB: G above 1.99
    };
    for (int fs : {44100, 96000}) {
        for (const Case& k : cases) {
            ReverbParams p = preset(0);
            p.roomType = k.type;
            p.hiDampIndex = k.row;
            auto e = engineFor(p, fs);
            for (int s = 0; s < 2; ++s) {
                SCOPED_TRACE(k.centre[s]);
                const PeakingSection& q = e->coefficients().equaliser[0][s];
                // Both channels must carry byte-identical sections.
                EXPECT_TRUE(sameBytes(q, e->coefficients().equaliser[1][s]));
                // H is evaluated at z^-1 = e^(-j w0) with the a terms subtracted in the
                // denominator, the sign convention this test expects of PeakingSection.
                const double w0 = 2 * kPi * k.centre[s] / fs;
                const std::complex<double> z1 = std::polar(1.0, -w0), z2 = z1 * z1;
                const std::complex<double> h =
                    (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 - q.a1 * z1 - q.a2 * z2);
                expectRel(std::pow(10.0, k.gainDb[s] / 20), std::abs(h), 1e-5, "centre gain");
                // At z = 1 the section must pass DC unchanged.
                EXPECT_NEAR(1.0, (q.b0 + q.b1 + q.b2) / (1 - q.a1 - q.a2), 1e-9);
            }
        }
    }
}

TEST(Coefficients, LateSigns) {
    auto e = engineFor(preset(0));
    // Left signs are all negative; right signs are all positive except the second line.
    const int right[7] = {1, -1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(-1, e->coefficients().lateSignLeft[i]);
        EXPECT_EQ(right[i], e->coefficients().lateSignRight[i]);
    }
}

// The editor never sends indices outside the tables; the engine reads the
// nearest row instead of memory beyond it.
TEST(Coefficients, OutOfRangeIndicesUseTheNearestRow) {
    // Each index beyond its table must act as the nearest end row: type 2, size 0, high row 7, low
    // row 0, tone row 8.
    ReverbParams wild = preset(0);
    wild.roomType = 7;
    wild.roomSize = -3;
    wild.hiDampIndex = 99;
    wild.loDampIndex = -1;
    wild.earlyToneIndex = 42;
    ReverbParams clamped = wild;
    clamped.roomType = 2;
    clamped.roomSize = 0;
    clamped.hiDampIndex = 7;
    clamped.loDampIndex = 0;
    clamped.earlyToneIndex = 8;
    EXPECT_TRUE(sameCoefficients(engineFor(clamped)->coefficients(), engineFor(wild)->coefficients()));
}

}  // namespace
