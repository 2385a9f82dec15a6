// A WAV file through the platform's File Source (Async) and WAVE parser, the
// reverb and the test sink, run by the platform's graph manager: the output
// is the engine's, tail included.

#include <windows.h>

#include <evcode.h>

#include "FilterTest.h"
#include "TransformOutputPin.h"
#include "WavFile.h"

namespace {

struct WavCase {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
    int stereoOutput;
};

class WavGraphTest : public FilterTest, public ::testing::WithParamInterface<WavCase> {};

TEST_P(WavGraphTest, FileThroughTheReverbEqualsTheEngine) {
    const WavCase& c = GetParam();
    const size_t frames = c.rate * 3 / 2;
    const std::vector<BYTE> input = Signal(c.tag, c.channels, frames, c.rate);
    const std::wstring path = TempFilePath(L"lx_reverb_graph.wav");
    ASSERT_TRUE(WriteWavFile(path, c.tag, c.channels, c.rate, input.data(), input.size()));

    ReverbFilter* reverb = nullptr;
    ComPtr<IBaseFilter> reverbBase = CreateReverb(&reverb);
    reverb->SetStereoOutput(c.stereoOutput);
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    WORD sinkTag = 0;
    {
        WavGraph g;
        ASSERT_HR(S_OK, g.Build(path.c_str(), reverbBase.get(), sink.get()));
        sinkTag = WaveFormat(sink->InputPin()->CurrentMediaType())->wFormatTag;

        LONG code = 0;
        ASSERT_HR(S_OK, RunOffline(g.graph.get(), 60000, &code));
        EXPECT_EQ(EC_COMPLETE, code);
    }
    DeleteFileW(path.c_str());

    WAVEFORMATEX in = {}, out = {};
    ASSERT_HR(S_OK, reverb->GetMediaFormat(&in, 0));
    ASSERT_HR(S_OK, reverb->GetMediaFormat(&out, 1));
    EXPECT_EQ(c.tag, in.wFormatTag);
    EXPECT_EQ(c.tag, out.wFormatTag);
    // Float arrives extensible from the parser and leaves the same way.
    EXPECT_EQ(c.tag == WAVE_FORMAT_PCM ? WAVE_FORMAT_PCM : WAVE_FORMAT_EXTENSIBLE, sinkTag);
    const WORD outChannels = c.channels == 1 && !c.stereoOutput ? 1 : 2;
    EXPECT_EQ(outChannels, out.nChannels);

    EXPECT_EQ(1, sink->EndOfStreamCount());
    const auto samples = sink->Samples();
    ReferenceEngine reference(c.tag, c.rate, c.channels, outChannels);
    const size_t tail = 25 * 3 * c.rate / 20;
    EXPECT_EQ((frames + tail) * reference.outBlock(), sink->AllBytes().size());
    EXPECT_TRUE(reference.Follow(samples, input) == sink->AllBytes()) << "output differs from the engine";
}

INSTANTIATE_TEST_SUITE_P(Formats, WavGraphTest,
                         ::testing::Values(WavCase{"Pcm16Stereo44k", WAVE_FORMAT_PCM, 2, 44100, 1},
                                           WavCase{"Pcm16MonoToStereo22k", WAVE_FORMAT_PCM, 1, 22050, 1},
                                           WavCase{"Pcm16MonoKeptMono48k", WAVE_FORMAT_PCM, 1, 48000, 0},
                                           WavCase{"FloatStereo48k", WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 1},
                                           WavCase{"FloatMonoToStereo44k", WAVE_FORMAT_IEEE_FLOAT, 1, 44100, 1},
                                           WavCase{"FloatMonoKeptMono32k", WAVE_FORMAT_IEEE_FLOAT, 1, 32000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wine's own renderer asks the reverb's output pin for its position on its
// streaming thread as the end of stream arrives, just as it reports
// completion and the host stops the graph.
TEST_F(FilterTest, StopsCleanlyAfterCompletionWithThePlatformRenderer) {
    const CLSID nullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
    const std::vector<BYTE> input = Signal(WAVE_FORMAT_PCM, 2, 4410);
    const std::wstring path = TempFilePath(L"lx_reverb_renderer.wav");
    ASSERT_TRUE(WriteWavFile(path, WAVE_FORMAT_PCM, 2, 44100, input.data(), input.size()));
    ReverbParamsEx shortTail = {};
    shortTail.params = FactoryPresets[0];
    shortTail.params.decayTenths = 1;
    shortTail.stereoOutput = 1;

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        ReverbFilter* reverb = nullptr;
        ComPtr<IBaseFilter> reverbBase = CreateReverb(&reverb);
        reverb->SetParameter(ALL_PARAMS, &shortTail);
        ComPtr<IBaseFilter> renderer;
        ASSERT_HR(S_OK, CoCreateInstance(nullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         renderer.putVoid()));
        WavGraph g;
        ASSERT_HR(S_OK, g.Build(path.c_str(), reverbBase.get(), renderer.get()));

        LONG code = 0;
        Worker run([&] { return RunOffline(g.graph.get(), 20000, &code); });
        if (!run.Wait(30000)) {
            run.Abandon();
            FAIL() << "the graph never stopped";
        }
        EXPECT_HR(S_OK, run.result());
        EXPECT_EQ(EC_COMPLETE, code);
    }
    DeleteFileW(path.c_str());
}

}  // namespace
