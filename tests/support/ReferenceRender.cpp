#include "ReferenceRender.h"

#include <evcode.h>

#include "AudioFormat.h"
#include "ComPtr.h"
#include "EffectAudio.h"
#include "Graph.h"
#include "ReverbControl.h"
#include "TestSink.h"
#include "WavFile.h"

bool ConfigureReverb(IUnknown* reverb, int stereoOutput) {
    auto control = ComPtr<IUnknown>(reverb).as<IReverbControl>(IID_IReverbControl);
    if (!control) return false;
    ReverbParamsEx record{};
    control->GetParameters(ALL_PARAMS, &record);
    record.params.decayTenths = EFFECT_DECAY_TENTHS;
    record.params.mixPercent = 60;
    record.stereoOutput = stereoOutput;
    control->SetParameter(ALL_PARAMS, &record);
    return true;
}

bool RenderWithFilter(const std::wstring& input, int stereoOutput, std::vector<BYTE>* audio, SampleLayout* layout) {
    ComPtr<IBaseFilter> reverb;
    if (FAILED(CoCreateInstance(CLSID_ReverbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reverb.putVoid())) ||
        !ConfigureReverb(reverb.get(), stereoOutput))
        return false;
    CTestSink* sink = CTestSink::Create();
    auto sinkBase = ComPtr<IBaseFilter>::adopt(sink);
    WavGraph g;
    bool ok = SUCCEEDED(g.Build(input.c_str(), reverb.get(), sinkBase.get()));
    if (ok) ok = MediaTypeLayout(sink->InputPin()->CurrentMediaType(), layout);
    LONG code = 0;
    if (ok) ok = SUCCEEDED(RunOffline(g.graph.get(), 60000, &code)) && code == EC_COMPLETE;
    if (ok) *audio = sink->AllBytes();
    DisconnectAll(reverb.get());
    if (g.parser) DisconnectAll(g.parser.get());
    if (g.source) DisconnectAll(g.source.get());
    return ok;
}

std::vector<BYTE> WriteTestWav(const std::wstring& path, const SampleLayout& layout, DWORD rate, size_t frames) {
    std::vector<BYTE> signal = TestSignal(layout, frames, 5);
    WAVEFORMATEXTENSIBLE block;
    const size_t blockBytes = WaveFormatFor(layout, rate, &block);
    if (!WriteWavWithFormat(path, &block.Format, blockBytes, signal.data(), signal.size())) signal.clear();
    return signal;
}
