#pragma once
// Building and running graphs with the platform's filter graph manager.

#include <windows.h>
#include <control.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "ComInit.h"
#include "ComPtr.h"

// The platform's WAVE parser; not declared by the SDK headers we build with.
extern "C" const CLSID CLSID_LxWaveParser;  // {D51BD5A1-7548-11CF-A520-0080C77EF58A}

// COM for the calling thread for the object's lifetime; tests run in the
// multithreaded apartment unless they ask for another.
class ComInit : public CComInit {
public:
    explicit ComInit(DWORD model = COINIT_MULTITHREADED) : CComInit(model) {}
};

HRESULT CreateGraph(ComPtr<IGraphBuilder>& graph);
HRESULT AddFilter(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* name);
// File Source (Async) on path, added to the graph.
HRESULT AddFileSource(IGraphBuilder* graph, const wchar_t* path, ComPtr<IBaseFilter>& source);
// The WAVE parser, added to the graph.
HRESULT AddWaveParser(IGraphBuilder* graph, ComPtr<IBaseFilter>& parser);

// A WAV file into an effect and on into a sink, in a new graph: File Source
// (Async) -> WAVE parser -> effect -> sink, every filter added and each pair
// connected. The first failure is returned; what was made is kept in the
// object either way.
struct WavGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> parser;
    HRESULT Build(const wchar_t* path, IBaseFilter* effect, IBaseFilter* sink);
};

// The index-th pin of that direction, or null.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0);
// Connects the first output of up to the first input of down (directly, no
// intermediate filters); type may narrow the negotiation.
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* up, IBaseFilter* down, const AM_MEDIA_TYPE* type = nullptr);

// Runs without a reference clock (as fast as the filters go) until the graph
// reports completion or an error, or timeoutMs passes; then stops the graph.
// eventCode gets EC_COMPLETE, the error event, or 0 on time-out.
HRESULT RunOffline(IGraphBuilder* graph, DWORD timeoutMs, LONG* eventCode);

// A growable stream in memory.
HRESULT CreateMemoryStream(ComPtr<IStream>& stream);

// Without a graph manager: out->Connect(in, type).
HRESULT ConnectPins(IPin* out, IPin* in, const AM_MEDIA_TYPE* type = nullptr);
// Breaks every connection of the filter's pins, on both sides (pins hold
// references on their peers, so connected filters keep each other alive).
void DisconnectAll(IBaseFilter* filter);
