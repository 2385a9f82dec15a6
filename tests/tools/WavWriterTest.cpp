// The host's WAV writer as a renderer in the platform's graph manager, fed by
// the test source: the file must hold exactly what arrived, in the connected
// format, and be finished only by a real end of stream.

#include <windows.h>

#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AudioTypes.h"
#include "FrameworkTest.h"
#include "PendingFile.h"
#include "TestSource.h"
#include "WavFile.h"
#include "WavWriterFilter.h"
#include "WaveFormat.h"

namespace {

// Drives the WAV writer filter through a graph fed by the test source and checks the bytes it
// leaves on disk. Each fixture test builds source and writer with Build, runs or pauses the graph,
// and calls Release before it looks at the file. RunUntilDone runs the graph without a clock and
// reports whether the stream completed or aborted. The cases compare the file with wavHeader plus
// the data sent, and check which media types the input pin accepts. They also check that an abort
// or a stop before end of stream leaves no file, and that a PendingFile dropped without Commit
// leaves its destination as it was.
std::string ReadText(const std::wstring& path) {
    const std::vector<BYTE> b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// Runs without a clock until completion or an abort (Wine's WaitForCompletion
// only ends on completion); the event that ended it, 0 on time-out.
LONG RunUntilDone(IGraphBuilder* graph, DWORD timeoutMs) {
    // Each interface is queried from the same graph. If any is missing, or clearing the clock or
    // Run fails, 0 comes back just as for a time-out. With no sync source, the graph delivers
    // samples without waiting on their time stamps.
    auto filter = ComPtr<IGraphBuilder>(graph).as<IMediaFilter>(IID_IMediaFilter);
    auto control = ComPtr<IGraphBuilder>(graph).as<IMediaControl>(IID_IMediaControl);
    auto events = ComPtr<IGraphBuilder>(graph).as<IMediaEvent>(IID_IMediaEvent);
    if (!filter || !control || !events || FAILED(filter->SetSyncSource(nullptr)) || FAILED(control->Run()))
        return 0;
    LONG result = 0;
    const DWORD start = GetTickCount();
    // DWORD subtraction wraps, so the elapsed time stays right across a GetTickCount roll-over.
    // Each GetEvent waits at most 50 ms, so the deadline is checked at least that often.
    while (!result && GetTickCount() - start < timeoutMs) {
        LONG code;
        LONG_PTR p1, p2;
        if (events->GetEvent(&code, &p1, &p2, 50) != S_OK) continue;
        // Every event taken is freed, including those that do not end the loop.
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT) result = code;
    }
    // Stop runs after a time-out too, so a stalled graph is not left running when the fixture
    // releases it.
    control->Stop();
    return result;
}

// The media type a parser gives for samples of the layout.
CMediaType TypeOf(const SampleLayout& l, DWORD rate) {
    const WORD tag = l.encoding == SampleEncoding::Float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    CMediaType type = MakeAudioType(tag, static_cast<WORD>(l.channels), rate, static_cast<WORD>(l.containerBits));
    // Non-extensible layouts keep the plain WAVEFORMATEX, so their validBits and channelMask are
    // not used.
    if (!l.extensible) return type;
    WAVEFORMATEXTENSIBLE ext = {};
    std::memcpy(&ext.Format, type.Format(), sizeof(WAVEFORMATEX));
    ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // 22 is the size of the fields WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX: 2 bytes of valid
    // bits, 4 of mask and 16 of subformat GUID.
    ext.Format.cbSize = 22;
    ext.Samples.wValidBitsPerSample = static_cast<WORD>(l.validBits);
    ext.dwChannelMask = l.channelMask;
    ext.SubFormat = tag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : MEDIASUBTYPE_IEEE_FLOAT;
    type.SetFormat(reinterpret_cast<const BYTE*>(&ext), sizeof(ext));
    return type;
}

class WavWriterTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        path_ = TempFilePath(L"lx_wav_writer.wav");
        // A file left by an earlier run would make the existence checks pass, so it is removed
        // before each test.
        DeleteFileW(path_.c_str());
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        FrameworkTest::TearDown();
    }

    // source -> writer in a graph; the writer aimed at path_, writing the
    // file in fileLayout when one is given.
    void Build(const CMediaType& type, std::vector<TestBuffer> buffers, const SampleLayout* fileLayout = nullptr) {
        source_ = ComPtr<CTestSource>::adopt(CTestSource::Create(type));
        source_->SetBuffers(std::move(buffers));
        source_->SetAutoPush(true);
        writer_ = ComPtr<CWavWriter>::adopt(CWavWriter::Create());
        ASSERT_HR(S_OK, CreateGraph(graph_));
        ASSERT_HR(S_OK, AddFilter(graph_.get(), source_.get(), L"source"));
        ASSERT_HR(S_OK, AddFilter(graph_.get(), writer_.get(), L"writer"));
        // The name and any file layout are set before ConnectFilters, so the connection is
        // negotiated with them in place. TakesTheLayoutsTheReverbTakes shows that a file layout
        // narrows the types the pin takes.
        ASSERT_HR(S_OK, writer_->SetFileName(path_.c_str(), nullptr));
        if (fileLayout) {
            ASSERT_HR(S_OK, writer_->SetFileLayout(*fileLayout));
        }
        ASSERT_HR(S_OK, ConnectFilters(graph_.get(), source_.get(), writer_.get()));
    }
    void Release() {
        // The filters are taken out of the graph before the pointers are dropped. Every test that
        // reads or checks the file calls this first.
        if (graph_) {
            graph_->RemoveFilter(source_.get());
            graph_->RemoveFilter(writer_.get());
        }
        graph_.reset();
        source_.reset();
        writer_.reset();
    }

    std::wstring path_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<CTestSource> source_;
    ComPtr<CWavWriter> writer_;
};

// The file is the header both renderers write (so lxrender's file of the
// same audio is the same bytes) and exactly what arrived, padded to a word.
TEST_F(WavWriterTest, WritesWhatArrivesInTheConnectedFormat) {
    using E = SampleEncoding;
    const SampleLayout floatStereo = SampleLayout{E::Float, 32, 32, 2, 0, false};
    struct Case {
        const char* name;
        SampleLayout type;
        const SampleLayout* file;  // the layout the host names, if any
        DWORD rate;
        size_t bytes;
    } cases[] = {
        {"16-bit mono", SampleLayout{E::Pcm, 16, 16, 1, 0, false}, nullptr, 22050, 22050 * 2 + 6},
        {"16-bit stereo", SampleLayout{E::Pcm, 16, 16, 2, 0, false}, nullptr, 44100, 44100 * 4},
        {"float stereo", floatStereo, nullptr, 48000, 48000 * 8 + 8},
        {"extensible float mono", SampleLayout{E::Float, 32, 32, 1, 4, true}, nullptr, 8000, 8000 * 4},
        {"8-bit mono, odd", SampleLayout{E::Pcm, 8, 8, 1, 0, false}, nullptr, 11025, 11025},
        {"24-bit stereo", SampleLayout{E::Pcm, 24, 24, 2, 0, false}, nullptr, 44100, 44100 * 6},
        {"24 valid bits in 32", SampleLayout{E::Pcm, 32, 24, 2, 3, true}, nullptr, 96000, 9600 * 8},
        {"5.1 24-bit", SampleLayout{E::Pcm, 24, 24, 6, 0x3F, true}, nullptr, 48000, 4800 * 18},
        {"a plain file of an extensible type", SampleLayout{E::Float, 32, 32, 2, 3, true}, &floatStereo, 44100, 8000},
        {"nothing at all", SampleLayout{E::Pcm, 16, 16, 2, 0, false}, nullptr, 44100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes(c.bytes);
        // The pattern changes with i and shifts every 251 bytes, so a byte dropped, repeated or
        // moved changes the file.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
        const size_t block = static_cast<size_t>(c.type.blockAlign());
        // Buffers hold whole frames. 4000 - 4000 % block gives 3996 for the 6- and 18-byte frames
        // of the 24-bit cases, and 4000 for the 1-, 2-, 4- and 8-byte frames. The last argument is
        // the byte rate, rate times block. The empty case sends no buffers, yet completion is
        // still expected.
        Build(TypeOf(c.type, c.rate),
              bytes.empty() ? std::vector<TestBuffer>{}
                            : SplitIntoBuffers(bytes, 4000 - 4000 % block, static_cast<DWORD>(c.rate * block)),
              c.file);
        EXPECT_EQ(EC_COMPLETE, RunUntilDone(graph_.get(), 10000));
        EXPECT_TRUE(writer_->Finished());
        // Frames are bytes over block. For example, 16-bit mono sends 22050 * 2 + 6 = 44106 bytes,
        // which is 22053 frames. The plain-file case sends 8000 bytes of 8-byte frames, which is
        // 1000 frames.
        EXPECT_EQ(bytes.size() / block, writer_->FramesWritten());
        Release();

        // When the host named a file layout, the header follows that layout and not the connected
        // type. So the extensible float stereo input yields a plain float stereo header.
        const std::vector<uint8_t> header = wavHeader(c.file ? *c.file : c.type, c.rate, bytes.size());
        std::vector<BYTE> want(header.begin(), header.end());
        want.insert(want.end(), bytes.begin(), bytes.end());
        // The odd 11025-byte 8-bit case gains one zero byte after the data to reach an even
        // length.
        if (bytes.size() % 2) want.push_back(0);
        EXPECT_TRUE(want == ReadFileBytes(path_));
        // Parsing reads the rate and data back on their own, apart from the byte-for-byte
        // comparison above.
        const ParsedWav w = ParseWav(ReadFileBytes(path_));
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(c.rate, w.rate);
        EXPECT_TRUE(w.data == bytes);
    }
}

TEST_F(WavWriterTest, TakesTheLayoutsTheReverbTakes) {
    using E = SampleEncoding;
    auto writer = ComPtr<CWavWriter>::adopt(CWavWriter::Create());
    CMediaType video = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    video.SetType(&MEDIATYPE_Video);
    // 0x7 sets three speaker bits against two channels.
    CMediaType badMask = TypeOf(SampleLayout{E::Pcm, 16, 16, 2, 0x7, true}, 44100);
    CMediaType tooManyValid = TypeOf(SampleLayout{E::Pcm, 16, 16, 2, 3, true}, 44100);
    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(tooManyValid.Format())->Samples.wValidBitsPerSample = 20;
    CMediaType adpcm = MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 4);
    // Only the tag changes to ADPCM, so the rest stays a well-formed 4-bit PCM format and the tag
    // alone decides the refusal.
    reinterpret_cast<WAVEFORMATEX*>(adpcm.Format())->wFormatTag = WAVE_FORMAT_ADPCM;
    struct Case {
        const char* name;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"16-bit PCM", MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16), true},
        {"32-bit float", MakeAudioType(WAVE_FORMAT_IEEE_FLOAT, 1, 96000, 32), true},
        {"8-bit PCM", MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 8), true},
        {"24-bit PCM", MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 24), true},
        {"32-bit PCM", MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 32), true},
        {"24 valid bits in 32", TypeOf(SampleLayout{E::Pcm, 32, 24, 2, 3, true}, 44100), true},
        {"7.1", TypeOf(SampleLayout{E::Pcm, 16, 16, 8, 0x63F, true}, 48000), true},
        {"64-bit float", MakeAudioType(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 64), false},
        {"9 channels", MakeAudioType(WAVE_FORMAT_PCM, 9, 44100, 16), false},
        {"a mask of 3 speakers for 2 channels", badMask, false},
        {"more valid bits than the container", tooManyValid, false},
        {"ADPCM", adpcm, false},
        {"not audio", video, false},
    };
    ComPtr<IPin> pin = PinOf(writer.get(), PINDIR_INPUT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only S_OK counts as accepted.
        EXPECT_EQ(c.accepted, pin->QueryAccept(&c.type) == S_OK);
    }
    // A layout named for the file takes only types of the same samples.
    ASSERT_HR(S_OK, writer->SetFileLayout(SampleLayout{E::Pcm, 24, 24, 2, 0, false}));
    // cases[3] is 24-bit PCM stereo and matches the named layout. cases[0], 16-bit PCM stereo, was
    // accepted above and is refused now.
    EXPECT_EQ(S_OK, pin->QueryAccept(&cases[3].type));
    EXPECT_NE(S_OK, pin->QueryAccept(&cases[0].type));
}

TEST_F(WavWriterTest, FormatChangeMidStreamAbortsAndLeavesNoFile) {
    const CMediaType stereo = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    // 176400 bytes in 17640-byte buffers make ten buffers of 4410 stereo frames each.
    std::vector<TestBuffer> buffers = SplitIntoBuffers(std::vector<BYTE>(44100 * 4), 17640, 44100 * 4);
    // Only the fourth buffer carries the mono type, so three buffers in the connected format
    // arrive first.
    buffers[3].type = std::make_shared<CMediaType>(MakeAudioType(WAVE_FORMAT_PCM, 1, 44100, 16));
    Build(stereo, buffers);
    EXPECT_EQ(EC_ERRORABORT, RunUntilDone(graph_.get(), 10000));
    EXPECT_HR(VFW_E_TYPE_NOT_ACCEPTED, writer_->Result());
    EXPECT_FALSE(writer_->Finished());
    // 3 * 17640 / 4 = 13230 frames: the three buffers before the change, and none of the changed
    // one.
    EXPECT_EQ(3u * 17640 / 4, writer_->FramesWritten());
    Release();
    // The attributes query returns INVALID_FILE_ATTRIBUTES once nothing is at the path.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str()));
}

TEST_F(WavWriterTest, StoppedBeforeTheEndLeavesNoFile) {
    const CMediaType stereo = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    Build(stereo, SplitIntoBuffers(std::vector<BYTE>(17640), 17640, 44100 * 4));
    // Auto-push is turned off after Build so that the test pushes its one buffer itself while the
    // graph is paused.
    source_->SetAutoPush(false);
    auto control = ComPtr<IGraphBuilder>(graph_).as<IMediaControl>(IID_IMediaControl);
    ASSERT_HR(S_OK, control->Pause());
    TestBuffer buffer;
    // resize fills the buffer with zero bytes.
    buffer.data.resize(17640);
    ASSERT_HR(S_OK, source_->Push(buffer));
    // A file is at path_ while data has arrived and the stream has not ended.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str()));
    ASSERT_HR(S_OK, control->Stop());
    EXPECT_FALSE(writer_->Finished());
    // Stopping without an end of stream removes it again.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path_.c_str()));
    Release();
}

TEST_F(WavWriterTest, NeedsAFileNameAndKeepsIt) {
    auto writer = ComPtr<CWavWriter>::adopt(CWavWriter::Create());
    // A non-null start value shows that GetCurFile really writes nullptr when no name has been
    // set.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_HR(S_OK, writer->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);
    EXPECT_HR(E_POINTER, writer->SetFileName(nullptr, nullptr));
    ASSERT_HR(S_OK, writer->SetFileName(L"C:\\out.wav", nullptr));
    ASSERT_HR(S_OK, writer->GetCurFile(&name, nullptr));
    EXPECT_STREQ(L"C:\\out.wav", name);
    // The returned name belongs to the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(name);
}

TEST(PendingFileTest, ReplacesTheDestinationOnlyOnCommit) {
    const std::wstring destination = TempFilePath(L"lx_pending.txt");
    { std::ofstream(destination.c_str(), std::ios::binary) << "old"; }
    std::wstring temp;
    {
        PendingFile pending;
        ASSERT_HR(S_OK, pending.Create(destination));
        temp = pending.TempPath();
        // Next to the destination, so that the final move is a rename.
        EXPECT_EQ(destination.substr(0, destination.find_last_of(L'\\')), temp.substr(0, temp.find_last_of(L'\\')));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(temp.c_str()));
    }
    // Leaving the scope without Commit removed the temp file and left the old contents in place.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(temp.c_str())) << "dropped without commit";
    EXPECT_EQ("old", ReadText(destination));

    PendingFile pending;
    ASSERT_HR(S_OK, pending.Create(destination));
    { std::ofstream(pending.TempPath().c_str(), std::ios::binary) << "new"; }
    ASSERT_HR(S_OK, pending.Commit());
    EXPECT_EQ("new", ReadText(destination));
    DeleteFileW(destination.c_str());
}

}  // namespace
