#pragma once
// The reverb filter: one audio input, one audio output, one engine between
// them. Replaces the transform base's one-in/one-out sample path with its
// own: an input sample is spread over as many output buffers as it needs,
// and after end of stream the tail is played out before the end of stream
// goes downstream. Carries the editor's interface, the property page list
// and the persisted setting.

#include <windows.h>
#include <mmreg.h>
#include <ocidl.h>
#include <strmif.h>

#include "LxReverbAM.h"
#include "TransformFilter.h"

class ReverbFilter : public CTransformFilter,
                     public LxReverbAM,
                     public ISpecifyPropertyPages,
                     public IPersistStream {
public:
    // The class factory's create function: the non-delegating side of a new
    // filter (no reference taken yet), or null with E_OUTOFMEMORY in *result.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    const AMOVIESETUP_FILTER* GetSetupData() override;

    // Not used: Receive is the filter's own.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IPersist (of the filter and of the stream persistence)
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IPersistStream: 168 bytes, size, interface tag, record.
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, WINBOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

private:
    explicit ReverbFilter(IUnknown* outer);
    ~ReverbFilter() override;

    // Takes a media type attached to the sample as the input's from now on.
    HRESULT TakeSampleType(IMediaSample* sample);
    // Each call processes one piece in the input's sample format.
    HRESULT ProcessPiece(ProcessMode mode, const BYTE* in, LONG* inFrames, BYTE* out, LONG* outFrames);

    WAVEFORMATEX inputFormat = {};
    WAVEFORMATEX outputFormat = {};
};
