/*
 * Locates the reverb editor inside a visible window on the current thread and plays a FrameScript
 * from a 150 ms thread timer. Start publishes the script through g_script and Stop clears it; only
 * that script's timer is killed. RunStep first waits until FindEditorInFrame sees the frame and
 * notes that tick's time, then runs one step per tick. After each step it reads the whole record
 * back through the control and files the step's name if its check added test-result parts. Once
 * the steps are done and 1.5 s have passed, it checks the input meter, stops and posts Cancel to
 * the frame.
 */
#include "PropertyFrame.h"

#include <cstring>

#include <gtest/gtest.h>

#include "ClassRegistry.h"
#include "ControlHarness.h"

namespace {

BOOL CALLBACK FindEditor(HWND window, LPARAM found) {
    char cls[32] = {}, text[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, text, sizeof text);
    // The editor is matched by class and window title; returning FALSE ends the enumeration at the
    // first match.
    if (std::strcmp(cls, "LxGraphics") == 0 && std::strcmp(text, "Lx Vantre Reverb") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM found) {
    HWND editor = nullptr;
    // Only visible top-level windows are searched, so a hidden window holding an editor is
    // skipped.
    if (IsWindowVisible(window)) EnumChildWindows(window, FindEditor, reinterpret_cast<LPARAM>(&editor));
    if (!editor) return TRUE;
    reinterpret_cast<HWND*>(found)[0] = window;
    reinterpret_cast<HWND*>(found)[1] = editor;
    return FALSE;
}

FrameScript* g_script = nullptr;

// The number of result parts grows when an expectation inside a step's check records a failure.
int TestParts() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

void CALLBACK RunStep(HWND, UINT, UINT_PTR, DWORD now) {
    FrameScript* s = g_script;
    if (!s) return;
    if (!s->frame) {
        FindEditorInFrame(&s->frame, &s->editor);
        s->opened = now;
        return;
    }
    if (s->next < s->steps.size()) {
        const FrameStep& step = s->steps[s->next++];
        step.act(s->editor);
        ReverbParamsEx record{};
        s->control->GetParameters(ALL_PARAMS, &record);
        const int before = TestParts();
        step.check(record);
        if (TestParts() != before) s->failures.push_back(step.name);
        return;
    }
    // The audio has been flowing all along: the input meter is lit.
    if (now - s->opened < 1500) return;
    s->metersLit = InputMeterLit(s->editor, GetModuleHandleW(BuiltLibraryPath(L"..\\..").c_str()));
    s->Stop();
    PostMessageA(s->frame, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

void FrameScript::Start() {
    g_script = this;
    timer = SetTimer(nullptr, 0, 150, RunStep);
}

void FrameScript::Stop() {
    if (g_script == this) KillTimer(nullptr, timer);
    if (g_script == this) g_script = nullptr;
}

bool FindEditorInFrame(HWND* frame, HWND* editor) {
    HWND found[2] = {};
    EnumThreadWindows(GetCurrentThreadId(), FindFrame, reinterpret_cast<LPARAM>(found));
    *frame = found[0];
    *editor = found[1];
    return found[0] != nullptr;
}

void Click(HWND control, int x, int y) {
    // A press then a release at the same point, both sent synchronously so the control has handled
    // the click on return.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void KeyOn(HWND control, WPARAM vk) { SendMessageA(control, WM_KEYDOWN, vk, 1); }

bool InputMeterLit(HWND editor, HMODULE library) {
    HBITMAP unlit = LoadBitmapA(library, MAKEINTRESOURCEA(107));
    // The meter counts as lit when any pixel of its capture differs from the unlit bitmap.
    const bool lit = Differences(Capture(GetDlgItem(editor, 101)), BitmapPixels(unlit)) > 0;
    DeleteObject(unlit);
    return lit;
}
