#include "EditorSession.h"

#include <windows.h>
#include <control.h>
#include <evcode.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FileChecks.h"
#include "HostSetting.h"
#include "WindowPicture.h"
#include "ReverbGraph.h"
#include "SettingsFile.h"
#include "Text.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT WM_GRAPH_EVENT = WM_APP + 1;
constexpr const char* EVENT_WINDOW_CLASS = "LxHostGraphEvents";

// The graph that plays the input over and over: on completion it goes back
// to the start. Its events arrive as window messages, so the property
// frame's own message loop keeps it going.
class LoopingPlayer {
public:
    explicit LoopingPlayer(ReverbGraph& graph) : graph_(graph) {}
    ~LoopingPlayer() {
        if (events_) events_->SetNotifyWindow(0, 0, 0);
        if (window_) DestroyWindow(window_);
    }

    bool Start(std::string& error) {
        IGraphBuilder* g = graph_.Graph();
        HRESULT hr = g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control_.GetAddressOf()));
        if (SUCCEEDED(hr)) hr = g->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(events_.GetAddressOf()));
        if (SUCCEEDED(hr)) hr = g->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking_.GetAddressOf()));
        if (FAILED(hr)) {
            error = "the filter graph manager lacks its control interfaces: " + HResultText(hr);
            return false;
        }
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = EVENT_WINDOW_CLASS;
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, EVENT_WINDOW_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                  nullptr);
        if (!window_) {
            error = "cannot create a window for the graph's events";
            return false;
        }
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        events_->SetNotifyWindow(reinterpret_cast<OAHWND>(window_), WM_GRAPH_EVENT, 0);
        hr = control_->Run();
        if (FAILED(hr)) {
            error = "cannot run the graph: " + HResultText(hr);
            return false;
        }
        return true;
    }

    void Stop() {
        if (control_) control_->Stop();
    }

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_GRAPH_EVENT) {
            if (auto* self = reinterpret_cast<LoopingPlayer*>(GetWindowLongPtrA(wnd, GWLP_USERDATA)))
                self->OnEvents();
            return 0;
        }
        return DefWindowProcA(wnd, msg, wParam, lParam);
    }

    void OnEvents() {
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (events_->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            events_->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE) {
                // The tail has played out: from the top again.
                control_->Stop();
                LONGLONG start = 0;
                seeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                control_->Run();
            } else if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_USERABORT) {
                const HRESULT cause = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
                Say("lxhost: playback stopped: %s; the editor stays open\n", HResultText(cause).c_str());
                control_->Stop();
            }
        }
    }

    ReverbGraph& graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEventEx> events_;
    ComPtr<IMediaSeeking> seeking_;
    HWND window_ = nullptr;
};

// --screenshot: waits for the frame and its editor, lets the meters move for
// a while, saves the frame as PNG and closes it. Runs from a thread timer
// inside the frame's modal loop.
struct Screenshot {
    std::string path;
    DWORD started = 0;
    DWORD frameSeen = 0;
    UINT_PTR timer = 0;
    bool saved = false;
    std::string error;
};
Screenshot* g_shot = nullptr;

constexpr DWORD METERS_SETTLE_MS = 2500;
constexpr DWORD FRAME_TIMEOUT_MS = 20000;

BOOL CALLBACK FindEditor(HWND window, LPARAM found) {
    char cls[32] = {}, text[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, text, sizeof text);
    if (std::string(cls) == "LxGraphics" && std::string(text) == "Lx Vantre Reverb") {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM out) {
    if (!IsWindowVisible(window)) return TRUE;
    bool editor = false;
    EnumChildWindows(window, FindEditor, reinterpret_cast<LPARAM>(&editor));
    if (!editor) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

bool SaveWindow(HWND window, const std::string& path, std::string& error) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (SaveWindowPng(window, true, path)) return true;
    error = "cannot write '" + DisplayPath(Widen(path)) + "'";
    return false;
}

void CALLBACK TakeScreenshot(HWND, UINT, UINT_PTR, DWORD now) {
    Screenshot* shot = g_shot;
    if (!shot) return;
    HWND frame = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(&frame));
    if (!frame) {
        if (now - shot->started > FRAME_TIMEOUT_MS) {
            shot->error = "the property frame did not open";
            KillTimer(nullptr, shot->timer);
            g_shot = nullptr;
        }
        return;
    }
    if (!shot->frameSeen) shot->frameSeen = now;
    if (now - shot->frameSeen < METERS_SETTLE_MS) return;
    KillTimer(nullptr, shot->timer);
    g_shot = nullptr;
    shot->saved = SaveWindow(frame, shot->path, shot->error);
    PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int RunEditor(const HostOptions& o) {
    // The property frame is OLE's: a single-threaded apartment.
    const HRESULT ole = OleInitialize(nullptr);
    if (FAILED(ole)) return Fail("cannot start OLE: " + HResultText(ole));
    struct OleScope {
        ~OleScope() { OleUninitialize(); }
    } oleScope;

    std::string error;
    WavLayout layout;
    SampleLayout samples;
    if (!InspectInput(Widen(o.input), layout, samples, error)) return Fail(error);
    // The setting may go back where it came from, but never over the audio.
    for (const std::string* written : {&o.saveSettings, &o.screenshot}) {
        if (!written->empty() && SameFile(Widen(*written), Widen(o.input)))
            return Fail("'" + DisplayPath(Widen(*written)) + "' is the input and cannot also be written");
    }
    ReverbGraph graph;
    if (!graph.CreateFilter(error)) return Fail(error);
    if (!ConfigureFilter(o, graph, error)) return Fail(error);
    if (!graph.BuildPlayback(Widen(o.input), error)) return Fail(error);

    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    HRESULT hr = graph.Filter()->QueryInterface(IID_ISpecifyPropertyPages,
                                                reinterpret_cast<void**>(specify.GetAddressOf()));
    if (SUCCEEDED(hr)) hr = specify->GetPages(&pages);
    if (FAILED(hr)) return Fail("the filter names no property page: " + HResultText(hr));

    LoopingPlayer player(graph);
    if (!player.Start(error)) {
        CoTaskMemFree(pages.pElems);
        return Fail(error);
    }
    if (!o.quiet)
        Say("lxhost: playing %s in a loop %s; close the editor to finish\n", DisplayPath(Widen(o.input)).c_str(),
            graph.PlaysToSpeakers() ? "to the sound card" : "silently (no sound device)");

    Screenshot shot;
    if (!o.screenshot.empty()) {
        shot.path = o.screenshot;
        shot.started = GetTickCount();
        shot.timer = SetTimer(nullptr, 0, 100, TakeScreenshot);
        g_shot = &shot;
    }
    IUnknown* objects[] = {graph.Filter()};
    hr = OleCreatePropertyFrame(nullptr, 40, 40, L"Lx Vantre Reverb", 1, objects, pages.cElems, pages.pElems,
                                GetUserDefaultLCID(), 0, nullptr);
    CoTaskMemFree(pages.pElems);
    if (g_shot) {
        KillTimer(nullptr, shot.timer);
        g_shot = nullptr;
    }
    player.Stop();
    if (FAILED(hr)) return Fail("cannot open the property frame: " + HResultText(hr));

    int status = 0;
    if (!o.screenshot.empty()) {
        if (shot.saved) {
            if (!o.quiet) Say("lxhost: saved a picture of the editor in %s\n", DisplayPath(Widen(o.screenshot)).c_str());
        } else {
            status = Fail(shot.error.empty() ? "the editor closed before its picture was taken" : shot.error);
        }
    }
    if (!o.saveSettings.empty()) {
        if (!SaveSettingsFile(graph.Persist(), Widen(o.saveSettings), error)) return Fail(error);
        if (!o.quiet) Say("lxhost: saved the setting in %s\n", DisplayPath(Widen(o.saveSettings)).c_str());
    }
    graph.Close();
    return status;
}
