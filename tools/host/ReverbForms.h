#pragma once
// The reverb's three forms as lxhost runs them (--via): the filter in the
// DirectShow graph, the DMO in the same graph inside the system's DMO
// wrapper filter, and the Media Foundation transform in a media session
// (the file's source from the source resolver -> the transform -> a sample
// grabber writing the WAV file).

#include <windows.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "ReverbControl.h"
#include "ReverbGraph.h"
#include "WavFileWriter.h"

enum class ReverbForm { Filter, Dmo, Mft };

// "filter", "dmo" or "mft"; false for anything else.
bool ParseReverbForm(const std::string& text, ReverbForm* form);

// The filter, or the DMO inside the system's DMO wrapper filter, as the
// DirectShow graph's reverb.
HRESULT CreateReverbFor(ReverbForm form, IBaseFilter** filter);

class SampleSink;

// The Media Foundation pipeline, with the interface of ReverbGraph that
// lxhost's render uses.
class MftRender {
public:
    MftRender();
    ~MftRender();
    MftRender(const MftRender&) = delete;
    MftRender& operator=(const MftRender&) = delete;

    // The transform as a client finds it: MFTEnumEx, then activation.
    bool CreateFilter(std::string& error);
    IReverbControl* Control() const { return control_.Get(); }
    IPersistStream* Persist() const { return persist_.Get(); }

    // The source for input, the transform's types, the topology.
    // The file is written in fileLayout (what the input file implies).
    bool Build(const std::wstring& input, const std::wstring& outputPath, const SampleLayout& fileLayout,
               std::string& error);
    // Runs the session to the end of the presentation.
    bool Run(bool progress, RenderSummary& summary, std::string& error);
    bool WasInterrupted() const { return interrupted_; }
    // Shuts the session and the source down (the file is let go).
    void Close();

private:
    bool started_ = false;
    bool interrupted_ = false;
    Microsoft::WRL::ComPtr<IMFActivate> activate_;
    Microsoft::WRL::ComPtr<IMFTransform> transform_;
    Microsoft::WRL::ComPtr<IReverbControl> control_;
    Microsoft::WRL::ComPtr<IPersistStream> persist_;
    Microsoft::WRL::ComPtr<IMFMediaSource> source_;
    Microsoft::WRL::ComPtr<IMFMediaSink> sink_;
    Microsoft::WRL::ComPtr<IMFMediaSession> session_;
    SampleSink* grabber_ = nullptr;
    SampleLayout layout_;
    DWORD rate_ = 0;
    int64_t totalFrames_ = 0;  // for the progress bar
    std::wstring outputPath_;
};
