// The signal network seen from outside: line sizes, where an impulse comes
// out, which channel reads which taps.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"

namespace {

const double kTimesA[7] = {0.0271108, 0.0302875, 0.0341342, 0.0375592,
                           0.0408842, 0.0484308, 0.0507692};
const double kTimesB[7] = {0.0266708, 0.0402875, 0.0441342, 0.0475592,
                           0.0508842, 0.0584308, 0.0607692};

TEST(Network, LateLinesAreSizedFromBothTapSets) {
    for (int fs : {8000, 44100, 48000, 96000}) {
        ReverbEngine e(fs, 2, 2);
        ASSERT_TRUE(e.ready());
        EXPECT_EQ(static_cast<int>(0.3 * fs), e.maxTapDelay());
        for (int i = 0; i < 7; ++i) {
            const int nA = static_cast<int>(kTimesA[i] * fs), nB = static_cast<int>(kTimesB[i] * fs);
            EXPECT_EQ(nA, e.lateLine(i).tapA);
            EXPECT_EQ(nB, e.lateLine(i).tapB);
            EXPECT_EQ(std::max(nA, nB), e.lateLine(i).length);
        }
    }
}

// Runs one mono impulse through an engine with only one path audible.
std::vector<float> impulseResponse(const ReverbParams& p, int frames, ReverbEngine** engine = nullptr) {
    std::unique_ptr<ReverbEngine> e(makeEngine(44100, 1, 2, p));
    std::vector<float> in(frames, 0.0f), out(2 * frames);
    in[0] = 1.0f;
    e->processFloat(in.data(), frames, out.data());
    if (engine) *engine = e.release();
    return out;
}

int firstAbove(const std::vector<float>& out, int channel, float threshold, int from = 1) {
    for (size_t j = from; 2 * j < out.size(); ++j)
        if (std::fabs(out[2 * j + channel]) > threshold) return static_cast<int>(j);
    return -1;
}

// The late path alone: the impulse leaves line i after late pre-delay + N_i
// on the left with sign -1; the right reads the second positions, nB - nA
// (0.01 s) behind the main one on lines 1 to 6 with signs -1 + 5 x +1.
TEST(Network, ImpulseLeavesTheLatePathAtItsLoopDelays) {
    ReverbParams p = preset(0);
    p.mixPercent = 100;
    p.earlyLevelDb = -1000;  // early gain rounds to 0
    ReverbEngine* raw = nullptr;
    const std::vector<float> out = impulseResponse(p, 4096, &raw);
    std::unique_ptr<ReverbEngine> e(raw);
    const ReverbCoefficients& c = e->coefficients();
    ASSERT_EQ(0.0f, c.earlyGain);

    const int ld = 1323;                               // 30 ms
    const int n0 = static_cast<int>(kTimesA[0] * 44100);  // shortest line
    EXPECT_EQ(ld + n0, firstAbove(out, 0, 1e-9f));
    EXPECT_EQ(ld + 441, firstAbove(out, 1, 1e-9f));

    // What the first sample must be: low-pass, two diffusers (-g each), the
    // line, the DC blocker's first step and the mix.
    const double g = c.diffuserGain;
    const double v = c.lateLowPass.gain * g * g * std::exp(-2 * 3.14159265358979 * 10 / 44100) *
                     c.lateGain * c.wet * c.outGain;
    EXPECT_NEAR(-v, out[2 * (ld + n0)], v * 1e-5);
    EXPECT_NEAR(4 * v, out[2 * (ld + 441) + 1], v * 1e-5);
    // Line 0's second position lies nA - nB ahead of its main one: it adds
    // its own step (sign +1) nB samples after the late pre-delay.
    const int nB0 = static_cast<int>(kTimesB[0] * 44100);
    EXPECT_NEAR(v, out[2 * (ld + nB0) + 1] - out[2 * (ld + nB0 - 1) + 1], v * 0.01);
}

// The early path alone: each channel's first reflection is its own earliest
// tap; the right channel uses the channel-1 rows.
TEST(Network, EarlyChannelsUseTheirOwnTapRows) {
    ReverbParams p = preset(0);
    p.mixPercent = 100;
    p.lateLevelDb = -1000;
    const std::vector<float> out = impulseResponse(p, 2048);
    EXPECT_EQ(661, firstAbove(out, 0, 1e-9f));  // channel 0: time 0 + 15 ms
    EXPECT_EQ(881, firstAbove(out, 1, 1e-9f));  // channel 1: time 100 -> 220 + 661
    EXPECT_LT(out[2 * 661], 0.0f);              // that tap's polarity is negative
    EXPECT_GT(out[2 * 881 + 1], 0.0f);
}

// Until the second tap arrives, the left early output is one group's
// low-pass response through the two peaking sections in cascade.
TEST(Network, EarlyGroupThroughTheEqualiser) {
    ReverbParams p = preset(0);
    p.mixPercent = 100;
    p.lateLevelDb = -1000;
    ReverbEngine* raw = nullptr;
    const std::vector<float> out = impulseResponse(p, 1024, &raw);
    std::unique_ptr<ReverbEngine> e(raw);
    const ReverbCoefficients& c = e->coefficients();
    const double scale = double(c.outGain) * c.wet * c.earlyGain;
    // Tap slot 3 (time 0) arrives at 661, slot 0 (time 60) at 793.
    const double pole = c.groupPole[0][1].pole;
    double x[2][3] = {}, y[2][3] = {};  // per section: current, previous, before that
    double group = 0;
    for (int j = 661; j < 793; ++j) {
        group = (j == 661 ? double(c.tapGain[0][3]) : 0.0) + pole * group;
        double input = static_cast<float>(group);
        for (int s = 0; s < 2; ++s) {
            const PeakingSection& q = c.equaliser[0][s];
            x[s][2] = x[s][1];
            x[s][1] = x[s][0];
            x[s][0] = input;
            y[s][2] = y[s][1];
            y[s][1] = y[s][0];
            y[s][0] = q.b0 * x[s][0] + q.b1 * x[s][1] + q.b2 * x[s][2] + q.a1 * y[s][1] + q.a2 * y[s][2];
            input = y[s][0];
        }
        const double expected = scale * input;
        ASSERT_NEAR(expected, out[2 * j], std::fabs(expected) * 1e-5 + 1e-12) << j;
    }
}

// With one output channel only the left network runs; it computes exactly
// what the left channel of a stereo output gets.
TEST(Network, MonoOutputIsTheLeftChannel) {
    Noise noise;
    const int frames = 5000;
    const std::vector<float> in = noise.floats(frames);
    std::unique_ptr<ReverbEngine> mono(makeEngine(44100, 1, 1, preset(3)));
    std::unique_ptr<ReverbEngine> stereo(makeEngine(44100, 1, 2, preset(3)));
    std::vector<float> outMono(frames + 16, 7.0f), outStereo(2 * frames);
    mono->processFloat(in.data(), frames, outMono.data());
    stereo->processFloat(in.data(), frames, outStereo.data());
    for (int j = 0; j < frames; ++j) ASSERT_EQ(outStereo[2 * j], outMono[j]) << j;
    for (int j = frames; j < frames + 16; ++j) EXPECT_EQ(7.0f, outMono[j]);

    const std::vector<int16_t> in16 = noise.pcm16(frames);
    std::vector<int16_t> o1(frames + 16, 7), o2(2 * frames);
    mono->processPcm16(in16.data(), frames, o1.data());
    stereo->processPcm16(in16.data(), frames, o2.data());
    for (int j = 0; j < frames; ++j) ASSERT_EQ(o2[2 * j], o1[j]) << j;
    EXPECT_EQ(7, o1[frames]);
}

TEST(Network, ReinitialiseAtTheSameRateSilencesEverything) {
    Noise noise;
    std::unique_ptr<ReverbEngine> e(makeEngine(44100, 2, 2, preset(5)));
    const std::vector<int16_t> in = noise.pcm16(2 * 44100);
    std::vector<int16_t> out(in.size());
    e->processPcm16(in.data(), 44100, out.data());
    e->reinitialise(44100, 2, 2);
    e->apply(ALL_PARAMS, preset(5));
    float peaks[2] = {1, 1};
    e->readInputPeaks(peaks, 2);
    EXPECT_EQ(0.0f, peaks[0]);
    e->readOutputPeaks(peaks, 2);
    EXPECT_EQ(0.0f, peaks[1]);
    e->processPcm16(nullptr, 44100, out.data());
    for (size_t j = 0; j < 2 * 44100; ++j) ASSERT_EQ(0, out[j]) << j;

    std::vector<float> outF(2 * 44100);
    e->processFloat(nullptr, 44100, outF.data());
    for (float y : outF) ASSERT_LT(std::fabs(y), 1e-10f);
}

// A new rate replaces the lines: afterwards the engine computes what a fresh
// one at that rate does.
TEST(Network, ReinitialiseAtANewRateMatchesAFreshEngine) {
    Noise noise;
    const std::vector<float> in = noise.floats(2 * 3000);
    std::vector<float> a(in.size()), b(in.size());
    for (int channelsOut : {1, 2}) {
        std::unique_ptr<ReverbEngine> used(makeEngine(96000, 2, 2, preset(4)));
        used->processFloat(in.data(), 3000, a.data());
        used->processFloat(in.data(), 3000, a.data());  // even call count: same offset sign next
        used->reinitialise(22050, 1, channelsOut);
        // Positions from the old rate must stay inside the new lines until
        // the record is applied again.
        used->processFloat(in.data(), 100, a.data());
        used->processFloat(in.data(), 100, a.data());
        used->apply(ALL_PARAMS, preset(4));
        std::unique_ptr<ReverbEngine> fresh(makeEngine(22050, 1, channelsOut, preset(4)));
        used->reinitialise(22050, 1, channelsOut);
        used->processFloat(in.data(), 3000, a.data());
        fresh->processFloat(in.data(), 3000, b.data());
        for (int j = 0; j < 3000 * channelsOut; ++j) ASSERT_EQ(b[j], a[j]) << j;
    }
}

}  // namespace
