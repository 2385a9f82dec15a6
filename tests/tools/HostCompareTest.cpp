// The same file through both renderers: the native lxrender (the engine
// driven directly) and lxhost under Wine (the engine inside the DirectShow
// filter, in the real graph, through scripts/render), with the 32-bit and
// with the 64-bit DLL and host. They must agree: 8- and 16-bit output byte
// for byte, header included; 24-bit, 32-bit and float output within the
// bounds README states (the engine's anti-denormal offset alternates per
// call, and the two call it in pieces of different sizes), same header;
// refusals in the same words; settings files byte for byte.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SampleLayout.h"
#include "WavHeader.h"
#include "WaveFormat.h"

namespace {

// What float outputs may differ by: four rounding steps at full scale
// (-132 dBFS). The offset flips a rounding now and then, and the reverb's
// feedback carries that step on through the rest of the tail.
constexpr double FLOAT_TOLERANCE = 4.0 / (1 << 23);

std::string work(const std::string& name) { return std::string(WORKDIR) + "/" + name; }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

struct Outcome {
    int status;
    std::string err;
};

Outcome run(const std::string& command) {
    const std::string errFile = work("stderr.txt");
    const int rc = std::system((command + " 2>'" + errFile + "'").c_str());
    std::ifstream f(errFile);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1,
            std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())};
}

// Decaying tone bursts over quiet noise: transients for the early
// reflections, sustained parts for the late tail.
std::vector<float> music(int rate, int channels, double seconds) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<float> x(frames * channels);
    uint32_t s = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double burst = std::fmod(t, 0.37);
        const double tone = 0.5 * std::exp(-burst * 9) * std::sin(2 * M_PI * (220 + 110 * std::floor(t / 0.37)) * t);
        for (int c = 0; c < channels; ++c) {
            s = s * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(s >> 8) / 8388608.0 - 1.0) * 0.02;
            x[i * channels + c] = static_cast<float>(tone * (c ? 0.8 : 1.0) + noise);
        }
    }
    return x;
}

void writeInput(const std::string& path, int rate, int channels, bool pcm16, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f) << sf_strerror(nullptr);
    const std::vector<float> x = music(rate, channels, seconds);
    sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size() / channels));
    sf_close(f);
}

struct Audio {
    SF_INFO info{};
    std::vector<short> pcm;
    std::vector<float> samples;
};

Audio readOutput(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) return a;
    const size_t n = static_cast<size_t>(a.info.frames) * a.info.channels;
    if ((a.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        a.pcm.resize(n);
        sf_readf_short(f, a.pcm.data(), a.info.frames);
    } else {
        a.samples.resize(n);
        sf_readf_float(f, a.samples.data(), a.info.frames);
    }
    sf_close(f);
    return a;
}

struct Arch {
    const char* name;   // scripts/render --arch
    const char* tree;   // scripts/build's name for it
    const char* build;
};
const Arch kArchs[] = {{"x86", "win32", LX_WIN32_BUILD}, {"x64", "win64", LX_WIN64_BUILD}};

class HostCompare : public ::testing::TestWithParam<Arch> {
protected:
    void SetUp() override {
        const std::string build = GetParam().build;
        const bool built = exists(build + "/tools/host/lxhost.exe") && exists(build + "/server/LxReverb.dll");
        const bool wine = std::system("command -v wine >/dev/null 2>&1") == 0;
        if (!built || !wine) {
            // scripts/test builds every tree and insists on this test.
            if (std::getenv("LX_REQUIRE_HOST")) FAIL() << "lxhost not built in " << build << " or wine missing";
            GTEST_SKIP() << "no " << GetParam().tree << " build in " << build << " (scripts/build "
                         << GetParam().tree << ") or no wine";
        }
        std::system(("rm -rf '" + std::string(WORKDIR) + "' && mkdir -p '" + WORKDIR + "'").c_str());
    }
};

TEST_P(HostCompare, GraphHostAndNativeRendererAgree) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        bool pcm16;
        double seconds;
        const char* options;
    } cases[] = {
        {"16-bit stereo", 44100, 2, true, 1.5, "--preset 1"},
        {"16-bit mono to stereo", 22050, 1, true, 1.0, "--preset 'drum room'"},
        {"16-bit mono to mono", 44100, 1, true, 1.0, "--preset 3 --mono-out"},
        {"float stereo", 48000, 2, false, 1.2, "--preset church --set mixPercent=40"},
        {"float mono to stereo", 32000, 1, false, 1.0, "--preset 'Grand Hall' --set decayTenths=14"},
        {"float mono to mono", 44100, 1, false, 1.0, "--preset 5 --mono-out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = work("in.wav"), native = work("native.wav"), graph = work("graph.wav");
        writeInput(in, c.rate, c.channels, c.pcm16, c.seconds);

        Outcome r = run(std::string(LXRENDER) + " -q '" + in + "' -o '" + native + "' " + c.options);
        ASSERT_EQ(0, r.status) << r.err;
        r = run(std::string(RENDER_SCRIPT) + " '" + in + "' '" + graph + "' -q --arch " + GetParam().name + " " +
                c.options);
        ASSERT_EQ(0, r.status) << r.err;

        const Audio a = readOutput(native), b = readOutput(graph);
        ASSERT_GT(a.info.frames, 0);
        EXPECT_EQ(a.info.format, b.info.format);
        EXPECT_EQ(a.info.channels, b.info.channels);
        EXPECT_EQ(a.info.samplerate, b.info.samplerate);
        ASSERT_EQ(a.info.frames, b.info.frames) << "the tail lengths differ";
        if (c.pcm16) {
            size_t differing = 0;
            for (size_t i = 0; i < a.pcm.size(); ++i) differing += a.pcm[i] != b.pcm[i];
            EXPECT_EQ(0u, differing) << "of " << a.pcm.size() << " samples";
        } else {
            double worst = 0;
            size_t differing = 0;
            for (size_t i = 0; i < a.samples.size(); ++i) {
                const double d = std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]);
                differing += d > 0;
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, FLOAT_TOLERANCE);
            std::printf("%s: %zu of %zu samples differ, largest by %.3g\n", c.name, differing, a.samples.size(),
                        worst);
        }
    }
}

// ---- Every format through both renderers ----

// The music above in a layout's samples (the unused low bits 0), after the
// header both renderers write.
std::string layoutFile(const SampleLayout& l, int rate, double seconds) {
    const std::vector<float> x = music(rate, l.channels, seconds);
    std::vector<uint8_t> audio(x.size() * l.bytesPerSample());
    const int bytes = l.bytesPerSample();
    for (size_t i = 0; i < x.size(); ++i) {
        uint8_t* p = &audio[i * bytes];
        if (l.encoding == SampleEncoding::Float) {
            std::memcpy(p, &x[i], 4);
            continue;
        }
        const double steps = std::ldexp(1.0, l.validBits - 1);
        const int64_t q = std::llround(x[i] * (steps - 1));
        const uint32_t v = static_cast<uint32_t>(q) << (32 - l.validBits);
        for (int k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * (4 - bytes + k)));
        if (bytes == 1) p[0] ^= 0x80;
    }
    const std::vector<uint8_t> h = wavHeader(l, static_cast<uint32_t>(rate), audio.size());
    std::string file(h.begin(), h.end());
    file.append(audio.begin(), audio.end());
    if (audio.size() % 2) file += '\0';
    return file;
}

std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Parsed {
    bool ok = false;
    WavLayout wav;
    SampleLayout layout;
};

Parsed parse(const std::string& bytes) {
    Parsed p;
    const ReadAt read = memoryReader(bytes.data(), bytes.size());
    std::string error;
    p.ok = readWavLayout(read, bytes.size(), p.wav, error) && wavAudioProblem(p.wav, &p.layout).empty();
    return p;
}

// A sample as a number: steps of the valid bits for integers, the value for float.
double sampleAt(const std::string& bytes, size_t at, const SampleLayout& l) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    if (l.encoding == SampleEncoding::Float) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint32_t u = 0;
    const int n = l.bytesPerSample();
    for (int k = 0; k < n; ++k) u |= static_cast<uint32_t>(p[k]) << (8 * (4 - n + k));
    if (n == 1) u ^= 0x80000000u;
    return static_cast<double>(static_cast<int32_t>(u)) / std::ldexp(1.0, 32 - l.validBits);
}

// What the formats give, as README's table states it: 8- and 16-bit the
// same bytes; the float path's last bits depend on how the stream is cut
// into engine calls (the anti-denormal offset alternates per call), within
// the bound measured here: a step of the valid bits for 24 bits and more,
// three float rounding steps at full scale for float.
TEST_P(HostCompare, EveryFormatAlikeInBothRenderers) {
    using E = SampleEncoding;
    constexpr double FLOAT_BOUND = 3.0 / (1 << 23);
    struct Case {
        const char* name;
        SampleLayout layout;
        int rate;
        const char* options;
        double bound;  // 0: the same bytes; else in steps (integer) or in value (float)
    } cases[] = {
        {"8-bit mono to stereo", SampleLayout{E::Pcm, 8, 8, 1, 0, false}, 22050, "--preset 2", 0},
        {"8-bit stereo", SampleLayout{E::Pcm, 8, 8, 2, 0, false}, 44100, "--preset church", 0},
        {"16-bit stereo extensible", SampleLayout{E::Pcm, 16, 16, 2, 3, true}, 48000, "--preset 5", 0},
        {"16-bit 7.1", SampleLayout{E::Pcm, 16, 16, 8, 0x63F, true}, 48000, "--preset 8", 0},
        {"24-bit stereo", SampleLayout{E::Pcm, 24, 24, 2, 0, false}, 44100, "--preset 6", 1},
        {"24-bit mono to stereo, extensible", SampleLayout{E::Pcm, 24, 24, 1, 4, true}, 96000, "--preset 4", 1},
        {"24-bit 5.1", SampleLayout{E::Pcm, 24, 24, 6, 0x3F, true}, 48000, "--preset 4 --set mixPercent=60", 1},
        {"32-bit stereo", SampleLayout{E::Pcm, 32, 32, 2, 0, false}, 44100, "--preset 4", 1 << 8},
        {"32-bit 5.1", SampleLayout{E::Pcm, 32, 32, 6, 0x3F, true}, 48000, "--preset 4", 1 << 8},
        {"16-bit 6 channels without a mask", SampleLayout{E::Pcm, 16, 16, 6, 0, false}, 22050, "--preset 10", 0},
        {"float mono, mono out", SampleLayout{E::Float, 32, 32, 1, 0, false}, 44100, "--preset 9 --mono-out", FLOAT_BOUND},
        {"float stereo", SampleLayout{E::Float, 32, 32, 2, 0, false}, 96000, "--preset 7", FLOAT_BOUND},
        {"float 3 channels", SampleLayout{E::Float, 32, 32, 3, 0x7, true}, 32000, "--preset 7", FLOAT_BOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = work("in.wav"), native = work("native.wav"), graph = work("graph.wav");
        {
            std::ofstream(in, std::ios::binary) << layoutFile(c.layout, c.rate, 0.6);
        }
        Outcome r = run(std::string(LXRENDER) + " -q '" + in + "' -o '" + native + "' " + c.options);
        ASSERT_EQ(0, r.status) << r.err;
        r = run(std::string(RENDER_SCRIPT) + " '" + in + "' '" + graph + "' -q --arch " + GetParam().name + " " +
                c.options);
        ASSERT_EQ(0, r.status) << r.err;
        const std::string a = readBytes(native), b = readBytes(graph);
        const Parsed pa = parse(a), pb = parse(b);
        ASSERT_TRUE(pa.ok && pb.ok);
        EXPECT_TRUE(pa.layout == pb.layout);
        // The same header, so the same length and format.
        ASSERT_EQ(pa.wav.dataOffset, pb.wav.dataOffset);
        EXPECT_EQ(a.substr(0, pa.wav.dataOffset), b.substr(0, pb.wav.dataOffset));
        ASSERT_EQ(a.size(), b.size());
        if (c.bound == 0) {
            EXPECT_TRUE(a == b) << "the same bytes";
            continue;
        }
        const size_t n = static_cast<size_t>(pa.layout.bytesPerSample());
        double worst = 0;
        size_t differing = 0, samples = 0;
        for (size_t at = pa.wav.dataOffset; at + n <= pa.wav.dataOffset + pa.wav.audioBytes(); at += n, ++samples) {
            const double d = std::fabs(sampleAt(a, at, pa.layout) - sampleAt(b, at, pb.layout));
            differing += d > 0;
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, c.bound);
        std::printf("%s: %zu of %zu samples differ, largest by %.3g%s\n", c.name, differing, samples, worst,
                    pa.layout.encoding == E::Float ? "" : " steps");
    }
}

// A file both refuse, each says so in the same words after its name.
TEST_P(HostCompare, BothRefuseAlike) {
    using E = SampleEncoding;
    std::string doubleFloat = layoutFile(SampleLayout{E::Float, 32, 32, 2, 0, false}, 8000, 0.1);
    doubleFloat[34] = 64;  // bits per sample of the format chunk
    std::string nine = layoutFile(SampleLayout{E::Pcm, 16, 16, 2, 0, false}, 8000, 0.1);
    nine[22] = 9;
    std::string mask = layoutFile(SampleLayout{E::Pcm, 16, 16, 2, 7, true}, 8000, 0.1);
    std::string valid = layoutFile(SampleLayout{E::Pcm, 16, 16, 2, 3, true}, 8000, 0.1);
    valid[38] = 20;
    std::string adpcm = layoutFile(SampleLayout{E::Pcm, 16, 16, 2, 0, false}, 8000, 0.1);
    adpcm[20] = 2;
    std::string cut = layoutFile(SampleLayout{E::Pcm, 24, 24, 2, 0, false}, 8000, 0.1);
    cut.resize(cut.size() - 60);
    const std::pair<const char*, std::string> files[] = {
        {"64-bit float", doubleFloat}, {"9 channels", nine},        {"a mask of 3 for 2", mask},
        {"20 valid bits in 16", valid}, {"ADPCM", adpcm},          {"cut short", cut},
        {"not a WAV file", std::string("RIFF\x04\0\0\0WAVE", 12)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        const std::string in = work("bad.wav"), out = work("out.wav");
        std::ofstream(in, std::ios::binary) << f.second;
        const Outcome a = run(std::string(LXRENDER) + " -q '" + in + "' -o '" + out + "'");
        const Outcome b = run(std::string(RENDER_SCRIPT) + " '" + in + "' '" + out + "' -q --arch " + GetParam().name);
        EXPECT_EQ(1, a.status) << a.err;
        EXPECT_EQ(1, b.status) << b.err;
        ASSERT_EQ(0u, a.err.find("lxrender: ")) << a.err;
        ASSERT_EQ(0u, b.err.find("lxhost: ")) << b.err;
        EXPECT_EQ(a.err.substr(10), b.err.substr(8));
        EXPECT_FALSE(exists(out));
    }
}

// A setting stored by either is the same 168 bytes, and loads alike.
TEST_P(HostCompare, SettingsFilesAlike) {
    for (const char* options : {"--preset church --set mixPercent=30", "--preset 9 --mono-out --set earlyDelayMs=-50",
                                "--set decayTenths=200 --set roomType=0 --set roomSize=7"}) {
        SCOPED_TRACE(options);
        const std::string a = work("native.lxs"), b = work("graph.lxs");
        Outcome r = run(std::string(LXRENDER) + " " + options + " --save-settings '" + a + "'");
        ASSERT_EQ(0, r.status) << r.err;
        r = run(std::string(RENDER_SCRIPT) + " --arch " + GetParam().name + " " + options + " --save-settings '" + b +
                "'");
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(168u, readBytes(a).size());
        EXPECT_TRUE(readBytes(a) == readBytes(b));
    }
    // The one saved by the graph host renders alike in both.
    const std::string in = work("in.wav");
    writeInput(in, 22050, 1, true, 0.5);
    Outcome r = run(std::string(LXRENDER) + " -q '" + in + "' -o '" + work("native.wav") + "' --load-settings '" +
                    work("graph.lxs") + "'");
    ASSERT_EQ(0, r.status) << r.err;
    r = run(std::string(RENDER_SCRIPT) + " '" + in + "' '" + work("graph.wav") + "' -q --arch " + GetParam().name +
            " --load-settings '" + work("graph.lxs") + "'");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(readBytes(work("native.wav")) == readBytes(work("graph.wav")));
}

INSTANTIATE_TEST_SUITE_P(Architectures, HostCompare, ::testing::ValuesIn(kArchs),
                         [](const ::testing::TestParamInfo<Arch>& info) { return std::string(info.param.name); });

}  // namespace
