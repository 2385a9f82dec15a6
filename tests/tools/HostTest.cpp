// lxhost from the outside, with LxReverb.dll registered from the build tree:
// what it writes for each input format, its one-line errors, and that a
// failure never leaves a half-written or replaced output behind.

#include <windows.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FrameworkTest.h"
#include "ReverbControl.h"
#include "WavFile.h"

namespace {

using NoArgumentFn = HRESULT(STDAPICALLTYPE*)();

// The exit code starts as all ones, so a host that never started matches neither success nor any
// expected exit code.
struct Outcome {
    DWORD exitCode = 0xFFFFFFFF;
    std::string err;
};

void WriteText(const std::wstring& path, const std::string& text) {
    std::ofstream(path.c_str(), std::ios::binary) << text;
}

// A missing output reads as no bytes, so ParseWav leaves ok false.
ParsedWav ReadWav(const std::wstring& path) { return ParseWav(ReadFileBytes(path)); }

// Frames of tail the filter plays after the input: 1.5 times the decay time.
uint32_t TailFrames(int decayTenths, uint32_t rate) { return static_cast<uint32_t>(decayTenths) * 3 * rate / 20; }

// Once per suite, loads LxReverb.dll from the build tree and registers it. Each test works in an
// emptied folder under the temporary path and runs lxhost as a child process.
class HostTest : public FrameworkTest {
protected:
    // The test runs in build\tests\tools; the host and the library are built
    // in build\tools\host and build\server.
    static std::wstring BuildPath(const wchar_t* relative) {
        WCHAR exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path(exe);
        // Drops the executable's name and climbs two folders, so build\tests\tools\x.exe with
        // server\LxReverb.dll becomes build\server\LxReverb.dll after GetFullPathNameW resolves
        // the "..".
        path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\..\\" + relative;
        WCHAR full[MAX_PATH];
        GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        return full;
    }

    static void SetUpTestSuite() {
        module_ = LoadLibraryW(BuildPath(L"server\\LxReverb.dll").c_str());
        // If the library cannot be loaded, registered_ stays false and every test's SetUp fails
        // its assertion.
        if (!module_) return;
        registerServer_ = Export("DllRegisterServer");
        unregisterServer_ = Export("DllUnregisterServer");
        // Only S_OK counts as registered.
        if (registerServer_) registered_ = registerServer_() == S_OK;
    }
    static void TearDownTestSuite() {
        // Unregisters whenever the export was found, even if registering failed.
        if (unregisterServer_) unregisterServer_();
    }
    static NoArgumentFn Export(const char* name) {
        // GetProcAddress gives null for a missing export, so both function pointers must be
        // checked before they are called.
        return reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_TRUE(registered_) << "cannot register LxReverb.dll from the build tree";
        work_ = TempFilePath(L"lx_host_tests");
        // Creating a folder that already exists fails harmlessly; clearing it next removes
        // anything an earlier run left.
        CreateDirectoryW(work_.c_str(), nullptr);
        RemoveFiles(L"*");
    }
    void TearDown() override {
        RemoveFiles(L"*");
        RemoveDirectoryW(work_.c_str());
        FrameworkTest::TearDown();
    }

    std::wstring Path(const wchar_t* name) const { return work_ + L"\\" + name; }

    // Deletes only files directly in the work folder; subfolders and their contents stay.
    void RemoveFiles(const wchar_t* pattern) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(Path(pattern).c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(Path(found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    // lxhost's temporaries ("lxh*.tmp") left in the work folder.
    int Leftovers() {
        int n = 0;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(Path(L"lxh*.tmp").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return 0;
        // Every match is counted, directories included.
        do ++n;
        while (FindNextFileW(find, &found));
        FindClose(find);
        return n;
    }

    // Runs lxhost with the arguments (each quoted) and collects its stderr.
    Outcome Run(const std::vector<std::wstring>& args, DWORD waitMs = 120000) {
        const std::wstring errPath = Path(L"stderr.txt");
        // The handle must be inheritable, and CreateProcessW is called with inheritance on, so the
        // child can write to it.
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // Each argument is wrapped in double quotes so paths with spaces stay one argument.
        std::wstring line = L"\"" + BuildPath(L"tools\\host\\lxhost.exe") + L"\"";
        for (const std::wstring& a : args) line += L" \"" + a + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = err;
        startup.hStdError = err;
        PROCESS_INFORMATION process = {};
        Outcome outcome;
        // CreateProcessW may write into the command line, hence the mutable buffer. If the process
        // cannot start, the exit code keeps its initial value.
        if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            // A host that outlives the wait is killed with code 99, so a hang fails the test
            // instead of stalling it.
            if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
            GetExitCodeProcess(process.hProcess, &outcome.exitCode);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // Our write handle is closed before the file is read back and deleted.
        CloseHandle(err);
        // Standard output and standard error go to the same file, so anything the host prints
        // shows up in err. Tests pass -q where they expect it to be empty.
        const std::vector<BYTE> text = ReadFileBytes(errPath);
        outcome.err.assign(text.begin(), text.end());
        DeleteFileW(errPath.c_str());
        return outcome;
    }

    // A short signal with a few clicks, so that the reverb has something to do.
    void WriteInput(const std::wstring& path, WORD tag, WORD channels, DWORD rate, DWORD frames) {
        // A click every 997 interleaved samples, so in stereo the clicks alternate between
        // channels. Any tag but PCM is written as float.
        if (tag == WAVE_FORMAT_PCM) {
            std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
            for (size_t i = 0; i < s.size(); i += 997) s[i] = 20000;
            ASSERT_TRUE(WriteWavPcm16(path, channels, rate, s));
        } else {
            std::vector<float> s(static_cast<size_t>(frames) * channels);
            for (size_t i = 0; i < s.size(); i += 997) s[i] = 0.6f;
            ASSERT_TRUE(WriteWavFloat(path, channels, rate, s));
        }
    }

    // Shared by every test in the suite and set only in SetUpTestSuite.
    static HMODULE module_;
    static NoArgumentFn registerServer_;
    static NoArgumentFn unregisterServer_;
    static bool registered_;
    std::wstring work_;
};

HMODULE HostTest::module_ = nullptr;
NoArgumentFn HostTest::registerServer_ = nullptr;
NoArgumentFn HostTest::unregisterServer_ = nullptr;
bool HostTest::registered_ = false;

TEST_F(HostTest, RendersEachFormatWithTheWholeTail) {
    struct Case {
        const char* name;
        WORD tag;
        WORD channels;
        DWORD rate;
        std::vector<std::wstring> options;
        int decayTenths;   // of the setting used
        WORD outChannels;
    } cases[] = {
        {"16-bit stereo", WAVE_FORMAT_PCM, 2, 44100, {}, 25, 2},
        {"16-bit mono, expanded", WAVE_FORMAT_PCM, 1, 22050, {L"--preset", L"drum room"}, 8, 2},
        {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 48000, {L"--set", L"decayTenths=12"}, 12, 2},
        {"float mono, mono out", WAVE_FORMAT_IEEE_FLOAT, 1, 32000, {L"--preset", L"8", L"--mono-out"}, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three quarters of a second, for example 33075 frames at 44100.
        const DWORD frames = c.rate * 3 / 4;
        WriteInput(Path(L"in.wav"), c.tag, c.channels, c.rate, frames);
        std::vector<std::wstring> args = {Path(L"in.wav"), L"-o", Path(L"out.wav"), L"-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome r = Run(args);
        EXPECT_EQ(0u, r.exitCode) << r.err;
        // With -q a successful run must print nothing at all.
        EXPECT_EQ("", r.err);
        const ParsedWav w = ReadWav(Path(L"out.wav"));
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(c.tag, w.tag);
        EXPECT_EQ(c.outChannels, w.channels);
        EXPECT_EQ(c.rate, w.rate);
        // The output must hold the input plus the whole tail. With the default decay of 25 tenths
        // at 44100 that is 33075 + 165375 = 198450 frames.
        EXPECT_EQ(frames + TailFrames(c.decayTenths, c.rate), w.frames());
        // No temporaries may remain after a successful run either.
        EXPECT_EQ(0, Leftovers());
    }
}

// No file a run writes is one it reads, however it is spelt; a setting is
// saved only once the render succeeded.
// --via: the same file through the DMO (in the system's DMO wrapper filter)
// and through the Media Foundation transform (in a media session) comes out
// as it does through the filter, byte for byte for 16-bit, within the bound
// of different call pieces for float; the setting loaded and saved the same.
TEST_F(HostTest, EveryFormRendersWhatTheFilterRenders) {
    struct Case {
        const char* name;
        WORD tag;
        WORD channels;
        DWORD rate;
    } cases[] = {
        {"16-bit stereo", WAVE_FORMAT_PCM, 2, 44100},
        {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteInput(Path(L"in.wav"), c.tag, c.channels, c.rate, c.rate / 2);
        std::vector<BYTE> rendered[3];
        const wchar_t* forms[] = {L"filter", L"dmo", L"mft"};
        // Every form writes the same output and settings paths, so each one's results are read
        // before the next form overwrites them.
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(forms[f], forms[f] + wcslen(forms[f])));
            const Outcome r = Run({Path(L"in.wav"), L"-o", Path(L"out.wav"), L"-q", L"--via", forms[f], L"--set",
                                   L"decayTenths=6", L"--save-settings", Path(L"saved.lxs")});
            EXPECT_EQ(0u, r.exitCode) << r.err;
            const ParsedWav w = ReadWav(Path(L"out.wav"));
            ASSERT_TRUE(w.ok);
            EXPECT_EQ(c.rate / 2 + TailFrames(6, c.rate), w.frames());
            rendered[f] = w.data;
            const std::vector<BYTE> saved = ReadFileBytes(Path(L"saved.lxs"));
            ASSERT_EQ(168u, saved.size());
            // The record starts after the 4-byte size and the 16-byte interface tag, so byte 32 is
            // the low byte of the record's fourth 4-byte field, which must hold the 6 that was
            // set.
            EXPECT_EQ(6, static_cast<int>(saved[20 + 3 * 4])) << "the setting used is the one saved";
        }
        // Each form is compared with the filter's output, form 0.
        for (int f = 1; f < 3; ++f) {
            ASSERT_EQ(rendered[0].size(), rendered[f].size());
            if (c.tag == WAVE_FORMAT_PCM) {
                EXPECT_TRUE(rendered[0] == rendered[f]) << "form " << f;
                continue;
            }
            float largest = 0;
            // Float data is compared one 4-byte sample at a time, and the largest difference must
            // stay within 1e-6.
            for (size_t i = 0; i + 4 <= rendered[0].size(); i += 4) {
                float a, b;
                std::memcpy(&a, &rendered[0][i], 4);
                std::memcpy(&b, &rendered[f][i], 4);
                largest = std::max(largest, std::fabs(a - b));
            }
            EXPECT_LE(largest, 1e-6f) << "form " << f;
        }
    }
    // An unknown --via value is a usage error: exit code 2, with the option named in the message.
    const Outcome bad = Run({Path(L"in.wav"), L"-o", Path(L"out.wav"), L"--via", L"ds"});
    EXPECT_EQ(2u, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.err.find("--via")) << bad.err;
}

TEST_F(HostTest, NeverWritesAFileItReads) {
    // 4410 frames of stereo, a tenth of a second.
    WriteInput(Path(L"song.wav"), WAVE_FORMAT_PCM, 2, 44100, 4410);
    WriteText(Path(L"text.wav"), "this is not a WAV file\n");
    const std::vector<BYTE> song = ReadFileBytes(Path(L"song.wav"));
    // Saving settings alone needs no input file.
    ASSERT_EQ(0u, Run({L"--save-settings", Path(L"a.lxs")}).exitCode);
    // A settings file under a WAV name, so that only its role refuses it as the output.
    ASSERT_TRUE(CopyFileW(Path(L"a.lxs").c_str(), Path(L"set.wav").c_str(), FALSE));
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        const char* says;
    } cases[] = {
        {"output is input", {Path(L"song.wav"), L"-o", Path(L"song.wav")}, "is the input"},
        {"by another spelling", {Path(L"song.wav"), L"-o", Path(L"..\\lx_host_tests\\SONG.wav")}, "is the input"},
        {"settings over input", {Path(L"song.wav"), L"-o", Path(L"out.wav"), L"--save-settings", Path(L"song.wav")},
         "is the input"},
        {"settings over output", {Path(L"song.wav"), L"-o", Path(L"out.wav"), L"--save-settings", Path(L"out.wav")},
         "is the output"},
        {"output over loaded settings",
         {Path(L"song.wav"), L"-o", Path(L"set.wav"), L"--load-settings", Path(L"set.wav")},
         "is the settings file to load"},
        {"failed render", {Path(L"text.wav"), L"-o", Path(L"out.wav"), L"--save-settings", Path(L"b.lxs")},
         "not a WAV file"},
    };
    // After every refusal, the input, the first settings file and the absence of the output, the
    // second settings file and any temporaries are all checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = Run(c.args);
        EXPECT_EQ(1u, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_TRUE(song == ReadFileBytes(Path(L"song.wav")));
        EXPECT_EQ(168u, ReadFileBytes(Path(L"a.lxs")).size());
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Path(L"out.wav").c_str()));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Path(L"b.lxs").c_str()));
        EXPECT_EQ(0, Leftovers());
    }
}

// A graph that cannot run (the writer cannot create its file) is torn down
// and the host exits at once, not after a hang.
TEST_F(HostTest, ExitsAtOnceWhenTheGraphCannotRun) {
    WriteInput(Path(L"in.wav"), WAVE_FORMAT_PCM, 2, 44100, 4410);
    // The writer cannot create a file at either path. Run kills the host after 30 s, so the
    // elapsed-time check tells a prompt exit from a hang.
    for (const wchar_t* out : {L"Z:\\proc\\out.wav", L"Z:\\sys\\out.wav"}) {
        const DWORD start = GetTickCount();
        const Outcome r = Run({Path(L"in.wav"), L"-o", out}, 30000);
        EXPECT_EQ(1u, r.exitCode) << r.err;
        EXPECT_LT(GetTickCount() - start, 30000u);
        // The only newline must be the last character.
        EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << "one line: " << r.err;
    }
}

TEST_F(HostTest, FailuresSayWhyInOneLineAndLeaveTheOutputAlone) {
    WriteInput(Path(L"good.wav"), WAVE_FORMAT_PCM, 2, 44100, 4410);
    WriteText(Path(L"text.wav"), "this is not a WAV file\n");
    // Four bytes short of the 168 a settings file holds.
    WriteText(Path(L"short.lxs"), std::string(164, '\0'));
    // 24-bit PCM, which the filter takes, and 64-bit float, which neither
    // renderer does.
    std::vector<BYTE> pcm24(4410 * 6, 0);
    // Puts a 0x40 byte every 997 bytes so that the 24-bit data is not silent.
    for (size_t i = 0; i < pcm24.size(); i += 997) pcm24[i] = 0x40;
    for (const bool float64 : {false, true}) {
        std::vector<BYTE> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x98, 0x09, 0x04, 0, 6, 0, 24, 0,
                                  'd', 'a', 't', 'a'};
        // The same header turned into 64-bit float by changing the tag, the block align and the
        // bit width at their offsets.
        if (float64) {
            file[20] = 3;     // IEEE float
            file[32] = 16;    // block align
            file[34] = 64;    // bits
        }
        const uint32_t size = static_cast<uint32_t>(pcm24.size());
        // The RIFF size is the 40 header bytes, plus the 4-byte data size, plus 26460 data bytes,
        // less 8, which is 26496. The data length is even, so no pad byte is needed.
        const uint32_t riff = static_cast<uint32_t>(file.size() + 4 + size - 8);
        file.insert(file.end(), reinterpret_cast<const BYTE*>(&size), reinterpret_cast<const BYTE*>(&size) + 4);
        file.insert(file.end(), pcm24.begin(), pcm24.end());
        // Patches the RIFF size into bytes 4 to 7, which were left as zeros.
        std::memcpy(&file[4], &riff, 4);
        std::ofstream(Path(float64 ? L"float64.wav" : L"pcm24.wav").c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        DWORD exitCode;
        const char* says;
    } cases[] = {
        {"missing input", {Path(L"none.wav"), L"-o", Path(L"out.wav")}, 1, "cannot open"},
        {"not a WAV file", {Path(L"text.wav"), L"-o", Path(L"out.wav")}, 1, "is not a WAV file"},
        {"refused format", {Path(L"float64.wav"), L"-o", Path(L"out.wav")}, 1,
         "64-bit float, stereo: only 32-bit float is supported"},
        {"set out of bounds", {Path(L"good.wav"), L"-o", Path(L"out.wav"), L"--set", L"roomType=3"}, 2,
         "roomType goes from 0 to 2"},
        {"not a WAV name", {Path(L"good.wav"), L"-o", Path(L"out.flac")}, 2, "cannot write a .flac file"},
        {"bad settings file", {Path(L"good.wav"), L"-o", Path(L"out.wav"), L"--load-settings", Path(L"short.lxs")},
         1, "is not a reverb settings file"},
        {"unknown preset", {Path(L"good.wav"), L"-o", Path(L"out.wav"), L"--preset", L"Bathroom"}, 2,
         "unknown preset"},
        {"unknown field", {Path(L"good.wav"), L"-o", Path(L"out.wav"), L"--set", L"wetness=3"}, 2,
         "unknown field"},
        {"no output", {Path(L"good.wav")}, 2, "no output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a known output, so the check afterwards proves that the failure
        // left it untouched.
        WriteText(Path(L"out.wav"), "precious");
        const Outcome r = Run(c.args);
        // In these cases, bad arguments or options exit with 2 and failures on files or their
        // content exit with 1.
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        // Every message starts with the host's name.
        EXPECT_EQ(0u, r.err.find("lxhost: ")) << r.err;
        EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << "one line: " << r.err;
        const std::vector<BYTE> kept = ReadFileBytes(Path(L"out.wav"));
        EXPECT_EQ("precious", std::string(kept.begin(), kept.end()));
        EXPECT_EQ(0, Leftovers());
    }
    // The 24-bit file renders in its own format.
    const Outcome pcm = Run({Path(L"pcm24.wav"), L"-o", Path(L"out24.wav"), L"-q"});
    EXPECT_EQ(0u, pcm.exitCode) << pcm.err;
    const ParsedWav w = ReadWav(Path(L"out24.wav"));
    // The 24-bit input keeps its tag and width, and the default decay of 25 tenths adds its tail:
    // 4410 + 165375 frames.
    EXPECT_EQ(WAVE_FORMAT_PCM, w.tag);
    EXPECT_EQ(24, w.bits);
    EXPECT_EQ(4410u + TailFrames(25, 44100), w.frames());
}

TEST_F(HostTest, AsksForRegistrationWhenTheFilterCannotBeCreated) {
    WriteInput(Path(L"in.wav"), WAVE_FORMAT_PCM, 2, 44100, 4410);
    // Registration is restored before anything is asserted about the run, so a failing expectation
    // does not leave later tests without the filter.
    ASSERT_HR(S_OK, unregisterServer_());
    const Outcome r = Run({Path(L"in.wav"), L"-o", Path(L"out.wav")});
    ASSERT_HR(S_OK, registerServer_());
    EXPECT_EQ(1u, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("is LxReverb.dll registered?")) << r.err;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Path(L"out.wav").c_str()));
}

TEST_F(HostTest, SavedSettingsRenderLikeTheOptionsThatMadeThem) {
    const std::vector<std::wstring> setting = {L"--preset", L"church", L"--set", L"mixPercent=30", L"--mono-out"};
    std::vector<std::wstring> save = setting;
    save.insert(save.end(), {L"--save-settings", Path(L"church.lxs")});
    const Outcome saved = Run(save);
    ASSERT_EQ(0u, saved.exitCode) << saved.err;

    // The filter's persisted stream: size, interface tag, the record.
    const std::vector<BYTE> bytes = ReadFileBytes(Path(L"church.lxs"));
    // The first four bytes repeat the file's total size, 168.
    ASSERT_EQ(168u, bytes.size());
    uint32_t size;
    std::memcpy(&size, bytes.data(), 4);
    EXPECT_EQ(168u, size);
    // Bytes 4 to 19 must hold the interface's identifier.
    EXPECT_EQ(0, std::memcmp(&bytes[4], &IID_IReverbControl, 16));
    ReverbParamsEx record;
    // The record is copied from byte 20, so it must fit within the remaining 148 bytes.
    std::memcpy(&record, &bytes[20], sizeof(record));
    EXPECT_EQ(30, record.params.mixPercent);
    EXPECT_STREQ("Church", record.params.name);
    // --mono-out is stored as stereoOutput 0.
    EXPECT_EQ(0, record.stereoOutput);

    // Half a second of mono at 44100.
    WriteInput(Path(L"in.wav"), WAVE_FORMAT_PCM, 1, 44100, 22050);
    std::vector<std::wstring> direct = {Path(L"in.wav"), L"-o", Path(L"direct.wav"), L"-q"};
    direct.insert(direct.end(), setting.begin(), setting.end());
    ASSERT_EQ(0u, Run(direct).exitCode);
    const Outcome loaded =
        Run({Path(L"in.wav"), L"-o", Path(L"loaded.wav"), L"-q", L"--load-settings", Path(L"church.lxs")});
    ASSERT_EQ(0u, loaded.exitCode) << loaded.err;
    EXPECT_EQ(1, ReadWav(Path(L"loaded.wav")).channels);
    // Loading the file must give the same bytes as passing the options that made it.
    EXPECT_TRUE(ReadFileBytes(Path(L"direct.wav")) == ReadFileBytes(Path(L"loaded.wav")));
}

// The editor mode, as scripts/editor --screenshot drives it: the page opens
// in the platform's property frame on the playing filter, its picture is
// saved, the frame closes and the setting is stored.
TEST_F(HostTest, EditorModeShowsThePageAndSavesTheSetting) {
    // Two seconds of stereo input, so that the filter is still playing while the page is open.
    WriteInput(Path(L"in.wav"), WAVE_FORMAT_PCM, 2, 44100, 44100 * 2);
    const Outcome r = Run({L"editor", Path(L"in.wav"), L"--preset", L"church", L"--set", L"mixPercent=40",
                           L"--screenshot", Path(L"editor.png"), L"--save-settings", Path(L"mine.lxs"), L"-q"});
    ASSERT_EQ(0u, r.exitCode) << r.err;
    const std::vector<BYTE> png = ReadFileBytes(Path(L"editor.png"));
    ASSERT_GT(png.size(), 24u);
    // The eight-byte PNG signature.
    EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
    // Reads a big-endian value. In a PNG the first chunk, IHDR, holds the width at byte 16 and the
    // height at byte 20.
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    // At least 549 by 249 pixels.
    EXPECT_GE(be32(16), 549u) << "the picture holds the whole page";
    EXPECT_GE(be32(20), 249u);
    const std::vector<BYTE> setting = ReadFileBytes(Path(L"mine.lxs"));
    ASSERT_EQ(168u, setting.size());
    ReverbParamsEx record;
    std::memcpy(&record, &setting[20], sizeof(record));
    EXPECT_STREQ("Church", record.params.name);
    EXPECT_EQ(40, record.params.mixPercent);

    struct Case {
        std::vector<std::wstring> args;
        const char* says;
    } usage[] = {
        {{L"editor"}, "no input"},
        {{L"editor", Path(L"in.wav"), L"-o", Path(L"out.wav")}, "writes no WAV file"},
        {{Path(L"in.wav"), L"--screenshot", Path(L"x.png")}, "--screenshot"},
    };
    // Each misuse of the editor mode is a usage error with exit code 2 and names what is wrong.
    for (const Case& c : usage) {
        SCOPED_TRACE(c.says);
        const Outcome u = Run(c.args);
        EXPECT_EQ(2u, u.exitCode);
        EXPECT_NE(std::string::npos, u.err.find(c.says)) << u.err;
    }
}

}  // namespace
