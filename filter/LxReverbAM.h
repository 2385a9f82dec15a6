#pragma once
// The reverb part of the filter: the current setting, the one engine, the
// IReverbControl operations the editor calls, and the block processing that
// the filter's sample path runs on each piece of audio.
//
// Locks. paramLock guards the record, its two flags, the window slot and the
// format pointers; it is held only for short copies, for the engine's apply
// (SetParameter), for the peak reads (GetLevels) and for a restart of the
// engine, never across a block. The engine has no lock of its own, and an
// apply or a peak read from the editor must not run while a block is
// processed, so engineLock (private to this part) serialises every engine
// call: the streaming side holds it around each processFloat/processPcm16
// (one per Process call) and around a restart's reinitialise + apply; the
// editor side takes it inside paramLock. For a block the streaming side
// takes its snapshot under paramLock and lets go before it takes engineLock;
// a restart holds paramLock from its snapshot to its apply, so that no
// SetParameter falls between them. The order paramLock -> engineLock is
// never inverted and a block always runs on one consistent set of
// coefficients.

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <cstdint>

#include "CritSec.h"
#include "ReverbControl.h"
#include "ReverbEngine.h"
#include "ReverbParams.h"

enum ProcessMode {
    PROCESS_DISCONTINUITY = 0,  // first piece of a sample flagged as a discontinuity
    PROCESS_CONTINUE = 1,       // any other piece of input
    PROCESS_DRAIN = 2,          // end of stream: no input, the tail
};

class LxReverbAM : public IReverbControl {
public:
    LxReverbAM();
    virtual ~LxReverbAM();
    LxReverbAM(const LxReverbAM&) = delete;
    LxReverbAM& operator=(const LxReverbAM&) = delete;

    // False when the engine could not be built; the filter is then unusable.
    bool HasEngine() const { return engine != nullptr; }

    // IReverbControl (IUnknown is the filter's).
    HRESULT STDMETHODCALLTYPE RegisterNotifyWindow(HWND window, int remove) override;
    HRESULT STDMETHODCALLTYPE GetMediaFormat(WAVEFORMATEX* format, int pin) override;
    HRESULT STDMETHODCALLTYPE GetStereoOutput(int* stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetStereoOutput(int stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetParameter(ParamId id, const ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetParameters(ParamId id, ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetLevels(float* inputPeaks, int inputCount, float* outputPeaks,
                                        int outputCount) override;

    // Streaming thread. in is null and inFrames may be null when draining;
    // the counts go in as what is available and come back as what was
    // consumed and produced. S_FALSE: the tail has finished.
    HRESULT Process(ProcessMode mode, const int16_t* in, LONG* inFrames, int16_t* out, LONG* outFrames);
    HRESULT Process(ProcessMode mode, const float* in, LONG* inFrames, float* out, LONG* outFrames);

    // Stopped to paused: the engine for the connected rate and channels, and
    // the whole record. E_OUTOFMEMORY when the engine cannot get its memory.
    HRESULT StartStreaming(const WAVEFORMATEX* input, const WAVEFORMATEX* output);
    HRESULT StopStreaming();
    // The engine afresh for these formats with the record in force, as one
    // step with respect to SetParameter. E_OUTOFMEMORY as StartStreaming.
    HRESULT RestartEngine(const WAVEFORMATEX* input, const WAVEFORMATEX* output);
    // Output buffers from the request (already the input side's), forced to
    // 32768 bytes by "BufferSwitch"; fewer than 8192 bytes granted is E_FAIL.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request);

    // Tests only: called in RestartEngine between taking the snapshot of the
    // record and restarting the engine with it.
    static void (*startStreamingGap)(void* context);
    static void* startStreamingGapContext;

    // 0 when the channel counts fit the current stereoOutput, 1 when not.
    int CheckChannels(const WAVEFORMATEX* input, const WAVEFORMATEX* output);
    // Channels, block align and byte rate of the output this filter wants.
    void BuildOutputFormat(WAVEFORMATEX* format);
    // Copies the record; returns whether it changed since the last snapshot.
    int TakeSnapshot(ReverbParamsEx* record);
    // Posts WM_REVERB_FORMAT for a pin (0 input, 1 output) to the editor.
    void NotifyFormatChange(int direction);

protected:
    // Sends WM_REVERB_PARAMS to the registered window (paramLock not held).
    void NotifyParamsLoaded();
    bool IsDirtyFlagSet();
    void SetDirtyFlag(bool dirtyNow);
    ReverbParamsEx CurrentParams();

    CCritSec paramLock;
    ReverbParamsEx params;
    int32_t paramsChanged = 1;
    int32_t dirty = 0;
    HWND notifyWindow[1] = {nullptr};
    // The filter's copies of the connected formats, once a pin's type is set.
    const WAVEFORMATEX* inFormat = nullptr;
    const WAVEFORMATEX* outFormat = nullptr;
    int64_t tailRemaining = 0;
    ReverbEngine* engine = nullptr;
    uint32_t bufferSwitch = 0;

private:
    template <class Sample>
    HRESULT ProcessBlock(ProcessMode mode, const Sample* in, LONG* inFrames, Sample* out, LONG* outFrames,
                         bool endTailOnChange);
    void RunEngine(const int16_t* in, LONG frames, int16_t* out);
    void RunEngine(const float* in, LONG frames, float* out);

    CCritSec engineLock;
};
