#pragma once
// The reverb as a DirectX Media Object: the processing core behind
// IMediaObject (one input stream, one output stream) and, where the input
// and output types are equal, IMediaObjectInPlace (effect chains such as
// DirectSound's). Aggregatable: the platform's DMO wrapper filter makes it
// the inner object of a DirectShow filter. The editor's interface, the
// property page list and the persisted setting are the core's.
//
// ProcessInput holds the client's buffer until ProcessOutput has consumed
// it; Discontinuity ends the stream, and ProcessOutput then plays the tail.
// The in-place path keeps the stream's length: the host owns the buffer,
// so no tail follows there.

#include <windows.h>
#include <mediaobj.h>

#include "CritSec.h"
#include "EffectStream.h"
#include "LxReverbAM.h"
#include "MediaType.h"
#include "Unknown.h"

class ReverbDmo : public CUnknown, public IMediaObject, public IMediaObjectInPlace, public LxReverbAM {
public:
    // The class factory's create function (see CFactoryTemplate).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMediaObject
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetInputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* lookahead,
                                               DWORD* alignment) override;
    HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) override;
    HRESULT STDMETHODCALLTYPE GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency) override;
    HRESULT STDMETHODCALLTYPE SetInputMaxLatency(DWORD stream, REFERENCE_TIME latency) override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Discontinuity(DWORD stream) override;
    HRESULT STDMETHODCALLTYPE AllocateStreamingResources() override;
    HRESULT STDMETHODCALLTYPE FreeStreamingResources() override;
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD stream, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags,
                                           REFERENCE_TIME start, REFERENCE_TIME length) override;
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers,
                                            DWORD* status) override;
    HRESULT STDMETHODCALLTYPE Lock(LONG lock) override;

    // IMediaObjectInPlace
    HRESULT STDMETHODCALLTYPE Process(ULONG size, BYTE* data, REFERENCE_TIME start, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IMediaObjectInPlace** copy) override;
    HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override;

private:
    explicit ReverbDmo(IUnknown* outer);
    ~ReverbDmo() override;

    // Takes a checked type for a stream (0 input, 1 output).
    HRESULT TakeType(int direction, const AM_MEDIA_TYPE& type);
    bool TypesSet() const { return inputSet_ && outputSet_; }

    // Guards the types and the stream; the core guards its own setting.
    CCritSec streamLock_;
    CMediaType inputType_;
    CMediaType outputType_;
    bool inputSet_ = false;
    bool outputSet_ = false;
    EffectStream stream_;
};
