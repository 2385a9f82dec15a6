/*
 * Builds and runs lxhost's DirectShow graph. The chain is the file source, the system WAVE parser
 * and the reverb (filter or DMO wrapper), ending in either the WAV writer filter for a render or a
 * sound or null renderer for playback. CreateFilter comes first, and BuildFront then puts that
 * reverb into a new graph. Build or BuildPlayback adds the downstream end. Run drives a clockless
 * render while polling graph events and the writer. Close stops and removes every filter so the
 * graph can be released.
 */
#include "ReverbGraph.h"

#include <control.h>
#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cstdio>

#include "MediaType.h"
#include "ParamOptions.h"
#include "ReverbLimits.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "ReverbForms.h"
#include "Text.h"
#include "WaveFormat.h"
#include "WavWriterFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

// The system's WAVE parser and null renderer; the SDK headers do not name them.
const CLSID CLSID_WaveParser = {0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};
const CLSID CLSID_NullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Returns the first pin in the given direction, or null when the filter has none or cannot
// enumerate. ReleaseAndGetAddressOf drops each pin looked at before fetching the next.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) return pin;
    }
    return {};
}

// The first type a pin offers (for describing what a peer refused).
bool FirstOfferedType(IPin* pin, CMediaType& type) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types))) return false;
    AM_MEDIA_TYPE* offered = nullptr;
    if (types->Next(1, &offered, nullptr) != S_OK || !offered) return false;
    // The offered type is assigned to the caller's CMediaType before the enumerator's copy is
    // freed with DeleteMediaType.
    type = *offered;
    DeleteMediaType(offered);
    return true;
}

// Only the four abort codes that Run acts on have their own texts; any other code gets a general
// one.
const char* EventName(LONG code) {
    switch (code) {
    case EC_ERRORABORT: return "the graph stopped on an error";
    case EC_STREAM_ERROR_STOPPED: return "a stream stopped on an error";
    case EC_USERABORT: return "the graph was aborted";
    case EC_ERROR_STILLPLAYING: return "a filter reported an error";
    default: return "the graph reported an error";
    }
}

}  // namespace

std::string DescribeAudioType(const AM_MEDIA_TYPE& type) {
    // A non-audio or formatless type gets a short fixed phrase. Otherwise the result is
    // describeWaveFormat's text plus, for example, ", 44100 Hz" for a 44,100 Hz type.
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio)) return "not audio";
    WaveFormatBlock format;
    if (!type.pbFormat || !readWaveFormat(type.pbFormat, type.cbFormat, format)) return "audio without a wave format";
    return describeWaveFormat(format) + ", " + std::to_string(format.sampleRate) + " Hz";
}

bool CheckInputFile(const std::wstring& path, std::string& error) {
    const std::string name = "'" + DisplayPath(path) + "'";
    // GetFileAttributesW separates a missing or unreadable path from a folder before any graph is
    // built, so each gets its own message.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "cannot open " + name + ": " + HResultText(HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = name + " is a folder, not a WAV file";
        return false;
    }
    return true;
}

// Close runs first, so the graph lets go of the reverb. Then the reverb's interfaces and the
// reverb itself are dropped.
ReverbGraph::~ReverbGraph() {
    Close();
    control_.Reset();
    persist_.Reset();
    reverb_.Reset();
}

void ReverbGraph::Close() {
    if (graph_) {
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(graph_.As(&control))) control->Stop();
        // writer_ is a raw pointer holding its own reference. Null entries are skipped, so Close
        // works at any stage of a build.
        IBaseFilter* const filters[] = {writer_, renderer_.Get(), reverb_.Get(), parser_.Get(), source_.Get()};
        // After a Run that failed half way Wine's graph counts itself stopped
        // while the filters upstream of the failure are still paused; it then
        // refuses to remove them, and its final release tears them down
        // while they stream and never returns. Each is stopped here,
        // downstream first, as a graph stops them.
        for (IBaseFilter* f : filters)
            if (f) f->Stop();
        // Removing the filters disconnects them; connected pins hold their
        // peers, so this is what lets every filter go.
        for (IBaseFilter* f : filters)
            if (f) graph_->RemoveFilter(f);
    }
    // The pointers are reset, and writer_ is released once and nulled, so a second Close does
    // nothing more.
    graph_.Reset();
    source_.Reset();
    parser_.Reset();
    renderer_.Reset();
    if (writer_) writer_->Release();
    writer_ = nullptr;
}

bool ReverbGraph::CreateFilter(std::string& error, bool dmo) {
    // dmo selects the DMO inside the system wrapper instead of the filter. ReleaseAndGetAddressOf
    // lets a repeated call replace an earlier reverb.
    HRESULT hr = CreateReverbFor(dmo ? ReverbForm::Dmo : ReverbForm::Filter, reverb_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        error = "cannot create the Lx Vantre Reverb filter: " + HResultText(hr) + "; is LxReverb.dll registered?";
        return false;
    }
    // Both parameter interfaces are required, since ConfigureReverb loads and sets the setting
    // through them.
    hr = reverb_->QueryInterface(IID_IReverbControl, reinterpret_cast<void**>(control_.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = reverb_->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist_.GetAddressOf()));
    if (FAILED(hr)) {
        error = "the registered Lx Vantre Reverb filter lacks its parameter interfaces: " + HResultText(hr) +
                "; is the right LxReverb.dll registered?";
        return false;
    }
    return true;
}

bool ReverbGraph::Connect(IPin* out, IPin* in, std::string& error, const std::string& what) {
    // ConnectDirect adds no converters, so each pair of pins must agree on a type by itself. The
    // caller's what begins the message.
    HRESULT hr = graph_->ConnectDirect(out, in, nullptr);
    if (SUCCEEDED(hr)) return true;
    error = what + ": " + HResultText(hr);
    return false;
}

bool ReverbGraph::Build(const std::wstring& input, const std::wstring& outputPath, const SampleLayout& fileLayout,
                        std::string& error) {
    // BuildFront leaves the graph as source, parser and reverb, and hands back the reverb's output
    // pin for the writer.
    ComPtr<IPin> reverbOut;
    if (!BuildFront(input, reverbOut, error)) return false;

    // Reverb -> our writer.
    writer_ = CWavWriter::Create();
    if (!writer_) {
        error = "out of memory";
        return false;
    }
    // The writer is named and given its file layout before its pin is connected below.
    HRESULT hr = graph_->AddFilter(writer_, L"WAV Writer");
    if (SUCCEEDED(hr)) hr = writer_->SetFileName(outputPath.c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = writer_->SetFileLayout(fileLayout);
    if (FAILED(hr)) {
        error = "cannot add the WAV writer to the graph: " + HResultText(hr);
        return false;
    }
    ComPtr<IPin> writerIn = FirstPin(writer_, PINDIR_INPUT);
    return Connect(reverbOut.Get(), writerIn.Get(), error, "cannot connect the reverb output to the WAV writer");
}

bool ReverbGraph::BuildPlayback(const std::wstring& input, std::string& error) {
    ComPtr<IPin> reverbOut;
    if (!BuildFront(input, reverbOut, error)) return false;

    // The sound card where there is one; a renderer that fails to connect
    // (no device, or a format it cannot play) makes way for the null one.
    for (const CLSID* clsid : {&CLSID_DSoundRender, &CLSID_NullRenderer}) {
        // DSoundRender is tried first, and speakers_ records whether it was the one kept. A failed
        // creation or add moves on. A failed connection first removes that renderer from the
        // graph.
        ComPtr<IBaseFilter> renderer;
        if (FAILED(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(renderer.GetAddressOf()))))
            continue;
        if (FAILED(graph_->AddFilter(renderer.Get(), L"Audio Renderer"))) continue;
        ComPtr<IPin> rendererIn = FirstPin(renderer.Get(), PINDIR_INPUT);
        if (rendererIn && SUCCEEDED(graph_->ConnectDirect(reverbOut.Get(), rendererIn.Get(), nullptr))) {
            renderer_ = renderer;
            speakers_ = clsid == &CLSID_DSoundRender;
            return true;
        }
        graph_->RemoveFilter(renderer.Get());
    }
    error = "cannot connect the reverb output to an audio renderer or a null renderer";
    return false;
}

bool ReverbGraph::BuildFront(const std::wstring& input, ComPtr<IPin>& reverbOut, std::string& error) {
    // The input's name is quoted once for every message below.
    inputName_ = "'" + DisplayPath(input) + "'";
    if (!CheckInputFile(input, error)) return false;

    // A fresh graph is made each time, and ReleaseAndGetAddressOf drops any earlier one.
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph_.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        error = "cannot create the filter graph manager: " + HResultText(hr);
        return false;
    }
    // The reverb comes from CreateFilter, which must have run first; otherwise this add fails.
    hr = graph_->AddFilter(reverb_.Get(), L"Lx Vantre Reverb");
    if (FAILED(hr)) {
        error = "cannot add the reverb filter to the graph: " + HResultText(hr);
        return false;
    }

    // File Source (Async) on the input.
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(source_.ReleaseAndGetAddressOf()));
    ComPtr<IFileSourceFilter> file;
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(source_.Get(), L"File Source");
    if (SUCCEEDED(hr)) hr = source_.As(&file);
    if (SUCCEEDED(hr)) hr = file->Load(input.c_str(), nullptr);
    if (FAILED(hr)) {
        error = "cannot open " + inputName_ + " with the file source: " + HResultText(hr);
        return false;
    }

    // The system's WAVE parser.
    hr = CoCreateInstance(CLSID_WaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(parser_.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(parser_.Get(), L"Wave Parser");
    if (FAILED(hr)) {
        error = "cannot create the system's WAVE parser: " + HResultText(hr);
        return false;
    }
    ComPtr<IPin> sourceOut = FirstPin(source_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> parserIn = FirstPin(parser_.Get(), PINDIR_INPUT);
    if (!sourceOut || !parserIn) {
        error = "the file source or the WAVE parser has no pins";
        return false;
    }
    // A refused connection here means the parser could not read the file as WAV.
    hr = graph_->ConnectDirect(sourceOut.Get(), parserIn.Get(), nullptr);
    if (FAILED(hr)) {
        error = inputName_ + " is not a WAV file the WAVE parser can read: " + HResultText(hr);
        return false;
    }

    // Parser -> reverb: the filter decides which formats it takes.
    ComPtr<IPin> parserOut = FirstPin(parser_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> reverbIn;
    // The return values are ignored. A name that is not found leaves the pointer null for the
    // fallback below.
    reverb_->FindPin(L"In", &reverbIn);
    reverb_->FindPin(L"Out", &reverbOut);
    // The DMO wrapper names its pins its own way.
    if (!reverbIn) reverbIn = FirstPin(reverb_.Get(), PINDIR_INPUT);
    if (!reverbOut) reverbOut = FirstPin(reverb_.Get(), PINDIR_OUTPUT);
    if (!parserOut) {
        error = "the WAVE parser found no audio stream in " + inputName_;
        return false;
    }
    if (!reverbIn || !reverbOut) {
        error = "the reverb filter has no pins \"In\" and \"Out\"";
        return false;
    }
    // On refusal the parser's first offered type is described, so the message names the input's
    // format rather than just the failure code.
    hr = graph_->ConnectDirect(parserOut.Get(), reverbIn.Get(), nullptr);
    if (FAILED(hr)) {
        CMediaType offered;
        const std::string format = FirstOfferedType(parserOut.Get(), offered) ? DescribeAudioType(offered)
                                                                               : std::string("unknown format");
        error = "the reverb filter refuses the format of " + inputName_ + " (" + format + ")";
        return false;
    }
    return true;
}

bool ReverbGraph::Run(bool progress, RenderSummary& summary, std::string& error) {
    ComPtr<IMediaFilter> mediaFilter;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IMediaSeeking> seeking;
    HRESULT hr = graph_.As(&mediaFilter);
    if (SUCCEEDED(hr)) hr = graph_.As(&control);
    if (SUCCEEDED(hr)) hr = graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    if (FAILED(hr)) {
        error = "the filter graph manager lacks its control interfaces: " + HResultText(hr);
        return false;
    }
    // IMediaSeeking is optional. Without it totalFrames stays 0, so the bar draws nothing.
    graph_.As(&seeking);

    // The summary's layout and rate are the writer's.
    summary.layout = writer_->FileLayout();
    summary.rate = writer_->Rate();
    const DWORD rate = summary.rate;
    ReverbParamsEx params = {};
    control_->GetParameters(ALL_PARAMS, &params);
    // The tail length follows the decay currently set, in tenths, at the output rate.
    summary.tailFrames = static_cast<uint64_t>(ReverbLimits::tailFrames(params.params.decayTenths, rate));

    // Offline: no clock, so every filter goes as fast as it can.
    hr = mediaFilter->SetSyncSource(nullptr);
    if (FAILED(hr)) {
        error = "cannot take the clock out of the graph: " + HResultText(hr);
        return false;
    }
    // The whole length: the input's duration (from the graph) plus the tail.
    int64_t totalFrames = 0;
    LONGLONG duration = 0;
    // Example: 5 s is 50,000,000 units of 100 ns, which at 48,000 Hz is 240,000 frames, plus the
    // tail. Multiplying before dividing keeps sub-second precision. A zero or unknown duration
    // leaves the total at 0.
    if (seeking && SUCCEEDED(seeking->GetDuration(&duration)) && duration > 0)
        totalFrames = duration * static_cast<int64_t>(rate) / 10000000 + static_cast<int64_t>(summary.tailFrames);

    hr = control->Run();
    if (FAILED(hr)) {
        error = "cannot run the graph: " + HResultText(hr);
        return false;
    }

    ProgressBar bar("lxhost", progress, MessageStream());
    bool ok = false;
    for (;;) {
        if (Interrupted()) {
            interrupted_ = true;
            error = "interrupted";
            break;
        }
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // The 100 ms wait keeps the interrupt check and the bar responsive. A timeout falls
        // through to the progress update.
        hr = events->GetEvent(&code, &param1, &param2, 100);
        if (hr == S_OK) {
            // Every event taken must have its parameters freed, whatever its code.
            events->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE) {
                ok = true;
                break;
            }
            if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_USERABORT ||
                code == EC_ERROR_STILLPLAYING) {
                // For these codes param1 carries the HRESULT. A value that is not a failure is
                // replaced by E_FAIL so the message always names an error.
                const HRESULT cause = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
                error = std::string(EventName(code)) + ": " + HResultText(cause);
                break;
            }
        }
        // Wine's graph reports no position while it runs without a clock;
        // the writer's count of frames on disk is the better figure then.
        LONGLONG position = 0;
        int64_t done = static_cast<int64_t>(writer_->FramesWritten());
        if (seeking && SUCCEEDED(seeking->GetCurrentPosition(&position)))
            done = std::max<int64_t>(done, position * static_cast<int64_t>(rate) / 10000000);
        bar.update(done, totalFrames);
    }
    // The graph is stopped on every exit from the loop, including an interrupt and an error.
    control->Stop();
    bar.finish();

    summary.frames = writer_->FramesWritten();
    // The writer's own failure says more than the abort it raised.
    if (!interrupted_ && FAILED(writer_->Result())) {
        ok = false;
        error = "cannot write the output: " + HResultText(writer_->Result());
    }
    // A complete event before the writer has finished its file still counts as a failure.
    if (ok && !writer_->Finished()) {
        ok = false;
        error = "the graph completed before the output was finished";
    }
    // Any false result carries a message, even when no branch above set one.
    if (!ok && error.empty()) error = "the graph stopped early";
    return ok;
}
