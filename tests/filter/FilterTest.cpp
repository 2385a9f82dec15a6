/*
 * Provides the shared helpers for the reverb filter tests. ReverbRig creates the filter through
 * its create function and adds it to one graph between a test source and a test sink; Connect
 * joins the input side before the output side, and samples are pushed after Pause. ReferenceEngine
 * works out the expected output by driving the engine directly, and Follow replays the sink's
 * received sample sizes against the input bytes so the two line up call for call. DebugCapture
 * keeps captured strings in process-wide state behind one critical section, which its constructor,
 * handler and readers all use. NotifyWindow records WM_COMMAND notifications, and two functions
 * write and remove one registry value.
 */
#include "FilterTest.h"

#include <algorithm>
#include <cstring>

// ---- the filter and its graph ----

ComPtr<IBaseFilter> CreateReverb(ReverbFilter** filter) {
    HRESULT hr = S_OK;
    // The create function reports its failure through hr, but only a null object is checked here.
    CUnknown* unknown = ReverbFilter::CreateInstance(nullptr, &hr);
    // The raw filter pointer is handed out before the null check, so on failure the caller's
    // pointer is set to null.
    if (filter) *filter = static_cast<ReverbFilter*>(unknown);
    if (!unknown) return {};
    // Holding a reference across the query keeps the count above zero while the interface is
    // taken. The Release afterwards leaves base as the only reference, so destroying the returned
    // pointer destroys the filter.
    unknown->NonDelegatingAddRef();
    ComPtr<IBaseFilter> base;
    unknown->NonDelegatingQueryInterface(IID_IBaseFilter, base.putVoid());
    unknown->NonDelegatingRelease();
    return base;
}

ReverbRig::ReverbRig(const CMediaType& inputType)
    : source(ComPtr<CTestSource>::adopt(CTestSource::Create(inputType))),
      reverbBase(CreateReverb(&reverb)),
      sink(ComPtr<CTestSink>::adopt(CTestSink::Create())) {
    // The filter refuses output buffers below 8192 bytes, and they start
    // from the input side's.
    source->SetAllocatorRequest(2, 16384);
    // If the graph cannot be made, the rig stays unconnected with a null graph. The destructor
    // checks for that case and then does nothing.
    if (FAILED(CreateGraph(graph))) return;
    AddFilter(graph.get(), source.get(), L"Source");
    AddFilter(graph.get(), reverbBase.get(), L"Reverb");
    AddFilter(graph.get(), sink.get(), L"Sink");
}

ReverbRig::~ReverbRig() {
    // A rig whose graph was never created has nothing to stop or remove.
    if (!graph) return;
    // Streaming is stopped before any pins are disconnected. The filters are then removed and the
    // graph is released last, so no filter is left in a graph that is still running.
    Stop();
    DisconnectAll(reverbBase.get());
    graph->RemoveFilter(sink.get());
    graph->RemoveFilter(reverbBase.get());
    graph->RemoveFilter(source.get());
    graph.reset();
}

// The source's output pin is joined to the reverb's input pin. The reverb's formats come from this
// connection.
HRESULT ReverbRig::ConnectInput() { return ConnectFilters(graph.get(), source.get(), reverbBase.get()); }

HRESULT ReverbRig::ConnectOutput(const AM_MEDIA_TYPE* type) {
    // A null type lets the reverb and the sink negotiate the output format. A non-null type asks
    // for that exact format on the reverb-to-sink link.
    return ConnectFilters(graph.get(), reverbBase.get(), sink.get(), type);
}

HRESULT ReverbRig::Connect() {
    // The input goes first because the output type the filter proposes comes from the input
    // connection. If the input fails, the output connection is never tried.
    HRESULT hr = ConnectInput();
    return FAILED(hr) ? hr : ConnectOutput();
}

HRESULT ReverbRig::Pause() {
    // The control interface is queried again on every call. A graph that does not expose it gives
    // E_NOINTERFACE.
    auto control = graph.as<IMediaControl>(IID_IMediaControl);
    return control ? control->Pause() : E_NOINTERFACE;
}

HRESULT ReverbRig::Stop() {
    auto control = graph.as<IMediaControl>(IID_IMediaControl);
    return control ? control->Stop() : E_NOINTERFACE;
}

const WAVEFORMATEX& ReverbRig::inputFormat() {
    // Pin 0 is the input side. The call's HRESULT is ignored, so in_ holds whatever the filter
    // wrote into it.
    reverb->GetMediaFormat(&in_, 0);
    // The reference points at a member, so the next call to inputFormat overwrites it.
    return in_;
}

const WAVEFORMATEX& ReverbRig::outputFormat() {
    // Pin 1 is the output side. The same ignored HRESULT and shared-member rule apply as for
    // inputFormat.
    reverb->GetMediaFormat(&out_, 1);
    return out_;
}

// ---- signals ----

std::vector<BYTE> Signal(WORD tag, WORD channels, size_t frames, uint32_t seed) {
    // The count is in samples rather than frames. For example, 3 frames of stereo give 6 samples,
    // which is 12 bytes for PCM or 24 for float.
    const size_t count = frames * channels;
    uint32_t state = seed * 2654435761u + 12345u;
    // Each call advances the state and maps its top 24 bits onto [-1, 1): a shifted value of 0
    // gives -1, and 8388608 gives 0. The same seed therefore always yields the same bytes.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;  // [-1, 1)
    };
    std::vector<BYTE> bytes;
    // Any tag other than PCM produces 32-bit float samples.
    if (tag == WAVE_FORMAT_PCM) {
        bytes.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            // Scaling by 12000 keeps every 16-bit sample within about ±12000, well clear of
            // clipping.
            auto v = static_cast<int16_t>(next() * 12000.0f);
            // memcpy writes the bytes without an aligned int16_t store into the byte vector.
            std::memcpy(&bytes[i * 2], &v, 2);
        }
    } else {
        bytes.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            // Float samples stay within ±0.5.
            float v = next() * 0.5f;
            std::memcpy(&bytes[i * 4], &v, 4);
        }
    }
    return bytes;
}

TestBuffer Buffer(const std::vector<BYTE>& bytes, REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity) {
    TestBuffer buffer;
    buffer.data = bytes;
    buffer.times(start, stop);
    // Every buffer built here is marked as a sync point. Only the discontinuity flag is chosen by
    // the caller.
    buffer.syncPoint = true;
    buffer.discontinuity = discontinuity;
    return buffer;
}

// ---- reference ----

ReferenceEngine::ReferenceEngine(WORD tag, DWORD rate, WORD inChannels, WORD outChannels, const ReverbParams& params)
    : engine_(44100, 2, 2),
      tag_(tag),
      inBlock_((tag == WAVE_FORMAT_PCM ? 2 : 4) * inChannels),
      outBlock_((tag == WAVE_FORMAT_PCM ? 2 : 4) * outChannels) {
    // Preset 0 is applied before the rate and channel counts change, and the caller's record is
    // applied after. This is the same three-step order the filter uses, so the engine's state
    // matches the filter's.
    engine_.apply(ALL_PARAMS, FactoryPresets[0]);
    engine_.reinitialise(static_cast<int>(rate), inChannels, outChannels);
    engine_.apply(ALL_PARAMS, params);
}

std::vector<BYTE> ReferenceEngine::Process(const BYTE* in, LONG frames) {
    // One spare byte makes out.data() point at real storage even when frames is 0. It is removed
    // again before returning.
    std::vector<BYTE> out(static_cast<size_t>(frames) * static_cast<size_t>(outBlock_) + 1);
    if (tag_ == WAVE_FORMAT_PCM)
        engine_.processPcm16(reinterpret_cast<const int16_t*>(in), frames, reinterpret_cast<int16_t*>(out.data()));
    else
        engine_.processFloat(reinterpret_cast<const float*>(in), frames, reinterpret_cast<float*>(out.data()));
    out.pop_back();
    return out;
}

std::vector<BYTE> ReferenceEngine::Follow(const std::vector<ReceivedSample>& samples,
                                          const std::vector<BYTE>& input) {
    const BYTE* cursor = input.data();
    size_t bytesLeft = input.size();
    std::vector<BYTE> expected;
    for (size_t i = 0; i < samples.size(); ++i) {
        // The frame count comes from the bytes the filter actually delivered, so each reference
        // call has the same size as one filter call.
        const LONG frames = static_cast<LONG>(samples[i].data.size() / static_cast<size_t>(outBlock_));
        std::vector<BYTE> piece;
        // Fewer bytes than one whole input frame count as no input at all, so a trailing partial
        // frame is dropped and the tail starts.
        if (bytesLeft >= static_cast<size_t>(inBlock_)) {
            const LONG available = static_cast<LONG>(bytesLeft / static_cast<size_t>(inBlock_));
            // For example, with 10 input frames left and samples of 4 frames each, the first two
            // samples consume 4 frames each. The third gets 2 frames plus zero padding, and the
            // fourth gets tail output from a null input.
            const LONG used = std::min(frames, available);
            piece = Process(cursor, used);
            piece.resize(static_cast<size_t>(frames) * static_cast<size_t>(outBlock_));  // more than the input: fails
            cursor += static_cast<size_t>(used) * static_cast<size_t>(inBlock_);
            bytesLeft -= static_cast<size_t>(used) * static_cast<size_t>(inBlock_);
        } else {
            piece = Process(nullptr, frames);
        }
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    return expected;
}

// ---- debug strings ----

namespace {
// The lock and the message list are process-wide, so the static Handler can reach them without an
// instance.
CRITICAL_SECTION captureLock;
bool captureLockReady = false;
std::vector<std::string>* captured = nullptr;
}  // namespace

DebugCapture::DebugCapture() {
    if (!captureLockReady) {
        // The lock is initialised once, by the first capture, and is never deleted.
        InitializeCriticalSection(&captureLock);
        captureLockReady = true;
    }
    EnterCriticalSection(&captureLock);
    captured = new std::vector<std::string>();
    LeaveCriticalSection(&captureLock);
    // The first argument of 1 puts the handler first in the vectored chain, so it sees each debug
    // string before any other vectored handler.
    handle_ = AddVectoredExceptionHandler(1, Handler);
}

DebugCapture::~DebugCapture() {
    // The handler is removed before the list is freed. The handler also checks for a null list
    // under the lock.
    RemoveVectoredExceptionHandler(handle_);
    EnterCriticalSection(&captureLock);
    delete captured;
    captured = nullptr;
    LeaveCriticalSection(&captureLock);
}

LONG CALLBACK DebugCapture::Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    // OutputDebugStringA raises this code. ExceptionInformation[1] holds a pointer to the ANSI
    // text, and at least two parameters must be present before it is read.
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        EnterCriticalSection(&captureLock);
        if (captured && text) captured->emplace_back(text);
        LeaveCriticalSection(&captureLock);
    }
    // The search continues so that the string still reaches any other handler or an attached
    // debugger.
    return EXCEPTION_CONTINUE_SEARCH;
}

std::vector<std::string> DebugCapture::Messages() {
    EnterCriticalSection(&captureLock);
    // The list is copied under the lock so callers can read the messages while the handler keeps
    // appending. This needs a live capture, because captured is dereferenced without a null check.
    std::vector<std::string> copy = *captured;
    LeaveCriticalSection(&captureLock);
    return copy;
}

int DebugCapture::Count(const std::string& message) {
    auto all = Messages();
    // Only whole-string equality counts, so a message with any extra character does not match.
    return static_cast<int>(std::count(all.begin(), all.end(), message));
}

void DebugCapture::Clear() {
    EnterCriticalSection(&captureLock);
    // Clearing also needs a live capture, since captured is used without a null check.
    captured->clear();
    LeaveCriticalSection(&captureLock);
}

// ---- notification window ----

namespace {
const wchar_t kNotifyClass[] = L"LxFilterTestNotify";
}

NotifyWindow::NotifyWindow() {
    WNDCLASSW cls = {};
    cls.lpfnWndProc = Proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kNotifyClass;
    // The window procedure is stored in the class and reused for every window of this class.
    RegisterClassW(&cls);  // fails harmlessly when already registered
    // HWND_MESSAGE makes this a message-only window. It is never shown, but it can still receive
    // sent and posted messages.
    window_ = CreateWindowExW(0, kNotifyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    // The object's address is stored on the window so the static Proc can find its NotifyWindow.
    // Messages that arrive before this is stored find a null pointer and are not recorded.
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

NotifyWindow::~NotifyWindow() { Destroy(); }

void NotifyWindow::Destroy() {
    // After the window is destroyed the handle is cleared, so Destroy may be called again and the
    // destructor does no harm after an explicit Destroy.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
}

void NotifyWindow::Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

LRESULT CALLBACK NotifyWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        auto* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) {
            Command command = {wParam, false, {}};
            // Only parameter notifications with a non-null lParam carry a record. lParam must
            // point at a full ReverbParamsEx that stays valid while the message is dispatched.
            if (LOWORD(wParam) == WM_REVERB_PARAMS && lParam) {
                command.hasRecord = true;
                std::memcpy(&command.record, reinterpret_cast<const void*>(lParam), sizeof(command.record));
            }
            // The command is recorded before the callback runs, so the callback sees it already in
            // commands.
            self->commands.push_back(command);
            if (self->onCommand) self->onCommand(command);
        }
        // WM_COMMAND is answered with 0 even when no object is attached.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- registry ----

namespace {
const char kKey[] = "SOFTWARE\\Orvane GmbH\\LxReverb";
}

bool SetBufferSwitch(DWORD value) {
    HKEY key = nullptr;
    // Creating or opening the key under HKEY_LOCAL_MACHINE for writing usually needs elevated
    // rights. When that fails nothing is written and false is returned.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The value is stored as a 4-byte REG_DWORD taken straight from the argument's bytes.
    LONG result = RegSetValueExA(key, "BufferSwitch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(value));
    // The key is closed whether or not the write succeeded.
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void RemoveBufferSwitch() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        // A missing value or key is ignored, so removing twice does no harm.
        RegDeleteValueA(key, "BufferSwitch");
        RegCloseKey(key);
    }
    // Keys that still hold subkeys stay.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    // The parent is deleted after its child, since RegDeleteKeyA does not remove a key that still
    // has subkeys.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane GmbH");
}
