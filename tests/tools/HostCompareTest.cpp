// The same file through both renderers: the native lxrender (the engine
// driven directly) and lxhost under Wine (the engine inside the DirectShow
// filter, in the real graph, through scripts/render), with the 32-bit and
// with the 64-bit DLL and host. They must agree:
// 16-bit output bit for bit, float output within a rounding step (the
// engine's anti-denormal offset alternates per call, and the two call it in
// pieces of different sizes), same length, same format.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
        {"16-bit stereo", 44100, 2, true, 1.5, "--preset 0"},
        {"16-bit mono to stereo", 22050, 1, true, 1.0, "--preset 'drum room'"},
        {"16-bit mono to mono", 44100, 1, true, 1.0, "--preset 2 --mono-out"},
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

INSTANTIATE_TEST_SUITE_P(Architectures, HostCompare, ::testing::ValuesIn(kArchs),
                         [](const ::testing::TestParamInfo<Arch>& info) { return std::string(info.param.name); });

}  // namespace
