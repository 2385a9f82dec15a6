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
#include "Graph.h"
#include "ReverbEngine.h"
#include "ReverbFilter.h"
#include "TestSink.h"
#include "TestSource.h"
#include "Unknown.h"

// HRESULTs print as hex in failure messages.
struct Hr {
    HRESULT value;
    bool operator==(const Hr& other) const { return value == other.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Hr& hr) {
    return out << "0x" << std::hex << static_cast<unsigned long>(hr.value) << std::dec;
}
#define EXPECT_HR(expected, actual) EXPECT_EQ(Hr{static_cast<HRESULT>(expected)}, Hr{static_cast<HRESULT>(actual)})
#define ASSERT_HR(expected, actual) ASSERT_EQ(Hr{static_cast<HRESULT>(expected)}, Hr{static_cast<HRESULT>(actual)})

// Every test ends with as many live framework objects as it began.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override { liveAtStart_ = CBaseObject::ObjectsActive(); }
    void TearDown() override {
        EXPECT_EQ(liveAtStart_, CBaseObject::ObjectsActive()) << "framework objects outlived the test";
    }

    ComInit com_;
    LONG liveAtStart_ = 0;
};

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
    // The filter's output for these samples: each is one call of its own
    // frame count, reading the input from cursor while a whole frame is left,
    // the tail after that.
    std::vector<BYTE> Follow(const std::vector<ReceivedSample>& samples, const BYTE*& cursor, size_t& bytesLeft,
                             size_t first = 0, size_t count = SIZE_MAX);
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

// Runs a call on a thread of its own, so that a test can wait with a limit.
class Worker {
public:
    explicit Worker(std::function<HRESULT()> call);
    ~Worker();  // waits for the call to end
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    bool Wait(DWORD timeoutMs);
    // Gives up on a call that never ends (its thread is left behind).
    void Abandon();
    HRESULT result() const { return result_; }

private:
    static DWORD WINAPI Run(void* self);
    std::function<HRESULT()> call_;
    volatile HRESULT result_ = E_PENDING;
    HANDLE thread_;
};

// Writes or removes HKLM "SOFTWARE\Orvane GmbH\LxReverb" "BufferSwitch".
bool SetBufferSwitch(DWORD value);
void RemoveBufferSwitch();
