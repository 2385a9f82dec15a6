#pragma once
// The reverb's processing core, which the filter, the DMO and the Media
// Foundation transform each wrap: the current setting, the one engine and
// its format driver, the tail after the end of a stream, the levels, the
// editor's window, and the three interfaces every form shares:
// IReverbControl, the 168-byte IPersistStream and ISpecifyPropertyPages
// (the same property page). IUnknown is the adapter's.
//
// Locks. paramLock guards the record, its two flags, the window slot and the
// formats; it is held only for short copies, for the engine's apply
// (SetParameter), for the peak reads (GetLevels) and for a restart of the
// engine, never across a block. The engine has no lock of its own, and an
// apply or a peak read from the editor must not run while a block is
// processed, so engineLock (private to this part) serialises every engine
// call: the streaming side holds it around each block (one per Process
// call) and around a restart's reinitialise + apply; the editor side takes
// it inside paramLock. For a block the streaming side takes its snapshot
// under paramLock and lets go before it takes engineLock; a restart holds
// paramLock from its snapshot to its apply, so that no SetParameter falls
// between them. The order paramLock -> engineLock is never inverted and a
// block always runs on one consistent set of coefficients.

#include <windows.h>
#include <mmreg.h>
#include <ocidl.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <cstddef>
#include <cstdint>

#include "CritSec.h"
#include "FormatDriver.h"
#include "MediaType.h"
#include "ReverbControl.h"
#include "ReverbEngine.h"
#include "ReverbParams.h"
#include "SampleLayout.h"

enum ProcessMode {
    PROCESS_DISCONTINUITY = 0,  // first piece of a sample flagged as a discontinuity
    PROCESS_CONTINUE = 1,       // any other piece of input
    PROCESS_DRAIN = 2,          // end of stream: no input, the tail
};

class LxReverbAM : public IReverbControl, public IPersistStream, public ISpecifyPropertyPages {
public:
    // classId: what IPersistStream reports, the adapter's own class.
    explicit LxReverbAM(const CLSID& classId);
    virtual ~LxReverbAM();
    LxReverbAM(const LxReverbAM&) = delete;
    LxReverbAM& operator=(const LxReverbAM&) = delete;

    // False when the engine could not be built; the object is then unusable.
    bool HasEngine() const { return engine != nullptr && driver.ready(); }

    // IReverbControl, IPersistStream or ISpecifyPropertyPages of this
    // object with a reference taken (through the adapter's IUnknown), or
    // E_NOINTERFACE for any other interface.
    HRESULT QueryReverbInterface(REFIID iid, void** out);

    // IReverbControl
    HRESULT STDMETHODCALLTYPE RegisterNotifyWindow(HWND window, int remove) override;
    HRESULT STDMETHODCALLTYPE GetMediaFormat(WAVEFORMATEX* format, int pin) override;
    HRESULT STDMETHODCALLTYPE GetStereoOutput(int* stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetStereoOutput(int stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetParameter(ParamId id, const ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetParameters(ParamId id, ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetLevels(float* inputPeaks, int inputCount, float* outputPeaks,
                                        int outputCount) override;

    // IPersistStream: 168 bytes, size, interface tag, record.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, WINBOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

    // ISpecifyPropertyPages: the editor.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // Formats. A stream format (direction 0 input, 1 output) is kept as the
    // 18-byte normalised copy that GetMediaFormat reports and as the layout
    // the driver runs. VFW_E_TYPE_NOT_ACCEPTED for a block that is not PCM
    // or float. Nothing is posted to the editor: NotifyFormatChange.
    HRESULT SetStreamFormat(int direction, const WAVEFORMATEX* format, size_t bytes);
    // The output this setting wants for the stored input: channels, block
    // align, byte rate and, for an extensible block, the channel mask.
    void BuildOutputFormat(WAVEFORMATEX* format, size_t bytes);
    // The one output type offered for an input type: a copy of it with the
    // format BuildOutputFormat gives. E_UNEXPECTED without a format block.
    HRESULT ProposeOutputType(const AM_MEDIA_TYPE& input, CMediaType* type);
    // 0 when the channel counts fit the current stereoOutput, 1 when not.
    int CheckChannels(const WAVEFORMATEX* input, const WAVEFORMATEX* output);
    int CurrentStereoOutput();

    // Streaming. in is null and inFrames may be null when draining; the
    // counts go in as what is available and come back as what was consumed
    // and produced, in frames of the stored formats. S_FALSE: the tail has
    // finished.
    HRESULT Process(ProcessMode mode, const BYTE* in, LONG* inFrames, BYTE* out, LONG* outFrames);
    // Stopped to paused: the engine for the stored formats and the whole
    // record. E_OUTOFMEMORY when the engine cannot get its memory.
    HRESULT StartStreaming();
    // The same for two plain formats of the engine's own sample formats.
    HRESULT StartStreaming(const WAVEFORMATEX* input, const WAVEFORMATEX* output);
    HRESULT StopStreaming();
    // The engine afresh for the stored formats with the record in force, as
    // one step with respect to SetParameter. E_OUTOFMEMORY as StartStreaming.
    HRESULT RestartEngine();
    // Forgets the tail still to play (a host's flush).
    void DropTail();
    // The tail still to play after the end of the stream, in frames.
    int64_t TailRemaining() const { return tailRemaining; }

    // Tests only: called in RestartEngine between taking the snapshot of the
    // record and restarting the engine with it.
    static void (*startStreamingGap)(void* context);
    static void* startStreamingGapContext;

    // Copies the record; returns whether it changed since the last snapshot.
    int TakeSnapshot(ReverbParamsEx* record);
    // Posts WM_REVERB_FORMAT for a pin (0 input, 1 output) to the editor.
    void NotifyFormatChange(int direction);

protected:
    // Sends WM_REVERB_PARAMS to the registered window (paramLock not held).
    void NotifyParamsLoaded();
    ReverbParamsEx CurrentParams();

    CCritSec paramLock;
    ReverbParamsEx params;
    int32_t paramsChanged = 1;
    int32_t dirty = 0;
    HWND notifyWindow[1] = {nullptr};
    // The connected formats, once a pin's type is set: the copies GetMediaFormat
    // reports, and what the driver runs.
    WAVEFORMATEX inputFormat = {};
    WAVEFORMATEX outputFormat = {};
    SampleLayout inputLayout;
    SampleLayout outputLayout;
    const WAVEFORMATEX* inFormat = nullptr;
    const WAVEFORMATEX* outFormat = nullptr;
    int64_t tailRemaining = 0;
    ReverbEngine* engine = nullptr;

private:
    HRESULT Restart(const SampleLayout& input, const SampleLayout& output, DWORD rate);

    const CLSID classId;
    CCritSec engineLock;
    FormatDriver driver;
};
