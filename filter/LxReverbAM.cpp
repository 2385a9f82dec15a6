#include "LxReverbAM.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "FactoryPresets.h"
#include "ReverbLimits.h"

namespace {

const char REGISTRY_KEY[] = "SOFTWARE\\Orvane GmbH\\LxReverb";
const char BUFFER_SWITCH[] = "BufferSwitch";
constexpr LONG SWITCHED_BUFFER_BYTES = 32768;
constexpr LONG MIN_BUFFER_BYTES = 8192;

uint32_t ReadBufferSwitch() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExA(key, BUFFER_SWITCH, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        size != sizeof(value))
        value = 0;
    RegCloseKey(key);
    return value;
}

// Which channel counts a setting wants; the engine is only run when the
// connected pins agree with it.
bool ChannelsFit(WORD inChannels, int stereoOutput, WORD outChannels) {
    if (inChannels == 2) return outChannels == 2;
    if (inChannels == 1) return outChannels == (stereoOutput ? 2 : 1);
    return false;
}

int EngineRate(DWORD rate) { return static_cast<int>(std::min<DWORD>(rate, INT_MAX)); }

// The engine is bypassed while the setting and the connected output
// disagree. The buffer still holds audio in the connected output format:
// each output channel takes the matching input channel (mono is copied, or
// duplicated into both channels), so what is written and what the sample
// path reports as its length always agree and stay inside both buffers.
template <class Sample>
void CopyDry(const Sample* in, WORD inChannels, LONG frames, Sample* out, WORD outChannels) {
    for (LONG f = 0; f < frames; ++f) {
        const Sample* frame = in + static_cast<size_t>(f) * inChannels;
        Sample* target = out + static_cast<size_t>(f) * outChannels;
        for (WORD c = 0; c < outChannels; ++c) target[c] = frame[std::min<WORD>(c, inChannels - 1)];
    }
}

}  // namespace

void (*LxReverbAM::startStreamingGap)(void*) = nullptr;
void* LxReverbAM::startStreamingGapContext = nullptr;

LxReverbAM::LxReverbAM() {
    std::memset(&params, 0, sizeof(params));
    engine = new (std::nothrow) ReverbEngine(44100, 2, 2);
    if (engine && !engine->ready()) {
        delete engine;
        engine = nullptr;
    }
    if (engine) engine->apply(ALL_PARAMS, FactoryPresets[0]);
    params.params = FactoryPresets[0];
    params.stereoOutput = 1;
    bufferSwitch = ReadBufferSwitch();
}

LxReverbAM::~LxReverbAM() { delete engine; }

// ---- IReverbControl ----

HRESULT STDMETHODCALLTYPE LxReverbAM::RegisterNotifyWindow(HWND window, int remove) {
    CAutoLock lock(&paramLock);
    if (notifyWindow[0] && notifyWindow[0] != window) return E_OUTOFMEMORY;
    notifyWindow[0] = remove ? nullptr : window;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetMediaFormat(WAVEFORMATEX* format, int pin) {
    if (!format) return E_POINTER;
    CAutoLock lock(&paramLock);
    const WAVEFORMATEX* source = pin == 0 ? inFormat : pin == 1 ? outFormat : nullptr;
    if (!source) return VFW_E_NOT_CONNECTED;
    *format = *source;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetStereoOutput(int* stereoOutput) {
    if (!stereoOutput) return E_POINTER;
    CAutoLock lock(&paramLock);
    *stereoOutput = params.stereoOutput;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::SetStereoOutput(int stereoOutput) {
    const int32_t value = stereoOutput < 0 ? 0 : stereoOutput > 1 ? 1 : stereoOutput;
    CAutoLock lock(&paramLock);
    if (value != params.stereoOutput) {
        params.stereoOutput = value;
        paramsChanged = 1;
        dirty = 1;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::SetParameter(ParamId id, const ReverbParamsEx* record) {
    if (!record) return E_POINTER;
    CAutoLock lock(&paramLock);
    if (engine) {
        int accepted;
        {
            CAutoLock engineHeld(&engineLock);
            accepted = engine->apply(id, record->params);
        }
        paramsChanged = accepted;
        dirty = accepted;
        std::memmove(&params, record, sizeof(params));
    }
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetParameters(ParamId id, ReverbParamsEx* record) {
    if (!record) return E_POINTER;
    CAutoLock lock(&paramLock);
    if (id == ALL_PARAMS) {
        std::memmove(record, &params, sizeof(params));
        paramsChanged = 0;
    }
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetLevels(float* inputPeaks, int inputCount, float* outputPeaks,
                                                int outputCount) {
    CAutoLock lock(&paramLock);
    if (engine) {
        CAutoLock engineHeld(&engineLock);
        engine->readInputPeaks(inputPeaks, inputCount);
        engine->readOutputPeaks(outputPeaks, outputCount);
    }
    return S_FALSE;
}

// ---- helpers for the filter ----

int LxReverbAM::TakeSnapshot(ReverbParamsEx* record) {
    CAutoLock lock(&paramLock);
    *record = params;
    int changed = paramsChanged;
    paramsChanged = 0;
    return changed;
}

int LxReverbAM::CheckChannels(const WAVEFORMATEX* input, const WAVEFORMATEX* output) {
    int stereoOutput;
    {
        CAutoLock lock(&paramLock);
        stereoOutput = params.stereoOutput;
    }
    return ChannelsFit(input->nChannels, stereoOutput, output->nChannels) ? 0 : 1;
}

void LxReverbAM::BuildOutputFormat(WAVEFORMATEX* format) {
    bool mono;
    {
        CAutoLock lock(&paramLock);
        mono = inFormat && inFormat->nChannels == 1 && params.stereoOutput == 0;
    }
    format->nChannels = mono ? 1 : 2;
    format->nBlockAlign = static_cast<WORD>(format->wBitsPerSample / 8 * format->nChannels);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
}

void LxReverbAM::NotifyFormatChange(int direction) {
    CAutoLock lock(&paramLock);
    HWND window = notifyWindow[0];
    if (!window) return;
    if (!IsWindow(window)) {
        notifyWindow[0] = nullptr;
        return;
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(WM_REVERB_FORMAT, direction), 0);
}

void LxReverbAM::NotifyParamsLoaded() {
    HWND window;
    ReverbParamsEx loaded;
    {
        CAutoLock lock(&paramLock);
        window = notifyWindow[0];
        loaded = params;
    }
    // The editor copies the record it is shown; a copy keeps the filter's
    // own record out of reach of the editor's thread.
    if (window) SendMessageW(window, WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&loaded));
}

bool LxReverbAM::IsDirtyFlagSet() {
    CAutoLock lock(&paramLock);
    return dirty != 0;
}

void LxReverbAM::SetDirtyFlag(bool dirtyNow) {
    CAutoLock lock(&paramLock);
    dirty = dirtyNow ? 1 : 0;
}

ReverbParamsEx LxReverbAM::CurrentParams() {
    CAutoLock lock(&paramLock);
    return params;
}

// ---- streaming ----

HRESULT LxReverbAM::StartStreaming(const WAVEFORMATEX* input, const WAVEFORMATEX* output) {
    if (!engine) return E_OUTOFMEMORY;
    OutputDebugStringA("Start steaming\n");
    return RestartEngine(input, output);
}

HRESULT LxReverbAM::RestartEngine(const WAVEFORMATEX* input, const WAVEFORMATEX* output) {
    // paramLock from the snapshot to the apply: a SetParameter in between
    // would reach the engine first and then be overwritten by the older
    // snapshot, while params said otherwise.
    CAutoLock lock(&paramLock);
    ReverbParamsEx snapshot;
    TakeSnapshot(&snapshot);
    if (startStreamingGap) startStreamingGap(startStreamingGapContext);
    CAutoLock engineHeld(&engineLock);
    engine->reinitialise(EngineRate(input->nSamplesPerSec), input->nChannels, output->nChannels);
    engine->apply(ALL_PARAMS, snapshot.params);
    // Running on regardless would only ever produce silence.
    return engine->ready() ? S_OK : E_OUTOFMEMORY;
}

HRESULT LxReverbAM::StopStreaming() { return S_OK; }

HRESULT LxReverbAM::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (bufferSwitch) request->cbBuffer = SWITCHED_BUFFER_BYTES;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    *request = actual;
    return actual.cbBuffer < MIN_BUFFER_BYTES ? E_FAIL : hr;
}

void LxReverbAM::RunEngine(const int16_t* in, LONG frames, int16_t* out) {
    CAutoLock engineHeld(&engineLock);
    engine->processPcm16(in, static_cast<int>(frames), out);
}

void LxReverbAM::RunEngine(const float* in, LONG frames, float* out) {
    CAutoLock engineHeld(&engineLock);
    engine->processFloat(in, static_cast<int>(frames), out);
}

HRESULT LxReverbAM::Process(ProcessMode mode, const int16_t* in, LONG* inFrames, int16_t* out, LONG* outFrames) {
    return ProcessBlock(mode, in, inFrames, out, outFrames, false);
}

HRESULT LxReverbAM::Process(ProcessMode mode, const float* in, LONG* inFrames, float* out, LONG* outFrames) {
    return ProcessBlock(mode, in, inFrames, out, outFrames, true);
}

template <class Sample>
HRESULT LxReverbAM::ProcessBlock(ProcessMode mode, const Sample* in, LONG* inFrames, Sample* out, LONG* outFrames,
                                 bool endTailOnChange) {
    if (!outFrames) return E_POINTER;
    const WAVEFORMATEX* input = inFormat;
    const WAVEFORMATEX* output = outFormat;
    if (!engine || !input || !output) return E_UNEXPECTED;

    ReverbParamsEx snapshot;
    const int changed = TakeSnapshot(&snapshot);
    if (mode == PROCESS_DISCONTINUITY)
        tailRemaining = ReverbLimits::tailFrames(snapshot.params.decayTenths, input->nSamplesPerSec);

    const LONG available = std::max<LONG>(*outFrames, 0);
    LONG n;
    HRESULT result = S_OK;
    if (mode == PROCESS_DRAIN) {
        n = static_cast<LONG>(std::min<int64_t>(available, tailRemaining));
        tailRemaining -= n;
        if (tailRemaining == 0) result = S_FALSE;
    } else {
        n = std::min(inFrames ? std::max<LONG>(*inFrames, 0) : 0, available);
    }

    // A float tail stops as soon as the setting changes under it.
    if (endTailOnChange && mode == PROCESS_DRAIN && changed) {
        if (inFrames) *inFrames = 0;
        *outFrames = 0;
        return S_FALSE;
    }

    if (ChannelsFit(input->nChannels, snapshot.stereoOutput, output->nChannels)) {
        RunEngine(mode == PROCESS_DRAIN ? nullptr : in, n, out);
    } else {
        OutputDebugStringA(output->nChannels == 1 ? "LxReverbAM::Process: Must treat mono buffer as stereo.\n"
                                                  : "LxReverbAM::Process: Must treat stereo buffer as mono.\n");
        if (mode == PROCESS_DRAIN) {
            n = 0;
            result = S_FALSE;
        } else {
            CopyDry(in, input->nChannels, n, out, output->nChannels);
        }
    }

    if (inFrames) *inFrames = n;
    *outFrames = n;
    return result;
}
