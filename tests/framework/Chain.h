#pragma once
// Test source -> gain transform -> test sink, connected pin to pin and driven
// directly (no graph manager), so each filter's state can be set alone.

#include "FrameworkTest.h"
#include "GainFilter.h"
#include "TestSink.h"
#include "TestSource.h"
#include "TransformInputPin.h"
#include "TransformOutputPin.h"

struct Chain {
    explicit Chain(const CMediaType& type, float gain = 1.0f)
        : source(ComPtr<CTestSource>::adopt(CTestSource::Create(type))),
          gain(ComPtr<GainFilter>::adopt(GainFilter::Create(gain))),
          sink(ComPtr<CTestSink>::adopt(CTestSink::Create())) {}

    ~Chain() {
        Stop();
        DisconnectAll(gain.get());
    }

    IPin* GainIn() { return gain->GetPin(0); }
    IPin* GainOut() { return gain->GetPin(1); }

    HRESULT ConnectInput() { return ConnectPins(source->OutputPin(), GainIn()); }
    HRESULT ConnectOutput() { return ConnectPins(GainOut(), sink->InputPin()); }
    HRESULT Connect() {
        HRESULT hr = ConnectInput();
        return FAILED(hr) ? hr : ConnectOutput();
    }

    // Downstream first, as a graph manager does.
    HRESULT Pause() {
        HRESULT hr = sink->Pause();
        if (SUCCEEDED(hr)) hr = gain->Pause();
        if (SUCCEEDED(hr)) hr = source->Pause();
        return hr;
    }
    void Stop() {
        sink->Stop();
        gain->Stop();
        source->Stop();
    }

    ComPtr<CTestSource> source;
    ComPtr<GainFilter> gain;
    ComPtr<CTestSink> sink;
};
