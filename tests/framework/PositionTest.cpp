#include <windows.h>

#include <uuids.h>

#include "AudioTypes.h"
#include "FrameworkTest.h"
#include "GainFilter.h"
#include "TestSink.h"
#include "WavFile.h"

namespace {

// File Source -> WAVE parser -> gain -> sink, holding a 2.5 s file.
class PositionTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        path_ = TempFilePath(L"lx_framework_position.wav");
        std::vector<int16_t> silence(44100 * 5 / 2 * 2);
        ASSERT_TRUE(WriteWavPcm16(path_, 2, 44100, silence));
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        FrameworkTest::TearDown();
    }

    void Build(ComPtr<IGraphBuilder>& graph, GainFilter* gain, CTestSink* sink) {
        ASSERT_HR(S_OK, CreateGraph(graph));
        ComPtr<IBaseFilter> source, parser;
        ASSERT_HR(S_OK, AddFileSource(graph.get(), path_.c_str(), source));
        ASSERT_HR(S_OK, AddWaveParser(graph.get(), parser));
        ASSERT_HR(S_OK, AddFilter(graph.get(), gain, L"Gain"));
        ASSERT_HR(S_OK, AddFilter(graph.get(), sink, L"Sink"));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), source.get(), parser.get()));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), parser.get(), gain));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), gain, sink));
    }

    std::wstring path_;
};

TEST_F(PositionTest, SeekingThroughTheGraphReachesTheParser) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    ComPtr<IGraphBuilder> graph;
    Build(graph, gain.get(), sink.get());

    auto graphSeeking = graph.as<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(graphSeeking);
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graphSeeking->GetDuration(&duration));
    EXPECT_EQ(25000000, duration);

    auto graphPosition = graph.as<IMediaPosition>(IID_IMediaPosition);
    ASSERT_TRUE(graphPosition);
    REFTIME seconds = 0;
    ASSERT_HR(S_OK, graphPosition->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(2.5, seconds);

    // The transform's output pin itself.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, gain->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.putVoid()));
    duration = 0;
    ASSERT_HR(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(25000000, duration);
    EXPECT_HR(S_OK, seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    LONGLONG stop = 10000000, current = 0;
    ASSERT_HR(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning));
    LONGLONG gotStop = 0;
    ASSERT_HR(S_OK, seeking->GetStopPosition(&gotStop));
    EXPECT_EQ(10000000, gotStop);

    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, gain->GetPin(1)->QueryInterface(IID_IMediaPosition, position.putVoid()));
    ASSERT_HR(S_OK, position->get_StopTime(&seconds));
    EXPECT_DOUBLE_EQ(1.0, seconds);
    ASSERT_HR(S_OK, position->put_StopTime(2.0));
    ASSERT_HR(S_OK, position->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(2.5, seconds);
    ASSERT_HR(S_OK, seeking->GetStopPosition(&gotStop));
    EXPECT_EQ(20000000, gotStop);
    LONG canSeek = 0;
    ASSERT_HR(S_OK, position->CanSeekForward(&canSeek));
    EXPECT_EQ(-1, canSeek);

    // The pass-through is part of the pin: same identity, same owner.
    ComPtr<IUnknown> fromSeeking, fromPin;
    seeking->QueryInterface(IID_IUnknown, fromSeeking.putVoid());
    gain->GetPin(1)->QueryInterface(IID_IUnknown, fromPin.putVoid());
    EXPECT_EQ(fromPin.get(), fromSeeking.get());
}

TEST_F(PositionTest, PositionIsAutomationReady) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    ComPtr<IGraphBuilder> graph;
    Build(graph, gain.get(), sink.get());

    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, gain->GetPin(1)->QueryInterface(IID_IMediaPosition, position.putVoid()));
    UINT count = 0;
    ASSERT_HR(S_OK, position->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ComPtr<ITypeInfo> info;
    ASSERT_HR(S_OK, position->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.put()));
    EXPECT_HR(DISP_E_BADINDEX, position->GetTypeInfo(1, LOCALE_SYSTEM_DEFAULT, info.put()));

    OLECHAR name[] = L"Duration";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_HR(S_OK, position->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id));
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    ASSERT_HR(S_OK, position->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                     nullptr, nullptr));
    EXPECT_EQ(VT_R8, result.vt);
    EXPECT_DOUBLE_EQ(2.5, result.dblVal);
}

TEST_F(PositionTest, NoUpstreamPinMeansUnexpected) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaPosition> position;
    ASSERT_HR(S_OK, gain->GetPin(1)->QueryInterface(IID_IMediaSeeking, seeking.putVoid()));
    ASSERT_HR(S_OK, gain->GetPin(1)->QueryInterface(IID_IMediaPosition, position.putVoid()));
    LONGLONG duration;
    REFTIME seconds;
    EXPECT_HR(E_UNEXPECTED, seeking->GetDuration(&duration));
    EXPECT_HR(E_UNEXPECTED, seeking->SetRate(2.0));
    EXPECT_HR(E_UNEXPECTED, position->get_Duration(&seconds));
    EXPECT_HR(E_UNEXPECTED, position->put_CurrentPosition(1.0));
    // The input pin has no position of its own.
    ComPtr<IMediaSeeking> none;
    EXPECT_HR(E_NOINTERFACE, gain->GetPin(0)->QueryInterface(IID_IMediaSeeking, none.putVoid()));
}

}  // namespace
