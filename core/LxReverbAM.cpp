/*
 * Implements the reverb core that every adapter shares: the setting record with its changed and
 * dirty flags, the connected formats, the persisted record, and the Process path that runs one
 * block. Setters copy under paramLock and apply to the engine under engineLock nested inside it.
 * Process takes a snapshot of the record and then runs the format driver under engineLock alone.
 * When the channel counts do not fit the setting, it copies the input dry instead. Each
 * discontinuity sets the tail's length from the decay and the input rate, and PROCESS_DRAIN counts
 * that length down to S_FALSE.
 */
#include "LxReverbAM.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "AudioFormat.h"
#include "FactoryPresets.h"
#include "ReverbLimits.h"
#include "SettingsStream.h"

namespace {

// Which channel counts a setting wants; the engine is only run when the
// connected formats agree with it. From 3 channels on the setting has no say.
bool ChannelsFit(WORD inChannels, int stereoOutput, WORD outChannels) {
    // Mono input needs 2 output channels when stereoOutput is 1, or 1 when it is 0. Stereo input
    // needs 2, and 6 channels in need 6 out.
    if (inChannels == 1) return outChannels == (stereoOutput ? 2 : 1);
    return inChannels >= 2 && outChannels == inChannels;
}

// The engine takes an int rate; a larger DWORD is clamped to INT_MAX rather than wrapping
// negative.
int EngineRate(DWORD rate) { return static_cast<int>(std::min<DWORD>(rate, INT_MAX)); }

// The engine is bypassed while the setting and the connected output
// disagree. The buffer still holds audio in the connected output format:
// each output channel takes the matching input channel (mono is copied, or
// duplicated into both channels), so what is written and what the sample
// path reports as its length always agree and stay inside both buffers.
void CopyDry(const BYTE* in, WORD inChannels, LONG frames, BYTE* out, WORD outChannels, size_t sampleBytes) {
    for (LONG f = 0; f < frames; ++f) {
        // Frames are packed, so with 16-bit stereo frame 3 starts at byte 3 * 2 * 2 = 12.
        const BYTE* frame = in + static_cast<size_t>(f) * inChannels * sampleBytes;
        BYTE* target = out + static_cast<size_t>(f) * outChannels * sampleBytes;
        // The channel index is capped at the last input channel. Mono to stereo therefore reads
        // channel 0 twice, and stereo to mono reads channel 0 only.
        for (WORD c = 0; c < outChannels; ++c)
            std::memcpy(target + c * sampleBytes, frame + std::min<WORD>(c, inChannels - 1) * sampleBytes,
                        sampleBytes);
    }
}

// A read that comes back short is as bad as a failed one: nothing of a
// truncated stream may be taken for a setting.
HRESULT ReadExactly(IStream* stream, void* buffer, ULONG bytes) {
    ULONG got = 0;
    HRESULT hr = stream->Read(buffer, bytes, &got);
    if (FAILED(hr)) return hr;
    return got == bytes ? S_OK : E_FAIL;
}

// A short write is reported as a full medium, so Save stops before writing a record after a
// partial header.
HRESULT WriteExactly(IStream* stream, const void* buffer, ULONG bytes) {
    ULONG written = 0;
    HRESULT hr = stream->Write(buffer, bytes, &written);
    if (FAILED(hr)) return hr;
    return written == bytes ? S_OK : STG_E_MEDIUMFULL;
}

// The layout of a plain format of the engine's own sample formats.
SampleLayout PlainLayout(const WAVEFORMATEX& format) {
    SampleLayout layout;
    // Only the first 16 bytes are read, so the block's cbSize and any extension are ignored.
    WaveLayout(&format, 16, &layout);
    return layout;
}

}  // namespace

void (*LxReverbAM::startStreamingGap)(void*) = nullptr;
void* LxReverbAM::startStreamingGapContext = nullptr;

LxReverbAM::LxReverbAM(const CLSID& classId) : classId(classId) {
    std::memset(&params, 0, sizeof(params));
    // The engine starts at 44100 Hz with stereo in and out. If it is not ready it is deleted, so
    // HasEngine reports the failure. Preset 0 becomes the record either way, with stereoOutput set
    // to 1.
    engine = new (std::nothrow) ReverbEngine(44100, 2, 2);
    if (engine && !engine->ready()) {
        delete engine;
        engine = nullptr;
    }
    if (engine) engine->apply(ALL_PARAMS, FactoryPresets[0]);
    params.params = FactoryPresets[0];
    params.stereoOutput = 1;
}

LxReverbAM::~LxReverbAM() { delete engine; }

HRESULT LxReverbAM::QueryReverbInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    IUnknown* part = nullptr;
    if (IsEqualIID(iid, IID_IReverbControl)) part = static_cast<IReverbControl*>(this);
    else if (IsEqualIID(iid, IID_IPersistStream)) part = static_cast<IPersistStream*>(this);
    else if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) part = static_cast<ISpecifyPropertyPages*>(this);
    if (!part) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The reference is taken through the chosen interface, whose AddRef belongs to the adapter's
    // IUnknown.
    part->AddRef();
    *out = part;
    return S_OK;
}

// ---- IReverbControl ----

HRESULT STDMETHODCALLTYPE LxReverbAM::RegisterNotifyWindow(HWND window, int remove) {
    CAutoLock lock(&paramLock);
    // While a window is registered, a different one is refused. The same window passes, and remove
    // clears the slot.
    if (notifyWindow[0] && notifyWindow[0] != window) return E_OUTOFMEMORY;
    notifyWindow[0] = remove ? nullptr : window;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetMediaFormat(WAVEFORMATEX* format, int pin) {
    if (!format) return E_POINTER;
    CAutoLock lock(&paramLock);
    // Pins other than 0 and 1, and a pin whose format has not been set, report
    // VFW_E_NOT_CONNECTED.
    const WAVEFORMATEX* source = pin == 0 ? inFormat : pin == 1 ? outFormat : nullptr;
    if (!source) return VFW_E_NOT_CONNECTED;
    *format = *source;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetStereoOutput(int* stereoOutput) {
    if (!stereoOutput) return E_POINTER;
    *stereoOutput = CurrentStereoOutput();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::SetStereoOutput(int stereoOutput) {
    // The value is clamped to 0 or 1, so -3 gives 0 and 5 gives 1. The flags are raised only on a
    // real change, so repeating a setting does not mark the object dirty.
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
            // engineLock is taken inside paramLock, the fixed lock order. paramsChanged and dirty
            // take whatever apply returns. The whole record, stereoOutput included, is stored only
            // when an engine exists.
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
    // Only ALL_PARAMS copies the record. It also clears paramsChanged, so the next snapshot taken
    // for a block reports no change.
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

// ---- IPersistStream and ISpecifyPropertyPages ----

HRESULT STDMETHODCALLTYPE LxReverbAM::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = classId;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::IsDirty() {
    CAutoLock lock(&paramLock);
    return dirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    BYTE header[SettingsStream::HEADER_BYTES] = {};
    HRESULT hr = ReadExactly(stream, header, sizeof(header));
    if (FAILED(hr)) return hr;
    // A header that does not match rejects the stream before any record bytes are read.
    if (!SettingsStream::headerMatches(header)) return E_FAIL;

    BYTE bytes[SettingsStream::RECORD_BYTES] = {};
    hr = ReadExactly(stream, bytes, sizeof(bytes));
    if (FAILED(hr)) return hr;
    const ReverbParamsEx record = SettingsStream::decodeRecord(bytes);
    // The record is applied through SetParameter, so the engine, both flags and the stored record
    // follow the loaded setting. The editor is then sent a copy.
    SetParameter(ALL_PARAMS, &record);
    NotifyParamsLoaded();
    return hr;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::Save(IStream* stream, WINBOOL clearDirty) {
    if (!stream) return E_POINTER;
    BYTE header[SettingsStream::HEADER_BYTES];
    SettingsStream::encodeHeader(header);
    HRESULT hr = WriteExactly(stream, header, sizeof(header));
    if (FAILED(hr)) return hr;
    // CurrentParams copies under paramLock, so the bytes written form one consistent record.
    const ReverbParamsEx record = CurrentParams();
    hr = WriteExactly(stream, &record, sizeof(record));
    if (FAILED(hr)) return hr;
    CAutoLock lock(&paramLock);
    // dirty is cleared only when the caller asks; otherwise the object stays dirty after a save.
    dirty = clearDirty ? 0 : 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = SettingsStream::BYTES;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LxReverbAM::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // cElems stays 0 if the allocation fails, so no count is reported without an array. The array
    // is task memory that the caller frees.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_ReverbPropertyPage;
    return S_OK;
}

// ---- formats ----

HRESULT LxReverbAM::SetStreamFormat(int direction, const WAVEFORMATEX* format, size_t bytes) {
    WAVEFORMATEX copy;
    SampleLayout layout;
    // Both checks read the caller's full block. The stored copy keeps only the normalised first 16
    // bytes, while the layout is read from the whole block.
    if (!NormalisedWaveFormat(format, bytes, &copy) || !WaveLayout(format, bytes, &layout))
        return VFW_E_TYPE_NOT_ACCEPTED;
    CAutoLock lock(&paramLock);
    if (direction == 0) {
        inputFormat = copy;
        inputLayout = layout;
        // Pointing inFormat at the member copy marks the pin as connected for GetMediaFormat,
        // Process and BuildOutputFormat.
        inFormat = &inputFormat;
    } else {
        outputFormat = copy;
        outputLayout = layout;
        outFormat = &outputFormat;
    }
    return S_OK;
}

int LxReverbAM::CurrentStereoOutput() {
    CAutoLock lock(&paramLock);
    return params.stereoOutput;
}

int LxReverbAM::CheckChannels(const WAVEFORMATEX* input, const WAVEFORMATEX* output) {
    return ChannelsFit(input->nChannels, CurrentStereoOutput(), output->nChannels) ? 0 : 1;
}

void LxReverbAM::BuildOutputFormat(WAVEFORMATEX* format, size_t bytes) {
    SampleLayout input;
    int stereoOutput;
    bool connected;
    {
        CAutoLock lock(&paramLock);
        input = inputLayout;
        stereoOutput = params.stereoOutput;
        connected = inFormat != nullptr;
    }
    // Before the input is connected, the output is built as if the input were stereo.
    if (!connected) input.channels = 2;
    const SampleLayout out = SampleLayouts::output(input, stereoOutput);
    format->nChannels = static_cast<WORD>(out.channels);
    // Bits and rate are those already in the block. For example, 16 bits at 48000 Hz with 2
    // channels gives a block align of 4 and 192000 bytes a second.
    format->nBlockAlign = static_cast<WORD>(format->wBitsPerSample / 8 * format->nChannels);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    // Above 2 channels the layout's own mask is used; otherwise the mono or stereo mask matches
    // the channel count.
    if (IsExtensibleFormat(format, bytes))
        reinterpret_cast<WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask =
            out.channels > 2 ? out.channelMask : out.channels == 1 ? MONO_CHANNEL_MASK : STEREO_CHANNEL_MASK;
}

HRESULT LxReverbAM::ProposeOutputType(const AM_MEDIA_TYPE& input, CMediaType* type) {
    // The proposal starts as a copy of the input type, so subtype, sample format, bits and rate
    // carry over and only the channel-dependent fields change.
    HRESULT hr = type->Set(input);
    if (FAILED(hr)) return hr;
    if (type->FormatLength() < 16) return E_UNEXPECTED;
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type->Format());
    // A block of 16 or 17 bytes has no room for cbSize.
    if (type->FormatLength() >= sizeof(WAVEFORMATEX) && !IsExtensibleFormat(*type)) format->cbSize = 0;
    BuildOutputFormat(format, type->FormatLength());
    return S_OK;
}

// ---- notifications and the record ----

int LxReverbAM::TakeSnapshot(ReverbParamsEx* record) {
    // paramsChanged is read and cleared under one lock, so each change is reported to at most one
    // snapshot.
    CAutoLock lock(&paramLock);
    *record = params;
    int changed = paramsChanged;
    paramsChanged = 0;
    return changed;
}

void LxReverbAM::NotifyFormatChange(int direction) {
    CAutoLock lock(&paramLock);
    HWND window = notifyWindow[0];
    if (!window) return;
    // A window that no longer exists is forgotten, and later notices go nowhere until a new one
    // registers.
    if (!IsWindow(window)) {
        notifyWindow[0] = nullptr;
        return;
    }
    // The message is posted rather than sent, so the caller does not wait on the editor's thread
    // while paramLock is held.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(WM_REVERB_FORMAT, direction), 0);
}

void LxReverbAM::NotifyParamsLoaded() {
    HWND window;
    ReverbParamsEx loaded;
    {
        // The window and a copy of the record are taken under the lock. The message is sent only
        // after the lock is let go, because SendMessageW waits until the window has handled it.
        CAutoLock lock(&paramLock);
        window = notifyWindow[0];
        loaded = params;
    }
    // The editor copies the record it is shown; a copy keeps the core's
    // own record out of reach of the editor's thread.
    if (window) SendMessageW(window, WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&loaded));
}

ReverbParamsEx LxReverbAM::CurrentParams() {
    CAutoLock lock(&paramLock);
    return params;
}

// ---- streaming ----

HRESULT LxReverbAM::StartStreaming() {
    // Without an engine there is nothing to restart; E_OUTOFMEMORY matches what a failed restart
    // returns.
    if (!HasEngine()) return E_OUTOFMEMORY;
    OutputDebugStringA("Start steaming\n");
    return RestartEngine();
}

HRESULT LxReverbAM::StartStreaming(const WAVEFORMATEX* input, const WAVEFORMATEX* output) {
    if (!HasEngine()) return E_OUTOFMEMORY;
    OutputDebugStringA("Start steaming\n");
    // The layouts come from the given formats rather than the stored ones, and the rate from the
    // input.
    return Restart(PlainLayout(*input), PlainLayout(*output), input->nSamplesPerSec);
}

HRESULT LxReverbAM::RestartEngine() {
    SampleLayout input, output;
    DWORD rate;
    {
        CAutoLock lock(&paramLock);
        input = inputLayout;
        output = outputLayout;
        // Layouts and rate are copied under paramLock, which is let go before Restart takes it
        // again.
        rate = inputFormat.nSamplesPerSec;
    }
    return Restart(input, output, rate);
}

HRESULT LxReverbAM::Restart(const SampleLayout& input, const SampleLayout& output, DWORD rate) {
    // paramLock from the snapshot to the apply: a SetParameter in between
    // would reach the engine first and then be overwritten by the older
    // snapshot, while params said otherwise.
    CAutoLock lock(&paramLock);
    ReverbParamsEx snapshot;
    TakeSnapshot(&snapshot);
    // The hook runs with paramLock held and before engineLock, between the snapshot and the
    // reinitialise.
    if (startStreamingGap) startStreamingGap(startStreamingGapContext);
    CAutoLock engineHeld(&engineLock);
    // SampleLayouts gives the engine's channel counts, and the driver is given the same layouts.
    // The driver therefore converts to and from exactly what the engine was built for.
    engine->reinitialise(EngineRate(rate), SampleLayouts::engineInputChannels(input),
                         SampleLayouts::engineOutputChannels(input, output));
    engine->apply(ALL_PARAMS, snapshot.params);
    driver.setLayouts(input, output);
    // Running on regardless would only ever produce silence.
    return engine->ready() ? S_OK : E_OUTOFMEMORY;
}

HRESULT LxReverbAM::StopStreaming() { return S_OK; }

// Only the count is cleared; the next drain then writes nothing and returns S_FALSE.
void LxReverbAM::DropTail() { tailRemaining = 0; }

HRESULT LxReverbAM::Process(ProcessMode mode, const BYTE* in, LONG* inFrames, BYTE* out, LONG* outFrames) {
    if (!outFrames) return E_POINTER;
    const WAVEFORMATEX* input = inFormat;
    const WAVEFORMATEX* output = outFormat;
    if (!engine || !input || !output) return E_UNEXPECTED;

    ReverbParamsEx snapshot;
    // The snapshot is taken before engineLock, as the lock order requires. Its changed flag
    // decides whether a float tail stops.
    const int changed = TakeSnapshot(&snapshot);
    // Each discontinuity sets the tail anew from the current decay and the input rate.
    if (mode == PROCESS_DISCONTINUITY)
        tailRemaining = ReverbLimits::tailFrames(snapshot.params.decayTenths, input->nSamplesPerSec);

    // A negative output count is treated as no room.
    const LONG available = std::max<LONG>(*outFrames, 0);
    LONG n;
    HRESULT result = S_OK;
    if (mode == PROCESS_DRAIN) {
        // With 1000 tail frames left and room for 4096, n is 1000. The tail reaches 0 and the call
        // returns S_FALSE.
        n = static_cast<LONG>(std::min<int64_t>(available, tailRemaining));
        tailRemaining -= n;
        if (tailRemaining == 0) result = S_FALSE;
    } else {
        // A null or negative input count offers no frames.
        n = std::min(inFrames ? std::max<LONG>(*inFrames, 0) : 0, available);
    }

    // A float tail stops as soon as the setting changes under it.
    if (input->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && mode == PROCESS_DRAIN && changed) {
        if (inFrames) *inFrames = 0;
        *outFrames = 0;
        return S_FALSE;
    }

    // When the channels fit the setting, the driver runs the engine. A drain passes null input, so
    // only the engine's tail is written.
    if (ChannelsFit(input->nChannels, snapshot.stereoOutput, output->nChannels)) {
        CAutoLock engineHeld(&engineLock);
        driver.process(*engine, mode == PROCESS_DRAIN ? nullptr : in, n, out);
    } else {
        OutputDebugStringA(output->nChannels == 1 ? "LxReverbAM::Process: Must treat mono buffer as stereo.\n"
                                                  : "LxReverbAM::Process: Must treat stereo buffer as mono.\n");
        // With the engine bypassed there is no tail to play, so a drain ends at once.
        if (mode == PROCESS_DRAIN) {
            n = 0;
            result = S_FALSE;
        } else {
            CopyDry(in, input->nChannels, n, out, output->nChannels, input->wBitsPerSample / 8);
        }
    }

    // The same n is reported as consumed and produced, because the engine path and the dry copy
    // both map one input frame to one output frame.
    if (inFrames) *inFrames = n;
    *outFrames = n;
    return result;
}
