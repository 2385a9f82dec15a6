#pragma once
// A small transform on the framework alone: multiplies 16-bit PCM or 32-bit
// float audio by a gain, one output sample per input sample.

#include <atomic>

#include "TransformFilter.h"

extern "C" const CLSID CLSID_LxTestGain;

class GainFilter : public CTransformFilter {
public:
    // A new filter with one reference for the caller.
    static GainFilter* Create(float gain = 1.0f);

    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT CheckInputType(const CMediaType* in) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    const AMOVIESETUP_FILTER* GetSetupData() override { return setup_; }

    // Instrumentation for tests.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> inputTypesSet{0};
    std::atomic<int> outputTypesSet{0};
    HRESULT startResult = S_OK;
    const AMOVIESETUP_FILTER* setup_ = nullptr;

private:
    explicit GainFilter(float gain);
    float gain_;
    bool isFloat_ = false;
};
