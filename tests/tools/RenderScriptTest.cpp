// scripts/render from the outside, as a Linux user meets it: names mean what
// they say, no file that is read is written, failures say why in one line
// and leave every file as it was. Needs the win32 build and Wine (skips
// without them unless LX_REQUIRE_HOST is set, as in scripts/test).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ReverbLimits.h"
#include "SampleLayout.h"
#include "WaveFormat.h"

namespace {

// Runs the render script as a shell child and checks its exit status, its stderr text and the
// files around it. Before each test, SetUp skips or fails if the win32 build or wine is missing,
// then recreates WORKDIR and writes a default in.wav built by Wav. render quotes every argument
// and runs the script under a 120-second timeout with stdin from /dev/null. It returns the exit
// code together with the stderr text, which is saved to a file beside WORKDIR. Wav builds 16-bit
// PCM files field by field so that a single header fault can be planted, and expectOneLine checks
// that a message is exactly one line and contains a given phrase.
std::string work(const std::string& name) { return std::string(WORKDIR) + "/" + name; }

// A missing or unreadable file gives an empty string instead of an error, so comparisons against
// expected contents simply fail.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of this statement, so the bytes are on disk before any
// render starts.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
// Uses lstat, not stat, so a dangling symlink or a FIFO counts as present and a link is never
// followed.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Single quotes for the shell, whatever the name holds.
std::string quoted(const std::string& s) {
    // Example: a'b becomes 'a'\''b', which closes the quote, adds an escaped quote and reopens it;
    // every other byte, newline included, is literal inside single quotes.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// status is the script's exit code, or -1 if it did not exit normally; err is everything it wrote
// to stderr.
struct Outcome {
    int status;
    std::string err;
};

Outcome render(const std::vector<std::string>& args) {
    // timeout ends a hung run with status 124 after 120 seconds, so a test expecting 0, 1 or 2
    // fails instead of blocking.
    std::string command = "timeout 120 " + std::string(RENDER_SCRIPT);
    for (const std::string& a : args) command += " " + quoted(a);
    // The file sits beside WORKDIR, not inside it, so SetUp's rm -rf never touches it and no test
    // finds it among its files.
    const std::string errFile = std::string(WORKDIR) + ".stderr";
    // With stdin from /dev/null, any read from stdin gets end of file at once.
    const int rc = std::system((command + " 2>" + quoted(errFile) + " </dev/null").c_str());
    // WEXITSTATUS is only meaningful after WIFEXITED; death by a signal becomes -1, which matches
    // no expected status.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(errFile)};
}

// A 16-bit PCM WAV file whose header may say what it likes.
struct Wav {
    // The defaults of 8000 Hz, mono and 800 frames give 0.1 s of audio in 1600 bytes.
    uint32_t rate = 8000;
    uint16_t channels = 1;
    uint32_t frames = 800;
    // byteRate, align and dataSize each override the value bytes() would otherwise derive.
    int64_t byteRate = -1;   // -1: as it should be
    int align = -1;          // -1: as it should be
    int64_t dataSize = -1;   // -1: as it should be
    // When true, the data chunk is placed before the fmt chunk.
    bool dataFirst = false;
    // The header sizes are computed before this cut is applied, so they claim bytes that are no
    // longer there.
    size_t cut = 0;          // bytes missing at the end
    // extra is counted in the derived data size, so one extra byte makes the size odd.
    std::string extra;       // audio bytes after the frames

    std::string bytes() const {
        // Writes the least significant byte first, the little-endian order RIFF fields use.
        auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        std::string audio(static_cast<size_t>(frames) * channels * 2, '\0');
        // Sets every 101st byte to 0x30, so the samples are not all zero.
        for (size_t i = 0; i < audio.size(); i += 101) audio[i] = 0x30;
        audio += extra;
        // The default block align is channels * 2, which is 2 for mono.
        const uint16_t align = static_cast<uint16_t>(this->align >= 0 ? this->align : channels * 2);
        // fmt holds chunk size 16, format 1 (PCM) and 16 bits per sample; the default byte rate is
        // 8000 * 2 = 16000.
        const std::string fmt = "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) +
                                u32(byteRate >= 0 ? static_cast<uint32_t>(byteRate) : rate * align) + u16(align) +
                                u16(16);
        // The pad byte keeps an odd-sized chunk word-aligned but is not counted in the size field,
        // so extra = "x" gives size 1601 followed by one zero byte.
        const std::string data = "data" +
                                 u32(dataSize >= 0 ? static_cast<uint32_t>(dataSize)
                                                   : static_cast<uint32_t>(audio.size())) +
                                 audio + (audio.size() % 2 ? std::string(1, '\0') : "");
        const std::string body = "WAVE" + (dataFirst ? data + fmt : fmt + data);
        // With the defaults the body is 4 + 24 + 1608 = 1636 bytes, giving a 1644-byte file whose
        // first 44 bytes are header.
        const std::string file = "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
        return file.substr(0, file.size() - cut);
    }
};

class RenderScript : public ::testing::Test {
protected:
    void SetUp() override {
        // access with F_OK only checks that both files exist; it does not check that they run.
        const std::string build = LX_WIN32_BUILD;
        const bool built = access((build + "/tools/host/lxhost.exe").c_str(), F_OK) == 0 &&
                           access((build + "/server/LxReverb.dll").c_str(), F_OK) == 0;
        if (!built || std::system("command -v wine >/dev/null 2>&1") != 0) {
            // With LX_REQUIRE_HOST set, a missing host is a failure instead of a skip, so such a
            // run cannot pass by skipping every test.
            if (std::getenv("LX_REQUIRE_HOST")) FAIL() << "lxhost not built in " << build << " or wine missing";
            GTEST_SKIP() << "no win32 build in " << build << " (scripts/build win32) or no wine";
        }
        // The recursive chattr -i comes first because an immutable folder left by
        // FailsAtOnceWhereItCannotWrite would stop rm -rf; its errors are discarded on file
        // systems without chattr.
        std::system(("chattr -R -i " + quoted(WORKDIR) + " 2>/dev/null; rm -rf " + quoted(WORKDIR) +
                     " && mkdir -p " + quoted(WORKDIR))
                        .c_str());
        writeFile(work("in.wav"), Wav().bytes());
    }
};

void expectOneLine(const Outcome& r, const std::string& says) {
    // Counts LF bytes, so a message with no final newline or with several lines fails.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(says)) << r.err;
}

TEST_F(RenderScript, SavesTheSettingOnlyAfterASuccessfulRenderAndNeverOverAFileInUse) {
    const std::string in = readFile(work("in.wav"));
    // out.wav starts as KEEP, which shows that a refused run never touches the output.
    writeFile(work("out.wav"), "KEEP");
    writeFile(work("junk.wav"), "not audio");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{work("in.wav"), work("out.wav"), "--save-settings", work("in.wav")}, "is the input file"},
        {{work("in.wav"), work("out.wav"), "--save-settings", work("out.wav")}, "is the output file"},
        {{work("in.wav"), work("new.wav"), "--save-settings", work("new.wav")}, "is the output file"},
        {{work("in.wav"), work("out.wav"), "--load-settings", work("out.wav")}, "is the settings file to load"},
        {{work("junk.wav"), work("out.wav"), "--save-settings", work("s.lxs")}, "not a WAV file"},
    };
    // Each case must exit 1 with its one-line reason, leave in.wav and out.wav byte for byte as
    // they were, and create neither new.wav nor s.lxs; the third case shows that an output not yet
    // written still counts as in use.
    for (const Case& c : cases) {
        const Outcome r = render(c.args);
        EXPECT_EQ(1, r.status) << r.err;
        expectOneLine(r, c.says);
        EXPECT_TRUE(in == readFile(work("in.wav")));
        EXPECT_EQ("KEEP", readFile(work("out.wav")));
        EXPECT_FALSE(exists(work("new.wav")));
        EXPECT_FALSE(exists(work("s.lxs")));
    }
    // Only this run succeeds, and only now must the settings file appear at its fixed size.
    const Outcome ok = render({work("in.wav"), work("out.wav"), "-q", "--save-settings", work("s.lxs")});
    EXPECT_EQ(0, ok.status) << ok.err;
    EXPECT_EQ(168u, readFile(work("s.lxs")).size());
}

// Names Wine would read differently (a trailing dot or blank, a backslash,
// characters or device names Windows forbids, the longest name) are
// written as typed and never reach another file.
TEST_F(RenderScript, NamesMeanWhatTheySay) {
    // The last name is max - 4 'n's plus ".wav", which is exactly NAME_MAX bytes; for example 251
    // + 4 = 255.
    const long max = pathconf(WORKDIR, _PC_NAME_MAX);
    // With folder s present, "s/q\..\..\e.wav" is a file in s; if the backslashes were read as
    // separators it would resolve to e.wav.
    mkdir(work("s").c_str(), 0755);
    // The decoys catch a misread name: x.wav would be hit if a trailing dot were dropped, and
    // e.wav if backslashes were separators.
    writeFile(work("x.wav"), "DECOY");
    writeFile(work("e.wav"), "DECOY");
    const std::string names[] = {
        "x.wav.", "x\nwav", "s/q\\..\\..\\e.wav", "a*b?c.wav", "q\"<>|.wav", "con.wav", "aux",
        std::string(static_cast<size_t>(max) - 4, 'n') + ".wav",
    };
    for (const std::string& name : names) {
        const Outcome r = render({work("in.wav"), work(name), "-q"});
        EXPECT_EQ(0, r.status) << name << ": " << r.err;
        EXPECT_EQ("RIFF", readFile(work(name)).substr(0, 4)) << name;
        EXPECT_EQ("DECOY", readFile(work("x.wav")));
        EXPECT_EQ("DECOY", readFile(work("e.wav")));
    }
    // "x.wav " names another type of file than WAV: refused, and not taken
    // for x.wav either.
    Outcome blank = render({work("in.wav"), work("x.wav "), "-q"});
    // Status 2 marks a usage error; the expected text has two spaces because the extension read is
    // ".wav " including its blank.
    EXPECT_EQ(2, blank.status) << blank.err;
    expectOneLine(blank, "cannot write a .wav  file");
    EXPECT_FALSE(exists(work("x.wav ")));
    EXPECT_EQ("DECOY", readFile(work("x.wav")));
    // Read as typed too: "x.wav." is not "x.wav", and odd names are read.
    Outcome r = render({work("x.wav."), work("out.wav")});
    EXPECT_EQ(0, r.status) << r.err;
    std::remove(work("x.wav.").c_str());
    r = render({work("x.wav."), work("out.wav")});
    EXPECT_EQ(1, r.status);
    expectOneLine(r, "no such file");
    // a*b?c.wav, written by the loop, is read back as input with its wildcard characters taken
    // literally.
    r = render({work("a*b?c.wav"), work("out2.wav"), "-q"});
    EXPECT_EQ(0, r.status) << r.err;
}

TEST_F(RenderScript, NeverWritesItsInputAndFollowsLinksLikeLinux) {
    const std::string in = readFile(work("in.wav"));
    // The hard link shares in.wav's inode; the relative symlink resolves inside WORKDIR.
    ASSERT_EQ(0, link(work("in.wav").c_str(), work("hard.wav").c_str()));
    ASSERT_EQ(0, symlink("in.wav", work("soft.wav").c_str()));
    // Each of the three names reaches in.wav, so each must be refused with status 1 and the input
    // left intact.
    for (const char* out : {"in.wav", "hard.wav", "soft.wav"}) {
        const Outcome r = render({work("in.wav"), work(out)});
        EXPECT_EQ(1, r.status) << out;
        expectOneLine(r, "is the input file");
        EXPECT_TRUE(in == readFile(work("in.wav"))) << out;
    }

    // A link's target is written and the link stays; an existing file keeps
    // its mode; a FIFO is refused.
    mkdir(work("sub").c_str(), 0755);
    writeFile(work("sub/target.wav"), "old");
    // Mode 0600 differs from what a newly created file would normally get, so keeping it shows the
    // file was written in place.
    chmod(work("sub/target.wav").c_str(), 0600);
    ASSERT_EQ(0, symlink("sub/target.wav", work("link.wav").c_str()));
    Outcome r = render({work("in.wav"), work("link.wav"), "-q"});
    EXPECT_EQ(0, r.status) << r.err;
    struct stat st;
    // lstat shows link.wav is still a symlink; stat then follows it to check the target's mode and
    // contents.
    ASSERT_EQ(0, lstat(work("link.wav").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, stat(work("sub/target.wav").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("RIFF", readFile(work("sub/target.wav")).substr(0, 4));

    ASSERT_EQ(0, mkfifo(work("fifo").c_str(), 0644));
    r = render({work("in.wav"), work("fifo")});
    EXPECT_EQ(1, r.status);
    expectOneLine(r, "not a regular file");
    // The path must still be a FIFO afterwards, so it was neither replaced nor removed.
    ASSERT_EQ(0, lstat(work("fifo").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Places it cannot write end at once with one line, never in a hang.
TEST_F(RenderScript, FailsAtOnceWhereItCannotWrite) {
    mkdir(work("ro").c_str(), 0755);
    // Read-only even for root where the file system lets us; else by mode.
    if (std::system(("chattr +i " + quoted(work("ro")) + " 2>/dev/null").c_str()) != 0) {
        chmod(work("ro").c_str(), 0555);
        if (geteuid() == 0) std::printf("no read-only folder for root here; only /proc and /sys are tried\n");
    }
    for (const std::string& out : {work("ro/out.wav"), std::string("/proc/out.wav"), std::string("/sys/out.wav")}) {
        // ro is skipped while it is still writable, which is the case for root when chattr failed.
        if (out == work("ro/out.wav") && access(work("ro").c_str(), W_OK) == 0) continue;
        const Outcome r = render({work("in.wav"), out});
        EXPECT_EQ(1, r.status) << out << ": " << r.err;
        expectOneLine(r, "cannot");
        // A refusal must not leave even an empty file behind.
        EXPECT_FALSE(exists(out));
    }
    // Clears the immutable flag so the folder can be deleted later.
    std::system(("chattr -i " + quoted(work("ro")) + " 2>/dev/null").c_str());
}

// Files the graph cannot render whole: refused before it runs, in one line
// (no lines from Wine's GStreamer), the output left alone. Beyond 2 GiB a
// sparse file costs no disk.
TEST_F(RenderScript, RefusesWhatTheGraphCannotRenderWhole) {
    // w is passed by value, so each make writes a snapshot of it.
    auto make = [](const std::string& name, Wav w) { writeFile(work(name), w.bytes()); };
    Wav w;
    // This and the following blocks each reset w and change a single field, so every file carries
    // exactly one fault.
    w.byteRate = 0;
    make("byterate0.wav", w);
    w = Wav();
    w.extra = "x";
    make("odd.wav", w);
    w = Wav();
    w.dataFirst = true;
    make("datafirst.wav", w);
    w = Wav();
    w.frames = 0;
    make("empty.wav", w);
    w = Wav();
    w.dataSize = 0;
    make("size0.wav", w);
    w = Wav();
    // Cutting one byte leaves 1599 audio bytes where the data chunk declares 1600.
    w.cut = 1;
    make("short.wav", w);
    w = Wav();
    // The rate is one below the lowest that ReverbLimits allows.
    w.rate = ReverbLimits::MIN_SAMPLE_RATE - 1;
    make("slow.wav", w);
    // The WAVE parser itself refuses it, and Wine's GStreamer complains.
    w = Wav();
    // Align 3 with mono 16-bit audio, which also derives a byte rate of 8000 * 3 = 24000.
    w.align = 3;
    make("align3.wav", w);
    writeFile(work("garbage.wav"), std::string("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0\x01\0data", 26));
    // Layouts lxrender reads and Wine's parser does not pass on whole.
    auto layoutFile = [](const std::string& name, int channels, int valid, uint32_t mask, bool extensible) {
        SampleLayout l;
        l.containerBits = 24;
        l.validBits = valid;
        l.channels = channels;
        l.channelMask = mask;
        l.extensible = extensible;
        const std::vector<uint8_t> h = wavHeader(l, 8000, 800 * static_cast<uint64_t>(l.blockAlign()));
        writeFile(work(name), std::string(h.begin(), h.end()) + std::string(800 * l.blockAlign(), '\x10'));
    };
    // plain3 has 3 channels in a plain, non-extensible header with mask 0; valid20 has 20 valid
    // bits in an extensible header with mask 3.
    layoutFile("plain3.wav", 3, 24, 0, false);
    layoutFile("valid20.wav", 2, 20, 3, true);
    w = Wav();
    w.frames = 0;
    // With frames 0, bytes() writes only the 44-byte header, declaring 2 GiB + 2 bytes of data;
    // truncate then extends the file sparsely to exactly that length.
    w.dataSize = 0x80000000u + 2;
    make("huge.wav", w);
    ASSERT_EQ(0, truncate(work("huge.wav").c_str(), 44 + 0x80000000ll + 2));

    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"byterate0.wav", "byte rate of 0"},  {"odd.wav", "odd size"},
        {"datafirst.wav", "after the audio"}, {"empty.wav", "holds no audio"},
        {"size0.wav", "holds no audio"},      {"short.wav", "truncated"},
        {"slow.wav", "outside the"},          {"garbage.wav", "not a WAV file"},
        {"huge.wav", "stops after 2 GiB"},    {"align3.wav", "block align of 3 bytes"},
        {"plain3.wav", "3 channels without a channel mask (lxrender reads it)"},
        {"valid20.wav", "20 valid bits in 24 on as 24"},
    };
    for (const Case& c : cases) {
        // out.wav is reset to KEEP before every case, so each case is checked on its own.
        writeFile(work("out.wav"), "KEEP");
        const Outcome r = render({work(c.file), work("out.wav")});
        EXPECT_EQ(1, r.status) << c.file << ": " << r.err;
        expectOneLine(r, c.says);
        EXPECT_EQ("KEEP", readFile(work("out.wav"))) << c.file;
    }
    // Deletes the 2 GiB sparse file now instead of leaving it for the next SetUp.
    std::remove(work("huge.wav").c_str());
}

TEST_F(RenderScript, UsageErrorsExitTwo) {
    struct Said {
        std::vector<std::string> args;
        const char* says;
    } said[] = {
        {{work("in.wav"), work("out.mp3")}, "cannot write a .mp3 file: the output is a WAV file"},
        {{work("in.wav"), work("out.WAV.flac")}, "cannot write a .flac file"},
        {{work("in.wav"), work("out.wav"), "--set", "mixPercent=300"}, "mixPercent goes from 0 to 100 %"},
        {{work("in.wav"), work("out.wav"), "--set", "roomSize=9"}, "roomSize goes from 0 to 8"},
        {{work("in.wav"), work("out.wav"), "--preset", "0"}, "numbered 01 to 10"},
    };
    // Usage errors exit 2, in one LF-ended line without CR, and no output file of any tried name
    // may appear.
    for (const Said& c : said) {
        const Outcome r = render(c.args);
        EXPECT_EQ(2, r.status) << r.err;
        expectOneLine(r, c.says);
        EXPECT_EQ(std::string::npos, r.err.find('\r')) << "lines end in LF";
        EXPECT_FALSE(exists(work("out.mp3")) || exists(work("out.WAV.flac")) || exists(work("out.wav")));
    }
    // These cases have no expected wording; only status 2, one line and no out.wav are checked.
    const std::vector<std::string> cases[] = {
        {},
        {work("in.wav")},
        {work("in.wav"), work("out.wav"), work("more.wav")},
        {work("in.wav"), "-o", work("out.wav")},
        {work("in.wav"), work("out.wav"), "--preset"},
        {work("in.wav"), work("out.wav"), "--preset", "Bathroom"},
        {work("in.wav"), work("out.wav"), "--bogus"},
        {work("in.wav"), ""},
        {work("in.wav"), work("out.wav"), "--save-settings="},
    };
    for (const auto& args : cases) {
        const Outcome r = render(args);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_FALSE(exists(work("out.wav")));
    }
}

// Its own syntax and options only, lines in LF, none wider than a terminal;
// the summary of a render fits one line too.
TEST_F(RenderScript, HelpAndSummaryAreItsOwn) {
    const std::string out = std::string(WORKDIR) + ".help";
    // The help is captured from stdout and stderr together, and the command must exit 0.
    ASSERT_EQ(0, std::system((std::string(RENDER_SCRIPT) + " --help >" + quoted(out) + " 2>&1").c_str()));
    const std::string help = readFile(out);
    // Position 0 means the usage line opens the help text.
    EXPECT_EQ(0u, help.find("Usage: scripts/render IN.wav OUT.wav [options]")) << help;
    for (const char* own : {"--arch", "--preset", "--set FIELD=VALUE", "mixPercent", "0 HALL, 1 CHAMBER, 2",
                            "--load-settings", "--save-settings", "-v, --verbose", "--list-presets"})
        EXPECT_NE(std::string::npos, help.find(own)) << own;
    // None of these may appear, nor a CR anywhere.
    for (const char* foreign : {"lxhost", "-o,", "--messages-to-stdout", "--show-as", "--usage-of", "--screenshot",
                                "--raw-in", "\r"})
        EXPECT_EQ(std::string::npos, help.find(foreign)) << foreign;
    // Every line up to its LF must be at most 79 characters; any text after the last LF is not
    // checked.
    size_t at = 0;
    for (size_t end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 79u) << help.substr(at, end - at);

    // Even with a 100-character output name, the summary must be one line of at most 80 bytes
    // including its LF.
    const Outcome r = render({work("in.wav"), work(std::string(100, 'n') + ".wav"), "--preset", "cathedral"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_LE(r.err.size(), 80u) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find('\r'));
}

// A setting's name comes from a file: its control bytes are shown escaped.
TEST_F(RenderScript, ShowsAnUntrustedPresetNameEscaped) {
    // With no input or output, the run only saves the church preset's settings.
    ASSERT_EQ(0, render({"--preset", "church", "--save-settings", work("s.lxs")}).status);
    std::string s = readFile(work("s.lxs"));
    ASSERT_EQ(168u, s.size());
    const std::string name = "Evil\x1b[2J\nName";
    // Overwrites exactly name.size() + 1 = 14 bytes starting at offset 92, so the file stays 168
    // bytes long.
    s.replace(20 + 72, name.size() + 1, name + '\0');  // the record's name follows 18 fields
    writeFile(work("s.lxs"), s);
    const Outcome r = render({work("in.wav"), work("out.wav"), "--load-settings", work("s.lxs")});
    EXPECT_EQ(0, r.status) << r.err;
    // The ESC byte must appear escaped after the comma and never appear raw on stderr.
    EXPECT_NE(std::string::npos, r.err.find(", Evil\\x1")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find('\x1b'));
}

}  // namespace
