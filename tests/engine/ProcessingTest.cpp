// Block processing: chunking, sample formats and their limits, silence,
// peak meters.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"
#include "ReverbLimits.h"

namespace {

using EnginePtr = std::unique_ptr<ReverbEngine>;

EnginePtr engine(int in, int out, const ReverbParams& p, int fs = 44100) {
    return EnginePtr(makeEngine(fs, in, out, p));
}

ReverbParams dryOnly(int outputGainDb = 0) {
    ReverbParams p = preset(0);
    p.mixPercent = 0;
    p.outputGainDb = outputGainDb;
    return p;
}

// 2500 frames are processed as 1024 + 1024 + 452; zero-frame calls in between
// keep the anti-denormal offset's sign the same as in the single call.
TEST(Processing, LongCallsRunInChunksOf1024) {
    Noise noise;
    const int frames = 2500;
    for (int in : {1, 2}) {
        SCOPED_TRACE(in);
        const std::vector<float> f = noise.floats(in * frames);
        const std::vector<int16_t> s = noise.pcm16(in * frames);
        EnginePtr one = engine(in, 2, preset(2)), pieces = engine(in, 2, preset(2));
        std::vector<float> a(2 * frames), b(2 * frames, 9.0f);
        one->processFloat(f.data(), frames, a.data());
        const int sizes[] = {1024, 0, 1024, 0, 452};
        int done = 0;
        for (int n : sizes) {
            pieces->processFloat(f.data() + in * done, n, b.data() + 2 * done);
            done += n;
        }
        for (int j = 0; j < 2 * frames; ++j) ASSERT_EQ(a[j], b[j]) << j;

        std::vector<int16_t> c(2 * frames), d(2 * frames);
        one->processPcm16(s.data(), frames, c.data());
        pieces->processPcm16(nullptr, 0, d.data());  // the single call above was one more
        done = 0;
        for (int n : sizes) {
            pieces->processPcm16(s.data() + in * done, n, d.data() + 2 * done);
            done += n;
        }
        for (int j = 0; j < 2 * frames; ++j) ASSERT_EQ(c[j], d[j]) << j;
    }
}

// Chunk boundaries show only where states are flushed; in a decaying silence
// the states hover at the flush threshold, so a wrong chunk size shows there.
TEST(Processing, ChunksOfSilence) {
    Noise noise;
    const std::vector<float> burst = noise.floats(2 * 4410);
    EnginePtr one = engine(2, 2, preset(1)), pieces = engine(2, 2, preset(1));
    std::vector<float> a(2 * 4410), b(2 * 2500);
    for (ReverbEngine* e : {one.get(), pieces.get()}) {
        e->processFloat(burst.data(), 4410, a.data());
        for (int call = 0; call < 200; ++call) e->processFloat(nullptr, 1024, a.data());
    }
    one->processFloat(nullptr, 2500, a.data());
    int done = 0;
    for (int n : {1024, 0, 1024, 0, 452}) {
        pieces->processFloat(nullptr, n, b.data() + 2 * done);
        done += n;
    }
    for (int j = 0; j < 2 * 2500; ++j) ASSERT_EQ(a[j], b[j]) << j;
}

// The offset changes sign from call to call: from a silent start, a call with
// an even count gives exactly the negated output of one with an odd count.
TEST(Processing, OffsetAlternatesWithTheCallCount) {
    for (int in : {1, 2}) {
        EnginePtr odd = engine(in, 2, preset(0)), even = engine(in, 2, preset(0));
        std::vector<float> a(2 * 3000), b(2 * 3000);
        even->processFloat(nullptr, 0, b.data());
        odd->processFloat(nullptr, 3000, a.data());
        even->processFloat(nullptr, 3000, b.data());
        bool someNonZero = false;
        for (size_t j = 0; j < a.size(); ++j) {
            ASSERT_EQ(-a[j], b[j]) << j;
            someNonZero = someNonZero || a[j] != 0;
        }
        EXPECT_TRUE(someNonZero);
    }
}

TEST(Processing, ZeroFramesWritesNothing) {
    EnginePtr e = engine(2, 2, preset(0));
    float in[2] = {0.5f, 0.5f}, out[2] = {3.0f, 3.0f};
    e->processFloat(in, 0, out);
    e->processFloat(in, -5, out);
    EXPECT_EQ(3.0f, out[0]);
    EXPECT_EQ(3.0f, out[1]);
}

// Mix 0 with 0 dB gains passes float input as it is, out-of-range values too.
TEST(Processing, DryMixPassesFloatThrough) {
    Noise noise;
    std::vector<float> in = noise.floats(2 * 20000, 1.0f);
    in[100] = 4.0f;
    in[101] = -3.5f;
    std::vector<float> out(in.size());
    engine(2, 2, dryOnly())->processFloat(in.data(), 20000, out.data());
    for (size_t j = 0; j < in.size(); ++j)
        if (std::fabs(in[j]) > 1e-3f) {
            ASSERT_EQ(in[j], out[j]) << j;
        }
}

// The first frames, before any reflection arrives, show the conversion alone.
TEST(Processing, Pcm16StereoConversionAndLimits) {
    struct Case {
        int gainDb;
        int16_t x;
        int16_t expected;
    } cases[] = {
        {0, 32767, 32766}, {0, -32768, -32767}, {0, 16384, 16383}, {0, -16384, -16383},
        {0, 0, 0},         {6, 20000, 32766},   {6, -20000, -32767},
    };
    for (const Case& k : cases) {
        EnginePtr e = engine(2, 2, dryOnly(k.gainDb));
        int16_t in[2] = {k.x, k.x}, out[2];
        e->processPcm16(in, 1, out);
        EXPECT_EQ(k.expected, out[0]) << k.gainDb << " dB, " << k.x;
        EXPECT_EQ(k.expected, out[1]);
    }
}

// Mono input works in sample units: -32768 passes, below it becomes -32767.
TEST(Processing, Pcm16MonoConversionAndLimits) {
    const float minus1dB = static_cast<float>(std::pow(10.0, -0.05));
    struct Case {
        int gainDb;
        int16_t x;
        int expected;
    } cases[] = {
        {0, -32768, -32768},
        {0, 32767, 32767},
        {1, -32768, -32767},
        {1, 32767, 32767},
        {1, -30000, -32767},
        {-1, -113, static_cast<int>(-113 * minus1dB)},  // toward zero: -100
        {-1, 113, static_cast<int>(113 * minus1dB)},
    };
    for (int outChannels : {1, 2}) {
        for (const Case& k : cases) {
            EnginePtr e = engine(1, outChannels, dryOnly(k.gainDb));
            int16_t in[1] = {k.x}, out[2];
            e->processPcm16(in, 1, out);
            EXPECT_EQ(k.expected, out[0]) << k.gainDb << " dB, " << k.x;
            if (outChannels == 2) {
                EXPECT_EQ(k.expected, out[1]);
            }
        }
    }
    EXPECT_EQ(-100, static_cast<int>(-113 * minus1dB));
}

// Loud input with gain and a long reverb: stereo 16-bit output stays within
// -32767..32766 and reaches both ends.
TEST(Processing, Pcm16StereoNeverLeavesItsRange) {
    ReverbParams p = preset(5);
    p.outputGainDb = 12;
    EnginePtr e = engine(2, 2, p);
    std::vector<int16_t> in(2 * 44100), out(in.size());
    for (size_t j = 0; j < in.size(); ++j) in[j] = ((j / 2000) % 2) ? 32767 : -32768;
    e->processPcm16(in.data(), 44100, out.data());
    int lo = 0, hi = 0;
    for (int16_t y : out) {
        lo = std::min<int>(lo, y);
        hi = std::max<int>(hi, y);
    }
    EXPECT_EQ(-32767, lo);
    EXPECT_EQ(32766, hi);
}

// After the tail has died away a 16-bit stream is exactly silent; a float
// stream settles at the size of the anti-denormal offset.
TEST(Processing, SilenceAfterTheTail) {
    Noise noise;
    for (int in : {1, 2}) {
        SCOPED_TRACE(in);
        EnginePtr e16 = engine(in, 2, preset(1)), ef = engine(in, 2, preset(1));
        const std::vector<int16_t> s = noise.pcm16(in * 22050, 30000.0f);
        const std::vector<float> f = noise.floats(in * 22050, 0.9f);
        std::vector<int16_t> o16(2 * 1024);
        std::vector<float> of(2 * 1024);
        e16->processPcm16(s.data(), 22050, std::vector<int16_t>(2 * 22050).data());
        ef->processFloat(f.data(), 22050, std::vector<float>(2 * 22050).data());
        for (int call = 0; call < 6 * 44100 / 1024; ++call) {
            e16->processPcm16(nullptr, 1024, o16.data());
            ef->processFloat(nullptr, 1024, of.data());
            if (call < 5 * 44100 / 1024) continue;  // the last second
            for (int16_t y : o16) ASSERT_EQ(0, y);
            for (float y : of) ASSERT_LT(std::fabs(y), 1e-10f);
        }
    }
}

TEST(Processing, InputPeaks) {
    ReverbParams p = preset(0);
    p.inputGainDb = -6;
    const float g = static_cast<float>(std::pow(10.0, -0.3));
    {
        EnginePtr e = engine(2, 2, p);
        float in[6] = {0.1f, -0.2f, -0.8f, 0.3f, 0.5f, -0.6f}, out[6], peaks[4] = {9, 9, 9, 9};
        e->processFloat(in, 3, out);
        e->readInputPeaks(peaks, 1);  // only the left is reported and reset
        EXPECT_FLOAT_EQ(0.8f * g, peaks[0]);
        e->readInputPeaks(peaks, 4);
        EXPECT_EQ(0.0f, peaks[0]);
        EXPECT_FLOAT_EQ(0.6f * g, peaks[1]);
        EXPECT_EQ(0.0f, peaks[2]);
        EXPECT_EQ(0.0f, peaks[3]);
    }
    {
        EnginePtr e = engine(1, 2, p);
        float in[3] = {0.1f, -0.9f, 0.5f}, out[6], peaks[2] = {9, 9};
        e->processFloat(in, 3, out);
        e->readInputPeaks(peaks, 2);
        EXPECT_FLOAT_EQ(0.9f * g, peaks[0]);
        EXPECT_EQ(0.0f, peaks[1]);
    }
    // Full scale reads 1.0 in 16-bit, stereo and mono.
    for (int ch : {1, 2}) {
        EnginePtr e = engine(ch, 2, preset(0));
        int16_t in[4] = {-32768, 16384, 100, -32768}, out[8];
        float peaks[2];
        e->processPcm16(in, 4 / ch, out);
        e->readInputPeaks(peaks, 2);
        EXPECT_EQ(1.0f, peaks[0]);
        EXPECT_EQ(ch == 2 ? 1.0f : 0.0f, peaks[1]);
    }
}

TEST(Processing, OutputPeaks) {
    Noise noise;
    const std::vector<float> in = noise.floats(2 * 3000);
    {
        EnginePtr e = engine(2, 2, preset(3));
        std::vector<float> out(in.size());
        e->processFloat(in.data(), 3000, out.data());
        float expected[2] = {0, 0};
        for (size_t j = 0; j < out.size(); ++j)
            expected[j % 2] = std::max(expected[j % 2], std::fabs(out[j]));
        float peaks[4] = {9, 9, 9, 9};
        e->readOutputPeaks(peaks, 4);
        EXPECT_EQ(expected[0], peaks[0]);
        EXPECT_EQ(expected[1], peaks[1]);
        EXPECT_EQ(0.0f, peaks[2]);
        EXPECT_EQ(0.0f, peaks[3]);
        e->readOutputPeaks(peaks, 2);
        EXPECT_EQ(0.0f, peaks[0]);
    }
    {
        EnginePtr e = engine(1, 1, preset(3));
        std::vector<float> out(3000);
        e->processFloat(in.data(), 3000, out.data());
        float peaks[2] = {9, 9};
        e->readOutputPeaks(peaks, 2);
        EXPECT_GT(peaks[0], 0.0f);
        EXPECT_EQ(0.0f, peaks[1]);
    }
    // 16-bit meters read the limited value: full scale is 1.0 (mono) or
    // 32767/32768 (stereo).
    for (int ch : {1, 2}) {
        EnginePtr e = engine(ch, 2, dryOnly(6));
        int16_t in[2] = {-32768, -32768}, out[2];
        float peaks[2];
        e->processPcm16(in, 1, out);
        e->readOutputPeaks(peaks, 2);
        EXPECT_EQ(ch == 2 ? 1.0f : 32767.0f / 32768, peaks[0]);
    }
}

// Trims far outside what the editor offers would drive a one-pole cutoff
// below 0 Hz; the output must stay finite and bounded all the same.
TEST(Processing, ExtremeRecordsStayBounded) {
    struct Case {
        int toneIndex, toneTrim, hiTrim, loTrim;
    } cases[] = {{1, -100, 0, 0}, {8, -1000, 0, 0}, {0, 0, -300, 0}, {0, 0, 1000, 1000},
                 {3, 1000, -1000, -1000}};
    Noise noise;
    const std::vector<float> in = noise.floats(2 * 44100);
    for (const Case& k : cases) {
        ReverbParams p = preset(5);
        p.earlyToneIndex = k.toneIndex;
        p.earlyToneTrim = k.toneTrim;
        p.hiDampTrim = k.hiTrim;
        p.loDampTrim = k.loTrim;
        EnginePtr e = engine(2, 2, p);
        std::vector<float> out(in.size());
        for (int rep = 0; rep < 3; ++rep) {
            e->processFloat(in.data(), 44100, out.data());
            for (float y : out) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 100.0f);
        }
    }
}

// Unusual rates size everything from the rate and keep running.
TEST(Processing, AnySampleRate) {
    Noise noise;
    for (int fs : {ReverbLimits::MIN_SAMPLE_RATE, 11025, 192000, ReverbLimits::MAX_SAMPLE_RATE}) {
        SCOPED_TRACE(fs);
        const std::vector<float> in = noise.floats(2 * fs / 2);
        std::vector<float> out(in.size());
        EnginePtr e = engine(2, 2, preset(5), fs);
        ASSERT_TRUE(e->ready());
        e->processFloat(in.data(), fs / 2, out.data());
        for (float y : out) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 10.0f);
    }
}

}  // namespace
