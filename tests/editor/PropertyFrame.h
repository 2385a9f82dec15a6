#pragma once
// Finding and driving the editor inside the platform's property frame
// (OleCreatePropertyFrame), from a timer on the frame's own thread.

#include <windows.h>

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
