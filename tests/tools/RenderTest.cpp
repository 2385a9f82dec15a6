// lxrender from the outside: what it writes must be what the engine computes
// when driven the way the filter drives it; bad input gets one error line
// and leaves an existing output file alone.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"

namespace {

struct Outcome {
    int status;
    std::string err;
};

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        std::system(("rm -rf '" + std::string(WORKDIR) + "' && mkdir -p '" + WORKDIR + "'").c_str());
    }

    static std::string path(const std::string& name) { return std::string(WORKDIR) + "/" + name; }

    static Outcome run(const std::string& args) {
        const std::string errFile = path("stderr.txt");
        const int rc = std::system((std::string(LXRENDER) + " " + args + " 2>'" + errFile + "'").c_str());
        Outcome r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readText(errFile)};
        return r;
    }

    static std::string readText(const std::string& file) {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    static void writeText(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
};

template <class T>
std::vector<T> signal(size_t samples, int seed) {
    std::vector<T> v(samples);
    uint32_t s = static_cast<uint32_t>(seed);
    for (T& x : v) {
        s = s * 1664525u + 1013904223u;
        const float f = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
        x = sizeof(T) == 2 ? static_cast<T>(f * 20000) : static_cast<T>(f * 0.6f);
    }
    return v;
}

void process(ReverbEngine& e, const float* in, int n, float* out) { e.processFloat(in, n, out); }
void process(ReverbEngine& e, const int16_t* in, int n, int16_t* out) { e.processPcm16(in, n, out); }

// The engine driven as the renderer should: fixed-size calls, then the tail.
template <class T>
std::vector<T> expected(const std::vector<T>& in, int rate, int inCh, int outCh, const ReverbParams& p, int call) {
    ReverbEngine e(rate, inCh, outCh);
    e.apply(ALL_PARAMS, p);
    const int frames = static_cast<int>(in.size() / inCh);
    const int tail = p.decayTenths * 3 * rate / 20;
    std::vector<T> out(static_cast<size_t>(frames + tail) * outCh);
    for (int done = 0; done < frames; done += call) {
        const int n = std::min(call, frames - done);
        process(e, in.data() + done * inCh, n, out.data() + done * outCh);
    }
    for (int done = 0; done < tail; done += call) {
        const int n = std::min(call, tail - done);
        process(e, static_cast<const T*>(nullptr), n, out.data() + (frames + done) * outCh);
    }
    return out;
}

ReverbParams church(int decayTenths) {
    ReverbParams p = FactoryPresets[3];
    p.decayTenths = decayTenths;
    p.mixPercent = 70;
    return p;
}

template <class T>
void rawRoundTrip(int rate, int inCh, bool monoOut, int call, const char* format) {
    const std::string in = WORKDIR "/in.raw", out = WORKDIR "/out.raw";
    const std::vector<T> x = signal<T>(static_cast<size_t>(5000) * inCh, 7);
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(T));
    const std::string args = "-q --raw-in '" + in + "' --raw-out '" + out + "' --rate " + std::to_string(rate) +
                             " --channels " + std::to_string(inCh) + " --format " + format +
                             " --frames-per-call " + std::to_string(call) +
                             " --preset CHURCH --set decayTenths=4 --set mixPercent=70" + (monoOut ? " --mono-out" : "");
    const int rc = std::system((std::string(LXRENDER) + " " + args).c_str());
    ASSERT_EQ(0, rc);
    const int outCh = (inCh == 1 && monoOut) ? 1 : 2;
    const std::vector<T> want = expected(x, rate, inCh, outCh, church(4), call);
    std::ifstream f(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(want.size() * sizeof(T), bytes.size());
    std::vector<T> got(want.size());
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(got.data()));
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], got[i]) << i;
}

TEST_F(Render, RawRoundTripIsTheEngine) {
    rawRoundTrip<float>(44100, 2, false, 1000, "float");
    rawRoundTrip<float>(48000, 1, true, 333, "float");
    rawRoundTrip<int16_t>(22050, 1, false, 4096, "pcm16");
    rawRoundTrip<int16_t>(44100, 2, true, 1024, "pcm16");  // stereo input stays stereo
}

struct WavInfo {
    SF_INFO info{};
    std::vector<int16_t> pcm;
    std::vector<float> samples;
};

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

WavInfo readWav(const std::string& file) {
    WavInfo w;
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &w.info);
    if (!f) return w;
    w.pcm.resize(static_cast<size_t>(w.info.frames) * w.info.channels);
    sf_readf_short(f, w.pcm.data(), w.info.frames);
    sf_seek(f, 0, SEEK_SET);
    w.samples.resize(w.pcm.size());
    sf_readf_float(f, w.samples.data(), w.info.frames);
    sf_close(f);
    return w;
}

TEST_F(Render, Pcm16WavGoesThroughThe16BitPath) {
    const std::vector<int16_t> x = signal<int16_t>(3000, 3);
    writeWav(path("mono.wav"), 22050, 1, SF_FORMAT_PCM_16, x);
    ASSERT_EQ(0, run("'" + path("mono.wav") + "' -o '" + path("out.wav") + "' -q --preset 3 --set decayTenths=4 --set mixPercent=70").status);
    const WavInfo w = readWav(path("out.wav"));
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, w.info.format);
    EXPECT_EQ(22050, w.info.samplerate);
    ASSERT_EQ(2, w.info.channels);
    const std::vector<int16_t> want = expected(x, 22050, 1, 2, church(4), 1024);
    ASSERT_EQ(want.size(), w.pcm.size());
    EXPECT_TRUE(want == w.pcm);
}

TEST_F(Render, OtherFilesGoThroughTheFloatPath) {
    const std::vector<int16_t> x = signal<int16_t>(2 * 3000, 5);
    writeWav(path("in24.wav"), 32000, 2, SF_FORMAT_PCM_24, x);
    writeText(path("out.wav"), "old contents");
    ASSERT_EQ(0, run("'" + path("in24.wav") + "' -o '" + path("out.wav") + "' -q").status);
    const WavInfo w = readWav(path("out.wav"));
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_FLOAT, w.info.format);
    EXPECT_EQ(2, w.info.channels);
    EXPECT_EQ(3000 + 25 * 3 * 32000 / 20, w.info.frames);
}

TEST_F(Render, DemoWithoutInput) {
    const Outcome r = run("-o '" + path("demo.wav") + "' --channels 1 --mono-out");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("wrote")) << r.err;
    const WavInfo w = readWav(path("demo.wav"));
    EXPECT_EQ(1, w.info.channels);
    EXPECT_EQ(7 * 44100 + 25 * 3 * 44100 / 20, w.info.frames);
    float peak = 0;
    for (float y : w.samples) peak = std::max(peak, std::fabs(y));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(Render, HelpNamesEveryOption) {
    const std::string help = path("help.txt");
    ASSERT_EQ(0, std::system((std::string(LXRENDER) + " --help >'" + help + "'").c_str()));
    const std::string text = readText(help);
    for (const char* opt : {"--output", "--raw-in", "--raw-out", "--rate", "--channels", "--format",
                            "--frames-per-call", "--preset", "--set", "--mono-out", "--list-presets", "--quiet"})
        EXPECT_NE(std::string::npos, text.find(opt)) << opt;
}

TEST_F(Render, BadInputGetsOneErrorLineAndKeepsTheOutput) {
    writeText(path("garbage.wav"), "this is not audio at all, not even close");
    writeText(path("odd.raw"), "12345");  // not a whole number of float frames
    writeWav(path("three.wav"), 8000, 3, SF_FORMAT_PCM_16, std::vector<int16_t>(300, 1));
    writeWav(path("whole.wav"), 8000, 2, SF_FORMAT_PCM_16, std::vector<int16_t>(8000, 1));
    const std::string whole = readText(path("whole.wav"));
    writeText(path("cut.wav"), whole.substr(0, whole.size() / 2));

    const std::string out = " -o '" + path("out.wav") + "'";
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"'" + path("missing.wav") + "'" + out, "cannot read"},
        {"'" + path("garbage.wav") + "'" + out, "cannot read"},
        {"'" + path("cut.wav") + "'" + out, "truncated"},
        {"--raw-in '" + path("odd.raw") + "'" + out, "truncated"},
        {"'" + path("three.wav") + "'" + out, "3 channels"},
        {"--preset Chruch" + out, "unknown preset"},
        {"--preset 10" + out, "unknown preset"},
        {"--set decay=3" + out, "unknown field"},
        {"--set decayTenths=fast" + out, "not a 32-bit integer"},
        {"--set decayTenths" + out, "FIELD=VALUE"},
        {"--reverb" + out, "unknown option"},
        {"--frames-per-call 0" + out, "--frames-per-call"},
        {"--format wav" + out, "neither float nor pcm16"},
        {"--channels 6" + out, "--channels"},
        {"'" + path("whole.wav") + "' --rate 8000" + out, "--rate"},
        {"--preset" , "needs a value"},
        {"-q", "no output"},
        {"-o '" + path("no/such/dir/out.wav") + "'", "cannot create"},
    };
    for (const Case& c : cases) {
        writeText(path("out.wav"), "KEEP");
        const Outcome r = run(c.args);
        EXPECT_NE(0, r.status) << c.args;
        EXPECT_EQ(0u, r.err.rfind("lxrender: ", 0)) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << "\n" << r.err;
        EXPECT_EQ("KEEP", readText(path("out.wav"))) << c.args;
    }
    // No temporary is left behind.
    const std::string listing = path("listing.txt");
    std::system(("ls '" + std::string(WORKDIR) + "' >'" + listing + "'").c_str());
    EXPECT_EQ(std::string::npos, readText(listing).find(".tmp-")) << readText(listing);
}

}  // namespace
