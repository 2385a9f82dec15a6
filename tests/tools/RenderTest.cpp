// lxrender from the outside: what it writes must be what the engine computes
// when driven the way the filter drives it; bad input gets one error line
// and leaves an existing output file alone.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "FormatDriver.h"
#include "WaveFormat.h"
#include "WavHeader.h"
#include "FactoryPresets.h"
#include "PrintableText.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"
#include "SettingsStream.h"

namespace {

// What one renderer run leaves behind: its exit status, or -1 when the shell did not exit
// normally, and every byte it wrote to stderr.
struct Outcome {
    int status;
    std::string err;
};

// Each test gets a fresh empty WORKDIR. The helpers run LXRENDER through the shell, so the paths
// inside the args must already be wrapped in single quotes by the caller.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing and recreating the directory before each test stops outputs, FIFOs or links
        // left by an earlier test from making a later check pass or fail.
        std::system(("rm -rf '" + std::string(WORKDIR) + "' && mkdir -p '" + WORKDIR + "'").c_str());
    }

    // Plain concatenation with a slash, so a name may carry a subdirectory, as "sub/target.wav"
    // does.
    static std::string path(const std::string& name) { return std::string(WORKDIR) + "/" + name; }

    // A renderer that runs away (an unbounded tail) fails instead of hanging.
    static Outcome run(const std::string& args) {
        // The same file is overwritten on each call, so err holds only this run's stderr.
        const std::string errFile = path("stderr.txt");
        // If the renderer runs past 60 seconds, timeout ends it and the shell reports a nonzero
        // status. A test expecting 0 then fails instead of waiting for ever.
        const int rc =
            std::system(("timeout 60 " + std::string(LXRENDER) + " " + args + " 2>'" + errFile + "'").c_str());
        // Exit codes pass through unchanged (0, 1 and 2 are the ones the tests expect); a shell
        // ended by a signal maps to -1, which matches none of them.
        Outcome r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readText(errFile)};
        return r;
    }

    // Reads the whole file as bytes. A file that cannot be opened gives an empty string, so
    // comparisons against "KEEP" or saved bytes then fail.
    static std::string readText(const std::string& file) {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    static void writeText(const std::string& file, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next run reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
};

// Builds a deterministic noise signal from a 32-bit linear congruential step. The top 24 bits of
// the state, divided by 2^23 and less 1, give f in [-1, 1). Samples of 2-byte type are scaled to
// about ±20000; any other type gets ±0.6. Both leave headroom under full scale. Example: s >> 8 ==
// 0 gives f = -1, so -20000 as int16.
template <class T>
std::vector<T> signal(size_t samples, int seed) {
    std::vector<T> v(samples);
    uint32_t s = static_cast<uint32_t>(seed);
    for (T& x : v) {
        // Unsigned arithmetic wraps mod 2^32, so the sequence is the same on every platform.
        s = s * 1664525u + 1013904223u;
        const float f = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
        // sizeof picks the scale: 2 bytes means int16 samples, anything else is taken as float.
        x = sizeof(T) == 2 ? static_cast<T>(f * 20000) : static_cast<T>(f * 0.6f);
    }
    return v;
}

// These two overloads route to the engine's float or 16-bit entry point by pointer type, so
// expected() drives the same path the renderer uses for that sample format.
void process(ReverbEngine& e, const float* in, int n, float* out) { e.processFloat(in, n, out); }
void process(ReverbEngine& e, const int16_t* in, int n, int16_t* out) { e.processPcm16(in, n, out); }

// The engine driven as the renderer should: fixed-size calls, then the tail.
template <class T>
std::vector<T> expected(const std::vector<T>& in, int rate, int inCh, int outCh, const ReverbParams& p, int call) {
    // A fresh engine per expectation means no state carries over between cases, and all parameters
    // are applied before the first sample.
    ReverbEngine e(rate, inCh, outCh);
    e.apply(ALL_PARAMS, p);
    const int frames = static_cast<int>(in.size() / inCh);
    // Tail length in frames is 1.5 times the decay time: decayTenths * 3 * rate / 20 in integer
    // arithmetic. Example: decayTenths 4 at 44100 Hz gives 4*3*44100/20 = 26460 frames.
    const int tail = p.decayTenths * 3 * rate / 20;
    // Room for every input frame plus the tail, interleaved at the output channel count.
    std::vector<T> out(static_cast<size_t>(frames + tail) * outCh);
    // The input is fed in calls of `call` frames, with a shorter last call. Example: 5000 frames
    // at 333 per call gives 15 full calls and one of 5.
    for (int done = 0; done < frames; done += call) {
        const int n = std::min(call, frames - done);
        process(e, in.data() + done * inCh, n, out.data() + done * outCh);
    }
    for (int done = 0; done < tail; done += call) {
        const int n = std::min(call, tail - done);
        // The cast to const T* makes overload resolution pick the same entry point as the input
        // did. The tail is chunked with the same call size and written after the last input frame.
        process(e, static_cast<const T*>(nullptr), n, out.data() + (frames + done) * outCh);
    }
    return out;
}

// Index 3 of FactoryPresets is the preset the renderer numbers 04 and names Church. Its decay and
// mix are overridden to match the --set options the tests pass.
ReverbParams church(int decayTenths) {
    ReverbParams p = FactoryPresets[3];
    p.decayTenths = decayTenths;
    p.mixPercent = 70;
    return p;
}

// A 16-bit PCM WAV file as bytes, with a header that may say what it likes.
std::string pcmWav(uint32_t rate, uint16_t channels, uint32_t frames);

// Writes 5000 frames of noise as raw samples and renders them with CHURCH, decay 4 and mix 70. It
// then requires every output sample to equal expected() bit for bit. An ASSERT failure here
// returns from this helper only.
template <class T>
void rawRoundTrip(int rate, int inCh, bool monoOut, int call, const char* format) {
    // Adjacent string literals join, so WORKDIR must be a string literal macro.
    const std::string in = WORKDIR "/in.raw", out = WORKDIR "/out.raw";
    const std::vector<T> x = signal<T>(static_cast<size_t>(5000) * inCh, 7);
    // The samples are written in host byte order, the same order the expected vector is compared
    // in.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(T));
    const std::string args = "-q --raw-in '" + in + "' --raw-out '" + out + "' --rate " + std::to_string(rate) +
                             " --channels " + std::to_string(inCh) + " --format " + format +
                             " --frames-per-call " + std::to_string(call) +
                             " --preset CHURCH --set decayTenths=4 --set mixPercent=70" + (monoOut ? " --mono-out" : "");
    // Unlike run(), this call has no timeout and leaves stderr on the console; -q keeps it quiet.
    const int rc = std::system((std::string(LXRENDER) + " " + args).c_str());
    ASSERT_EQ(0, rc);
    // The output is mono only for mono input with --mono-out. Stereo input ignores the flag, as
    // the last case shows.
    const int outCh = (inCh == 1 && monoOut) ? 1 : 2;
    const std::vector<T> want = expected(x, rate, inCh, outCh, church(4), call);
    std::ifstream f(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The byte count is checked first, so the copy below cannot write past got.
    ASSERT_EQ(want.size() * sizeof(T), bytes.size());
    std::vector<T> got(want.size());
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(got.data()));
    // The assertion stops at the first differing sample and reports its index.
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], got[i]) << i;
}

// These cases cover both sample formats, mono and stereo input, and call sizes that do not divide
// 5000. With 4096 frames per call, that means one full call and one of 904.
TEST_F(Render, RawRoundTripIsTheEngine) {
    rawRoundTrip<float>(44100, 2, false, 1000, "float");
    rawRoundTrip<float>(48000, 1, true, 333, "float");
    rawRoundTrip<int16_t>(22050, 1, false, 4096, "pcm16");
    rawRoundTrip<int16_t>(44100, 2, true, 1024, "pcm16");  // stereo input stays stereo
}

// libsndfile's view of a file: its header info, plus the same audio read once as 16-bit integers
// and once as floats.
struct WavInfo {
    SF_INFO info{};
    std::vector<int16_t> pcm;
    std::vector<float> samples;
};

// libsndfile converts the given 16-bit samples to the chosen subtype, such as double or IMA ADPCM,
// so one helper makes every test file. The frame count is pcm.size() / channels.
void writeWav(const std::string& file, int rate, int channels, int subtype, const std::vector<int16_t>& pcm) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    sf_writef_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size() / channels));
    sf_close(f);
}

// When the file cannot be opened, the result has zeroed info and empty vectors, so a later channel
// or frame check fails on 0 instead of crashing.
WavInfo readWav(const std::string& file) {
    WavInfo w;
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.pcm.resize(static_cast<size_t>(w.info.frames) * w.info.channels);
    sf_readf_short(f, w.pcm.data(), w.info.frames);
    // Seeking back to the start lets the float read return the same frames. libsndfile normalises
    // that read so full scale is about 1.0, which the demo's peak check relies on.
    sf_seek(f, 0, SEEK_SET);
    w.samples.resize(w.pcm.size());
    sf_readf_float(f, w.samples.data(), w.info.frames);
    sf_close(f);
    return w;
}

// Mono 16-bit input without --mono-out must come out as stereo 16-bit PCM WAV at the same rate.
// Its samples must equal the engine's 16-bit path driven in calls of 1024 frames.
TEST_F(Render, Pcm16WavGoesThroughThe16BitPath) {
    const std::vector<int16_t> x = signal<int16_t>(3000, 3);
    writeWav(path("mono.wav"), 22050, 1, SF_FORMAT_PCM_16, x);
    ASSERT_EQ(0, run("'" + path("mono.wav") + "' -o '" + path("out.wav") + "' -q --preset 4 --set decayTenths=4 --set mixPercent=70").status);
    const WavInfo w = readWav(path("out.wav"));
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, w.info.format);
    EXPECT_EQ(22050, w.info.samplerate);
    ASSERT_EQ(2, w.info.channels);
    // 1024 must be the renderer's call size when no --frames-per-call is given, or this exact
    // match would fail.
    const std::vector<int16_t> want = expected(x, 22050, 1, 2, church(4), 1024);
    ASSERT_EQ(want.size(), w.pcm.size());
    EXPECT_TRUE(want == w.pcm);
}

// A WAV file of any layout as bytes: the header both renderers write, then
// the samples (pseudo-random, every valid bit in use, a pad byte if odd).
std::string layoutWav(const SampleLayout& l, uint32_t rate, const std::vector<uint8_t>& audio) {
    // The header comes from the same wavHeader the renderer uses, sized for the audio bytes. A pad
    // byte keeps the data chunk even: 3 frames of 24-bit mono are 9 bytes, plus one pad.
    const std::vector<uint8_t> h = wavHeader(l, rate, audio.size());
    std::string file(h.begin(), h.end());
    file.append(audio.begin(), audio.end());
    if (audio.size() % 2) file += '\0';
    return file;
}

// Fills frames * blockAlign bytes one sample at a time, bytesPerSample apart, drawing from the
// same congruential step as signal().
std::vector<uint8_t> layoutSamples(const SampleLayout& l, size_t frames, int seed) {
    std::vector<uint8_t> b(frames * l.blockAlign());
    uint32_t s = static_cast<uint32_t>(seed);
    const int bytes = l.bytesPerSample();
    for (size_t i = 0; i < b.size(); i += bytes) {
        s = s * 1664525u + 1013904223u;
        if (l.encoding == SampleEncoding::Float) {
            // Float samples lie within ±0.7 and are stored as 4 bytes in host order.
            const float v = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * 0.7f;
            std::memcpy(&b[i], &v, 4);
        } else {
            // Quiet enough that the reverb does not clip; the unused low bits stay 0.
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(s) >> 2) &
                               ~static_cast<uint32_t>((uint64_t(1) << (32 - l.validBits)) - 1);
            // Writes the top `bytes` bytes of v, least significant first. For 3 bytes, k = 0 takes
            // v >> 8 and k = 2 takes v >> 24, so the masked low bits become the sample's unused
            // low bits.
            for (int k = 0; k < bytes; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * (4 - bytes + k)));
            // 8-bit WAV samples are unsigned with 0x80 as zero, so the signed byte gets its top
            // bit flipped.
            if (bytes == 1) b[i] ^= 0x80;
        }
    }
    return b;
}

// The engine behind the format driver, driven as the renderer should:
// fixed-size calls, then the tail.
std::vector<uint8_t> expectedBytes(const std::vector<uint8_t>& in, const SampleLayout& inL, const SampleLayout& outL,
                                   int rate, const ReverbParams& p, int call) {
    // The engine is sized the way SampleLayouts says the renderer sizes it. The FormatDriver
    // converts layout bytes to and from the engine. The tail length comes from
    // ReverbLimits::tailFrames instead of the formula in expected().
    ReverbEngine e(rate, SampleLayouts::engineInputChannels(inL), SampleLayouts::engineOutputChannels(inL, outL));
    e.apply(ALL_PARAMS, p);
    FormatDriver d;
    d.setLayouts(inL, outL);
    // Only whole input blocks count as frames.
    const int frames = static_cast<int>(in.size() / inL.blockAlign());
    const int tail = static_cast<int>(ReverbLimits::tailFrames(p.decayTenths, rate));
    std::vector<uint8_t> out(static_cast<size_t>(frames + tail) * outL.blockAlign());
    // The same chunking as expected(): input in calls of `call` frames, then the tail with no
    // input, each written at its frame offset in the output.
    for (int done = 0; done < frames; done += call)
        d.process(e, in.data() + static_cast<size_t>(done) * inL.blockAlign(), std::min(call, frames - done),
                  out.data() + static_cast<size_t>(done) * outL.blockAlign());
    for (int done = 0; done < tail; done += call)
        d.process(e, nullptr, std::min(call, tail - done),
                  out.data() + static_cast<size_t>(frames + done) * outL.blockAlign());
    return out;
}

// A WAV file's format and audio bytes, read with the shared reader.
struct ReadWav {
    // True only when the header parsed, wavAudioProblem found nothing wrong, and the audio bytes
    // were copied.
    bool ok = false;
    WavLayout layout;
    SampleLayout samples;
    std::vector<uint8_t> audio;
};

// Parses bytes held in memory with the same reader the renderer uses. The audio is the
// audioBytes() bytes that start at dataOffset; any parse error or audio problem leaves ok false
// and audio empty.
ReadWav readLayoutWav(const std::string& bytes) {
    ReadWav w;
    const ReadAt read = memoryReader(bytes.data(), bytes.size());
    std::string error;
    if (!readWavLayout(read, bytes.size(), w.layout, error) || !wavAudioProblem(w.layout, &w.samples).empty())
        return w;
    w.audio.assign(bytes.begin() + static_cast<long>(w.layout.dataOffset),
                   bytes.begin() + static_cast<long>(w.layout.dataOffset + w.layout.audioBytes()));
    w.ok = true;
    return w;
}

// Every layout the reverb takes comes out in its own sample format, as the
// engine behind the format driver computes it; extensible exactly when the
// input was, with the input's mask from 3 channels on and the pair's mask
// for mono made stereo; the channels beside the pair pass through.
TEST_F(Render, EveryLayoutKeepsItsFormat) {
    using E = SampleEncoding;
    const uint32_t surround51 = 0x3F, quad = 0x33;
    // stereoOutput is 0 only for the mono input rendered with --mono-out. The 5.1 case passes
    // --mono-out and still expects 1, since more than one input channel does not go mono.
    struct Case {
        const char* name;
        SampleLayout in;
        const char* options;
        int stereoOutput;
    } cases[] = {
        {"8-bit mono", SampleLayout{E::Pcm, 8, 8, 1, 0, false}, "", 1},
        {"8-bit stereo", SampleLayout{E::Pcm, 8, 8, 2, 0, false}, "", 1},
        {"16-bit stereo extensible", SampleLayout{E::Pcm, 16, 16, 2, 3, true}, "", 1},
        {"16-bit mono extensible, mono out", SampleLayout{E::Pcm, 16, 16, 1, 4, true}, "--mono-out", 0},
        {"24-bit stereo", SampleLayout{E::Pcm, 24, 24, 2, 0, false}, "", 1},
        {"24-bit mono extensible", SampleLayout{E::Pcm, 24, 24, 1, 4, true}, "", 1},
        {"20 valid bits in 24", SampleLayout{E::Pcm, 24, 20, 2, 3, true}, "", 1},
        {"32-bit mono", SampleLayout{E::Pcm, 32, 32, 1, 0, false}, "", 1},
        {"24 valid bits in 32", SampleLayout{E::Pcm, 32, 24, 2, 3, true}, "", 1},
        {"float extensible stereo", SampleLayout{E::Float, 32, 32, 2, 3, true}, "", 1},
        {"5.1 24-bit", SampleLayout{E::Pcm, 24, 24, 6, surround51, true}, "--mono-out", 1},
        {"quad 16-bit", SampleLayout{E::Pcm, 16, 16, 4, quad, true}, "", 1},
        {"3 channels float, no mask", SampleLayout{E::Float, 32, 32, 3, 0, false}, "", 1},
        {"8 channels 8-bit", SampleLayout{E::Pcm, 8, 8, 8, 0xFF, true}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t frames = 3000;
        // Every case renders the same 3000 frames of seed-11 noise at 32000 Hz with CHURCH, decay
        // 4 and mix 70.
        const std::vector<uint8_t> audio = layoutSamples(c.in, frames, 11);
        writeText(path("in.wav"), layoutWav(c.in, 32000, audio));
        const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path("out.wav") +
                              "' --preset 4 --set decayTenths=4 --set mixPercent=70 " + c.options);
        ASSERT_EQ(0, r.status) << r.err;
        const ReadWav w = readLayoutWav(readText(path("out.wav")));
        ASSERT_TRUE(w.ok);
        // SampleLayouts::output gives the layout the renderer should write for this input. It must
        // equal what the shared reader finds in the output.
        const SampleLayout want = SampleLayouts::output(c.in, c.stereoOutput);
        EXPECT_TRUE(want == w.samples) << describeLayout(w.samples) << " mask " << w.samples.channelMask;
        EXPECT_EQ(32000u, w.layout.format.sampleRate);
        // A mono input made stereo carries the stereo mask when the input was extensible, and no
        // mask otherwise.
        if (c.in.channels == 1 && c.stereoOutput) {
            EXPECT_EQ(c.in.extensible ? CHANNEL_MASK_STEREO : 0u, w.samples.channelMask);
        }
        // Byte-for-byte equality with the engine behind the driver at 1024 frames per call covers
        // the pair as well as the channels beside it.
        const std::vector<uint8_t> expect = expectedBytes(audio, c.in, want, 32000, church(4), 1024);
        ASSERT_EQ(expect.size(), w.audio.size());
        EXPECT_TRUE(expect == w.audio);
        if (c.in.channels > 2) {
            // Beside the pair, the input sample for sample, then silence.
            const int bytes = c.in.bytesPerSample();
            // Silence is 0x80 for unsigned 8-bit samples and zero bytes otherwise; float 0.0 is
            // also all zero bytes.
            const uint8_t silence = bytes == 1 ? 0x80 : 0;
            size_t moved = 0, loud = 0;
            // The input is indexed with the output's byte offset, so this check relies on an
            // output frame being as wide as an input frame. For those cases the input's channel
            // count is kept.
            for (size_t f = 0; f < w.audio.size() / want.blockAlign(); ++f)
                for (int ch = 2; ch < c.in.channels; ++ch)
                    for (int k = 0; k < bytes; ++k) {
                        const size_t at = f * want.blockAlign() + ch * bytes + k;
                        // The bool adds 0 or 1, so moved counts input-time bytes that differ and
                        // loud counts tail bytes that are not silence.
                        if (f < frames) moved += w.audio[at] != audio[at];
                        else loud += w.audio[at] != silence;
                    }
            EXPECT_EQ(0u, moved);
            EXPECT_EQ(0u, loud);
        }
    }
}

TEST_F(Render, AWavFileIsReadAsItsFormatAndAudioOnly) {
    const std::vector<int16_t> x = signal<int16_t>(3000, 7);
    writeWav(path("plain.wav"), 22050, 1, SF_FORMAT_PCM_16, x);
    // A LIST chunk that libsndfile's reader of it loops on for ever.
    const std::string body = std::string(108, '\xff') + "\xf7\xff\xff\xff\xff\xff" + std::string("\x05\0\0\0INFOx\0", 10);
    // The low 32 bits of v as 4 little-endian bytes, for RIFF chunk sizes.
    const auto le32 = [](size_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string wav = readText(path("plain.wav"));
    // Offset 12 is just past "RIFF", its size and "WAVE", so the LIST chunk comes before fmt.
    wav.insert(12, "LIST" + le32(body.size()) + body);
    // The RIFF size counts everything after its first 8 bytes, so it grows with the inserted
    // chunk.
    wav.replace(4, 4, le32(wav.size() - 8));
    writeText(path("listed.wav"), wav);

    // The same audio as RF64 (the 64-bit form lxrender writes), the LIST
    // chunk after its ds64 chunk.
    SampleLayout mono16;
    // Only the channel count is set; every other field keeps SampleLayout's defaults.
    mono16.channels = 1;
    const std::vector<uint8_t> header = wavHeader(mono16, 22050, x.size() * 2, WavHeaderForm::Rf64);
    std::string rf64(header.begin(), header.end());
    rf64.append(reinterpret_cast<const char*>(x.data()), x.size() * 2);
    // 12 bytes for "RF64", its size and "WAVE", then 8 for the ds64 chunk's id and size and 28 for
    // its body, which puts the LIST chunk right after ds64.
    rf64.insert(12 + 8 + 28, "LIST" + le32(body.size()) + body);
    writeText(path("listed-rf64.wav"), rf64);

    // The plain file's render is the reference both listed files must match byte for byte.
    ASSERT_EQ(0, run("'" + path("plain.wav") + "' -o '" + path("plain-out.wav") + "' -q").status);
    for (const char* listed : {"listed", "listed-rf64"}) {
        SCOPED_TRACE(listed);
        const Outcome r = run("'" + path(std::string(listed) + ".wav") + "' -o '" + path("listed-out.wav") + "' -q");
        ASSERT_EQ(0, r.status) << r.err;
        // Equal outputs show that the LIST chunk is skipped and nothing else in the header changes
        // the render.
        EXPECT_TRUE(readText(path("plain-out.wav")) == readText(path("listed-out.wav")));
    }
}

TEST_F(Render, DemoWithoutInput) {
    // With no input file, the renderer writes its demo. Without -q it reports on stderr, and that
    // report must mention "wrote".
    const Outcome r = run("-o '" + path("demo.wav") + "' --channels 1 --mono-out");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("wrote")) << r.err;
    const WavInfo w = readWav(path("demo.wav"));
    EXPECT_EQ(1, w.info.channels);
    // 7 seconds at 44100 Hz plus the tail for decayTenths 25: 308700 + 25*3*44100/20 = 308700 +
    // 165375 = 474075 frames.
    EXPECT_EQ(7 * 44100 + 25 * 3 * 44100 / 20, w.info.frames);
    float peak = 0;
    // The normalised float read puts the peak in a range that shows the demo is audible but not
    // clipped.
    for (float y : w.samples) peak = std::max(peak, std::fabs(y));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(Render, HelpNamesEveryOption) {
    const std::string help = path("help.txt");
    // --help must exit 0; its text goes to stdout, redirected to the file.
    ASSERT_EQ(0, std::system((std::string(LXRENDER) + " --help >'" + help + "'").c_str()));
    const std::string text = readText(help);
    for (const char* opt : {"--output", "--raw-in", "--raw-out", "--impulse", "--rate", "--channels", "--format",
                            "--frames-per-call", "--preset", "--set", "--mono-out", "--load-settings",
                            "--save-settings", "--list-presets", "--quiet"})
        EXPECT_NE(std::string::npos, text.find(opt)) << opt;
    // Every field with its range and unit; room types and sizes by name.
    for (const char* field : {"mixPercent         0..100  %", "inputGainDb      -70..0    dB",
                              "decayTenths        1..200  x0.1 s", "roomType           0..2",
                              "earlyDelayMs     -50..100  ms", "reverbLevelDb    -70..20   dB", "0 HALL, 1 CHAMBER, 2",
                              "ROOM", "XTRA LARGE"})
        EXPECT_NE(std::string::npos, text.find(field)) << field;
    // Its own syntax only, and no line wider than a terminal.
    EXPECT_EQ(std::string::npos, text.find("lxhost"));
    EXPECT_EQ(std::string::npos, text.find("--arch"));
    size_t at = 0;
    // Each pass measures one line without its newline, so at most 79 characters fit. Text after
    // the last newline is not checked.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
}

TEST_F(Render, PresetsGoByTheEditorsNumbers) {
    const std::string list = path("list.txt");
    ASSERT_EQ(0, std::system((std::string(LXRENDER) + " --list-presets >'" + list + "'").c_str()));
    const std::string text = readText(list);
    // find returning 0 means the list starts with preset 01. The other two are searched with a
    // leading newline so they must start a line.
    EXPECT_EQ(0u, text.find("01 Default ")) << text;
    EXPECT_NE(std::string::npos, text.find("\n04 Church ")) << text;
    EXPECT_NE(std::string::npos, text.find("\n10 Tiny box ")) << text;

    // A number, its two-digit form and the name give the same setting.
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    std::string first;
    // The number, its two-digit form and the name in either case must give byte-identical files.
    for (const char* preset : {"4", "04", "church", "CHURCH"}) {
        const Outcome r = run("-q --set decayTenths=3 --preset " + std::string(preset) + " '" + path("in.wav") +
                              "' -o '" + path("out.wav") + "'");
        ASSERT_EQ(0, r.status) << r.err;
        const std::string out = readText(path("out.wav"));
        if (first.empty()) first = out;
        EXPECT_TRUE(first == out) << preset;
    }
    // Here --preset comes after the input and -o, and it must still select preset 03.
    const Outcome r = run("-q --set decayTenths=3 '" + path("in.wav") + "' -o '" + path("other.wav") + "' --preset 3");
    ASSERT_EQ(0, r.status) << r.err;
    // A different preset has to change the output, or the equal outputs above would prove nothing.
    EXPECT_FALSE(first == readText(path("other.wav")));
}

// The 168-byte file: what it stores, that a loaded one renders as the
// options that made it, and that it is written only after a render that
// succeeded and never over a file read.
TEST_F(Render, SavesAndLoadsSettings) {
    // No input or output is given, so this only saves settings. Even without -q, such a run writes
    // nothing to stderr.
    Outcome r = run("--preset church --set mixPercent=30 --mono-out --save-settings '" + path("s.lxs") + "'");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string saved = readText(path("s.lxs"));
    ASSERT_EQ(168u, saved.size());
    ReverbParamsEx record;
    // The saved bytes must parse as the shared settings format.
    ASSERT_EQ(SettingsStream::Status::OK,
              SettingsStream::parse(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &record));
    // The whole record is compared byte for byte, so every field beyond params and stereoOutput
    // must come back zero.
    ReverbParamsEx want = {};
    want.params = FactoryPresets[3];
    want.params.mixPercent = 30;
    // --mono-out is stored as stereoOutput 0.
    want.stereoOutput = 0;
    EXPECT_EQ(0, std::memcmp(&want, &record, sizeof want));

    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    ASSERT_EQ(0, run("-q '" + path("in.wav") + "' -o '" + path("direct.wav") +
                     "' --preset church --set mixPercent=30 --mono-out --set decayTenths=3")
                     .status);
    // A --set after --load-settings overrides the loaded decay, so this must match the direct
    // render that used the same options.
    r = run("-q '" + path("in.wav") + "' -o '" + path("loaded.wav") + "' --load-settings '" + path("s.lxs") +
            "' --set decayTenths=3");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(readText(path("direct.wav")) == readText(path("loaded.wav")));
    EXPECT_EQ(1, readWav(path("loaded.wav")).info.channels) << "the stored mono-out holds";

    // A render's setting is stored with it; a failed one stores nothing.
    r = run("-q '" + path("in.wav") + "' -o '" + path("out.wav") + "' --preset 2 --save-settings '" +
            path("t.lxs") + "'");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(168u, readText(path("t.lxs")).size());
    writeText(path("junk.wav"), "not audio");
    // Each case must fail with status 1 and say why. None may create u.lxs or new.wav, or change
    // in.wav, s.lxs or set.wav.
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"'" + path("junk.wav") + "' -o '" + path("out.wav") + "' --save-settings '" + path("u.lxs") + "'",
         "cannot read"},
        {"'" + path("in.wav") + "' -o '" + path("out.wav") + "' --save-settings '" + path("in.wav") + "'",
         "is the input file"},
        {"'" + path("in.wav") + "' -o '" + path("new.wav") + "' --save-settings '" + path("new.wav") + "'",
         "is the output"},
        {"'" + path("in.wav") + "' -o '" + path("set.wav") + "' --load-settings '" + path("set.wav") + "'",
         "is the settings file to load"},
    };
    // set.wav holds settings bytes, so the last case names one file as both the settings to load
    // and the output.
    writeText(path("set.wav"), saved);
    const std::string input = readText(path("in.wav"));
    for (const Case& c : cases) {
        r = run(c.args);
        EXPECT_EQ(1, r.status) << c.args;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_FALSE(access(path("u.lxs").c_str(), F_OK) == 0);
        EXPECT_FALSE(access(path("new.wav").c_str(), F_OK) == 0);
        EXPECT_TRUE(input == readText(path("in.wav")));
        EXPECT_TRUE(saved == readText(path("s.lxs")));
        EXPECT_TRUE(saved == readText(path("set.wav")));
    }
}

// OUT's extension names the file type; the input's bits are kept where the
// type holds them, and refused where it cannot.
TEST_F(Render, WritesTheTypeTheExtensionNames) {
    // 24-bit stereo without extensible, so 3 bytes per sample.
    const SampleLayout pcm24 = SampleLayout{SampleEncoding::Pcm, 24, 24, 2, 0, false};
    const std::vector<uint8_t> audio = layoutSamples(pcm24, 2000, 5);
    writeText(path("in24.wav"), layoutWav(pcm24, 22050, audio));
    const std::string wav = "'" + path("in24.wav") + "' -q --set decayTenths=3";
    // The WAV render is the reference every other file type must hold the same samples as.
    ASSERT_EQ(0, run(wav + " -o '" + path("ref.wav") + "'").status);
    const ReadWav ref = readLayoutWav(readText(path("ref.wav")));
    ASSERT_TRUE(ref.ok);
    struct Case {
        const char* name;
        int format;  // libsndfile's major and sub format
    } cases[] = {
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},  {"OUT.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},  {"out.Aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"out", SF_FORMAT_WAV | SF_FORMAT_PCM_24},        {"out.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(wav + " -o '" + path(c.name) + "'");
        ASSERT_EQ(0, r.status) << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(path(c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.format, info.format);
        // libsndfile's int read left-justifies 24-bit samples into the top of a 32-bit int.
        std::vector<int32_t> got(static_cast<size_t>(info.frames) * info.channels);
        sf_readf_int(f, got.data(), info.frames);
        sf_close(f);
        // The same samples as the WAV holds.
        ASSERT_EQ(ref.audio.size() / 3, got.size());
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // Rebuilds each little-endian 24-bit sample in the top three bytes of a 32-bit word,
            // the same scale sf_readf_int returns.
            const uint32_t v = static_cast<uint32_t>(ref.audio[3 * i]) << 8 | ref.audio[3 * i + 1] << 16 |
                               static_cast<uint32_t>(ref.audio[3 * i + 2]) << 24;
            differing += static_cast<int32_t>(v) != got[i];
        }
        EXPECT_EQ(0u, differing);
    }
    // FLAC holds no float and no 32-bit integer: refused, nothing written.
    for (const char* format : {"float", "pcm32"}) {
        writeText(path("x.flac"), "KEEP");
        const Outcome r = run("-q --format " + std::string(format) + " -o '" + path("x.flac") + "'");
        EXPECT_EQ(1, r.status) << format;
        EXPECT_NE(std::string::npos, r.err.find("FLAC holds integer samples of 8 to 24 bits")) << r.err;
        EXPECT_EQ("KEEP", readText(path("x.flac")));
    }
    // An unsupported extension exits with status 2, unlike the FLAC refusal, and creates no file.
    const Outcome r = run("-q -o '" + path("x.ogg") + "'");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("cannot write a .ogg file")) << r.err;
    EXPECT_FALSE(access(path("x.ogg").c_str(), F_OK) == 0);
}

// An input of unknown length (a stream through a pipe whose header says
// all ones) leaves room in the header for either form and ends as a plain
// WAV when it stays small.
TEST_F(Render, AnInputOfUnknownLengthEndsAsAPlainWav) {
    writeText(path("in.wav"), pcmWav(8000, 2, 800));
    std::string stream = readText(path("in.wav"));
    // In pcmWav's 44-byte header the RIFF size sits at byte 4 and the data size at byte 40. Both
    // are set to all ones, as a stream of unknown length would have them.
    stream.replace(4, 4, "\xff\xff\xff\xff");
    stream.replace(40, 4, "\xff\xff\xff\xff");
    writeText(path("stream.wav"), stream);
    // Through cat, the renderer reads from a pipe it cannot seek, so the length is learned only at
    // the end.
    const int rc = std::system(("cat '" + path("stream.wav") + "' | " + std::string(LXRENDER) +
                                " -q /dev/stdin -o '" + path("piped.wav") + "' --set decayTenths=2")
                                   .c_str());
    ASSERT_EQ(0, rc);
    ASSERT_EQ(0, run("-q '" + path("in.wav") + "' -o '" + path("direct.wav") + "' --set decayTenths=2").status);
    const std::string piped = readText(path("piped.wav")), direct = readText(path("direct.wav"));
    EXPECT_EQ("RIFF", piped.substr(0, 4));
    // A JUNK chunk at offset 12 is the room held for a ds64 chunk. A small render keeps RIFF and
    // leaves that room as JUNK.
    EXPECT_EQ("JUNK", piped.substr(12, 4));
    const ReadWav a = readLayoutWav(piped), b = readLayoutWav(direct);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_TRUE(a.audio == b.audio);
    // The reserved chunk is 8 bytes of id and size plus a 28-byte body, which is the 36 extra
    // bytes.
    EXPECT_EQ(piped.size(), direct.size() + 36);
}

// The impulse response: one full-scale frame and silence, then the tail.
TEST_F(Render, ImpulseIsTheEnginesImpulseResponse) {
    // Preset 7 is FactoryPresets[6]. Mono input without --mono-out gives stereo output.
    const Outcome r = run("-q --impulse --rate 22050 --channels 1 --preset 7 --set mixPercent=100 --raw-out '" +
                          path("ir.f32") + "'");
    ASSERT_EQ(0, r.status) << r.err;
    ReverbParams p = FactoryPresets[6];
    p.mixPercent = 100;
    // The expected input is the impulse followed by tailFrames of silence. expected() then appends
    // its own tail, and the renderer's file must be exactly that long.
    std::vector<float> impulse(1 + ReverbLimits::tailFrames(p.decayTenths, 22050), 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> want = expected(impulse, 22050, 1, 2, p, 1024);
    const std::string got = readText(path("ir.f32"));
    ASSERT_EQ(want.size() * 4, got.size());
    // memcmp requires bit-identical floats, not just close values.
    EXPECT_EQ(0, std::memcmp(want.data(), got.data(), got.size()));
}

// The summary line fits an 80-column terminal whatever the names.
TEST_F(Render, TheSummaryFitsOneLine) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    // 124 characters of name, far more than a line holds, so the summary must shorten it.
    const std::string longName = std::string(120, 'n') + ".wav";
    struct Case {
        std::string name;
        std::string options;
    } cases[] = {
        {"o.wav", "--preset 1"},
        {longName, "--preset 'spring reverb'"},
        {"w.wav", "--rate 768000 --channels 8 --format float --set decayTenths=200"},
    };
    for (const Case& c : cases) {
        // Only the --rate case renders the demo; the others read in.wav.
        const bool demo = c.options.find("--rate") != std::string::npos;
        const Outcome r = run((demo ? "" : "'" + path("in.wav") + "' ") + "-o '" + path(c.name) + "' " + c.options);
        ASSERT_EQ(0, r.status) << r.err;
        // Exactly one newline and at most 80 bytes with it, starting with "lxrender: wrote ".
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_LE(r.err.size(), 80u) << r.err;
        EXPECT_EQ(0u, r.err.find("lxrender: wrote ")) << r.err;
    }
}

TEST_F(Render, BadInputGetsOneErrorLineAndKeepsTheOutput) {
    writeText(path("garbage.wav"), "this is not audio at all, not even close");
    // 5 bytes cannot be whole raw frames of 4-byte samples.
    writeText(path("odd.raw"), "12345");  // not a whole number of float frames
    writeWav(path("nine.wav"), 8000, 9, SF_FORMAT_PCM_16, std::vector<int16_t>(900, 1));
    writeWav(path("double.wav"), 8000, 2, SF_FORMAT_DOUBLE, std::vector<int16_t>(800, 1));
    writeWav(path("adpcm.wav"), 8000, 1, SF_FORMAT_IMA_ADPCM, std::vector<int16_t>(800, 1));
    writeWav(path("whole.wav"), 8000, 2, SF_FORMAT_PCM_16, std::vector<int16_t>(8000, 1));
    const std::string whole = readText(path("whole.wav"));
    // Half the file keeps a header whose data size claims twice the bytes present.
    writeText(path("cut.wav"), whole.substr(0, whole.size() / 2));

    const std::string out = " -o '" + path("out.wav") + "'";
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"'" + path("missing.wav") + "'" + out, "cannot open"},
        {"'" + path("garbage.wav") + "'" + out, "cannot read"},
        {"'" + path("cut.wav") + "'" + out, "truncated"},
        {"--raw-in '" + path("odd.raw") + "'" + out, "truncated"},
        {"'" + path("nine.wav") + "'" + out, "only 1 to 8 channels"},
        {"'" + path("double.wav") + "'" + out, "64-bit float, stereo: only 32-bit float"},
        {"'" + path("adpcm.wav") + "'" + out, "PCM or float"},
        {"--preset Chruch" + out, "unknown preset"},
        {"--preset 11" + out, "numbered 01 to 10"},
        {"--preset 0" + out, "numbered 01 to 10"},
        {"--set mixPercent=300" + out, "mixPercent goes from 0 to 100 %"},
        {"--set roomType=7" + out, "roomType goes from 0 to 2 (0 HALL, 1 CHAMBER, 2 ROOM)"},
        {"--set decayTenths=0" + out, "decayTenths goes from 1 to 200 tenths of a second"},
        {"--set earlyDelayMs=-51" + out, "earlyDelayMs goes from -50 to 100 ms"},
        {"--load-settings '" + path("garbage.wav") + "'" + out, "is not a reverb settings file"},
        {"--preset 2 --load-settings '" + path("garbage.wav") + "'" + out, "not both"},
        {"--set decay=3" + out, "unknown field"},
        {"--set decayTenths=fast" + out, "not a whole number"},
        {"--set decayTenths" + out, "FIELD=VALUE"},
        {"--reverb" + out, "unknown option"},
        {"--frames-per-call 0" + out, "--frames-per-call"},
        {"--format wav" + out, "none of pcm8"},
        {"--channels 9" + out, "--channels"},
        {"-o '" + path("x.mp3") + "'", "cannot write a .mp3 file"},
        {"--impulse '" + path("whole.wav") + "'" + out, "give one of"},
        {"'" + path("whole.wav") + "' --rate 8000" + out, "--rate"},
        {"--preset" , "needs a value"},
        {"-q", "no output"},
        {"-o '" + path("no/such/dir/out.wav") + "'", "cannot create"},
    };
    for (const Case& c : cases) {
        // KEEP is rewritten before each case so every failure is checked for leaving the output
        // alone.
        writeText(path("out.wav"), "KEEP");
        const Outcome r = run(c.args);
        EXPECT_NE(0, r.status) << c.args;
        // rfind from position 0 matches only at the start, so this is a prefix check.
        EXPECT_EQ(0u, r.err.rfind("lxrender: ", 0)) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << "\n" << r.err;
        EXPECT_EQ("KEEP", readText(path("out.wav"))) << c.args;
    }
    // No temporary is left behind.
    const std::string listing = path("listing.txt");
    std::system(("ls '" + std::string(WORKDIR) + "' >'" + listing + "'").c_str());
    // A leftover temporary would show up in the listing with ".tmp-" in its name.
    EXPECT_EQ(std::string::npos, readText(listing).find(".tmp-")) << readText(listing);
}

// A 16-bit PCM WAV file as bytes, with a header that may say what it likes.
std::string pcmWav(uint32_t rate, uint16_t channels, uint32_t frames) {
    // Zero bytes with 0x40 at every 97th byte, so the audio is not silent yet is always the same.
    std::string data(static_cast<size_t>(frames) * channels * 2, '\0');
    for (size_t i = 0; i < data.size(); i += 97) data[i] = 0x40;
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint16_t align = static_cast<uint16_t>(channels * 2);
    // A 44-byte header: RIFF size 36 plus the data, a 16-byte fmt chunk of format 1, and 16 bits.
    // The byte rate rate * align is computed in uint32 and wraps for the huge rates used below.
    return "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) +
           u32(rate) + u32(rate * align) + u16(align) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) +
           data;
}

// Reports a path as "missing", or as its permission bits in octal. lstat looks at a link itself,
// so links get the prefix "link " and anything not a regular file gets "special ". Example: a
// regular file with mode 0644 gives "0644".
std::string mode(const std::string& file) {
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) return "missing";
    char text[16];
    std::snprintf(text, sizeof text, "%s%04o", S_ISLNK(st.st_mode) ? "link " : S_ISREG(st.st_mode) ? "" : "special ",
                  static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

TEST_F(Render, NeverReplacesItsInput) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    const std::string original = readText(path("in.wav"));
    // A hard link is a second name for in.wav, so writing to it would also replace the input.
    ASSERT_EQ(0, link(path("in.wav").c_str(), path("hard.wav").c_str()));
    // A relative symlink resolves within WORKDIR.
    ASSERT_EQ(0, symlink("in.wav", path("soft.wav").c_str()));
    writeText(path("in.raw"), std::string(800, '\x01'));
    const char* cases[] = {
        "'{in.wav}' -o '{in.wav}'",
        "'{in.wav}' -o '{hard.wav}'",
        "'{in.wav}' -o '{soft.wav}'",
        "'{soft.wav}' -o '{in.wav}'",
        "--raw-in '{in.raw}' --raw-out '{in.raw}'",
    };
    for (std::string args : cases) {
        // Replaces each {name} with its full WORKDIR path before running.
        for (size_t at; (at = args.find('{')) != std::string::npos;) {
            const size_t end = args.find('}', at);
            args.replace(at, end - at + 1, path(args.substr(at + 1, end - at - 1)));
        }
        const Outcome r = run(args);
        EXPECT_EQ(1, r.status) << args;
        EXPECT_NE(std::string::npos, r.err.find("is the input")) << r.err;
        EXPECT_TRUE(original == readText(path("in.wav"))) << args;
        // The symlink must still be a link; it must not have been replaced by a regular file.
        EXPECT_EQ("link 0777", mode(path("soft.wav")));
        EXPECT_TRUE(std::string(800, '\x01') == readText(path("in.raw"))) << args;
    }
}

TEST_F(Render, WritesThroughSymlinksAndRefusesSpecialFiles) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    mkdir(path("sub").c_str(), 0755);
    writeText(path("sub/target.wav"), "old");
    // One link points at an existing file and the other at a file that does not exist yet. Both
    // must be written through, and both links must stay links.
    ASSERT_EQ(0, symlink("sub/target.wav", path("link.wav").c_str()));
    ASSERT_EQ(0, symlink("sub/new.wav", path("dangling.wav").c_str()));
    for (const char* name : {"link.wav", "dangling.wav"}) {
        const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path(name) + "'");
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("link 0777", mode(path(name)));
    }
    EXPECT_EQ(2, readWav(path("sub/target.wav")).info.channels);
    EXPECT_EQ(2, readWav(path("sub/new.wav")).info.channels);

    // Our own device node (the same as /dev/null), a FIFO and a folder.
    ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0644));
    // Creating a device node may be refused without privilege; that case is then skipped below.
    const bool device = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const char* name : {"fifo", "null", "sub"}) {
        if (std::string(name) == "null" && !device) continue;
        const std::string before = mode(path(name));
        const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path(name) + "'");
        EXPECT_EQ(1, r.status) << name;
        EXPECT_NE(std::string::npos, r.err.find("not a regular file")) << r.err;
        // Each refusal must leave the node's type and mode exactly as they were.
        EXPECT_EQ(before, mode(path(name)));
    }
}

TEST_F(Render, KeepsTheModeOfAnExistingOutput) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    // Even a read-only 0444 output is replaced, and afterwards it keeps its mode.
    for (mode_t m : {0600, 0640, 0444}) {
        writeText(path("out.wav"), "old");
        chmod(path("out.wav").c_str(), m);
        const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path("out.wav") + "'");
        EXPECT_EQ(0, r.status) << r.err;
        char want[16];
        std::snprintf(want, sizeof want, "%04o", static_cast<unsigned>(m));
        EXPECT_EQ(want, mode(path("out.wav")));
    }
}

// Rates and tails within the engine's bounds; outside them one line before
// anything is allocated or written.
TEST_F(Render, HoldsRatesAndTailsToTheEngineBounds) {
    using namespace ReverbLimits;
    const std::string out = " -o '" + path("out.wav") + "'";
    struct Case {
        uint32_t rate;
        int status;
    } cases[] = {
        {static_cast<uint32_t>(MIN_SAMPLE_RATE - 1), 1}, {static_cast<uint32_t>(MIN_SAMPLE_RATE), 0},
        {static_cast<uint32_t>(MAX_SAMPLE_RATE + 1), 1}, {2147483647u, 1}, {4294967295u, 1},
    };
    for (const Case& c : cases) {
        writeText(path("in.wav"), pcmWav(c.rate, 1, 100));
        // decayTenths 1 keeps the tail of the rate that is accepted short.
        const Outcome r = run("-q --set decayTenths=1 '" + path("in.wav") + "'" + out);
        EXPECT_EQ(c.status, r.status) << c.rate << ": " << r.err;
        if (c.status) {
            EXPECT_NE(std::string::npos, r.err.find(std::to_string(MIN_SAMPLE_RATE) + " to " +
                                                    std::to_string(MAX_SAMPLE_RATE) + " Hz"))
                << r.err;
        }
    }
    // An out-of-range --rate option exits with status 2, where a file header's rate gave 1.
    const Outcome raw = run("--rate " + std::to_string(MAX_SAMPLE_RATE + 1) + out);
    EXPECT_EQ(2, raw.status) << raw.err;

    // A crafted decay time gets the longest tail, not days of audio.
    writeText(path("in.raw"), std::string(400, '\0'));
    ReverbParamsEx crafted = {};
    crafted.params = FactoryPresets[0];
    // A decay far past the option's range is reached only through a settings file.
    crafted.params.decayTenths = 2000000000;
    crafted.stereoOutput = 1;
    uint8_t bytes[SettingsStream::BYTES];
    SettingsStream::encode(crafted, bytes);
    writeText(path("crafted.lxs"), std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    const Outcome tail = run("-q --load-settings '" + path("crafted.lxs") + "' --raw-in '" + path("in.raw") +
                             "' --channels 1 --rate " +
                             std::to_string(MIN_SAMPLE_RATE) + " --raw-out '" + path("out.raw") + "'");
    ASSERT_EQ(0, tail.status) << tail.err;
    struct stat st;
    ASSERT_EQ(0, stat(path("out.raw").c_str(), &st));
    // 400 bytes of mono raw floats are 100 frames. The capped tail adds MAX_TAIL_SECONDS *
    // MIN_SAMPLE_RATE frames, and the output has 2 channels of 4-byte floats.
    EXPECT_EQ((100 + MAX_TAIL_SECONDS * MIN_SAMPLE_RATE) * 2 * 4, st.st_size);
}

TEST_F(Render, NothingToRenderIsAnError) {
    writeText(path("empty.wav"), pcmWav(44100, 2, 0));
    writeText(path("empty.raw"), "");
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"''", 2, "empty"},
        {"--raw-in ''", 2, "empty"},
        {"'" + path("empty.wav") + "'", 1, "holds no audio"},
        {"--raw-in '" + path("empty.raw") + "'", 1, "holds no audio"},
    };
    for (const Case& c : cases) {
        writeText(path("out.wav"), "KEEP");
        const Outcome r = run(c.args + " -o '" + path("out.wav") + "'");
        EXPECT_EQ(c.status, r.status) << c.args << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << c.args << ": " << r.err;
        EXPECT_EQ("KEEP", readText(path("out.wav")));
    }
    // An empty output name is refused with status 2 too.
    EXPECT_EQ(2, run("-o ''").status);
}

// A name at the file system's limit: the temporary beside it must not need
// a longer one.
TEST_F(Render, WritesANameAtTheLengthLimit) {
    writeText(path("in.wav"), pcmWav(8000, 1, 100));
    const long max = pathconf(WORKDIR, _PC_NAME_MAX);
    ASSERT_GT(max, 8);
    // The name is exactly NAME_MAX characters, so the temporary written beside it cannot use a
    // longer name.
    const std::string name = std::string(static_cast<size_t>(max) - 4, 'n') + ".wav";
    const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path(name) + "'");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(2, readWav(path(name)).info.channels);
}

// A WAV whose sizes would wrap is written as RF64; a render of that size
// is too slow for a test, so the decision is checked here and the real case
// was rendered once by hand (see README).
TEST(WavOutput, RF64OnlyWhenThe32BitSizesCannotHoldIt) {
    SampleLayout stereoFloat;
    stereoFloat.encoding = SampleEncoding::Float;
    stereoFloat.containerBits = stereoFloat.validBits = 32;
    SampleLayout mono16;
    mono16.channels = 1;
    // The sizes count the header after its first 8 bytes and a pad byte:
    // 58 bytes of header for float (fmt 18, fact), 44 for 16-bit PCM.
    const int64_t floatLimit = (0xFFFFFFFFll - 50 - 1) / 8;
    const int64_t pcmLimit = (0xFFFFFFFFll - 36 - 1) / 2;
    EXPECT_EQ(WavHeaderForm::Plain, wavFormFor(0, stereoFloat));
    EXPECT_EQ(WavHeaderForm::Plain, wavFormFor(floatLimit, stereoFloat));
    EXPECT_EQ(WavHeaderForm::Rf64, wavFormFor(floatLimit + 1, stereoFloat));
    EXPECT_EQ(WavHeaderForm::Plain, wavFormFor(pcmLimit, mono16));
    EXPECT_EQ(WavHeaderForm::Rf64, wavFormFor(pcmLimit + 1, mono16));
    // A length of -1 means unknown, which asks for the reserved form.
    EXPECT_EQ(WavHeaderForm::Reserve, wavFormFor(-1, mono16));

    // The 64-bit form keeps the layout of the reserved one: the ds64 chunk
    // where JUNK stood, every 32-bit size at its mark.
    const std::vector<uint8_t> reserved = wavHeader(stereoFloat, 48000, 0, WavHeaderForm::Reserve);
    const uint64_t bytes = 6000000000ull;
    const std::vector<uint8_t> big = wavHeader(stereoFloat, 48000, bytes, WavHeaderForm::Rf64);
    ASSERT_EQ(reserved.size(), big.size());
    // RF64 puts all ones in its 32-bit size and follows "WAVE" with ds64. In the reserved form,
    // JUNK stands at the same offset.
    EXPECT_EQ(0, std::memcmp(big.data(), "RF64\xff\xff\xff\xffWAVEds64", 16));
    EXPECT_EQ(0, std::memcmp(reserved.data() + 12, "JUNK", 4));
    uint64_t riff, data, frames;
    // The ds64 body holds the 64-bit RIFF size, data size and frame count at bytes 20, 28 and 36,
    // read here in host order.
    std::memcpy(&riff, &big[20], 8);
    std::memcpy(&data, &big[28], 8);
    std::memcpy(&frames, &big[36], 8);
    EXPECT_EQ(big.size() - 8 + bytes, riff);
    EXPECT_EQ(bytes, data);
    // 8 bytes per stereo float frame, so 6000000000 bytes are 750000000 frames.
    EXPECT_EQ(bytes / 8, frames);
    // The header ends with the data chunk's id and a 32-bit size of all ones.
    EXPECT_EQ(0, std::memcmp(&big[big.size() - 8], "data\xff\xff\xff\xff", 8));
}

TEST_F(Render, SmallOutputsStayPlainWav) {
    writeText(path("in.wav"), pcmWav(8000, 1, 100));
    ASSERT_EQ(0, run("-q '" + path("in.wav") + "' -o '" + path("out.wav") + "'").status);
    // 100 frames of 16-bit audio must not be written as RF64.
    EXPECT_EQ("RIFF", readText(path("out.wav")).substr(0, 4));
}

TEST(PrintableText, EscapesWhatATerminalWouldObey) {
    const struct {
        const char* in;
        size_t max;
        bool asciiOnly;
        const char* out;
    } cases[] = {
        {"Grand Hall", 72, true, "Grand Hall"},
        {"a\x1b[2Jb\nc", 72, true, "a\\x1b[2Jb\\x0ac"},
        {"tab\there\x7f", 72, false, "tab\\x09here\\x7f"},
        {"caf\xc3\xa9 \"q\" \\", 72, true, "caf\\xc3\\xa9 \\x22q\\x22 \\x5c"},
        {"caf\xc3\xa9 \"q\"", 72, false, "caf\xc3\xa9 \"q\""},
        {"no terminator here", 5, true, "no te"},
    };
    // max cuts the text to that many bytes. Control bytes and 0x7f are always written as \xNN.
    // asciiOnly also escapes bytes of 0x80 and above, double quotes and backslashes.
    for (const auto& c : cases) EXPECT_EQ(c.out, printableText(c.in, c.max, c.asciiOnly)) << c.in;
    // printableName must read no further than the array's four bytes, even with no terminator.
    const char full[4] = {'a', 'b', 'c', 'd'};  // no NUL: never read past it
    EXPECT_EQ("abcd", printableName(full));
}

}  // namespace
