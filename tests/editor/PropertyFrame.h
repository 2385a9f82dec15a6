#pragma once
// Finding and driving the editor inside the platform's property frame
// (OleCreatePropertyFrame), from a timer on the frame's own thread.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ReverbControl.h"

// The frame window and the editor page window in it, once the frame shows
// them on this thread; false until then.
bool FindEditorInFrame(HWND* frame, HWND* editor);

// A click on a control, at a point of its own.
void Click(HWND control, int x, int y);
// A key pressed on a control.
void KeyOn(HWND control, WPARAM vk);

// Whether the editor's input meter (control 101) shows anything but its
// unlit picture (bitmap 107 of the library).
bool InputMeterLit(HWND editor, HMODULE library);

// One user action on the open editor and what the object must then hold.
struct FrameStep {
    const char* name;
    std::function<void(HWND editor)> act;
    std::function<void(const ReverbParamsEx& record)> check;
};

// Steps run one per timer tick (150 ms) on the frame's thread once the
// frame shows the editor; 1.5 s after it opened the input meter is looked
// at and the frame is closed with Cancel.
struct FrameScript {
    std::vector<FrameStep> steps;
    IReverbControl* control = nullptr;  // the object's, read after every step
    size_t next = 0;
    HWND frame = nullptr;
    HWND editor = nullptr;
    DWORD opened = 0;
    bool metersLit = false;
    std::vector<std::string> failures;  // steps whose checks failed
    UINT_PTR timer = 0;

    // Before the frame is opened on this thread, and after it has closed.
    void Start();
    void Stop();
};
