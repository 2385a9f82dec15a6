// The engine's output, hashed, for a set of streams that between them take
// every path: both formats, mono and stereo in and out, short and long lines,
// odd call sizes, edits and a re-initialisation mid-stream, a tail into
// silence. The arithmetic is fixed operation by operation: a change in order
// or rounding shows at once in the hash of the recursive states, and in the
// output's as soon as it moves a float. The expected values were recorded
// from the straightforward engine, and both builds must reproduce them.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineTestSupport.h"

namespace {

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime,
// starting from the standard offset basis. Values are hashed as their in-memory bytes.
class Fnv1a {
public:
    void add(const void* data, size_t bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001b3ull;
        }
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// A change made before the call with the given index: a record edit sent
// with its identifier, or (rate != 0) a re-initialisation at that rate
// followed by the whole record, as the filter does when streaming restarts.
struct Edit {
    int call;
    ParamId id;
    // Changes the record in place; when rate is 0, id tells apply which values to rederive.
    void (*change)(ReverbParams&);
    // When non-zero, id is not used: the engine is reinitialised and the whole record applied.
    int rate;
};

struct Case {
    const char* name;
    int fs, in, out;
    // Selects processPcm16 over processFloat for every call of the case.
    bool pcm16;
    int preset;
    // Applied to the preset before the engine is built, so the first derivation already includes
    // it.
    void (*setup)(ReverbParams&);
    std::vector<int> sizes;  // frames per call, cycled
    int inputCalls;
    int tailCalls;           // calls without input after the stream
    std::vector<Edit> edits;
    // Expected hashes of the output bytes, of the peak readings and of the recursive states.
    uint64_t outputHash;
    uint64_t peakHash;
    uint64_t stateHash;
};

// Record changes used as setups and edits; each sets only the fields it names, except preset7,
// which replaces the whole record.
void none(ReverbParams&) {}
void loud(ReverbParams& p) { p.outputGainDb = 6; p.mixPercent = 70; }
void longDecay(ReverbParams& p) { p.decayTenths = 90; }
void otherRoom(ReverbParams& p) { p.roomType = 2; p.roomSize = 6; }
void wetter(ReverbParams& p) { p.mixPercent = 85; }
void brighter(ReverbParams& p) { p.hiDampIndex = 6; p.hiDampTrim = 20; }
void darkerEarly(ReverbParams& p) { p.earlyToneIndex = 2; p.earlyToneTrim = -30; }
void diffuse(ReverbParams& p) { p.diffusionTrim = 40; }
void farLate(ReverbParams& p) { p.lateDelayMs = 150; }
void preset7(ReverbParams& p) { p = FactoryPresets[7]; }
void inputHot(ReverbParams& p) { p.inputGainDb = 4; }

// Input with bursts and gaps, so that states decay and flush mid-stream too.
std::vector<float> floatInput(size_t frames, int channels, uint32_t seed) {
    Noise noise(seed);
    std::vector<float> v(frames * channels);
    for (size_t j = 0; j < frames; ++j) {
        // Every third run of 20000 frames is silent: frames 40000 to 59999, 100000 to 119999, and
        // so on.
        const bool gap = (j / 20000) % 3 == 2;
        for (int c = 0; c < channels; ++c) v[j * channels + c] = gap ? 0.0f : noise.next(0.8f);
    }
    return v;
}

std::vector<int16_t> pcm16Input(size_t frames, int channels, uint32_t seed) {
    Noise noise(seed);
    std::vector<int16_t> v(frames * channels);
    for (size_t j = 0; j < frames; ++j) {
        const bool gap = (j / 20000) % 3 == 2;
        // The float noise is truncated toward zero, so values stay within ±32767.
        for (int c = 0; c < channels; ++c)
            v[j * channels + c] = gap ? 0 : static_cast<int16_t>(noise.next(32767.0f));
    }
    return v;
}

struct Hashes {
    uint64_t output, peaks, states;
};

void addStates(Fnv1a& h, const ReverbEngine& e) {
    // Both early channels are hashed whatever the case's channel counts, so a mono case covers
    // channel 1's state too.
    for (int c = 0; c < 2; ++c) {
        const EarlyChannel s = e.earlyState(c);
        const double v[] = {s.group[0], s.group[1], s.group[2], s.x1, s.x2, s.y1, s.y2, s.z1, s.z2,
                            e.dcBlockerState(c)};
        h.add(v, sizeof v);
    }
    const double lp = e.lateLowPassState();
    h.add(&lp, sizeof lp);
    for (int i = 0; i < ReverbEngine::LATE_LINES; ++i) {
        const double v[] = {e.lateLine(i).low, e.lateLine(i).high};
        h.add(v, sizeof v);
    }
}

Hashes run(const Case& k) {
    ReverbParams p = preset(k.preset);
    k.setup(p);
    std::unique_ptr<ReverbEngine> e(makeEngine(k.fs, k.in, k.out, p));

    size_t inputFrames = 0;
    // Frames of all input calls with sizes cycled: {1, 333, 1024, 2500, 7} over 60 calls is 12
    // cycles of 3865, 46380 frames.
    for (int call = 0; call < k.inputCalls; ++call) inputFrames += k.sizes[call % k.sizes.size()];
    // The seeds depend on the rate, so cases at different rates get different signals; both inputs
    // are built, but only the one matching pcm16 is read.
    const std::vector<float> fin = floatInput(inputFrames, k.in, 777u + k.fs);
    const std::vector<int16_t> sin = pcm16Input(inputFrames, k.in, 999u + k.fs);

    Fnv1a out, peaks, states;
    size_t done = 0;
    std::vector<float> fout;
    std::vector<int16_t> sout;
    for (int call = 0; call < k.inputCalls + k.tailCalls; ++call) {
        // Edits for this call run before it is processed, in list order when several share a call.
        for (const Edit& edit : k.edits) {
            if (edit.call != call) continue;
            edit.change(p);
            if (edit.rate) {
                e->reinitialise(edit.rate, k.in, k.out);
                // Reinitialises with the same channel counts, then applies the whole record, as
                // the filter does on a restart.
                e->apply(ALL_PARAMS, p);
            } else {
                // apply is expected to return 1 for each identifier used in an edit.
                EXPECT_EQ(1, e->apply(edit.id, p));
            }
        }
        const int n = k.sizes[call % k.sizes.size()];
        const bool input = call < k.inputCalls;
        if (k.pcm16) {
            // Prefilled with 0x5a5a (9.0f in the float branch) so any sample the engine leaves
            // unwritten changes the hash.
            sout.assign(static_cast<size_t>(n) * k.out, 0x5a5a);
            // Input advances by done frames of k.in channels; tail calls pass null and only
            // produce output.
            e->processPcm16(input ? sin.data() + done * k.in : nullptr, n, sout.data());
            out.add(sout.data(), sout.size() * sizeof(int16_t));
        } else {
            fout.assign(static_cast<size_t>(n) * k.out, 9.0f);
            e->processFloat(input ? fin.data() + done * k.in : nullptr, n, fout.data());
            out.add(fout.data(), fout.size() * sizeof(float));
        }
        // States are hashed after every call, so a change shows even while the output hash still
        // matches.
        addStates(states, *e);
        if (input) done += n;
        // Peaks are read after calls 6, 13, 20 and every 7th call after that, two input and two
        // output levels each.
        if (call % 7 == 6) {
            float levels[4];
            e->readInputPeaks(levels, 2);
            e->readOutputPeaks(levels + 2, 2);
            peaks.add(levels, sizeof levels);
        }
    }
    return {out.value(), peaks.value(), states.value()};
}

// Hashes recorded per case; a failing case prints its actual three in the same literal form.
const Case kCases[] = {
    {"stereo float 44100, whole blocks", 44100, 2, 2, false, 0, none, {1024}, 80, 120,
     {}, 0x37ae3838fd6264e7ull, 0xd916c9825b82cb65ull,
     0x47e3eb7ab062b7fbull},
    {"stereo float 44100, odd calls and edits", 44100, 2, 2, false, 3, none,
     {1, 333, 1024, 2500, 7}, 60, 60,
     {{5, 3, longDecay, 0}, {9, 11, otherRoom, 0}, {13, 0, wetter, 0}, {17, 5, brighter, 0},
      {23, PRESET_PARAMS, preset7, 0}, {31, 14, darkerEarly, 0}, {37, 10, diffuse, 0},
      {41, 9, farLate, 0}},
     0x80f29a80801d59d3ull, 0xf66588bcdf8f364dull,
     0xdf8e8e29092fe914ull},
    {"stereo pcm16 44100, loud, into silence", 44100, 2, 2, true, 5, loud, {333, 1024}, 60, 500,
     {{20, 1, inputHot, 0}},
     0x5d7e00760b6333beull, 0x951dcb69ae4dc2b3ull,
     0xacdf4448d9378780ull},
    {"mono to stereo float 96000", 96000, 1, 2, false, 2, none, {2500, 1, 1024}, 50, 80,
     {{10, 6, brighter, 0}, {20, 12, otherRoom, 0}},
     0x1bb00d989376ffcaull, 0xbeee0efe258d2190ull,
     0xd7ba88ef3d370b34ull},
    {"mono to stereo pcm16 96000", 96000, 1, 2, true, 8, loud, {1024, 333}, 50, 300, {},
     0x048e4930443cb6b1ull, 0x563f2bedcab4dcd0ull,
     0x3072b929a77adb1bull},
    {"mono float 44100", 44100, 1, 1, false, 1, none, {1024, 2500, 1}, 50, 80,
     {{12, 3, longDecay, 0}},
     0xda289fb0c59e3ad2ull, 0x90fdbef2d24528f7ull,
     0xb5e298e9d3d9e86bull},
    {"mono pcm16 48000, loud", 48000, 1, 1, true, 4, loud, {333}, 150, 400, {},
     0xf38498e4b1490be3ull, 0xb961bb0ce17e4707ull,
     0x5b42d15e4f6a118eull},
    {"stereo float 8000, lines shorter than a block", 8000, 2, 2, false, 6, none, {1024, 333},
     40, 80, {{15, 11, otherRoom, 0}},
     0x96ca9b26bbac09e4ull, 0x83f1518d3b647d70ull,
     0x90634a60bab13829ull},
    {"stereo float to mono", 44100, 2, 1, false, 2, none, {1024, 333}, 30, 30,
     {{10, 0, wetter, 0}},
     0x26c48f6a301de986ull, 0x93c1196ee0049b7full,
     0x64036c2a49f3248cull},
    {"stereo pcm16 to mono, loud", 32000, 2, 1, true, 5, loud, {1024, 333}, 30, 30, {},
     0x126eba02dfc2e9edull, 0x9520f6d32f49dabeull,
     0xbfbe22c988defe95ull},
    {"stereo float, re-initialised at another rate", 44100, 2, 2, false, 9, none, {1024, 1000},
     60, 60, {{30, 0, none, 22050}},
     0xae637ee367a4a2e5ull, 0xc3c9fcdb19296defull,
     0xc3642ed0638d8151ull},
};

TEST(GoldenOutput, HashesAreAsRecorded) {
    for (const Case& k : kCases) {
        const Hashes h = run(k);
        char got[128];
        // Formats the three hashes as literals that can stand in a kCases entry.
        std::snprintf(got, sizeof got, "0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull",
                      h.output, h.peaks, h.states);
        EXPECT_EQ(k.outputHash, h.output) << k.name << ": " << got;
        EXPECT_EQ(k.peakHash, h.peaks) << k.name << ": " << got;
        EXPECT_EQ(k.stateHash, h.states) << k.name << ": " << got;
    }
}

// Every value apply derives, for every preset at a range of rates: the two
// builds must derive the same bits, whatever their C runtimes do.
TEST(GoldenOutput, CoefficientsAreAsRecorded) {
    Fnv1a h;
    // Nine rates from 8000 to 192000, every factory preset, and three variants of each record.
    for (int fs : {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000}) {
        for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
            // Variant 0 is the preset as it is. Variant 1 brightens the loop, darkens the early
            // tone and sets mix and input gain. Variant 2 changes the low-damping trim, decay,
            // early tone trim and output gain.
            for (int variant = 0; variant < 3; ++variant) {
                ReverbParams p = preset(i);
                if (variant == 1) {
                    brighter(p);
                    darkerEarly(p);
                    p.mixPercent = 33;
                    p.inputGainDb = -7;
                } else if (variant == 2) {
                    p.loDampTrim = -40;
                    p.decayTenths = 3;
                    p.earlyToneTrim = 25;
                    p.outputGainDb = 3;
                }
                // Only apply runs, so every hashed value comes from derivation and none from
                // processing.
                ReverbEngine e(fs, 2, 2);
                e.apply(ALL_PARAMS, p);
                const ReverbCoefficients& c = e.coefficients();
                const float gains[] = {c.dry, c.wet, c.inGain, c.outGain, c.earlyGain, c.lateGain};
                h.add(gains, sizeof gains);
                h.add(&c.diffuserGain, sizeof c.diffuserGain);
                // Gain and pole are hashed field by field as doubles rather than as the whole
                // struct.
                h.add(&c.lateLowPass.gain, sizeof(double));
                h.add(&c.lateLowPass.pole, sizeof(double));
                // The five values of each loop filter, in a fixed order.
                for (const LoopFilterCoefficients& f : c.loop) {
                    const double v[] = {f.lowGain, f.lowPole, f.highGain, f.highPole, f.direct};
                    h.add(v, sizeof v);
                }
                h.add(&c.latePreDelay, sizeof c.latePreDelay);
                h.add(c.tapDelay, sizeof c.tapDelay);
                h.add(c.tapGain, sizeof c.tapGain);
                // Two channels of group poles and equaliser sections, each section's five
                // coefficients in order.
                for (int ch = 0; ch < 2; ++ch) {
                    for (const PolePair& g : c.groupPole[ch]) {
                        const double v[] = {g.gain, g.pole};
                        h.add(v, sizeof v);
                    }
                    for (const PeakingSection& q : c.equaliser[ch]) {
                        const double v[] = {q.b0, q.b1, q.b2, q.a1, q.a2};
                        h.add(v, sizeof v);
                    }
                }
            }
        }
    }
    // One hash covers all 9 rates, all presets and 3 variants; on failure the actual value prints
    // in hex.
    EXPECT_EQ(0x54b9539d1492e0d8ull, h.value()) << std::hex << h.value();
}

}  // namespace
