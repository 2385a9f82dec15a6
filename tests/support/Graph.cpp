#include "Graph.h"

#include <evcode.h>
#include <uuids.h>

extern "C" const CLSID CLSID_LxWaveParser = {
    0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};

HRESULT CreateGraph(ComPtr<IGraphBuilder>& graph) {
    return CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
}

HRESULT AddFilter(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* name) {
    return graph->AddFilter(filter, name);
}

HRESULT AddFileSource(IGraphBuilder* graph, const wchar_t* path, ComPtr<IBaseFilter>& source) {
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  source.putVoid());
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(source.get(), L"File Source");
    if (FAILED(hr)) return hr;
    auto file = source.as<IFileSourceFilter>(IID_IFileSourceFilter);
    if (!file) return E_NOINTERFACE;
    return file->Load(path, nullptr);
}

HRESULT AddWaveParser(IGraphBuilder* graph, ComPtr<IBaseFilter>& parser) {
    HRESULT hr = CoCreateInstance(CLSID_LxWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  parser.putVoid());
    if (FAILED(hr)) return hr;
    return graph->AddFilter(parser.get(), L"Wave Parser");
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return {};
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.put(), nullptr) != S_OK) return {};
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && index-- == 0) return pin;
    }
}

HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* up, IBaseFilter* down, const AM_MEDIA_TYPE* type) {
    ComPtr<IPin> out = PinOf(up, PINDIR_OUTPUT);
    ComPtr<IPin> in = PinOf(down, PINDIR_INPUT);
    if (!out || !in) return VFW_E_NOT_FOUND;
    return graph->ConnectDirect(out.get(), in.get(), type);
}

HRESULT RunOffline(IGraphBuilder* graph, DWORD timeoutMs, LONG* eventCode) {
    *eventCode = 0;
    auto filter = ComPtr<IGraphBuilder>(graph).as<IMediaFilter>(IID_IMediaFilter);
    auto control = ComPtr<IGraphBuilder>(graph).as<IMediaControl>(IID_IMediaControl);
    auto events = ComPtr<IGraphBuilder>(graph).as<IMediaEvent>(IID_IMediaEvent);
    if (!filter || !control || !events) return E_NOINTERFACE;
    HRESULT hr = filter->SetSyncSource(nullptr);
    if (FAILED(hr)) return hr;
    hr = control->Run();
    if (FAILED(hr)) return hr;
    LONG code = 0;
    hr = events->WaitForCompletion(static_cast<LONG>(timeoutMs), &code);
    *eventCode = SUCCEEDED(hr) ? code : 0;
    HRESULT stopped = control->Stop();
    if (hr == E_ABORT) return VFW_E_TIMEOUT;
    return FAILED(hr) ? hr : stopped;
}

HRESULT CreateMemoryStream(ComPtr<IStream>& stream) { return CreateStreamOnHGlobal(nullptr, TRUE, stream.put()); }

HRESULT ConnectPins(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) { return out->Connect(in, type); }

void DisconnectAll(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put()))) return;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.put(), nullptr) != S_OK) return;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.put())) && peer) peer->Disconnect();
        pin->Disconnect();
    }
}

HRESULT WavGraph::Build(const wchar_t* path, IBaseFilter* effect, IBaseFilter* sink) {
    HRESULT hr = CreateGraph(graph);
    if (SUCCEEDED(hr)) hr = AddFileSource(graph.get(), path, source);
    if (SUCCEEDED(hr)) hr = AddWaveParser(graph.get(), parser);
    if (SUCCEEDED(hr)) hr = AddFilter(graph.get(), effect, L"Reverb");
    if (SUCCEEDED(hr)) hr = AddFilter(graph.get(), sink, L"Sink");
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), source.get(), parser.get());
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), parser.get(), effect);
    if (SUCCEEDED(hr)) hr = ConnectFilters(graph.get(), effect, sink);
    return hr;
}
