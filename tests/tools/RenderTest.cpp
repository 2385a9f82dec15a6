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
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "FactoryPresets.h"
#include "PrintableText.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"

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

    // A renderer that runs away (an unbounded tail) fails instead of hanging.
    static Outcome run(const std::string& args) {
        const std::string errFile = path("stderr.txt");
        const int rc =
            std::system(("timeout 60 " + std::string(LXRENDER) + " " + args + " 2>'" + errFile + "'").c_str());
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

TEST_F(Render, AWavFileIsReadAsItsFormatAndAudioOnly) {
    const std::vector<int16_t> x = signal<int16_t>(3000, 7);
    writeWav(path("plain.wav"), 22050, 1, SF_FORMAT_PCM_16, x);
    // A LIST chunk that libsndfile's reader of it loops on for ever.
    const std::string body = std::string(108, '\xff') + "\xf7\xff\xff\xff\xff\xff" + std::string("\x05\0\0\0INFOx\0", 10);
    const auto le32 = [](size_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string wav = readText(path("plain.wav"));
    wav.insert(12, "LIST" + le32(body.size()) + body);
    wav.replace(4, 4, le32(wav.size() - 8));
    writeText(path("listed.wav"), wav);

    ASSERT_EQ(0, run("'" + path("plain.wav") + "' -o '" + path("plain-out.wav") + "' -q").status);
    const Outcome r = run("'" + path("listed.wav") + "' -o '" + path("listed-out.wav") + "' -q");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(readText(path("plain-out.wav")) == readText(path("listed-out.wav")));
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

// A 16-bit PCM WAV file as bytes, with a header that may say what it likes.
std::string pcmWav(uint32_t rate, uint16_t channels, uint32_t frames) {
    std::string data(static_cast<size_t>(frames) * channels * 2, '\0');
    for (size_t i = 0; i < data.size(); i += 97) data[i] = 0x40;
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint16_t align = static_cast<uint16_t>(channels * 2);
    return "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(channels) +
           u32(rate) + u32(rate * align) + u16(align) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) +
           data;
}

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
    ASSERT_EQ(0, link(path("in.wav").c_str(), path("hard.wav").c_str()));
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
        for (size_t at; (at = args.find('{')) != std::string::npos;) {
            const size_t end = args.find('}', at);
            args.replace(at, end - at + 1, path(args.substr(at + 1, end - at - 1)));
        }
        const Outcome r = run(args);
        EXPECT_EQ(1, r.status) << args;
        EXPECT_NE(std::string::npos, r.err.find("is the input")) << r.err;
        EXPECT_TRUE(original == readText(path("in.wav"))) << args;
        EXPECT_EQ("link 0777", mode(path("soft.wav")));
        EXPECT_TRUE(std::string(800, '\x01') == readText(path("in.raw"))) << args;
    }
}

TEST_F(Render, WritesThroughSymlinksAndRefusesSpecialFiles) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
    mkdir(path("sub").c_str(), 0755);
    writeText(path("sub/target.wav"), "old");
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
    const bool device = mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const char* name : {"fifo", "null", "sub"}) {
        if (std::string(name) == "null" && !device) continue;
        const std::string before = mode(path(name));
        const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path(name) + "'");
        EXPECT_EQ(1, r.status) << name;
        EXPECT_NE(std::string::npos, r.err.find("not a regular file")) << r.err;
        EXPECT_EQ(before, mode(path(name)));
    }
}

TEST_F(Render, KeepsTheModeOfAnExistingOutput) {
    writeText(path("in.wav"), pcmWav(8000, 1, 800));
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
        const Outcome r = run("-q --set decayTenths=1 '" + path("in.wav") + "'" + out);
        EXPECT_EQ(c.status, r.status) << c.rate << ": " << r.err;
        if (c.status) {
            EXPECT_NE(std::string::npos, r.err.find(std::to_string(MIN_SAMPLE_RATE) + " to " +
                                                    std::to_string(MAX_SAMPLE_RATE) + " Hz"))
                << r.err;
        }
    }
    const Outcome raw = run("--rate " + std::to_string(MAX_SAMPLE_RATE + 1) + out);
    EXPECT_EQ(2, raw.status) << raw.err;

    // A crafted decay time gets the longest tail, not days of audio.
    writeText(path("in.raw"), std::string(400, '\0'));
    const Outcome tail = run("-q --set decayTenths=2000000000 --raw-in '" + path("in.raw") + "' --channels 1 --rate " +
                             std::to_string(MIN_SAMPLE_RATE) + " --raw-out '" + path("out.raw") + "'");
    ASSERT_EQ(0, tail.status) << tail.err;
    struct stat st;
    ASSERT_EQ(0, stat(path("out.raw").c_str(), &st));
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
    EXPECT_EQ(2, run("-o ''").status);
}

// A name at the file system's limit: the temporary beside it must not need
// a longer one.
TEST_F(Render, WritesANameAtTheLengthLimit) {
    writeText(path("in.wav"), pcmWav(8000, 1, 100));
    const long max = pathconf(WORKDIR, _PC_NAME_MAX);
    ASSERT_GT(max, 8);
    const std::string name = std::string(static_cast<size_t>(max) - 4, 'n') + ".wav";
    const Outcome r = run("-q '" + path("in.wav") + "' -o '" + path(name) + "'");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(2, readWav(path(name)).info.channels);
}

// A WAV whose sizes would wrap is written as RF64; a render of that size
// is too slow for a test, so the decision is checked here and the real case
// was rendered once by hand (see README).
TEST(WavOutput, RF64OnlyWhenThe32BitSizesCannotHoldIt) {
    const int64_t limit = (0xFFFFFFFFll - 4096) / 8;  // stereo float frames
    EXPECT_EQ(WavContainer::Wav, wavContainerFor(0, 2, SampleFormat::Float));
    EXPECT_EQ(WavContainer::Wav, wavContainerFor(limit, 2, SampleFormat::Float));
    EXPECT_EQ(WavContainer::Rf64, wavContainerFor(limit + 1, 2, SampleFormat::Float));
    EXPECT_EQ(WavContainer::Wav, wavContainerFor(2 * limit, 2, SampleFormat::Pcm16));
    EXPECT_EQ(WavContainer::Rf64, wavContainerFor(4 * limit + 4, 1, SampleFormat::Pcm16));
    EXPECT_EQ(WavContainer::Rf64UnlessSmall, wavContainerFor(-1, 2, SampleFormat::Pcm16));
}

TEST_F(Render, SmallOutputsStayPlainWav) {
    writeText(path("in.wav"), pcmWav(8000, 1, 100));
    ASSERT_EQ(0, run("-q '" + path("in.wav") + "' -o '" + path("out.wav") + "'").status);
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
    for (const auto& c : cases) EXPECT_EQ(c.out, printableText(c.in, c.max, c.asciiOnly)) << c.in;
    const char full[4] = {'a', 'b', 'c', 'd'};  // no NUL: never read past it
    EXPECT_EQ("abcd", printableName(full));
}

}  // namespace
