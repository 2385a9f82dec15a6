#pragma once
// CTransformOutputPin: the transform filter's output, "XForm Out" with id
// "Out". Connects only after the input; proposes the filter's types; answers
// IMediaSeeking and IMediaPosition by passing them upstream of the input.

#include "BaseOutputPin.h"

class CPosPassThru;
class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
public:
    explicit CTransformOutputPin(CTransformFilter* filter);
    ~CTransformOutputPin() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Quality messages: the filter's AlterQuality, else upstream.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    CTransformFilter* transform_;
    CCritSec positionLock_;
    CPosPassThru* position_ = nullptr;
};
