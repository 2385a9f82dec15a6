#include <windows.h>

#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "AudioTypes.h"
#include "Chain.h"
#include "HostileSample.h"
#include "WavFile.h"
#include "Worker.h"

namespace {

using TransformTest = FrameworkTest;

std::vector<BYTE> Pcm16Bytes(size_t samples) {
    std::vector<BYTE> bytes(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        auto v = static_cast<int16_t>((static_cast<int>(i * 37 % 20000) - 10000) & ~1);
        std::memcpy(&bytes[i * 2], &v, 2);
    }
    return bytes;
}

// What the gain filter makes of 16-bit samples with gain 0.5 (values are even).
std::vector<BYTE> Halved(const std::vector<BYTE>& bytes) {
    std::vector<BYTE> out(bytes.size());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &bytes[i], 2);
        v = static_cast<int16_t>(v / 2);
        std::memcpy(&out[i], &v, 2);
    }
    return out;
}

struct WavCase {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
};

class WavGraphTest : public FrameworkTest, public ::testing::WithParamInterface<WavCase> {};

// File Source -> WAVE parser -> gain -> sink, in the platform's graph manager.
TEST_P(WavGraphTest, RunsAFileThroughTheTransform) {
    const WavCase& c = GetParam();
    const size_t frames = c.rate * 3 / 2;  // 1.5 s
    std::vector<BYTE> input;
    std::wstring path = TempFilePath(L"lx_framework_graph.wav");
    if (c.tag == WAVE_FORMAT_PCM) {
        input = Pcm16Bytes(frames * c.channels);
    } else {
        std::vector<float> samples(frames * c.channels);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 128.0f - 0.75f;
        input.resize(samples.size() * 4);
        std::memcpy(input.data(), samples.data(), input.size());
    }
    ASSERT_TRUE(WriteWavFile(path, c.tag, c.channels, c.rate, input.data(), input.size()));

    std::vector<BYTE> expected = input;
    if (c.tag == WAVE_FORMAT_PCM) {
        expected = Halved(input);
    } else {
        for (size_t i = 0; i < expected.size(); i += 4) {
            float v;
            std::memcpy(&v, &input[i], 4);
            v *= 0.5f;
            std::memcpy(&expected[i], &v, 4);
        }
    }

    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create(0.5f));
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    {
        ComPtr<IGraphBuilder> graph;
        ASSERT_HR(S_OK, CreateGraph(graph));
        ComPtr<IBaseFilter> source, parser;
        ASSERT_HR(S_OK, AddFileSource(graph.get(), path.c_str(), source));
        ASSERT_HR(S_OK, AddWaveParser(graph.get(), parser));
        ASSERT_HR(S_OK, AddFilter(graph.get(), gain.get(), L"Gain"));
        ASSERT_HR(S_OK, AddFilter(graph.get(), sink.get(), L"Sink"));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), source.get(), parser.get()));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), parser.get(), gain.get()));
        ASSERT_HR(S_OK, ConnectFilters(graph.get(), gain.get(), sink.get()));

        EXPECT_EQ(1, gain->inputTypesSet.load());
        EXPECT_EQ(1, gain->outputTypesSet.load());
        EXPECT_TRUE(gain->OutputPin()->CurrentMediaType() == gain->InputPin()->CurrentMediaType());
        EXPECT_EQ(gain->OutputPin()->Allocator(), sink->InputPin()->Allocator());

        LONG code = 0;
        ASSERT_HR(S_OK, RunOffline(graph.get(), 20000, &code));
        EXPECT_EQ(EC_COMPLETE, code);
    }
    EXPECT_EQ(1, gain->starts.load());
    EXPECT_EQ(1, gain->stops.load());
    EXPECT_EQ(1, sink->EndOfStreamCount());
    EXPECT_TRUE(sink->AllBytes() == expected) << "samples changed on the way";

    auto samples = sink->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples[0].discontinuity);
    REFERENCE_TIME next = 0;
    for (const ReceivedSample& s : samples) {
        EXPECT_TRUE(s.syncPoint);
        ASSERT_HR(S_OK, s.timeResult);
        EXPECT_NEAR(next, s.start, 1);  // the parser rounds each time on its own
        next = s.stop;
    }
    EXPECT_NEAR(15000000, next, 1);
    DeleteFileW(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, WavGraphTest,
                         ::testing::Values(WavCase{"Pcm16Stereo44k", WAVE_FORMAT_PCM, 2, 44100},
                                           WavCase{"Pcm16Mono22k", WAVE_FORMAT_PCM, 1, 22050},
                                           WavCase{"FloatStereo48k", WAVE_FORMAT_IEEE_FLOAT, 2, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransformTest, SampleTimesFlagsAndMediaTimesPassThrough) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16), 0.5f);
    auto data = Pcm16Bytes(1000);
    std::vector<TestBuffer> buffers(5);
    for (TestBuffer& b : buffers) b.data = data;
    buffers[0].times(0, 100).discontinuity = true;
    buffers[0].syncPoint = true;
    buffers[1].times(100, 200).preroll = true;
    buffers[1].hasMediaTime = true;
    buffers[1].mediaStart = 4410;
    buffers[1].mediaStop = 8820;
    buffers[2].hasStart = true;  // a start time without a stop time
    buffers[2].start = 300;
    buffers[4].data.clear();  // no times at all (buffer 3), an empty one (buffer 4)
    chain.source->SetBuffers(buffers);

    ASSERT_HR(S_OK, chain.Connect());
    ASSERT_HR(S_OK, chain.Pause());
    ASSERT_HR(S_OK, chain.source->PushAll());
    auto got = chain.sink->Samples();
    ASSERT_EQ(buffers.size(), got.size());
    EXPECT_EQ(1, chain.sink->EndOfStreamCount());

    struct Expect {
        HRESULT time;
        REFERENCE_TIME start, stop;
        bool sync, preroll, discontinuity, mediaTime;
    };
    const Expect expect[] = {
        {S_OK, 0, 100, true, false, true, false},
        {S_OK, 100, 200, false, true, false, true},
        {VFW_S_NO_STOP_TIME, 300, 301, false, false, false, false},
        {VFW_E_SAMPLE_TIME_NOT_SET, 0, 0, false, false, false, false},
        {VFW_E_SAMPLE_TIME_NOT_SET, 0, 0, false, false, false, false},
    };
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_HR(expect[i].time, got[i].timeResult);
        if (SUCCEEDED(expect[i].time)) {
            EXPECT_EQ(expect[i].start, got[i].start);
            EXPECT_EQ(expect[i].stop, got[i].stop);
        }
        EXPECT_EQ(expect[i].sync, got[i].syncPoint);
        EXPECT_EQ(expect[i].preroll, got[i].preroll);
        EXPECT_EQ(expect[i].discontinuity, got[i].discontinuity);
        EXPECT_EQ(expect[i].mediaTime, got[i].mediaTimeResult == S_OK);
        EXPECT_TRUE(got[i].data == Halved(buffers[i].data));
    }
    EXPECT_EQ(4410, got[1].mediaStart);
    EXPECT_EQ(8820, got[1].mediaStop);
}

TEST_F(TransformTest, PinsAreFoundByIdentifierOnly) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    struct Case {
        const wchar_t* id;
        int pin;  // -1: none
    };
    const Case cases[] = {{L"In", 0},      {L"Out", 1},  {L"Input", -1}, {L"Output", -1},
                          {L"XForm In", -1}, {L"in", -1}, {L"", -1}};
    for (const Case& c : cases) {
        IPin* pin = reinterpret_cast<IPin*>(1);
        HRESULT hr = gain->FindPin(c.id, &pin);
        if (c.pin < 0) {
            EXPECT_HR(VFW_E_NOT_FOUND, hr);
            EXPECT_EQ(nullptr, pin);
        } else {
            EXPECT_HR(S_OK, hr);
            EXPECT_EQ(static_cast<IPin*>(gain->GetPin(c.pin)), pin);
            if (pin) pin->Release();
        }
    }

    struct PinCase {
        int index;
        const wchar_t* name;
        const wchar_t* id;
        PIN_DIRECTION direction;
    };
    const PinCase pins[] = {{0, L"XForm In", L"In", PINDIR_INPUT}, {1, L"XForm Out", L"Out", PINDIR_OUTPUT}};
    ComPtr<IEnumPins> pinList;
    ASSERT_HR(S_OK, gain->EnumPins(pinList.put()));
    for (const PinCase& p : pins) {
        ComPtr<IPin> pin;
        ASSERT_HR(S_OK, pinList->Next(1, pin.put(), nullptr));
        EXPECT_EQ(static_cast<IPin*>(gain->GetPin(p.index)), pin.get());
        PIN_INFO info;
        ASSERT_HR(S_OK, pin->QueryPinInfo(&info));
        EXPECT_STREQ(p.name, info.achName);
        EXPECT_EQ(p.direction, info.dir);
        EXPECT_EQ(static_cast<IBaseFilter*>(gain.get()), info.pFilter);
        info.pFilter->Release();
        LPWSTR id = nullptr;
        ASSERT_HR(S_OK, pin->QueryId(&id));
        EXPECT_STREQ(p.id, id);
        CoTaskMemFree(id);
    }
    ComPtr<IPin> none;
    EXPECT_HR(S_FALSE, pinList->Next(1, none.put(), nullptr));
    EXPECT_HR(S_OK, pinList->Reset());
    EXPECT_HR(S_OK, pinList->Skip(2));
    EXPECT_HR(S_FALSE, pinList->Skip(1));
}

TEST_F(TransformTest, FilterInfoClassAndGraph) {
    auto gain = ComPtr<GainFilter>::adopt(GainFilter::Create());
    CLSID clsid;
    ASSERT_HR(S_OK, gain->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_LxTestGain, clsid));
    LPWSTR vendor = reinterpret_cast<LPWSTR>(1);
    EXPECT_HR(E_NOTIMPL, gain->QueryVendorInfo(&vendor));
    EXPECT_EQ(nullptr, vendor);

    FILTER_INFO info;
    ASSERT_HR(S_OK, gain->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Gain", info.achName);
    EXPECT_EQ(nullptr, info.pGraph);

    ComPtr<IGraphBuilder> graph;
    ASSERT_HR(S_OK, CreateGraph(graph));
    ASSERT_HR(S_OK, AddFilter(graph.get(), gain.get(), L"Named by the graph"));
    ASSERT_HR(S_OK, gain->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Named by the graph", info.achName);
    ASSERT_NE(nullptr, info.pGraph);
    info.pGraph->Release();
    ASSERT_HR(S_OK, graph->RemoveFilter(gain.get()));
    ASSERT_HR(S_OK, gain->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
}

TEST_F(TransformTest, OutputConnectsOnlyAfterInputAndProposesTheInputType) {
    const CMediaType type = MakeAudioType(WAVE_FORMAT_PCM, 1, 32000, 16);
    Chain chain(type);
    EXPECT_TRUE(FAILED(chain.ConnectOutput()));
    EXPECT_TRUE(FAILED(ConnectPins(chain.GainOut(), chain.sink->InputPin(), &type)));
    EXPECT_FALSE(chain.gain->OutputPin()->IsConnected());
    EXPECT_EQ(0, chain.gain->outputTypesSet.load());

    ASSERT_HR(S_OK, chain.ConnectInput());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HR(S_OK, chain.GainOut()->EnumMediaTypes(types.put()));
    AM_MEDIA_TYPE* proposed[2] = {};
    ULONG fetched = 0;
    EXPECT_HR(S_FALSE, types->Next(2, proposed, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_TRUE(CMediaType(*proposed[0]) == type);
    DeleteMediaType(proposed[0]);

    // Types the filter refuses never connect.
    chain.sink->SetAcceptor([](const CMediaType&) { return false; });
    EXPECT_HR(VFW_E_NO_ACCEPTABLE_TYPES, chain.ConnectOutput());
    chain.sink->SetAcceptor(nullptr);
    ASSERT_HR(S_OK, chain.ConnectOutput());
    EXPECT_HR(VFW_E_ALREADY_CONNECTED, chain.ConnectOutput());

    AM_MEDIA_TYPE connected = {};
    ASSERT_HR(S_OK, chain.GainOut()->ConnectionMediaType(&connected));
    EXPECT_TRUE(CMediaType(connected) == type);
    FreeMediaType(connected);

    ASSERT_HR(S_OK, chain.Pause());
    EXPECT_HR(VFW_E_NOT_STOPPED, chain.GainIn()->Disconnect());
    chain.Stop();
    EXPECT_HR(S_OK, chain.GainOut()->Disconnect());
    EXPECT_HR(S_FALSE, chain.GainOut()->Disconnect());
    EXPECT_HR(VFW_E_NOT_CONNECTED, chain.GainOut()->ConnectionMediaType(&connected));
    chain.sink->InputPin()->Disconnect();
}

TEST_F(TransformTest, OutputAllocatorFollowsDownstreamRequirements) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    chain.source->SetAllocatorRequest(2, 6000);
    ALLOCATOR_PROPERTIES wanted = {5, 10000, 64, 0};
    chain.sink->SetAllocatorRequirements(wanted);
    ASSERT_HR(S_OK, chain.Connect());

    IMemAllocator* allocator = chain.gain->OutputPin()->Allocator();
    ASSERT_NE(nullptr, allocator);
    EXPECT_EQ(allocator, chain.sink->InputPin()->Allocator());
    ALLOCATOR_PROPERTIES actual = {};
    allocator->GetProperties(&actual);
    EXPECT_EQ(5, actual.cBuffers);
    EXPECT_EQ(10048, actual.cbBuffer);  // rounded up to the 64-byte alignment
    EXPECT_EQ(64, actual.cbAlign);

    ALLOCATOR_PROPERTIES upstream = {};
    chain.gain->InputPin()->Allocator()->GetProperties(&upstream);
    EXPECT_EQ(6000, upstream.cbBuffer);
}

TEST_F(TransformTest, PauseWithUnconnectedInputSendsOneEndOfStream) {
    const CMediaType type = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    Chain chain(type);
    // Output connections need a connected input: connect, then take the input away.
    ASSERT_HR(S_OK, chain.Connect());
    chain.source->OutputPin()->Disconnect();
    chain.GainIn()->Disconnect();

    ASSERT_HR(S_OK, chain.sink->Pause());
    ASSERT_HR(S_OK, chain.gain->Pause());
    EXPECT_EQ(1, chain.sink->EndOfStreamCount());
    EXPECT_TRUE(chain.gain->EndOfStreamDeliveredUnconnected());
    ASSERT_HR(S_OK, chain.gain->Pause());
    ASSERT_HR(S_OK, chain.gain->Run(0));
    EXPECT_EQ(1, chain.sink->EndOfStreamCount());
    EXPECT_EQ(0u, chain.sink->SampleCount());
    EXPECT_EQ(0, chain.gain->starts.load());
    FILTER_STATE state;
    chain.gain->GetState(0, &state);
    EXPECT_EQ(State_Running, state);

    // Each new run from stopped tells downstream again.
    ASSERT_HR(S_OK, chain.gain->Stop());
    ASSERT_HR(S_OK, chain.gain->Pause());
    EXPECT_EQ(2, chain.sink->EndOfStreamCount());
}

TEST_F(TransformTest, FailedStartStreamingLeavesTheFilterStopped) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_HR(S_OK, chain.Connect());
    chain.gain->startResult = E_OUTOFMEMORY;
    EXPECT_HR(E_OUTOFMEMORY, chain.gain->Pause());
    EXPECT_HR(E_OUTOFMEMORY, chain.gain->Run(0));
    FILTER_STATE state;
    chain.gain->GetState(0, &state);
    EXPECT_EQ(State_Stopped, state);
    EXPECT_EQ(0, chain.gain->stops.load());

    chain.gain->startResult = S_OK;
    EXPECT_HR(S_OK, chain.gain->Pause());
    EXPECT_HR(S_OK, chain.gain->Pause());  // already paused: no second start
    EXPECT_EQ(3, chain.gain->starts.load());
    EXPECT_HR(S_OK, chain.gain->Stop());
    EXPECT_HR(S_OK, chain.gain->Stop());
    EXPECT_EQ(1, chain.gain->stops.load());
}

TEST_F(TransformTest, StopWaitsForAReceiveInProgress) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    TestBuffer buffer;
    buffer.data = Pcm16Bytes(512);
    chain.source->SetBuffers({buffer});
    ASSERT_HR(S_OK, chain.Connect());
    ASSERT_HR(S_OK, chain.Pause());
    chain.sink->BlockReceive();

    Worker push([&] { return chain.source->PushAll(false); });
    const bool blocked = chain.sink->WaitUntilReceiveBlocked(5000);
    if (!blocked) chain.sink->ReleaseReceive();
    ASSERT_TRUE(blocked) << "Receive never reached the sink";
    {
        Worker stop([&] { return chain.gain->Stop(); });
        EXPECT_FALSE(stop.Wait(300));
        EXPECT_EQ(0, chain.gain->stops.load());
        chain.sink->ReleaseReceive();
        EXPECT_TRUE(stop.Wait(5000));
        EXPECT_TRUE(push.Wait(5000));
        EXPECT_HR(S_OK, stop.result());
        EXPECT_HR(S_OK, push.result());
    }
    EXPECT_EQ(1, chain.gain->stops.load());
    EXPECT_EQ(1u, chain.sink->SampleCount());

    // Stopping decommitted the input allocator: upstream gets no more buffers.
    EXPECT_HR(VFW_E_NOT_COMMITTED, chain.source->Push(buffer));
}

TEST_F(TransformTest, FlushAndNewSegmentPassDownstream) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    TestBuffer buffer;
    buffer.data = Pcm16Bytes(64);
    ASSERT_HR(S_OK, chain.Connect());
    ASSERT_HR(S_OK, chain.Pause());

    CTestSourcePin* out = chain.source->OutputPin();
    ASSERT_HR(S_OK, out->DeliverBeginFlush());
    EXPECT_EQ(1, chain.sink->BeginFlushCount());
    EXPECT_TRUE(chain.gain->InputPin()->IsFlushing());
    EXPECT_HR(S_FALSE, chain.source->Push(buffer));  // dropped while flushing
    EXPECT_EQ(0u, chain.sink->SampleCount());
    ASSERT_HR(S_OK, out->DeliverEndFlush());
    EXPECT_EQ(1, chain.sink->EndFlushCount());
    EXPECT_FALSE(chain.gain->InputPin()->IsFlushing());

    ASSERT_HR(S_OK, out->DeliverNewSegment(1000, 50000, 1.5));
    auto segments = chain.sink->Segments();
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(1000, segments[0].start);
    EXPECT_EQ(50000, segments[0].stop);
    EXPECT_EQ(1.5, segments[0].rate);
    EXPECT_EQ(1000, chain.gain->InputPin()->CurrentStartTime());

    EXPECT_HR(S_OK, chain.source->Push(buffer));
    EXPECT_EQ(1u, chain.sink->SampleCount());
    EXPECT_EQ(0, chain.gain->stops.load());  // none of it reached the stream's state
}

TEST_F(TransformTest, ReceiveChecksTheSampleAndItsType) {
    const CMediaType type = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    Chain chain(type);
    TestBuffer plain;
    plain.data = Pcm16Bytes(64);
    ASSERT_HR(S_OK, chain.Connect());

    // Source active, transform stopped.
    ASSERT_HR(S_OK, chain.source->Pause());
    EXPECT_HR(VFW_E_WRONG_STATE, chain.source->Push(plain));
    ASSERT_HR(S_OK, chain.Pause());

    auto memInput = ComPtr<IPin>(chain.GainIn()).as<IMemInputPin>(IID_IMemInputPin);
    EXPECT_HR(E_POINTER, memInput->Receive(nullptr));

    // An attached type must suit both the input and the connected output.
    TestBuffer same = plain;
    same.type = std::make_shared<CMediaType>(type);
    EXPECT_HR(S_OK, chain.source->Push(same));

    TestBuffer refused = plain;
    refused.type = std::make_shared<CMediaType>(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 8));
    EXPECT_HR(VFW_E_INVALIDMEDIATYPE, chain.source->Push(refused));
    EXPECT_EQ(1u, chain.sink->SampleCount());
    EXPECT_EQ(1, chain.sink->EndOfStreamCount());
    EXPECT_HR(VFW_E_RUNTIME_ERROR, chain.source->Push(plain));

    // A flush clears the error.
    chain.source->OutputPin()->DeliverBeginFlush();
    chain.source->OutputPin()->DeliverEndFlush();
    EXPECT_HR(S_OK, chain.source->Push(plain));
    EXPECT_EQ(2u, chain.sink->SampleCount());
}

// A sample that fills only the start of AM_SAMPLE2_PROPERTIES: the input pin
// must not take whatever its own structure held before for flags and type.
TEST_F(TransformTest, ReceiveReadsOnlyThePropertiesTheSampleFilled) {
    const CMediaType type = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    Chain chain(type);
    ASSERT_HR(S_OK, chain.Connect());
    ASSERT_HR(S_OK, chain.Pause());

    HostileSamplePlan plan;
    plan.bufferBytes = plan.actual = 64;
    plan.propertiesBytes = offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags);
    auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(plan));
    ASSERT_TRUE(sample);
    // What the structure held before: a type change to a type nobody takes.
    CMediaType video(&MEDIATYPE_Video);
    AM_SAMPLE2_PROPERTIES garbage = {};
    garbage.cbData = sizeof(garbage);
    garbage.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
    garbage.pMediaType = &video;

    CBaseInputPin* pin = chain.gain->InputPin();
    const BYTE* dirt = reinterpret_cast<const BYTE*>(&garbage);
    for (int call = 0; call < 3; ++call) {
        // The same call from the same place finds the same stack under it.
        if (volatile BYTE* where = sample->LastPropertiesAt())
            for (size_t i = 0; i < sizeof(garbage); ++i) where[i] = dirt[i];
        EXPECT_HR(S_OK, pin->CBaseInputPin::Receive(sample.get())) << "call " << call;
    }
    EXPECT_EQ(0, chain.sink->EndOfStreamCount());

    // A type it attaches is still seen, through GetMediaType.
    sample->Plan().type = std::make_shared<CMediaType>(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 8));
    EXPECT_HR(VFW_E_INVALIDMEDIATYPE, pin->CBaseInputPin::Receive(sample.get()));
}

TEST_F(TransformTest, EndOfStreamOnlyWhileStreaming) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_HR(S_OK, chain.Connect());
    EXPECT_HR(VFW_E_WRONG_STATE, chain.source->OutputPin()->DeliverEndOfStream());
    ASSERT_HR(S_OK, chain.Pause());
    EXPECT_HR(S_OK, chain.source->OutputPin()->DeliverEndOfStream());
    EXPECT_EQ(1, chain.sink->EndOfStreamCount());
}

TEST_F(TransformTest, AutoPushingSourceRunsToCompletion) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    auto bytes = Pcm16Bytes(44100 * 2);
    chain.source->SetBuffers(SplitIntoBuffers(bytes, 4410 * 4, 44100 * 4));
    chain.source->SetAllocatorRequest(2, 0);
    chain.source->SetAutoPush(true);
    ASSERT_HR(S_OK, chain.Connect());
    ASSERT_HR(S_OK, chain.Pause());
    ASSERT_TRUE(chain.sink->WaitForEndOfStream(10000));
    EXPECT_HR(S_OK, chain.source->WaitForPushThread(5000));
    EXPECT_TRUE(chain.sink->AllBytes() == bytes);
    EXPECT_EQ(10u, chain.sink->SampleCount());
}

// A renderer asks the pin upstream of it for its position interface from its
// own streaming thread, while this filter is inside Deliver or
// DeliverEndOfStream under its receive lock; a Stop on the application
// thread then holds the filter lock and waits for the receive lock. So
// neither the pass-through nor the peer lookup may wait for the filter lock.
TEST_F(TransformTest, PositionQueriesDoNotWaitForTheFilterLock) {
    Chain chain(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    ASSERT_HR(S_OK, chain.Connect());

    IPin* output = chain.GainOut();
    IPin* input = chain.GainIn();
    HRESULT seekingResult = E_PENDING, stopResult = E_PENDING, peerResult = E_PENDING;
    bool finished;
    chain.gain->FilterLock()->Lock();
    {
        Worker query([&] {
            IMediaSeeking* seeking = nullptr;
            seekingResult = output->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
            if (seeking) {
                LONGLONG stop = 0;
                stopResult = seeking->GetStopPosition(&stop);  // asks the input pin for its peer
                seeking->Release();
            }
            IPin* peer = nullptr;
            peerResult = input->ConnectedTo(&peer);
            if (peer) peer->Release();
            return S_OK;
        });
        finished = query.Wait(5000);
        chain.gain->FilterLock()->Unlock();
    }
    EXPECT_TRUE(finished) << "the queries waited for the filter lock";
    EXPECT_HR(S_OK, seekingResult);
    EXPECT_NE(E_PENDING, stopResult);
    EXPECT_HR(S_OK, peerResult);
}

}  // namespace
