#pragma once
// The reverb as a Media Foundation transform (synchronous, one input and one
// output stream, audio effect): the processing core behind IMFTransform.
// ProcessInput holds the sample's buffer until ProcessOutput has consumed
// it, each ProcessOutput filling the caller's sample with all it can; DRAIN
// ends the stream and the tail follows, FLUSH drops both. The editor's
// interface, the property page list and the persisted setting are the
// core's.

#include <windows.h>
#include <mftransform.h>

#include "CritSec.h"
#include "EffectStream.h"
#include "LxReverbAM.h"
#include "Unknown.h"

class ReverbMft : public CUnknown, public IMFTransform, public LxReverbAM {
public:
    // The class factory's create function (see CFactoryTemplate).
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMFTransform
    HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* inputMin, DWORD* inputMax, DWORD* outputMin,
                                              DWORD* outputMax) override;
    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputs, DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD inputSize, DWORD* inputs, DWORD outputSize,
                                           DWORD* outputs) override;
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD id, MFT_INPUT_STREAM_INFO* info) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) override;
    HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override;
    HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD id, IMFAttributes** attributes) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD id, IMFAttributes** attributes) override;
    HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD id) override;
    HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD count, DWORD* ids) override;
    HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD id, IMFMediaType* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD id, IMFMediaType* type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD id, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD id, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD id, DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) override;
    HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG lower, LONGLONG upper) override;
    HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD id, IMFMediaEvent* event) override;
    HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD id, IMFSample* sample, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* samples,
                                            DWORD* status) override;

private:
    explicit ReverbMft(IUnknown* outer);
    ~ReverbMft() override;

    // A stream's format as the core reads it (0 input, 1 output).
    struct Format {
        bool set = false;
        WAVEFORMATEXTENSIBLE block = {};
        size_t bytes = 0;
    };
    HRESULT TakeFormat(int direction, const WAVEFORMATEXTENSIBLE& block, size_t bytes);
    // A new media type describing a format.
    static HRESULT TypeFor(const WAVEFORMATEX* format, size_t bytes, IMFMediaType** type);
    bool TypesSet() const { return input_.set && output_.set; }

    // Guards the formats and the stream; the core guards its own setting.
    CCritSec streamLock_;
    Format input_;
    Format output_;
    EffectStream stream_;
};
