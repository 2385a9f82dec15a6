// The transform in the platform's media session: File -> the source the
// source resolver makes of it -> our transform (from MFTEnumEx) -> the
// sample grabber, in a topology the client resolves itself (types set on
// every node), run to the end of the presentation without a clock. What
// reaches the grabber is what the filter gives, tail included: Wine's
// session pulls only a few buffers after the drain, and the transform's
// output buffers (a second each) hold the tail in those few.

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "FrameworkTest.h"
#include "MftClientTest.h"
#include "ReferenceRender.h"
#include "ReverbControl.h"
#include "WavFile.h"

namespace {

// Collects what the session delivers to the grabber.
class Grabber : public IMFSampleGrabberSinkCallback {
public:
    // refs_ starts at one, the reference the test releases once the audio has been read.
    virtual ~Grabber() = default;
    // IMFClockStateSink is answered with the same pointer, since the grabber callback interface
    // derives from it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMFClockStateSink) ||
            IsEqualIID(iid, IID_IMFSampleGrabberSinkCallback)) {
            *out = static_cast<IMFSampleGrabberSinkCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    // The clock callbacks do nothing, because the sink is set to ignore the clock.
    HRESULT STDMETHODCALLTYPE OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockStop(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockPause(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockRestart(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockSetRate(MFTIME, float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSetPresentationClock(IMFPresentationClock*) override { return S_OK; }
    // The lock keeps these writes apart from the test's reads; a time is recorded only when it
    // differs from the last one, so Samples counts changes of time, not calls.
    HRESULT STDMETHODCALLTYPE OnProcessSample(REFGUID, DWORD, LONGLONG time, LONGLONG, const BYTE* data,
                                              DWORD bytes) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (times_.empty() || time != times_.back()) times_.push_back(time);
        audio_.insert(audio_.end(), data, data + bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnShutdown() override { return S_OK; }

    // Returns a copy taken under the lock, not a reference to the live vector.
    std::vector<BYTE> Audio() {
        std::lock_guard<std::mutex> hold(lock_);
        return audio_;
    }
    // The number of distinct consecutive sample times seen.
    size_t Samples() {
        std::lock_guard<std::mutex> hold(lock_);
        return times_.size();
    }

private:
    volatile LONG refs_ = 1;
    std::mutex lock_;
    std::vector<BYTE> audio_;
    std::vector<LONGLONG> times_;
};

// The creation result is not checked; on failure the node stays null.
ComPtr<IMFTopologyNode> Node(MF_TOPOLOGY_TYPE kind) {
    ComPtr<IMFTopologyNode> node;
    MFCreateTopologyNode(kind, node.put());
    return node;
}

// Waits for the session's event of that type (or a failure); false on
// time-out or an error status.
bool WaitFor(IMFMediaSession* session, MediaEventType wanted, DWORD timeoutMs, std::string* why) {
    // The signed difference keeps the deadline test right if GetTickCount wraps around.
    const DWORD until = GetTickCount() + timeoutMs;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        ComPtr<IMFMediaEvent> event;
        // Polls without blocking so the time-out holds, sleeping 5 ms when the queue is empty.
        const HRESULT hr = session->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            Sleep(5);
            continue;
        }
        if (FAILED(hr)) {
            *why = "GetEvent failed";
            return false;
        }
        MediaEventType type = MEUnknown;
        HRESULT status = S_OK;
        event->GetType(&type);
        event->GetStatus(&status);
        // Any failed event ends the wait, whatever its type.
        if (FAILED(status)) {
            char text[64];
            std::snprintf(text, sizeof text, "event %lu with status 0x%08lx", static_cast<unsigned long>(type),
                          static_cast<unsigned long>(status));
            *why = text;
            return false;
        }
        // Events of other types are skipped.
        if (type == wanted) return true;
    }
    *why = "timed out";
    return false;
}

struct SessionCase {
    const char* name;
    SampleLayout layout;
    DWORD rate;
};

class MftSessionTest : public MftClientTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(MftSessionTest, TheSessionRunsTheTransformAsTheFilterWould) {
    const SessionCase& c = GetParam();
    // Half a second of frames: 44100 / 4 * 2 = 22050, and 48000 / 4 * 2 = 24000.
    const size_t frames = c.rate / 4 * 2;
    const std::wstring input = TempFilePath(L"lx_mft_session.wav");
    ASSERT_FALSE(WriteTestWav(input, c.layout, c.rate, frames).empty());
    std::vector<BYTE> reference;
    SampleLayout outLayout;
    // The reference output and its layout, to compare against what the grabber gets.
    ASSERT_TRUE(RenderWithFilter(input, 1, &reference, &outLayout));

    // The source, and the type of its one stream.
    ComPtr<IMFSourceResolver> resolver;
    ASSERT_HR(S_OK, MFCreateSourceResolver(resolver.put()));
    MF_OBJECT_TYPE kind = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    // Asks the resolver for a media source, not a byte stream.
    ASSERT_HR(S_OK, resolver->CreateObjectFromURL(input.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &kind,
                                                  object.put()));
    auto source = object.as<IMFMediaSource>(IID_IMFMediaSource);
    ASSERT_TRUE(source);
    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_HR(S_OK, source->CreatePresentationDescriptor(presentation.put()));
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    // The first stream is used whether or not it is selected.
    ASSERT_HR(S_OK, presentation->GetStreamDescriptorByIndex(0, &selected, stream.put()));
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(S_OK, stream->GetMediaTypeHandler(handler.put()));
    ComPtr<IMFMediaType> sourceType;
    ASSERT_HR(S_OK, handler->GetCurrentMediaType(sourceType.put()));

    // The transform with the tests' setting, its types from the source's.
    ComPtr<IMFTransform> mft = Activate(c.layout, c.rate, 1);
    ASSERT_TRUE(mft);
    // The input is set to the source's own type, so the session can hand the source's samples over
    // unchanged.
    ASSERT_HR(S_OK, mft->SetInputType(0, sourceType.get(), 0));
    ComPtr<IMFMediaType> outType;
    // The transform's first proposal becomes the output type, and the sink is built for the same
    // type.
    ASSERT_HR(S_OK, mft->GetOutputAvailableType(0, 0, outType.put()));
    ASSERT_HR(S_OK, mft->SetOutputType(0, outType.get(), 0));

    // The grabber, run as fast as the session goes.
    auto* grabber = new Grabber();
    ComPtr<IMFActivate> sinkActivate;
    ASSERT_HR(S_OK, MFCreateSampleGrabberSinkActivate(outType.get(), grabber, sinkActivate.put()));
    // Samples are delivered as soon as they arrive, not at their presentation times.
    sinkActivate->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE);
    ComPtr<IMFMediaSink> sink;
    ASSERT_HR(S_OK, sinkActivate->ActivateObject(IID_IMFMediaSink, sink.putVoid()));
    ComPtr<IMFStreamSink> streamSink;
    ASSERT_HR(S_OK, sink->GetStreamSinkByIndex(0, streamSink.put()));

    // The topology, resolved here: every node has its object and its types.
    ComPtr<IMFTopology> topology;
    ASSERT_HR(S_OK, MFCreateTopology(topology.put()));
    ComPtr<IMFTopologyNode> from = Node(MF_TOPOLOGY_SOURCESTREAM_NODE);
    from->SetUnknown(MF_TOPONODE_SOURCE, source.get());
    from->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation.get());
    from->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.get());
    ComPtr<IMFTopologyNode> effect = Node(MF_TOPOLOGY_TRANSFORM_NODE);
    effect->SetObject(mft.get());
    ComPtr<IMFTopologyNode> to = Node(MF_TOPOLOGY_OUTPUT_NODE);
    to->SetObject(streamSink.get());
    // Names stream 0, the index the stream sink was fetched with.
    to->SetUINT32(MF_TOPONODE_STREAMID, 0);
    for (IMFTopologyNode* node : {from.get(), effect.get(), to.get()}) ASSERT_HR(S_OK, topology->AddNode(node));
    ASSERT_HR(S_OK, from->ConnectOutput(0, effect.get(), 0));
    ASSERT_HR(S_OK, effect->ConnectOutput(0, to.get(), 0));

    ComPtr<IMFMediaSession> session;
    ASSERT_HR(S_OK, MFCreateMediaSession(nullptr, session.put()));
    // NORESOLUTION makes the session use the topology as given, which is why every node's object
    // and types were set above.
    ASSERT_HR(S_OK, session->SetTopology(MFSESSION_SETTOPOLOGY_NORESOLUTION, topology.get()));
    // An empty PROPVARIANT starts playback from the current position, the beginning for a new
    // session.
    PROPVARIANT start;
    PropVariantInit(&start);
    ASSERT_HR(S_OK, session->Start(&GUID_NULL, &start));
    std::string why;
    EXPECT_TRUE(WaitFor(session.get(), MEEndOfPresentation, 20000, &why)) << why;
    // The session is closed and shut down first; the source and sink made here are shut down by
    // the test, and the audio is read only after that.
    session->Stop();
    session->Close();
    WaitFor(session.get(), MESessionClosed, 5000, &why);
    session->Shutdown();
    source->Shutdown();
    sink->Shutdown();
    const std::vector<BYTE> got = grabber->Audio();
    const size_t delivered = grabber->Samples();
    grabber->Release();
    Release(mft);
    DeleteFileW(input.c_str());

    // At least the input's length must arrive; the tail may add more.
    ASSERT_GE(got.size(), frames * outLayout.blockAlign()) << "the session delivered less than the input";
    EXPECT_EQ("", Mismatch(outLayout, reference, got));
    // Prints the number of distinct sample times, the frame counts and the tail, for comparison
    // across runs.
    std::printf("[ %s ] %zu samples, %zu of %zu frames (tail %zu), largest difference to the filter: %g\n", c.name,
                delivered, got.size() / outLayout.blockAlign(), reference.size() / outLayout.blockAlign(),
                EffectTailFrames(c.rate), LargestDifference(outLayout, reference, got));
}

// The case names become the parameter names in the test output.
INSTANTIATE_TEST_SUITE_P(Formats, MftSessionTest,
                         ::testing::Values(SessionCase{"Pcm16Stereo44k", PcmLayout(16, 2), 44100},
                                           SessionCase{"FloatMonoToStereo48k", FloatLayout(1), 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
