// The DMO as DirectShow hosts meet it: LxReverb.dll registered, the
// platform's DMO wrapper filter told to wrap our DMO, in a real graph (File
// Source (Async) -> WAVE parser -> wrapper -> our WAV writer, or the test
// sink for the formats the writer does not take). Its output, tail
// included, must equal the reverb filter's in the same graph, from the same
// file and setting.

#include <windows.h>
#include <dmodshow.h>
#include <dmoreg.h>
#include <evcode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "Graph.h"
#include "ReferenceRender.h"
#include "LibraryTest.h"
#include "ReverbControl.h"
#include "TestSink.h"
#include "WavFile.h"
#include "WavWriterFilter.h"

namespace {

// The wrapper's class and interface (the headers declare them without a definition).
const CLSID kDmoWrapperFilter = {0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
const IID kIDmoWrapperFilter = {0x52d6f586, 0x9f0f, 0x4824, {0x8f, 0xc8, 0xe3, 0x2c, 0xa0, 0x49, 0x30, 0xc2}};

enum class Form { Filter, Dmo };
enum class Sink { WavWriter, TestSink };

struct GraphCase {
    const char* name;
    SampleLayout layout;
    DWORD rate;
    int stereoOutput;
    Sink sink;
};

struct Rendered {
    std::vector<BYTE> audio;
    SampleLayout layout;  // of the output
    bool ok = false;
};

ComPtr<IBaseFilter> MakeReverb(Form form) {
    ComPtr<IBaseFilter> filter;
    if (form == Form::Filter) {
        CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.putVoid());
        return filter;
    }
    CoCreateInstance(kDmoWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.putVoid());
    auto wrapper = filter.as<IDMOWrapperFilter>(kIDmoWrapperFilter);
    if (!wrapper || FAILED(wrapper->Init(CLSID_ReverbDmo, DMOCATEGORY_AUDIO_EFFECT))) return {};
    return filter;
}

Rendered Render(Form form, const std::wstring& input, const GraphCase& c) {
    Rendered result;
    ComPtr<IBaseFilter> reverb = MakeReverb(form);
    EXPECT_TRUE(reverb) << (form == Form::Dmo ? "the DMO wrapper cannot wrap the DMO" : "no reverb filter");
    if (!reverb) return result;
    // The wrapper hands on QueryInterface for the DMO's own interfaces.
    EXPECT_TRUE(ConfigureReverb(reverb.get(), c.stereoOutput)) << "no IReverbControl through the host's object";

    const std::wstring output = TempFilePath(L"lx_dmo_graph_out.wav");
    ComPtr<IBaseFilter> sink;
    CTestSink* testSink = nullptr;
    if (c.sink == Sink::TestSink) {
        testSink = CTestSink::Create();
        sink = ComPtr<IBaseFilter>::adopt(testSink);
    } else {
        CWavWriter* writer = CWavWriter::Create();
        sink = ComPtr<IBaseFilter>::adopt(writer);
        EXPECT_HR(S_OK, writer->SetFileName(output.c_str(), nullptr));
    }

    WavGraph g;
    EXPECT_HR(S_OK, g.Build(input.c_str(), reverb.get(), sink.get()));
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(PinOf(sink.get(), PINDIR_INPUT)->ConnectionMediaType(&type))) {
        MediaTypeLayout(type, &result.layout);
        FreeMediaType(type);
    }
    LONG code = 0;
    EXPECT_HR(S_OK, RunOffline(g.graph.get(), 60000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    DisconnectAll(reverb.get());
    if (g.parser) DisconnectAll(g.parser.get());
    if (g.source) DisconnectAll(g.source.get());

    if (testSink) {
        result.audio = testSink->AllBytes();
    } else {
        ParsedWav wav = ParseWav(ReadFileBytes(output));
        EXPECT_TRUE(wav.ok) << "the WAV writer left no readable file";
        result.audio = wav.data;
        DeleteFileW(output.c_str());
    }
    result.ok = !::testing::Test::HasFailure();
    return result;
}

class DmoGraphTest : public LibraryTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(DmoGraphTest, TheWrappedDmoSoundsLikeTheFilter) {
    const GraphCase& c = GetParam();
    // An even number of bytes: Wine's parser gives up on an odd data size.
    const size_t frames = c.rate / 4 * 2;
    const std::wstring input = TempFilePath(L"lx_dmo_graph_in.wav");
    ASSERT_FALSE(WriteTestWav(input, c.layout, c.rate, frames).empty());

    const Rendered filter = Render(Form::Filter, input, c);
    const Rendered dmo = Render(Form::Dmo, input, c);
    DeleteFileW(input.c_str());
    ASSERT_TRUE(filter.ok && dmo.ok);

    EXPECT_EQ(filter.layout.channels, dmo.layout.channels);
    EXPECT_EQ(filter.layout.containerBits, dmo.layout.containerBits);
    EXPECT_EQ((frames + EffectTailFrames(c.rate)) * filter.layout.blockAlign(), filter.audio.size());
    EXPECT_EQ("", Mismatch(filter.layout, filter.audio, dmo.audio));
    std::printf("[ %s ] largest difference to the filter: %g\n", c.name,
                LargestDifference(filter.layout, filter.audio, dmo.audio));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DmoGraphTest,
    ::testing::Values(GraphCase{"Pcm16Stereo44k", PcmLayout(16, 2), 44100, 1, Sink::WavWriter},
                      GraphCase{"Pcm16MonoToStereo22k", PcmLayout(16, 1), 22050, 1, Sink::WavWriter},
                      GraphCase{"FloatStereo48k", FloatLayout(2), 48000, 1, Sink::WavWriter},
                      GraphCase{"FloatMonoKeptMono44k", FloatLayout(1), 44100, 0, Sink::WavWriter},
                      GraphCase{"Pcm8Stereo22k", PcmLayout(8, 2), 22050, 1, Sink::TestSink},
                      GraphCase{"Pcm24Stereo48k", PcmLayout(24, 2), 48000, 1, Sink::TestSink},
                      GraphCase{"Pcm32MonoToStereo44k", PcmLayout(32, 1), 44100, 1, Sink::TestSink},
                      GraphCase{"Extensible16Bit51", PcmLayout(16, 6, 0, 0x3F), 48000, 1, Sink::TestSink}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
