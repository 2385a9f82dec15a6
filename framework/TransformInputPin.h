#pragma once
// CTransformInputPin: the transform filter's input, "XForm In" with id "In".
// Hands connection questions and the streaming calls to the filter, taking
// the receive lock around Receive and EndOfStream.

#include "BaseInputPin.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    explicit CTransformInputPin(CTransformFilter* filter);

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // CheckInputType, and CheckTransform against a connected output.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* peer) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* peer) override;

private:
    CTransformFilter* transform_;
};
