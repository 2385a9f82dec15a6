// Every supported layout through the format driver, held against the
// engine's own float or 16-bit path driven with the conversions written out
// independently here; the layout rules the hosts share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"
#include "FormatDriver.h"
#include "LayoutSignal.h"
#include "SampleLayout.h"

namespace {

// Reads a little-endian sample of `bytes` bytes as a signed value. 8-bit samples are unsigned with
// silence at 128, so 128 is taken off (0x00 gives -128, 0xFF gives 127). Wider ones are two's
// complement, sign-extended by moving the top byte to bit 63 and shifting back, so three bytes FF
// FF FF give -1.
int64_t containerValue(const uint8_t* p, int bytes) {
    uint64_t u = 0;
    for (int b = 0; b < bytes; ++b) u |= static_cast<uint64_t>(p[b]) << (8 * b);
    if (bytes == 1) return static_cast<int64_t>(u) - 128;
    const int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(u << shift) >> shift;
}

// Float samples are copied bit for bit. Integer ones are divided by 2^(containerBits-1), so the
// container's full scale maps to [-1, 1): a 24-bit 0x400000 gives 4194304 / 8388608 = 0.5. Valid
// bits play no part here, since they sit at the top of the container.
float toUnit(const uint8_t* p, const SampleLayout& l) {
    if (l.encoding == SampleEncoding::Float) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    return static_cast<float>(static_cast<double>(containerValue(p, l.bytesPerSample())) /
                              std::ldexp(1.0, l.containerBits - 1));
}

// Writes the container the driver is expected to produce. The value is quantised to validBits,
// clamped, then shifted up so the unused low bits are zero. For 20 of 24 bits and y = 0.5: steps =
// 2^19, q = 262144, and times 2^4 that gives 4194304.
void fromUnit(float y, const SampleLayout& l, uint8_t* p) {
    if (l.encoding == SampleEncoding::Float) {
        std::memcpy(p, &y, 4);
        return;
    }
    const double steps = std::ldexp(1.0, l.validBits - 1);
    double q = std::round(static_cast<double>(y) * steps);  // half away from zero
    // Clamps to [-steps, steps - 1]; y = 1.0 rounds to steps and is stored as steps - 1, the
    // largest positive code.
    q = std::fmin(std::fmax(q, -steps), steps - 1);
    int64_t v = static_cast<int64_t>(q) * (int64_t(1) << (l.containerBits - l.validBits));
    // 8-bit containers are offset-binary, so the signed value is raised by 128 before its low byte
    // is stored.
    if (l.bytesPerSample() == 1) v += 128;
    for (int b = 0; b < l.bytesPerSample(); ++b) p[b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
}

std::unique_ptr<ReverbEngine> engineFor(const SampleLayout& in, const SampleLayout& out, const ReverbParams& p,
                                        int rate = 44100) {
    auto e = std::make_unique<ReverbEngine>(rate, SampleLayouts::engineInputChannels(in),
                                            SampleLayouts::engineOutputChannels(in, out));
    e->apply(ALL_PARAMS, p);
    return e;
}

// The driver's output for `frames` of input, then `tail` frames of tail,
// each in one call.
std::vector<uint8_t> drive(const SampleLayout& in, const SampleLayout& out, const std::vector<uint8_t>& input,
                           int frames, int tail, const ReverbParams& p) {
    auto engine = engineFor(in, out, p);
    FormatDriver driver;
    EXPECT_TRUE(driver.ready());
    driver.setLayouts(in, out);
    // Prefilled with 0xCD so any byte the driver leaves unwritten shows up as a mismatch.
    std::vector<uint8_t> result(static_cast<size_t>(frames + tail) * out.blockAlign(), 0xCD);
    driver.process(*engine, input.data(), frames, result.data());
    // The tail call passes no input and writes straight after the frames * blockAlign bytes of the
    // input part.
    driver.process(*engine, nullptr, tail, result.data() + static_cast<size_t>(frames) * out.blockAlign());
    return result;
}

struct Case {
    const char* name;
    SampleLayout in;
    // The output setting handed to SampleLayouts::output; for mono input, 1 gives two output
    // channels and 0 keeps one.
    int stereoOutput;
};

// Converted formats, mono and stereo: the float path on the converted
// input, converted back. One call each side, as long as a call fits a piece.
TEST(FormatDriver, ConvertedFormatsFollowTheFloatPath) {
    const Case cases[] = {
        {"8-bit mono to stereo", PcmLayout(8, 1), 1},   {"8-bit stereo", PcmLayout(8, 2), 1},
        {"24-bit mono to mono", PcmLayout(24, 1), 0},   {"24-bit stereo", PcmLayout(24, 2), 1},
        {"32-bit stereo", PcmLayout(32, 2), 1},         {"32-bit mono to stereo", PcmLayout(32, 1), 1},
        {"20 of 24 bits", PcmLayout(24, 2, 20), 1},     {"12 of 16 bits", PcmLayout(16, 1, 12), 1},
        {"24 of 32 bits", PcmLayout(32, 2, 24), 1},
    };
    // Each part goes to the driver as a single call, and the reference below makes the same two
    // calls.
    const int frames = 3000, tail = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SampleLayouts::supported(c.in));
        const SampleLayout out = SampleLayouts::output(c.in, c.stereoOutput);
        const std::vector<uint8_t> input = TestSignal(c.in, frames, 7);
        const std::vector<uint8_t> got = drive(c.in, out, input, frames, tail, preset(3));

        // A fresh engine with the same record, so driver and reference start from identical state.
        auto reference = engineFor(c.in, out, preset(3));
        std::vector<float> x(static_cast<size_t>(frames) * c.in.channels);
        for (size_t i = 0; i < x.size(); ++i) x[i] = toUnit(&input[i * c.in.bytesPerSample()], c.in);
        std::vector<float> y(static_cast<size_t>(frames + tail) * out.channels);
        reference->processFloat(x.data(), frames, y.data());
        reference->processFloat(nullptr, tail, y.data() + static_cast<size_t>(frames) * out.channels);
        std::vector<uint8_t> want(got.size());
        // The reference output is quantised with fromUnit, so the byte comparison holds the driver
        // to these exact conversions, rounding and clamping included.
        for (size_t i = 0; i < y.size(); ++i) fromUnit(y[i], out, &want[i * out.bytesPerSample()]);
        ASSERT_EQ(got, want);
    }
}

// The engine's own formats reach it untouched.
TEST(FormatDriver, NativeFormatsAreTheEnginesOwn) {
    const int frames = 2500;
    for (const Case& c : {Case{"16-bit stereo", PcmLayout(16, 2), 1}, Case{"16-bit mono", PcmLayout(16, 1), 1},
                          Case{"float mono to mono", FloatLayout(1), 0}, Case{"float stereo", FloatLayout(2, CHANNEL_MASK_STEREO), 1}}) {
        SCOPED_TRACE(c.name);
        const SampleLayout out = SampleLayouts::output(c.in, c.stereoOutput);
        const std::vector<uint8_t> input = TestSignal(c.in, frames, 11);
        const std::vector<uint8_t> got = drive(c.in, out, input, frames, frames, preset(5));
        auto reference = engineFor(c.in, out, preset(5));
        std::vector<uint8_t> want(got.size());
        uint8_t* tailAt = want.data() + static_cast<size_t>(frames) * out.blockAlign();
        // Native formats are handed to the engine as raw buffers with no conversion, so the
        // driver's bytes must equal what the engine writes into want directly.
        if (c.in.encoding == SampleEncoding::Float) {
            reference->processFloat(reinterpret_cast<const float*>(input.data()), frames,
                                    reinterpret_cast<float*>(want.data()));
            reference->processFloat(nullptr, frames, reinterpret_cast<float*>(tailAt));
        } else {
            reference->processPcm16(reinterpret_cast<const int16_t*>(input.data()), frames,
                                    reinterpret_cast<int16_t*>(want.data()));
            reference->processPcm16(nullptr, frames, reinterpret_cast<int16_t*>(tailAt));
        }
        ASSERT_EQ(got, want);
    }
}

// From 3 channels on: the first two carry the reverb exactly as a stereo
// stream of them would; the others pass through, and are silent in the tail.
TEST(FormatDriver, MultichannelReverbsThePairAndPassesTheRest) {
    // Each mask has one bit per channel: 0x3F has six, 0x63F eight, 0x7 three; the quad case has
    // no mask.
    const Case cases[] = {
        {"5.1 16-bit", PcmLayout(16, 6, 0, 0x3F), 1},
        {"7.1 24-bit", PcmLayout(24, 8, 0, 0x63F), 0},
        {"quad 8-bit, no mask", PcmLayout(8, 4), 1},
        {"3.0 float", FloatLayout(3, 0x7), 1},
        {"5.1 32-bit", PcmLayout(32, 6, 0, 0x3F), 1},
    };
    // Longer than a piece, so the driver must split each call, and the pair reference below is fed
    // piece by piece.
    const int frames = 5000, tail = 3000;  // more than a piece
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleLayout out = SampleLayouts::output(c.in, c.stereoOutput);
        ASSERT_EQ(out, c.in);
        const int bytes = c.in.bytesPerSample(), block = c.in.blockAlign();
        const std::vector<uint8_t> input = TestSignal(c.in, frames, 3);
        const std::vector<uint8_t> got = drive(c.in, out, input, frames, tail, preset(2));

        // The pair alone as a stereo stream of the same sample format, in
        // the same pieces.
        SampleLayout stereo = c.in;
        stereo.channels = 2;
        // The multichannel mask has more bits than two channels, which the layout rules refuse, so
        // it is cleared.
        stereo.channelMask = 0;
        std::vector<uint8_t> pair(static_cast<size_t>(frames) * 2 * bytes);
        // Only the first two samples of each frame, 2 * bytes, go into the pair stream.
        for (int f = 0; f < frames; ++f) std::memcpy(&pair[f * 2 * bytes], &input[f * block], 2 * bytes);
        auto engine = engineFor(stereo, stereo, preset(2));
        FormatDriver driver;
        driver.setLayouts(stereo, stereo);
        std::vector<uint8_t> pairOut((frames + tail) * 2 * bytes);
        // Calls of at most PIECE frames, so the reference engine sees the same call boundaries as
        // the engine inside the driver.
        for (int done = 0; done < frames; done += FormatDriver::PIECE) {
            const int n = std::min(FormatDriver::PIECE, frames - done);
            driver.process(*engine, &pair[done * 2 * bytes], n, &pairOut[done * 2 * bytes]);
        }
        for (int done = 0; done < tail; done += FormatDriver::PIECE) {
            const int n = std::min(FormatDriver::PIECE, tail - done);
            driver.process(*engine, nullptr, n, &pairOut[(frames + done) * 2 * bytes]);
        }

        // 8-bit PCM is offset-binary, so its silence byte is 0x80; float and wider PCM are silent
        // at all-zero bytes.
        const uint8_t silence = (bytes == 1 && c.in.encoding == SampleEncoding::Pcm) ? 0x80 : 0;
        for (int f = 0; f < frames + tail; ++f) {
            const uint8_t* frame = &got[static_cast<size_t>(f) * block];
            ASSERT_EQ(0, std::memcmp(frame, &pairOut[f * 2 * bytes], 2 * bytes)) << "frame " << f;
            for (int b = 2 * bytes; b < block; ++b) {
                // Channels beyond the pair must hold the input bytes unchanged while input lasts,
                // and silence in the tail.
                const uint8_t want = f < frames ? input[static_cast<size_t>(f) * block + b] : silence;
                ASSERT_EQ(want, frame[b]) << "frame " << f << " byte " << b;
            }
        }
    }
}

// A host that processes in place (the buffer it owns) gets what a copy gives.
TEST(FormatDriver, InPlaceGivesWhatACopyGives) {
    for (const SampleLayout& l : {PcmLayout(24, 6, 0, 0x3F), PcmLayout(24, 2), PcmLayout(8, 1), PcmLayout(16, 4)}) {
        // Traces channels * 100 + container bits, e.g. 624 for the 6-channel 24-bit layout.
        SCOPED_TRACE(l.channels * 100 + l.containerBits);
        const std::vector<uint8_t> input = TestSignal(l, 5000, 5);
        const std::vector<uint8_t> copied = drive(l, l, input, 5000, 0, preset(1));
        std::vector<uint8_t> buffer = input;
        auto engine = engineFor(l, l, preset(1));
        FormatDriver driver;
        driver.setLayouts(l, l);
        // The same pointer serves as input and output, for 5000 frames in one call, more than a
        // piece.
        driver.process(*engine, buffer.data(), 5000, buffer.data());
        ASSERT_EQ(copied, buffer);
    }
}

// Dry only, unity gain: integer samples come back exactly as they went in
// (32-bit ones where float holds them); beyond full scale they saturate.
TEST(FormatDriver, DrySignalRoundTripsAndSaturates) {
    ReverbParams dry = preset(0);
    // Mix 0 leaves only the dry path, so with unity gains the integer samples must come back
    // unchanged.
    dry.mixPercent = 0;
    struct Value {
        SampleLayout layout;
        int64_t in;
        int64_t loud;  // at +12 dB
    };
    // At +12 dB the factor is about 3.981: 8-bit 5 becomes 19.9, rounds to 20 and is stored as
    // 148, and 24-bit -1234567 becomes about -4914900. Full-scale values clip to the extremes.
    // 0x7FFFFF00 is 256 * (2^23 - 1), exact in a float's 24-bit significand, so it survives the
    // float path. The 20-of-24 maximum 0x7FFFF0 stays at the 20-bit limit.
    const Value values[] = {
        {PcmLayout(8, 2), 127, 255},           {PcmLayout(8, 2), -128, 0},
        {PcmLayout(8, 2), 5, 148},             {PcmLayout(24, 2), 8388607, 8388607},
        {PcmLayout(24, 2), -8388608, -8388608}, {PcmLayout(24, 2), -1234567, -4914900},
        {PcmLayout(32, 2), 0x7FFFFF00, 0x7FFFFFFF}, {PcmLayout(32, 2), -2147483647 - 1, -2147483647 - 1},
        {PcmLayout(24, 1, 20), 0x7FFFF0, 0x7FFFF0},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.in);
        const int bytes = v.layout.bytesPerSample();
        std::vector<uint8_t> input(static_cast<size_t>(v.layout.blockAlign()) * 64);
        // 8-bit values are stored with the 128 offset and the others as two's complement,
        // little-endian, in every sample of all 64 frames.
        const int64_t stored = bytes == 1 ? v.in + 128 : v.in;
        for (size_t i = 0; i < input.size(); i += bytes)
            for (int b = 0; b < bytes; ++b) input[i + b] = static_cast<uint8_t>(static_cast<uint64_t>(stored) >> (8 * b));
        const SampleLayout out = SampleLayouts::output(v.layout, 1);
        ReverbParams loud = dry;
        loud.outputGainDb = 12;
        const std::vector<uint8_t> same = drive(v.layout, out, input, 64, 0, dry);
        const std::vector<uint8_t> louder = drive(v.layout, out, input, 64, 0, loud);
        // The 8-bit loud values are listed as stored bytes, so the offset is taken off before
        // comparing with containerValue's signed result.
        const int64_t wantLoud = bytes == 1 ? v.loud - 128 : v.loud;
        for (size_t i = 0; i < same.size(); i += bytes) {
            ASSERT_EQ(v.in, containerValue(&same[i], bytes)) << i;
            ASSERT_EQ(wantLoud, containerValue(&louder[i], bytes)) << i;
        }
    }
}

TEST(SampleLayouts, WhatIsTakenAndWhatComesOut) {
    struct Rule {
        const char* name;
        SampleLayout in;
        bool taken;
    };
    // A 64-bit float container and a float claiming 24 valid bits, both of which must be refused.
    SampleLayout doubles = FloatLayout(2);
    doubles.containerBits = doubles.validBits = 64;
    SampleLayout halfFloat = FloatLayout(2);
    halfFloat.validBits = 24;
    // Taken: 8, 16, 24 and 32-bit containers, fewer valid bits than the container, float, and up
    // to 8 channels. Refused: 9 or 0 channels, a 12-bit container, valid bits beyond the
    // container, and a mask whose bit count differs from the channel count or that reaches past
    // the speaker bits.
    const Rule rules[] = {
        {"8-bit", PcmLayout(8, 1), true},
        {"16-bit 7.1", PcmLayout(16, 8, 0, 0x63F), true},
        {"24-bit 20 valid", PcmLayout(24, 2, 20), true},
        {"32-bit", PcmLayout(32, 2), true},
        {"float 5.1", FloatLayout(6, 0x3F), true},
        {"9 channels", PcmLayout(16, 9), false},
        {"no channels", PcmLayout(16, 0), false},
        {"64-bit float", doubles, false},
        {"float with 24 valid bits", halfFloat, false},
        {"12-bit container", PcmLayout(12, 2), false},
        {"valid bits beyond the container", PcmLayout(16, 2, 17), false},
        {"mask of 5 for 6 channels", PcmLayout(16, 6, 0, 0x1F), false},
        {"mask of 3 for 2 channels", PcmLayout(16, 2, 0, 0x7), false},
        {"mask beyond the speakers", PcmLayout(16, 1, 0, 0x40000), false},
    };
    for (const Rule& r : rules) EXPECT_EQ(r.taken, SampleLayouts::supported(r.in)) << r.name;

    // Mono follows the setting; the extensible mask follows the channels.
    SampleLayout monoExt = PcmLayout(24, 1, 0, CHANNEL_MASK_MONO);
    // An extensible mono input set to stereo output gets two channels and the stereo mask; set to
    // mono, it keeps its mono mask.
    EXPECT_EQ(2, SampleLayouts::output(monoExt, 1).channels);
    EXPECT_EQ(CHANNEL_MASK_STEREO, SampleLayouts::output(monoExt, 1).channelMask);
    EXPECT_EQ(1, SampleLayouts::output(monoExt, 0).channels);
    EXPECT_EQ(CHANNEL_MASK_MONO, SampleLayouts::output(monoExt, 0).channelMask);
    // A plain mono layout widened to stereo stays plain, with no mask.
    EXPECT_EQ(0u, SampleLayouts::output(PcmLayout(16, 1), 1).channelMask);
    EXPECT_FALSE(SampleLayouts::output(PcmLayout(16, 1), 1).extensible);
    // Stereo stays stereo, from 3 channels on nothing changes.
    EXPECT_EQ(2, SampleLayouts::output(PcmLayout(8, 2), 0).channels);
    // Equality covers valid bits and mask too, so no part of a 6-channel layout changes.
    EXPECT_EQ(PcmLayout(32, 6, 24, 0x3F), SampleLayouts::output(PcmLayout(32, 6, 24, 0x3F), 0));

    // Here only 16-bit mono in, 16-bit stereo out with setting 1 fits. Setting 0, six channels in,
    // or a different container with the same valid bits all fail.
    EXPECT_TRUE(SampleLayouts::fits(PcmLayout(16, 1), PcmLayout(16, 2), 1));
    EXPECT_FALSE(SampleLayouts::fits(PcmLayout(16, 1), PcmLayout(16, 2), 0));
    EXPECT_FALSE(SampleLayouts::fits(PcmLayout(16, 6), PcmLayout(16, 2), 1));
    EXPECT_FALSE(SampleLayouts::fits(PcmLayout(24, 2), PcmLayout(32, 2, 24), 1));
}

}  // namespace
