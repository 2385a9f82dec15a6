#pragma once
// The real graph: File Source (Async) -> the system's WAVE parser -> the
// reverb filter from the registered LxReverb.dll -> our WAV writer, run
// without a clock until the writer has the whole file, reverb tail included.

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "ReverbControl.h"
#include "SampleLayout.h"

class CWavWriter;

struct RenderSummary {
    SampleLayout layout;       // what was written
    DWORD rate = 0;
    uint64_t frames = 0;       // frames written
    uint64_t tailFrames = 0;   // of those, the tail after the input's end
};

class ReverbGraph {
public:
    ReverbGraph() = default;
    ~ReverbGraph();
    ReverbGraph(const ReverbGraph&) = delete;
    ReverbGraph& operator=(const ReverbGraph&) = delete;

    // Creates the reverb filter through COM, as any host finds it (or, with
    // dmo, the reverb's DMO inside the system's DMO wrapper filter).
    bool CreateFilter(std::string& error, bool dmo = false);
    IReverbControl* Control() const { return control_.Get(); }
    IPersistStream* Persist() const { return persist_.Get(); }

    // Builds the graph for input, with the writer aimed at outputPath and
    // writing the file in fileLayout.
    bool Build(const std::wstring& input, const std::wstring& outputPath, const SampleLayout& fileLayout,
               std::string& error);
    // Builds the graph for input with the system's audio renderer at the end,
    // or a null renderer where there is no sound device; either keeps the
    // graph's clock, so the audio goes at real-time pace.
    bool BuildPlayback(const std::wstring& input, std::string& error);
    bool PlaysToSpeakers() const { return speakers_; }
    IGraphBuilder* Graph() const { return graph_.Get(); }
    IBaseFilter* Filter() const { return reverb_.Get(); }

    // Runs the graph to its end; false with the reason on failure or when
    // interrupted (WasInterrupted() then tells).
    bool Run(bool progress, RenderSummary& summary, std::string& error);
    bool WasInterrupted() const { return interrupted_; }

    // Stops the graph and lets every filter but the reverb go (and with them
    // the files they hold open); the reverb's setting stays readable.
    void Close();

private:
    bool Connect(IPin* out, IPin* in, std::string& error, const std::string& what);
    // File source, WAVE parser and the reverb, connected; the reverb's output pin.
    bool BuildFront(const std::wstring& input, Microsoft::WRL::ComPtr<IPin>& reverbOut, std::string& error);

    Microsoft::WRL::ComPtr<IBaseFilter> reverb_;
    Microsoft::WRL::ComPtr<IReverbControl> control_;
    Microsoft::WRL::ComPtr<IPersistStream> persist_;
    Microsoft::WRL::ComPtr<IGraphBuilder> graph_;
    Microsoft::WRL::ComPtr<IBaseFilter> source_;
    Microsoft::WRL::ComPtr<IBaseFilter> parser_;
    Microsoft::WRL::ComPtr<IBaseFilter> renderer_;
    CWavWriter* writer_ = nullptr;
    bool speakers_ = false;
    std::string inputName_;
    bool interrupted_ = false;
};

// The input exists and is a file; else false with the reason.
bool CheckInputFile(const std::wstring& path, std::string& error);

// "16-bit PCM, stereo, 44100 Hz" and the like, for messages.
std::string DescribeAudioType(const AM_MEDIA_TYPE& type);
