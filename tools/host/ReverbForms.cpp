/*
 * Creates the reverb in whichever of its three forms --via chose, and runs the whole render for
 * the Media Foundation form. CreateReverbFor yields a DirectShow filter for the filter and DMO
 * forms, which ReverbGraph then wires. MftRender is used in the order CreateFilter, Build, Run,
 * then Close or destruction. CreateFilter finds and activates the transform, Build resolves the
 * source and types and builds a topology by hand that ends in a sample grabber, and Run drives the
 * session. SampleSink appends each delivered buffer to the WAV writer under a lock it shares with
 * the frame count the progress bar reads.
 */
#include "ReverbForms.h"

#include <dmodshow.h>
#include <dmoreg.h>
#include <mfapi.h>
#include <mferror.h>

#include <atomic>
#include <mutex>

#include "PendingFile.h"
#include "ProgressBar.h"
#include "ReverbLimits.h"
#include "Text.h"

using Microsoft::WRL::ComPtr;

namespace {

// The system's DMO wrapper filter and its interface (declared by the
// headers without a definition).
const CLSID kDmoWrapperFilter = {0x94297043, 0xbd82, 0x4dfd, {0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20}};
const IID kIDmoWrapperFilter = {0x52d6f586, 0x9f0f, 0x4824, {0x8f, 0xc8, 0xe3, 0x2c, 0xa0, 0x49, 0x30, 0xc2}};

}  // namespace

// On an unknown name, form is left unchanged, so the caller's default stands.
bool ParseReverbForm(const std::string& text, ReverbForm* form) {
    if (text == "filter") *form = ReverbForm::Filter;
    else if (text == "dmo") *form = ReverbForm::Dmo;
    else if (text == "mft") *form = ReverbForm::Mft;
    else return false;
    return true;
}

HRESULT CreateReverbFor(ReverbForm form, IBaseFilter** filter) {
    *filter = nullptr;
    // Any form other than Filter goes through the DMO wrapper, which Init points at the reverb DMO
    // in the audio effect category.
    if (form == ReverbForm::Filter)
        return CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(filter));
    ComPtr<IBaseFilter> wrapper;
    HRESULT hr = CoCreateInstance(kDmoWrapperFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(wrapper.GetAddressOf()));
    ComPtr<IDMOWrapperFilter> init;
    if (SUCCEEDED(hr)) hr = wrapper->QueryInterface(kIDmoWrapperFilter, reinterpret_cast<void**>(init.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = init->Init(CLSID_ReverbDmo, DMOCATEGORY_AUDIO_EFFECT);
    // The wrapper's reference passes to the caller only after Init succeeds. On any failure
    // *filter stays null and the ComPtr releases the half-built wrapper.
    if (SUCCEEDED(hr)) *filter = wrapper.Detach();
    return hr;
}

// What the session delivers, written to the WAV file as it comes.
class SampleSink : public IMFSampleGrabberSinkCallback {
public:
    // Only IUnknown and the two callback interfaces are answered, all through the one
    // IMFSampleGrabberSinkCallback base, which derives from IMFClockStateSink.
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
    // The count starts at 1 for the creator, MftRender's grabber_, and the object deletes itself
    // when the last reference goes.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    // Build tells the grabber to ignore the clock, so the clock notifications need no action.
    HRESULT STDMETHODCALLTYPE OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockStop(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockPause(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockRestart(MFTIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnClockSetRate(MFTIME, float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSetPresentationClock(IMFPresentationClock*) override { return S_OK; }
    // Runs on a Media Foundation thread. The lock serialises it with Finish, Result and Frames on
    // the render thread.
    HRESULT STDMETHODCALLTYPE OnProcessSample(REFGUID, DWORD, LONGLONG, LONGLONG, const BYTE* data,
                                              DWORD bytes) override {
        std::lock_guard<std::mutex> hold(lock_);
        // After the first failed write, later buffers are dropped so result_ keeps that first
        // error. S_OK is returned regardless, and the failure is reported through Finish and
        // Result.
        if (FAILED(result_)) return S_OK;
        result_ = writer_.Write(data, bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnShutdown() override { return S_OK; }

    HRESULT Open(const std::wstring& path, const SampleLayout& layout, DWORD rate) {
        // block_ is set before the writer opens so Frames can divide bytes by the frame size;
        // until then Frames reports 0.
        block_ = static_cast<DWORD>(layout.blockAlign());
        return writer_.Open(path, layout, rate);
    }
    HRESULT Finish() {
        std::lock_guard<std::mutex> hold(lock_);
        // A failed write takes precedence over finishing the file, so the caller sees the first
        // error.
        return FAILED(result_) ? result_ : writer_.Finish();
    }
    HRESULT Result() {
        std::lock_guard<std::mutex> hold(lock_);
        return result_;
    }
    uint64_t Frames() {
        std::lock_guard<std::mutex> hold(lock_);
        // Example: 19,200 data bytes of 16-bit stereo (block 4) are 4,800 frames.
        return block_ ? writer_.DataBytes() / block_ : 0;
    }
    virtual ~SampleSink() = default;

private:
    volatile LONG refs_ = 1;
    std::mutex lock_;
    WavFileWriter writer_;
    HRESULT result_ = S_OK;
    DWORD block_ = 0;
};

MftRender::MftRender() = default;

// Order matters here. The session, source and sink are shut down first. The grabber's construction
// reference and the transform are then dropped before the activation object shuts it down, and
// MFShutdown runs only if MFStartup succeeded.
MftRender::~MftRender() {
    Close();
    if (grabber_) grabber_->Release();
    transform_.Reset();
    if (activate_) activate_->ShutdownObject();
    if (started_) MFShutdown();
}

bool MftRender::CreateFilter(std::string& error) {
    // MFStartup must succeed before any other Media Foundation call. started_ records that success
    // so the destructor pairs it with MFShutdown.
    HRESULT hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    if (FAILED(hr)) {
        error = "cannot start Media Foundation: " + HResultText(hr);
        return false;
    }
    started_ = true;
    const MFT_REGISTER_TYPE_INFO pcm = {MFMediaType_Audio, MFAudioFormat_PCM};
    IMFActivate** list = nullptr;
    UINT32 count = 0;
    // Only synchronous, locally registered audio effects that accept PCM input are listed.
    hr = MFTEnumEx(MFT_CATEGORY_AUDIO_EFFECT, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT |
                       MFT_ENUM_FLAG_SORTANDFILTER,
                   &pcm, nullptr, &list, &count);
    for (UINT32 i = 0; SUCCEEDED(hr) && i < count; ++i) {
        GUID clsid = GUID_NULL;
        list[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid);
        // Assigning to the ComPtr adds its own reference, so releasing every list entry below
        // still leaves activate_ valid. If several entries match, the last one is kept.
        if (IsEqualGUID(clsid, CLSID_ReverbMft)) activate_ = list[i];
    }
    for (UINT32 i = 0; i < count; ++i) list[i]->Release();
    CoTaskMemFree(list);
    if (!activate_) {
        error = "Media Foundation lists no Lx Vantre Reverb transform; is LxReverb.dll registered?";
        return false;
    }
    // The transform must expose both reverb interfaces, since ConfigureReverb loads and sets the
    // setting through them.
    hr = activate_->ActivateObject(IID_IMFTransform, reinterpret_cast<void**>(transform_.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = transform_->QueryInterface(IID_IReverbControl, reinterpret_cast<void**>(control_.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = transform_->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist_.GetAddressOf()));
    if (FAILED(hr)) {
        error = "cannot create the Lx Vantre Reverb transform: " + HResultText(hr);
        return false;
    }
    return true;
}

bool MftRender::Build(const std::wstring& input, const std::wstring& outputPath, const SampleLayout& fileLayout,
                      std::string& error) {
    const std::string name = "'" + DisplayPath(input) + "'";
    // Checked first so that a missing file or a folder gets a plain message rather than the
    // resolver's error.
    if (!CheckInputFile(input, error)) return false;
    ComPtr<IMFSourceResolver> resolver;
    MF_OBJECT_TYPE kind = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    HRESULT hr = MFCreateSourceResolver(resolver.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = resolver->CreateObjectFromURL(input.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &kind,
                                           object.GetAddressOf());
    // The resolver hands back an IUnknown. As asks it for IMFMediaSource and fails if the object
    // is not a media source.
    if (SUCCEEDED(hr)) hr = object.As(&source_);
    if (FAILED(hr)) {
        error = "Media Foundation has no source for " + name + ": " + HResultText(hr);
        return false;
    }
    ComPtr<IMFPresentationDescriptor> presentation;
    ComPtr<IMFStreamDescriptor> stream;
    ComPtr<IMFMediaTypeHandler> handler;
    ComPtr<IMFMediaType> inType, outType;
    BOOL selected = FALSE;
    hr = source_->CreatePresentationDescriptor(presentation.GetAddressOf());
    // Only the first stream is used, whether or not the descriptor marks it selected.
    if (SUCCEEDED(hr)) hr = presentation->GetStreamDescriptorByIndex(0, &selected, stream.GetAddressOf());
    if (SUCCEEDED(hr)) hr = stream->GetMediaTypeHandler(handler.GetAddressOf());
    if (SUCCEEDED(hr)) hr = handler->GetCurrentMediaType(inType.GetAddressOf());
    if (FAILED(hr)) {
        error = "the source finds no audio stream in " + name + ": " + HResultText(hr);
        return false;
    }
    UINT64 duration = 0;
    // MF_PD_DURATION is in 100 ns units and may be absent, which leaves 0 and a total of just the
    // tail.
    presentation->GetUINT64(MF_PD_DURATION, &duration);
    UINT32 rate = 0;
    inType->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
    ReverbParamsEx params = {};
    control_->GetParameters(ALL_PARAMS, &params);
    // Example: a 5 s input at 48,000 Hz is 50,000,000 units, or 5,000 ms, giving 240,000 frames
    // plus the tail the current decay implies. The duration is cut to whole milliseconds first.
    totalFrames_ = static_cast<int64_t>(duration / 10000 * rate / 1000) +
                   ReverbLimits::tailFrames(params.params.decayTenths, rate);
    // The source's current type goes to the transform unchanged. The topology is set unresolved,
    // so no converter is inserted and a refused type ends the build.
    hr = transform_->SetInputType(0, inType.Get(), 0);
    if (FAILED(hr)) {
        error = "the reverb transform refuses the format of " + name + ": " + HResultText(hr);
        return false;
    }
    // The transform's first offered output type becomes the type of the grabber and of the
    // topology's output.
    hr = transform_->GetOutputAvailableType(0, 0, outType.GetAddressOf());
    if (SUCCEEDED(hr)) hr = transform_->SetOutputType(0, outType.Get(), 0);
    // The file takes the layout the input file implies, as in the graph.
    if (FAILED(hr)) {
        error = "the reverb transform offers no output type: " + HResultText(hr);
        return false;
    }
    layout_ = fileLayout;
    rate_ = rate;
    // grabber_ holds the construction reference, which the destructor releases.
    grabber_ = new SampleSink();
    // The WAV file is opened before the pipeline is built, so an unwritable output fails early.
    // outputPath_ is recorded only after that succeeds.
    hr = grabber_->Open(outputPath, fileLayout, rate);
    if (FAILED(hr)) {
        error = "cannot write the output: " + HResultText(hr);
        return false;
    }
    outputPath_ = outputPath;
    ComPtr<IMFActivate> sinkActivate;
    ComPtr<IMFStreamSink> streamSink;
    hr = MFCreateSampleGrabberSinkActivate(outType.Get(), grabber_, sinkActivate.GetAddressOf());
    // With the clock ignored, the grabber takes samples as fast as the transform makes them, which
    // offline rendering needs.
    if (SUCCEEDED(hr)) hr = sinkActivate->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE);
    if (SUCCEEDED(hr)) hr = sinkActivate->ActivateObject(IID_IMFMediaSink, reinterpret_cast<void**>(sink_.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = sink_->GetStreamSinkByIndex(0, streamSink.GetAddressOf());

    // The topology, resolved here: every node has its object and its types.
    ComPtr<IMFTopology> topology;
    ComPtr<IMFTopologyNode> from, effect, to;
    if (SUCCEEDED(hr)) hr = MFCreateTopology(topology.GetAddressOf());
    if (SUCCEEDED(hr)) hr = MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, from.GetAddressOf());
    if (SUCCEEDED(hr)) hr = MFCreateTopologyNode(MF_TOPOLOGY_TRANSFORM_NODE, effect.GetAddressOf());
    if (SUCCEEDED(hr)) hr = MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, to.GetAddressOf());
    if (SUCCEEDED(hr)) hr = from->SetUnknown(MF_TOPONODE_SOURCE, source_.Get());
    if (SUCCEEDED(hr)) hr = from->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation.Get());
    if (SUCCEEDED(hr)) hr = from->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.Get());
    if (SUCCEEDED(hr)) hr = effect->SetObject(transform_.Get());
    if (SUCCEEDED(hr)) hr = to->SetObject(streamSink.Get());
    for (IMFTopologyNode* node : {from.Get(), effect.Get(), to.Get()})
        if (SUCCEEDED(hr)) hr = topology->AddNode(node);
    if (SUCCEEDED(hr)) hr = from->ConnectOutput(0, effect.Get(), 0);
    if (SUCCEEDED(hr)) hr = effect->ConnectOutput(0, to.Get(), 0);
    if (SUCCEEDED(hr)) hr = MFCreateMediaSession(nullptr, session_.GetAddressOf());
    // With NORESOLUTION the session uses these nodes and types exactly as given. That is why every
    // node above gets its object or its source and descriptors.
    if (SUCCEEDED(hr)) hr = session_->SetTopology(MFSESSION_SETTOPOLOGY_NORESOLUTION, topology.Get());
    if (FAILED(hr)) {
        error = "cannot build the Media Foundation pipeline: " + HResultText(hr);
        return false;
    }
    return true;
}

bool MftRender::Run(bool progress, RenderSummary& summary, std::string& error) {
    summary.layout = layout_;
    summary.rate = rate_;
    ReverbParamsEx params = {};
    control_->GetParameters(ALL_PARAMS, &params);
    summary.tailFrames = static_cast<uint64_t>(ReverbLimits::tailFrames(params.params.decayTenths, rate_));
    PROPVARIANT start;
    // An empty PROPVARIANT starts from the current position, which here is the beginning.
    PropVariantInit(&start);
    HRESULT hr = session_->Start(&GUID_NULL, &start);
    if (FAILED(hr)) {
        error = "cannot start the media session: " + HResultText(hr);
        return false;
    }
    ProgressBar bar("lxhost", progress, MessageStream());
    bool ended = false;
    while (!ended) {
        if (Interrupted()) {
            interrupted_ = true;
            error = "interrupted";
            break;
        }
        ComPtr<IMFMediaEvent> event;
        // The no-wait poll leaves the loop free to check the interrupt flag and refresh the bar
        // every 20 ms.
        hr = session_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.GetAddressOf());
        if (hr == MF_E_NO_EVENTS_AVAILABLE) {
            bar.update(static_cast<int64_t>(grabber_->Frames()), totalFrames_);
            Sleep(20);
            continue;
        }
        MediaEventType type = MEUnknown;
        // A failed GetEvent becomes the status itself, so it too ends the loop with an error.
        HRESULT status = hr;
        if (SUCCEEDED(hr)) {
            event->GetType(&type);
            event->GetStatus(&status);
        }
        if (FAILED(status)) {
            error = "the media session failed: " + HResultText(status);
            break;
        }
        ended = type == MEEndOfPresentation;
    }
    bar.finish();
    // The session is stopped on every path. summary.frames counts what reached the file even after
    // a failure or an interrupt.
    session_->Stop();
    summary.frames = grabber_->Frames();
    // error was already set by the interrupt or the failed event. The file is finished only after
    // a full presentation.
    if (!ended) return false;
    hr = grabber_->Finish();
    if (FAILED(hr)) {
        error = "cannot write the output: " + HResultText(hr);
        return false;
    }
    return true;
}

// Close then Shutdown for the session, then the source and the sink. Each pointer is reset, so a
// second call, as from the destructor, does nothing.
void MftRender::Close() {
    if (session_) {
        session_->Close();
        session_->Shutdown();
        session_.Reset();
    }
    if (source_) {
        source_->Shutdown();
        source_.Reset();
    }
    if (sink_) {
        sink_->Shutdown();
        sink_.Reset();
    }
}
