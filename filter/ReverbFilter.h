#pragma once
// The reverb filter: the processing core as a DirectShow transform filter,
// one audio input, one audio output. Replaces the transform base's
// one-in/one-out sample path with its own: an input sample is spread over as
// many output buffers as it needs, and after end of stream the tail is
// played out before the end of stream goes downstream. The editor's
// interface, the property page list and the persisted setting are the
// core's.

#include <windows.h>
#include <mmreg.h>
#include <ocidl.h>
#include <strmif.h>

#include "LxReverbAM.h"
#include "TransformFilter.h"

class ReverbFilter : public CTransformFilter, public LxReverbAM {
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

    // IPersist, of the filter and of the stream persistence alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

private:
    explicit ReverbFilter(IUnknown* outer);
    ~ReverbFilter() override;

    // Takes a media type attached to the sample as the input's from now on.
    HRESULT TakeSampleType(IMediaSample* sample);

    // "BufferSwitch" from the registry: output buffers of 32768 bytes.
    uint32_t bufferSwitch = 0;
};
