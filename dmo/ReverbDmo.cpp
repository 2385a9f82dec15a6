/*
 * Puts the reverb core (LxReverbAM) behind IMediaObject and IMediaObjectInPlace. Types are
 * negotiated input first: the output can only be set once an input exists, and each type is
 * checked by the core before TakeType keeps it and passes its wave format on. streamLock_ guards
 * the kept types, their set flags and stream_, and every streaming and type call takes it; Lock
 * lets the client hold it across calls. ProcessInput hands the client's buffer to stream_, and
 * ProcessOutput has stream_ write into the space left in the output buffer. An accepted type that
 * differs from the kept one stops the stream, and Start is called again before data moves.
 */
#include "ReverbDmo.h"

#include <mediaerr.h>
#include <uuids.h>

#include <cstddef>
#include <new>

#include "AudioFormat.h"
#include "ReverbControl.h"

// A DMO's media type is the DirectShow one by another name.
static_assert(sizeof(DMO_MEDIA_TYPE) == sizeof(AM_MEDIA_TYPE), "DMO_MEDIA_TYPE is AM_MEDIA_TYPE");
static_assert(offsetof(DMO_MEDIA_TYPE, pbFormat) == offsetof(AM_MEDIA_TYPE, pbFormat),
              "DMO_MEDIA_TYPE is AM_MEDIA_TYPE");

namespace {

// Stream flags (DMO_INPUT_STREAMF_ and DMO_OUTPUT_STREAMF_ WHOLE_SAMPLES and
// FIXED_SAMPLE_SIZE), which the headers we build with do not declare.
constexpr DWORD STREAM_WHOLE_SAMPLES = 0x1;
constexpr DWORD STREAM_FIXED_SAMPLE_SIZE = 0x4;

// These casts rest on the two static_asserts above, which tie DMO_MEDIA_TYPE's size and pbFormat
// position to AM_MEDIA_TYPE.
const AM_MEDIA_TYPE& AsMediaType(const DMO_MEDIA_TYPE& type) { return reinterpret_cast<const AM_MEDIA_TYPE&>(type); }
AM_MEDIA_TYPE* AsMediaType(DMO_MEDIA_TYPE* type) { return reinterpret_cast<AM_MEDIA_TYPE*>(type); }

// The sample formats offered before an input type is set.
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT};

// Hands a type to the caller in task memory; a null slot only asks whether
// the type exists.
HRESULT HandOut(const AM_MEDIA_TYPE& type, DMO_MEDIA_TYPE* out) {
    if (!out) return S_OK;
    *out = DMO_MEDIA_TYPE();
    // The slot is cleared before the copy, so none of the fields the caller left in it is carried
    // into the copied type.
    return CopyMediaType(AsMediaType(out), &type);
}

// Whether a type carries a wave format block (anything else is not audio
// that can be read).
bool HasWaveFormat(const AM_MEDIA_TYPE& type) {
    // Both checks are needed: the format GUID must name a wave format, and the format block itself
    // must be found.
    return IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) && WaveFormatOf(type) != nullptr;
}

DWORD BlockAlign(const CMediaType& type) {
    const WAVEFORMATEX* format = WaveFormatOf(type);
    // With no readable format the size is 0.
    return format ? format->nBlockAlign : 0;
}

// Given to the stream as each input's letGo, with the buffer as its keeper; it drops one
// reference.
void LetGoBuffer(IUnknown* buffer) { buffer->Release(); }

}  // namespace

// A constructed object without an engine counts as an allocation failure, like a failed new; both
// report E_OUTOFMEMORY, and result may be null.
CUnknown* ReverbDmo::CreateInstance(IUnknown* outer, HRESULT* result) {
    ReverbDmo* dmo = new (std::nothrow) ReverbDmo(outer);
    if (!dmo || !dmo->HasEngine()) {
        delete dmo;
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    return dmo;
}

// CUnknown takes the outer object for aggregation. stream_ is given the object itself, which it
// drives.
ReverbDmo::ReverbDmo(IUnknown* outer) : CUnknown(outer), LxReverbAM(CLSID_ReverbDmo), stream_(*this) {}

ReverbDmo::~ReverbDmo() = default;

// Asked in order: the two DMO interfaces, then the core's own interfaces (a result counts only
// when it is exactly S_OK), and last CUnknown.
HRESULT STDMETHODCALLTYPE ReverbDmo::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IMediaObject)) return GetInterface(static_cast<IMediaObject*>(this), out);
    if (IsEqualIID(iid, IID_IMediaObjectInPlace)) return GetInterface(static_cast<IMediaObjectInPlace*>(this), out);
    if (QueryReverbInterface(iid, out) == S_OK) return S_OK;
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// ---- streams and types ----

HRESULT STDMETHODCALLTYPE ReverbDmo::GetStreamCount(DWORD* inputs, DWORD* outputs) {
    if (!inputs || !outputs) return E_POINTER;
    *inputs = 1;
    *outputs = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputStreamInfo(DWORD stream, DWORD* flags) {
    // The stream index is checked before the pointer, so a bad stream reports
    // DMO_E_INVALIDSTREAMINDEX even when flags is null.
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = STREAM_WHOLE_SAMPLES | STREAM_FIXED_SAMPLE_SIZE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetOutputStreamInfo(DWORD stream, DWORD* flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    *flags = STREAM_WHOLE_SAMPLES | STREAM_FIXED_SAMPLE_SIZE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    // Index 0 offers PCM and index 1 offers IEEE float; index 2 and above ends the list.
    if (index >= sizeof(kSubtypes) / sizeof(kSubtypes[0])) return DMO_E_NO_MORE_ITEMS;
    // Partial types: any rate and channel count of either sample format.
    CMediaType offer(&MEDIATYPE_Audio);
    offer.SetSubtype(kSubtypes[index]);
    return HandOut(offer, type);
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    // Locked because inputSet_ and inputType_ can change under another thread's SetInputType.
    CAutoLock lock(&streamLock_);
    // Until the input is known, the sample formats; then the one output
    // that follows from it and the setting.
    if (!inputSet_) return GetInputType(0, index, type);
    // Once an input is set, only index 0 exists.
    if (index > 0) return DMO_E_NO_MORE_ITEMS;
    CMediaType offer;
    // The core derives the offer from the input, and any failure it reports goes back to the
    // caller as is.
    HRESULT hr = ProposeOutputType(inputType_, &offer);
    if (FAILED(hr)) return hr;
    return HandOut(offer, type);
}

// The type is copied and handed to the core before the kept type changes, so when the core rejects
// the format the old type and its set flag stay as they were.
HRESULT ReverbDmo::TakeType(int direction, const AM_MEDIA_TYPE& type) {
    CMediaType& kept = direction == 0 ? inputType_ : outputType_;
    CMediaType copy;
    HRESULT hr = copy.Set(type);
    if (FAILED(hr)) return hr;
    hr = SetStreamFormat(direction, WaveFormatOf(copy), copy.FormatLength());
    if (FAILED(hr)) return hr;
    // Setting the same type again on a stream that already has one leaves changed false, so the
    // running stream is not stopped.
    const bool changed = copy != kept || !(direction == 0 ? inputSet_ : outputSet_);
    kept = copy;
    (direction == 0 ? inputSet_ : outputSet_) = true;
    // The engine starts again for new formats.
    if (changed) stream_.Stop();
    // Called for every accepted type, whether or not it changed.
    NotifyFormatChange(direction);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    // Any flag bit other than these two is rejected.
    if (flags & ~(DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR)) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    // A clear ignores type; combined with TEST_ONLY it changes nothing.
    if (flags & DMO_SET_TYPEF_CLEAR) {
        if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
        inputSet_ = false;
        stream_.Stop();
        return S_OK;
    }
    if (!type) return E_POINTER;
    const AM_MEDIA_TYPE& in = AsMediaType(*type);
    // A test returns after these checks, before the core or the kept type is touched.
    if (!HasWaveFormat(in) || CheckAudioInput(in) != S_OK) return DMO_E_TYPE_NOT_ACCEPTED;
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    HRESULT hr = TakeType(0, in);
    if (FAILED(hr)) return hr;
    // An output that no longer follows from the input must be chosen again.
    if (outputSet_ && CheckAudioTransform(inputType_, outputType_, CurrentStereoOutput()) != S_OK) {
        outputSet_ = false;
        stream_.Stop();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (flags & ~(DMO_SET_TYPEF_TEST_ONLY | DMO_SET_TYPEF_CLEAR)) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    if (flags & DMO_SET_TYPEF_CLEAR) {
        if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
        outputSet_ = false;
        stream_.Stop();
        return S_OK;
    }
    if (!type) return E_POINTER;
    // An output is judged against the input, so without one even a test fails.
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    const AM_MEDIA_TYPE& out = AsMediaType(*type);
    if (!HasWaveFormat(out) || CheckAudioTransform(inputType_, out, CurrentStereoOutput()) != S_OK)
        return DMO_E_TYPE_NOT_ACCEPTED;
    if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
    return TakeType(1, out);
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!type) return E_POINTER;
    CAutoLock lock(&streamLock_);
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    // The copy is made into the caller's slot, in task memory.
    return HandOut(inputType_, type);
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!type) return E_POINTER;
    CAutoLock lock(&streamLock_);
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    return HandOut(outputType_, type);
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead,
                                                      DWORD* alignment) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!size || !lookahead || !alignment) return E_POINTER;
    CAutoLock lock(&streamLock_);
    // Both size fields read the kept type's block alignment, so both need their type set first.
    if (!inputSet_) return DMO_E_TYPE_NOT_SET;
    // One frame at a time is enough; nothing is held back.
    *size = BlockAlign(inputType_);
    *lookahead = 0;
    *alignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!size || !alignment) return E_POINTER;
    CAutoLock lock(&streamLock_);
    if (!outputSet_) return DMO_E_TYPE_NOT_SET;
    // Room for one of the engine's blocks; any whole number of frames works.
    *size = BlockAlign(outputType_) * ReverbEngine::BLOCK;
    *alignment = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!latency) return E_POINTER;
    *latency = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::SetInputMaxLatency(DWORD stream, REFERENCE_TIME) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    // The stream index is still checked before the call is declined.
    return E_NOTIMPL;
}

// ---- streaming ----

HRESULT STDMETHODCALLTYPE ReverbDmo::Flush() {
    // Needs no types, so a flush works at any time.
    CAutoLock lock(&streamLock_);
    stream_.Flush();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::Discontinuity(DWORD stream) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    CAutoLock lock(&streamLock_);
    // Ends the stream, and ProcessOutput then returns the tail.
    if (!TypesSet()) return DMO_E_TYPE_NOT_SET;
    stream_.EndStream();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::AllocateStreamingResources() {
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return DMO_E_TYPE_NOT_SET;
    // Optional for a client: ProcessInput and Process also call Start before data moves.
    return stream_.Start();
}

HRESULT STDMETHODCALLTYPE ReverbDmo::FreeStreamingResources() {
    CAutoLock lock(&streamLock_);
    stream_.Stop();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetInputStatus(DWORD stream, DWORD* flags) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!flags) return E_POINTER;
    CAutoLock lock(&streamLock_);
    *flags = stream_.Accepting() ? DMO_INPUT_STATUSF_ACCEPT_DATA : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags,
                                                  REFERENCE_TIME start, REFERENCE_TIME) {
    if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
    if (!buffer) return E_POINTER;
    CAutoLock lock(&streamLock_);
    // Checks run in order: types, then whether the stream accepts, then the buffer's own state.
    if (!TypesSet()) return DMO_E_TYPE_NOT_SET;
    if (!stream_.Accepting()) return DMO_E_NOTACCEPTING;
    BYTE* data = nullptr;
    DWORD length = 0, capacity = 0;
    HRESULT hr = buffer->GetBufferAndLength(&data, &length);
    if (FAILED(hr)) return hr;
    // Nothing is read from a buffer that misstates its own size.
    if (SUCCEEDED(buffer->GetMaxLength(&capacity)) && length > capacity) return E_INVALIDARG;
    // An empty buffer may have no data pointer.
    if (!data && length > 0) return E_POINTER;
    hr = stream_.Start();
    if (FAILED(hr)) return hr;

    EffectStream::Input input;
    input.data = data;
    input.bytes = length;
    // The buffer and its release function travel with the data to the stream.
    input.keeper = buffer;
    input.letGo = LetGoBuffer;
    // The start time counts only when the buffer's time flag is set; the length argument is not
    // used.
    input.timed = (flags & DMO_INPUT_DATA_BUFFERF_TIME) != 0;
    input.start = start;
    input.syncPoint = (flags & DMO_INPUT_DATA_BUFFERF_SYNCPOINT) != 0;
    stream_.Hold(input);
    // S_FALSE: the buffer held no whole frame, there is nothing to collect.
    return stream_.HasOutput() ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers,
                                                   DWORD* status) {
    // Exactly one output buffer, because there is one output stream.
    if (!buffers || !status) return E_POINTER;
    if (count != 1) return E_INVALIDARG;
    *status = 0;
    DMO_OUTPUT_DATA_BUFFER& slot = buffers[0];
    // Status words are cleared before the lock and the type check, so every return after this
    // point leaves them defined.
    slot.dwStatus = 0;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return DMO_E_TYPE_NOT_SET;
    // With no buffer, the DISCARD flag makes the stream drop its pending output and the call
    // return S_FALSE; without the flag, E_POINTER.
    if (!slot.pBuffer) {
        if (!(flags & DMO_PROCESS_OUTPUT_DISCARD_WHEN_NO_BUFFER)) return E_POINTER;
        stream_.Discard();
        return S_FALSE;
    }
    BYTE* data = nullptr;
    DWORD length = 0, capacity = 0;
    HRESULT hr = slot.pBuffer->GetBufferAndLength(&data, &length);
    if (SUCCEEDED(hr)) hr = slot.pBuffer->GetMaxLength(&capacity);
    if (FAILED(hr)) return hr;
    if (length > capacity) return E_INVALIDARG;
    if (!data) return E_POINTER;

    // Output goes after what the buffer already holds.
    EffectStream::Piece piece;
    // The free space is capacity minus length; a buffer of capacity 8192 already holding 1000
    // bytes gets up to 7192 bytes written from offset 1000.
    hr = stream_.Produce(data + length, capacity - length, &piece);
    if (FAILED(hr)) return hr;
    if (piece.bytes) {
        // The length grows only by what was produced, and flags are set only for a piece that has
        // bytes.
        hr = slot.pBuffer->SetLength(length + piece.bytes);
        if (FAILED(hr)) return hr;
        if (piece.syncPoint) slot.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT;
        if (piece.timed) {
            // A timed piece always carries both its start and its duration.
            slot.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME | DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
            slot.rtTimestamp = piece.start;
            slot.rtTimelength = piece.duration;
        }
    }
    // Set even when nothing was written this time, so the client calls again.
    if (piece.more) slot.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    return piece.bytes ? S_OK : S_FALSE;
}

// Takes or releases streamLock_ for the client; keeping the calls balanced is the caller's task.
HRESULT STDMETHODCALLTYPE ReverbDmo::Lock(LONG lock) {
    if (lock)
        streamLock_.Lock();
    else
        streamLock_.Unlock();
    return S_OK;
}

// ---- in place ----

HRESULT STDMETHODCALLTYPE ReverbDmo::Process(ULONG size, BYTE* data, REFERENCE_TIME, DWORD flags) {
    // DMO_INPLACE_ZERO is the one flag accepted.
    if (flags & ~static_cast<DWORD>(DMO_INPLACE_ZERO)) return E_INVALIDARG;
    CAutoLock lock(&streamLock_);
    if (!TypesSet()) return DMO_E_TYPE_NOT_SET;
    // In place only where nothing changes shape.
    if (inputType_ != outputType_) return DMO_E_TYPE_NOT_ACCEPTED;
    if (!data && size > 0) return E_POINTER;
    HRESULT hr = stream_.Start();
    if (FAILED(hr)) return hr;
    const DWORD block = BlockAlign(inputType_);
    // Only whole frames are processed, and the count is clamped to the LONG range: 4098 bytes of
    // 4-byte frames give 1024 frames, and the last 2 bytes are not touched.
    LONG frames = static_cast<LONG>(std::min<DWORD>(size / block, 0x7fffffff));
    // The output count starts equal to the input's, since both use the same buffer.
    LONG outFrames = frames;
    // ZERO: no input, the buffer takes what the reverb still rings with.
    hr = LxReverbAM::Process(PROCESS_CONTINUE, (flags & DMO_INPLACE_ZERO) ? nullptr : data, &frames, data,
                             &outFrames);
    // Any success code from the core is reported as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::Clone(IMediaObjectInPlace** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    HRESULT hr = S_OK;
    // A fresh, unaggregated object made by the same create function.
    CUnknown* made = CreateInstance(nullptr, &hr);
    if (!made) return hr;
    auto* twin = static_cast<ReverbDmo*>(made);
    // Holds a reference while the copy is set up; the release at the end leaves the reference from
    // the query as the one the caller owns.
    twin->NonDelegatingAddRef();
    const ReverbParamsEx setting = CurrentParams();
    // The setting goes over before the types, because the output check depends on the current
    // stereo output setting.
    twin->SetParameter(ALL_PARAMS, &setting);
    CAutoLock lock(&streamLock_);
    // The input is set first, since SetOutputType refuses any output while the copy has no input.
    if (inputSet_) hr = twin->SetInputType(0, reinterpret_cast<const DMO_MEDIA_TYPE*>(&inputType_), 0);
    if (SUCCEEDED(hr) && outputSet_)
        hr = twin->SetOutputType(0, reinterpret_cast<const DMO_MEDIA_TYPE*>(&outputType_), 0);
    // The query runs only after every step has succeeded; on a failure *copy stays null.
    if (SUCCEEDED(hr)) hr = twin->NonDelegatingQueryInterface(IID_IMediaObjectInPlace, reinterpret_cast<void**>(copy));
    twin->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE ReverbDmo::GetLatency(REFERENCE_TIME* latency) {
    if (!latency) return E_POINTER;
    *latency = 0;
    return S_OK;
}
