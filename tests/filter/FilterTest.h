#pragma once
// Shared pieces of the reverb filter tests: the fixture, a graph of test
// source -> reverb -> test sink in the platform's graph manager, the engine
// driven directly as the reference, debug string capture and an editor-like
// notification window.

#include <windows.h>
#include <mmreg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AudioTypes.h"
#include "ComPtr.h"
#include "FactoryPresets.h"
#include "FrameworkTest.h"
#include "Graph.h"
#include "ReverbEngine.h"
#include "ReverbFilter.h"
#include "TestSink.h"
#include "TestSource.h"
#include "Worker.h"

using FilterTest = FrameworkTest;

// A new filter through its create function; filter gets the object itself.
ComPtr<IBaseFilter> CreateReverb(ReverbFilter** filter = nullptr);

// Test source -> reverb -> test sink, all added to one filter graph; the
// source asks for 2 buffers of 16384 bytes unless told otherwise.
class ReverbRig {
public:
    explicit ReverbRig(const CMediaType& inputType);
    ~ReverbRig();
    ReverbRig(const ReverbRig&) = delete;
    ReverbRig& operator=(const ReverbRig&) = delete;

    HRESULT ConnectInput();
    HRESULT ConnectOutput(const AM_MEDIA_TYPE* type = nullptr);
    HRESULT Connect();
    // Through the graph manager; samples are then pushed from the test thread.
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Push(const TestBuffer& buffer) { return source->Push(buffer); }
    HRESULT EndOfStream() { return source->OutputPin()->DeliverEndOfStream(); }

    IReverbControl* control() { return reverb; }
    const WAVEFORMATEX& inputFormat();
    const WAVEFORMATEX& outputFormat();

    ComPtr<IGraphBuilder> graph;
    ComPtr<CTestSource> source;
    ReverbFilter* reverb = nullptr;
    ComPtr<IBaseFilter> reverbBase;
    ComPtr<CTestSink> sink;

private:
    WAVEFORMATEX in_ = {};
    WAVEFORMATEX out_ = {};
};

// Interleaved test signals, as bytes in the given format (tag 1 or 3).
std::vector<BYTE> Signal(WORD tag, WORD channels, size_t frames, uint32_t seed = 1);
// A buffer of those bytes with times and flags.
TestBuffer Buffer(const std::vector<BYTE>& bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                  bool discontinuity = false);

// The engine as the filter drives it: built for 44100 Hz stereo with preset
// 0, then re-initialised for the connection and given the record whole.
class ReferenceEngine {
public:
    ReferenceEngine(WORD tag, DWORD rate, WORD inChannels, WORD outChannels,
                    const ReverbParams& params = FactoryPresets[0]);
    // One Process call's output; in null: no input (the tail).
    std::vector<BYTE> Process(const BYTE* in, LONG frames);
    // The filter's output for these samples of the input: each is one call of
    // its own frame count, reading the input while a whole frame is left, the
    // tail after that.
    std::vector<BYTE> Follow(const std::vector<ReceivedSample>& samples, const std::vector<BYTE>& input);
    ReverbEngine& engine() { return engine_; }
    LONG inBlock() const { return inBlock_; }
    LONG outBlock() const { return outBlock_; }

private:
    ReverbEngine engine_;
    WORD tag_;
    LONG inBlock_;
    LONG outBlock_;
};

// Collects the process's debug strings (OutputDebugStringA) while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::vector<std::string> Messages();
    int Count(const std::string& message);
    void Clear();

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info);
    void* handle_;
};

// A window that records the WM_COMMAND notifications it gets.
class NotifyWindow {
public:
    struct Command {
        WPARAM wParam;
        bool hasRecord;
        ReverbParamsEx record;
    };
    NotifyWindow();
    ~NotifyWindow();
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;
    HWND handle() const { return window_; }
    // Dispatches what was posted to this thread.
    void Pump();
    void Destroy();
    std::vector<Command> commands;
    // Called on the window's thread for each WM_COMMAND, after recording it.
    std::function<void(const Command&)> onCommand;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// Writes or removes HKLM "SOFTWARE\Orvane GmbH\LxReverb" "BufferSwitch".
bool SetBufferSwitch(DWORD value);
void RemoveBufferSwitch();
