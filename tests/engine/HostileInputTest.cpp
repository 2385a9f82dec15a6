// What no input may do to the engine: non-finite or enormous samples, crafted
// records and unsupported rates never make it produce or keep a non-finite
// value, and finite input with any record gives finite output.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"
#include "ReverbLimits.h"

namespace {

using EnginePtr = std::unique_ptr<ReverbEngine>;

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float FLOAT_MAX = std::numeric_limits<float>::max();

::testing::AssertionResult allFinite(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (!std::isfinite(v[i])) return ::testing::AssertionFailure() << "sample " << i << " is " << v[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult statesFinite(const ReverbEngine& e) {
    std::vector<double> s;
    for (int c = 0; c < 2; ++c) {
        const EarlyChannel ec = e.earlyState(c);
        s.insert(s.end(), {ec.group[0], ec.group[1], ec.group[2], ec.x1, ec.x2, ec.y1, ec.y2, ec.z1, ec.z2,
                           e.dcBlockerState(c)});
    }
    s.push_back(e.lateLowPassState());
    for (int i = 0; i < ReverbEngine::LATE_LINES; ++i) s.insert(s.end(), {e.lateLine(i).low, e.lateLine(i).high});
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s[i])) return ::testing::AssertionFailure() << "state " << i << " is " << s[i];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult peaksFinite(ReverbEngine& e) {
    float p[4];
    e.readInputPeaks(p, 2);
    e.readOutputPeaks(p + 2, 2);
    for (float x : p)
        if (!std::isfinite(x)) return ::testing::AssertionFailure() << "a peak is " << x;
    return ::testing::AssertionSuccess();
}

// A non-finite sample is taken as 0: the whole stream, tail included, is
// what the same stream with a 0 there gives, bit for bit.
TEST(HostileInput, NonFiniteSamplesEnterAsZero) {
    struct Layout {
        int in, out;
    };
    const Layout layouts[] = {{2, 2}, {1, 2}, {1, 1}, {2, 1}};
    const float poisons[] = {NOT_A_NUMBER, INF, -INF};
    const int frames = 3000;
    Noise noise;
    for (const Layout& l : layouts) {
        for (float poison : poisons) {
            SCOPED_TRACE(testing::Message() << l.in << " to " << l.out << " channels, " << poison);
            std::vector<float> clean = noise.floats(static_cast<size_t>(l.in) * frames);
            clean[l.in * 1500] = 0.0f;  // frame 1500, mid-chunk
            std::vector<float> poisoned = clean;
            poisoned[l.in * 1500] = poison;
            EnginePtr a(makeEngine(44100, l.in, l.out, preset(5)));
            EnginePtr b(makeEngine(44100, l.in, l.out, preset(5)));
            std::vector<float> outA(static_cast<size_t>(l.out) * frames), outB(outA.size());
            a->processFloat(clean.data(), frames, outA.data());
            b->processFloat(poisoned.data(), frames, outB.data());
            ASSERT_TRUE(allFinite(outB));
            ASSERT_EQ(0, std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)));
            for (int call = 0; call < 20; ++call) {
                a->processFloat(nullptr, 1024, outA.data());
                b->processFloat(nullptr, 1024, outB.data());
            }
            ASSERT_EQ(0, std::memcmp(outA.data(), outB.data(), 1024 * l.out * sizeof(float)));
            EXPECT_TRUE(peaksFinite(*b));
        }
    }
}

// Finite samples near the float maximum overflow the network and the
// output's range. The output saturates instead of becoming infinite, the
// network never keeps a non-finite value, and once the burst has passed
// the engine reverberates ordinary input as usual.
TEST(HostileInput, SamplesNearTheFloatMaximum) {
    for (int in : {1, 2}) {
        SCOPED_TRACE(in);
        ReverbParams p = preset(5);
        p.inputGainDb = 6;
        p.outputGainDb = 6;
        EnginePtr e(makeEngine(44100, in, 2, p));
        Noise noise;
        std::vector<float> loud(static_cast<size_t>(in) * 4096), out(2 * 4096);
        for (float& x : loud) x = noise.next() < 0 ? -FLOAT_MAX : FLOAT_MAX;
        for (int call = 0; call < 4; ++call) {
            e->processFloat(loud.data(), 4096, out.data());
            ASSERT_TRUE(allFinite(out));
            ASSERT_TRUE(statesFinite(*e));
        }
        EXPECT_TRUE(peaksFinite(*e));
        for (int call = 0; call < 40; ++call) {
            e->processFloat(nullptr, 4096, out.data());
            ASSERT_TRUE(allFinite(out));
            ASSERT_TRUE(statesFinite(*e));
        }
        const std::vector<float> quiet = noise.floats(static_cast<size_t>(in) * 4096, 0.5f);
        e->processFloat(quiet.data(), 4096, out.data());
        float peak = 0;
        for (float y : out) peak = std::max(peak, std::fabs(y));
        EXPECT_GT(peak, 0.01f);
        EXPECT_LT(peak, 10.0f);
    }
}

// Every field at the ends of its 32-bit range, one at a time and all at
// once, and random records: finite input keeps giving finite output in
// both formats, and the states stay finite.
TEST(HostileInput, CraftedRecordsKeepFiniteInputFinite) {
    std::vector<ReverbParams> records;
    for (int field = 0; field < 18; ++field) {
        for (int32_t v : {INT32_MAX, INT32_MIN}) {
            ReverbParams p = preset(5);
            int32_t fields[18];
            std::memcpy(fields, &p, sizeof fields);
            fields[field] = v;
            std::memcpy(&p, fields, sizeof fields);
            records.push_back(p);
        }
    }
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        ReverbParams p = preset(0);
        int32_t fields[18];
        for (int32_t& f : fields) f = v;
        std::memcpy(&p, fields, sizeof fields);
        records.push_back(p);
    }
    Noise random(4242);
    for (int i = 0; i < 40; ++i) {
        ReverbParams p = preset(0);
        int32_t fields[18];
        for (int32_t& f : fields) {
            const uint32_t hi = static_cast<uint32_t>(random.next(32768.0f) + 32768.0f);
            const uint32_t lo = static_cast<uint32_t>(random.next(32768.0f) + 32768.0f);
            const uint32_t bits = hi << 16 | (lo & 0xffff);
            std::memcpy(&f, &bits, sizeof f);
        }
        std::memcpy(&p, fields, sizeof fields);
        records.push_back(p);
    }

    Noise noise;
    const int frames = 8192;
    const std::vector<float> floats = noise.floats(2 * frames, 1.0f);
    const std::vector<int16_t> shorts = noise.pcm16(2 * frames, 32767.0f);
    for (size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE(r);
        for (int in : {1, 2}) {
            EnginePtr e(makeEngine(44100, in, 2, records[r]));
            std::vector<float> out(2 * frames);
            e->processFloat(floats.data(), frames, out.data());
            e->processFloat(nullptr, frames, out.data());
            ASSERT_TRUE(allFinite(out));
            ASSERT_TRUE(statesFinite(*e));
            std::vector<int16_t> out16(2 * frames);
            e->processPcm16(shorts.data(), frames, out16.data());
            ASSERT_TRUE(statesFinite(*e));
            ASSERT_TRUE(peaksFinite(*e));
        }
    }
}

// However long the decay and however large the trims, every band of every
// loop keeps losing something on each pass: a loop gain of exactly 1 would
// never decay (and any more would grow without end).
TEST(HostileInput, EveryLoopDecays) {
    for (int32_t trim : {0, 1000, INT32_MAX}) {
        for (int32_t decay : {200, 1000000, INT32_MAX}) {
            ReverbParams p = preset(5);
            p.decayTenths = decay;
            p.loDampTrim = p.hiDampTrim = trim;
            EnginePtr e(makeEngine(44100, 2, 2, p));
            for (const LoopFilterCoefficients& f : e->coefficients().loop) {
                const double dc = f.direct + f.lowGain / (1 - f.lowPole) + f.highGain / (1 - f.highPole);
                const double nyquist = f.direct + f.lowGain / (1 + f.lowPole) + f.highGain / (1 + f.highPole);
                EXPECT_LT(dc, 1.0) << "decay " << decay << ", trim " << trim;
                EXPECT_LT(std::fabs(nyquist), 1.0) << "decay " << decay << ", trim " << trim;
            }
        }
    }
}

// Outside the rate bounds there is no network: nothing is allocated, the
// engine is not ready and writes silence of the right length.
TEST(HostileInput, RatesOutsideTheBoundsGiveSilence) {
    const int rates[] = {INT_MIN, -1, 0, 1, 8, 4000, 5180, 7300, ReverbLimits::MIN_SAMPLE_RATE - 1,
                         ReverbLimits::MAX_SAMPLE_RATE + 1, INT_MAX};
    Noise noise;
    const std::vector<float> in = noise.floats(2 * 3000);
    const std::vector<int16_t> in16 = noise.pcm16(2 * 3000);
    for (int fs : rates) {
        SCOPED_TRACE(fs);
        for (int viaReinitialise : {0, 1}) {
            EnginePtr e(makeEngine(viaReinitialise ? 44100 : fs, 2, 2, preset(8)));
            if (viaReinitialise) {
                e->reinitialise(fs, 2, 2);
                e->apply(ALL_PARAMS, preset(8));
            }
            EXPECT_FALSE(e->ready());
            std::vector<float> out(2 * 3000 + 1, 7.0f);
            e->processFloat(in.data(), 3000, out.data());
            for (int j = 0; j < 2 * 3000; ++j) ASSERT_EQ(0.0f, out[j]) << j;
            EXPECT_EQ(7.0f, out[2 * 3000]);
            std::vector<int16_t> out16(2 * 3000, 7);
            e->processPcm16(in16.data(), 3000, out16.data());
            for (int16_t y : out16) ASSERT_EQ(0, y);
        }
    }
    for (int fs : {ReverbLimits::MIN_SAMPLE_RATE, ReverbLimits::MAX_SAMPLE_RATE}) {
        EnginePtr e(makeEngine(fs, 2, 2, preset(6)));
        EXPECT_TRUE(e->ready()) << fs;
    }
}

// The early equaliser is where a low rate breaks first: every tone row must
// give finite, stable sections at supported rates, densely so near the
// minimum, where the highest centres come close to Nyquist.
TEST(HostileInput, EqualiserStableAtSupportedRates) {
    std::vector<int> rates;
    for (int fs = ReverbLimits::MIN_SAMPLE_RATE; fs <= 12000; fs += 7) rates.push_back(fs);
    for (int fs : {22050, 44100, 192000, 384000, ReverbLimits::MAX_SAMPLE_RATE}) rates.push_back(fs);
    ReverbEngine e(ReverbLimits::MIN_SAMPLE_RATE, 2, 2);
    for (int fs : rates) {
        e.reinitialise(fs, 2, 2);
        for (int type = 0; type < 3; ++type) {
            for (int row = 1; row <= 8; ++row) {
                ReverbParams p = preset(0);
                p.roomType = type;
                p.earlyToneIndex = row;
                e.apply(15, p);  // the tone row: equaliser and tap gains
                for (const PeakingSection& q : e.coefficients().equaliser[0]) {
                    ASSERT_TRUE(std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2) &&
                                std::isfinite(q.a1) && std::isfinite(q.a2))
                        << fs << " Hz, type " << type << ", row " << row;
                    // Both roots of z^2 - a1 z - a2 lie inside the unit circle
                    // exactly when |a2| < 1 and |a1| < 1 - a2.
                    ASSERT_TRUE(std::fabs(q.a2) < 1 && std::fabs(q.a1) < 1 - q.a2)
                        << fs << " Hz, type " << type << ", row " << row;
                }
            }
        }
    }
}

}  // namespace
