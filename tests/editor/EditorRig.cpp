/*
 * Test fixture for a reverb property page. SetUp swaps the page's help and menu-tracking hooks for
 * recorders that write to the globals below, makes a reverb filter, and wraps its control
 * interface in a RecordingControl. Create, Connect and Activate then drive the page the way a
 * property sheet does, and the helpers send the editor the WM_COMMAND, WM_MOUSEWHEEL and WM_NOTIFY
 * messages its controls would send. TearDown closes the page, checks that no references leaked,
 * and restores the hooks. For value entry boxes, ScriptNextEntry arms a thread timer that finds
 * the box inside its own loop, records what it shows, and then answers it.
 */
#include "EditorRig.h"

#include <cstring>

#include "Graph.h"

#include "LxDial.h"
#include "LxSlider.h"

std::vector<HelpCall> g_helpCalls;
BOOL g_helpAnswer = TRUE;
std::vector<HMENU> g_trackedMenus;
std::vector<int> g_menuAnswers;
std::function<void()> g_whileMenuOpen;

namespace {

// Stands in for ContextHelp::winHelp; a null file is stored as an empty string so tests can
// compare it directly.
BOOL WINAPI RecordHelp(HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
    g_helpCalls.push_back({window, file ? file : "", command, data});
    return g_helpAnswer;
}

// Stands in for the page's menu tracker; position and owner are ignored. g_whileMenuOpen runs
// before the answer is taken, and answers are consumed first in, first out: with {5, 7} the calls
// return 5, then 7, then 0.
int AnswerMenu(HMENU menu, int, int, HWND) {
    g_trackedMenus.push_back(menu);
    if (g_whileMenuOpen) g_whileMenuOpen();
    if (g_menuAnswers.empty()) return 0;
    const int answer = g_menuAnswers.front();
    g_menuAnswers.erase(g_menuAnswers.begin());
    return answer;
}

}  // namespace

// Maps the control's current position back to a value through the control's own mapping, rather
// than reading its last reported Value().
float Shown(const LxSlider* slider) { return slider->PositionToValue(slider->Position()); }
float Shown(const LxDial* dial) { return dial->PositionToValue(dial->Position()); }

// Only IUnknown and IReverbControl are answered, both with the same pointer. The AddRef balances
// the caller's later Release; TearDown expects the count to be back at 1.
HRESULT STDMETHODCALLTYPE RecordingControl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IReverbControl)) {
        *out = static_cast<IReverbControl*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The call is recorded before it is forwarded, so it is seen even when the filter fails it.
HRESULT STDMETHODCALLTYPE RecordingControl::RegisterNotifyWindow(HWND window, int remove) {
    registrations.push_back({window, remove});
    return target_->RegisterNotifyWindow(window, remove);
}
HRESULT STDMETHODCALLTYPE RecordingControl::GetMediaFormat(WAVEFORMATEX* format, int pin) {
    return target_->GetMediaFormat(format, pin);
}
HRESULT STDMETHODCALLTYPE RecordingControl::GetStereoOutput(int* stereoOutput) {
    return target_->GetStereoOutput(stereoOutput);
}
HRESULT STDMETHODCALLTYPE RecordingControl::SetStereoOutput(int stereoOutput) {
    stereoOutputs.push_back(stereoOutput);
    return target_->SetStereoOutput(stereoOutput);
}
// Only the id is recorded; the record's contents go to the filter unseen.
HRESULT STDMETHODCALLTYPE RecordingControl::SetParameter(ParamId id, const ReverbParamsEx* record) {
    sent.push_back(id);
    return target_->SetParameter(id, record);
}
HRESULT STDMETHODCALLTYPE RecordingControl::GetParameters(ParamId id, ReverbParamsEx* record) {
    return target_->GetParameters(id, record);
}
// With fakeLevels set, the filter is not called and at most two channels per side are written; for
// example, inCount 1 fills only in[0].
HRESULT STDMETHODCALLTYPE RecordingControl::GetLevels(float* in, int inCount, float* out, int outCount) {
    if (!fakeLevels) return target_->GetLevels(in, inCount, out, outCount);
    for (int i = 0; i < inCount && i < 2; ++i) in[i] = levelsIn[i];
    for (int i = 0; i < outCount && i < 2; ++i) out[i] = levelsOut[i];
    return S_OK;
}

// The globals are reset so that leftover menu answers or help calls from an earlier test cannot
// leak into this one.
void EditorTest::SetUp() {
    FrameworkTest::SetUp();
    g_helpCalls.clear();
    g_helpAnswer = TRUE;
    g_trackedMenus.clear();
    g_menuAnswers.clear();
    g_whileMenuOpen = nullptr;
    savedHelp_ = ContextHelp::winHelp;
    savedTracker_ = ReverbEditorPage::trackMenu;
    ContextHelp::winHelp = RecordHelp;
    ReverbEditorPage::trackMenu = AnswerMenu;

    HRESULT hr = S_OK;
    CUnknown* made = ReverbFilter::CreateInstance(nullptr, &hr);
    ASSERT_NE(nullptr, made);
    reverb_ = static_cast<ReverbFilter*>(made);
    // filter_ holds the fixture's reference, while reverb_ is a raw pointer into the same object.
    made->NonDelegatingQueryInterface(IID_IBaseFilter, filter_.putVoid());
    // The recorder starts at one reference, owned by the fixture; TearDown deletes it rather than
    // releasing it.
    control_ = new RecordingControl(static_cast<IReverbControl*>(reverb_));
    // Hidden unless a test shows it: destroying a shown top-level window is slow under Xvfb.
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 560, 260, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, host_);
}

// Close must run while host_ still exists, because it deactivates the page's windows. Pump then
// lets the messages from destruction finish before the page's release of the control is checked.
void EditorTest::TearDown() {
    Close();
    if (host_) DestroyWindow(host_);
    Pump();
    if (control_) {
        EXPECT_EQ(1, control_->refs()) << "the page kept the filter's interface";
        delete control_;
        control_ = nullptr;
    }
    filter_.reset();
    ContextHelp::winHelp = savedHelp_;
    ReverbEditorPage::trackMenu = savedTracker_;
    FrameworkTest::TearDown();
}

// Connect comes before Activate, so the page already has its object when its windows are made.
void EditorTest::Open(bool visible) {
    Create();
    Connect();
    Activate(visible);
}

void EditorTest::OpenUnconnected() {
    Create();
    Activate(false);
}

void EditorTest::Create() {
    HRESULT hr = S_OK;
    page_ = static_cast<ReverbPropertyPage*>(ReverbPropertyPage::CreateInstance(nullptr, &hr));
    ASSERT_NE(nullptr, page_);
    // This reference is the fixture's own; Close releases it.
    page_->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&pageInterface_));
    ASSERT_NE(nullptr, pageInterface_);
    site_ = new TestPageSite;
    ASSERT_HR(S_OK, pageInterface_->SetPageSite(site_));
}

void EditorTest::Connect() {
    ASSERT_NE(nullptr, pageInterface_);
    // The page's only object is the recorder, so each call the page makes to the filter passes
    // through it.
    IUnknown* objects[] = {control_};
    ASSERT_HR(S_OK, pageInterface_->SetObjects(1, objects));
    Pump();
}

void EditorTest::Activate(bool visible) {
    ASSERT_NE(nullptr, pageInterface_);
    RECT rect = {0, 0, 549, 249};
    ASSERT_HR(S_OK, pageInterface_->Activate(host_, &rect, FALSE));
    if (visible) {
        ShowWindow(host_, SW_SHOWNOACTIVATE);
        UpdateWindow(host_);
    }
    Pump();
    // The editor exists only once the page is activated.
    ASSERT_NE(nullptr, editor());
}

void EditorTest::Deactivate() {
    // Deactivate is skipped when no dialog exists, so calling it before Activate or twice does
    // nothing.
    if (pageInterface_ && page_->Dialog()) pageInterface_->Deactivate();
}

void EditorTest::Close() {
    // Returning early lets TearDown call Close even after a test has already closed the page.
    if (!pageInterface_) return;
    Deactivate();
    pageInterface_->SetObjects(0, nullptr);
    pageInterface_->SetPageSite(nullptr);
    // A count of 1 means the page released the site when SetPageSite(nullptr) was called.
    EXPECT_EQ(1, site_->refs) << "the page kept its site";
    // The site must not see a dirty page: the editor applies every change at once.
    for (DWORD flags : site_->statusChanges) EXPECT_FALSE(flags & PROPPAGESTATUS_DIRTY);
    pageInterface_->Release();
    pageInterface_ = nullptr;
    page_ = nullptr;
    delete site_;
    site_ = nullptr;
}

HWND EditorTest::editorWindow() const { return editor() ? editor()->Window() : nullptr; }

HWND EditorTest::controlWindow(int id) const { return GetDlgItem(editorWindow(), id); }

ReverbParamsEx EditorTest::filterRecord() {
    ReverbParamsEx record{};
    // Reading goes straight to the filter, bypassing the recorder, so sent does not grow.
    EXPECT_TRUE(SUCCEEDED(static_cast<IReverbControl*>(reverb_)->GetParameters(ALL_PARAMS, &record)));
    return record;
}

int EditorTest::filterStereoOutput() {
    // The -1 remains if the filter does not write a value.
    int value = -1;
    static_cast<IReverbControl*>(reverb_)->GetStereoOutput(&value);
    return value;
}

void EditorTest::LoadIntoFilter(const ReverbParamsEx& record) {
    // What a saved graph holds: the size, the interface tag, the record.
    ComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateMemoryStream(stream));
    const DWORD size = 168;
    stream->Write(&size, sizeof size, nullptr);
    stream->Write(&IID_IReverbControl, sizeof(IID), nullptr);
    stream->Write(&record, sizeof record, nullptr);
    LARGE_INTEGER zero{};
    // The stream is rewound so Load reads from the size field.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    auto persist = filter_.as<IPersistStream>(IID_IPersistStream);
    ASSERT_HR(S_OK, persist->Load(stream.get()));
    // Any notice the filter posts to the page is handled here.
    Pump();
}

void EditorTest::SetFilterRecord(const ReverbParamsEx& record) {
    auto* filter = static_cast<IReverbControl*>(reverb_);
    // Sent straight to the filter and not through the recorder, and nothing is pumped afterwards.
    filter->SetParameter(ALL_PARAMS, &record);
    filter->SetStereoOutput(record.stereoOutput);
}

void EditorTest::SliderMoved(int id, float value) {
    // The value is passed by address; this only works because SendMessage handles it before
    // returning.
    SendMessageA(editorWindow(), WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&value));
}

void EditorTest::ButtonSent(int id, int state) {
    SendMessageA(editorWindow(), WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(state));
}

void EditorTest::DisplayPressed(int id, WPARAM keys) {
    SendMessageA(editorWindow(), WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(keys));
}

void EditorTest::PadPicked(int column, int row) {
    // The column and row travel as a pointer to this pair, which stays valid only for the
    // synchronous send.
    int cell[2] = {column, row};
    SendMessageA(editorWindow(), WM_COMMAND, static_cast<WPARAM>(ReverbEditorPage::SHAPE_PAD),
                 reinterpret_cast<LPARAM>(cell));
}

void EditorTest::Wheel(int id, int notches, WPARAM keys, int over) {
    RECT r;
    GetWindowRect(controlWindow(over ? over : id), &r);
    // The delta is the notch count times WHEEL_DELTA, truncated to 16 bits: for example, -2 gives
    // -240, carried in the high word. The pointer is placed at the screen centre of control over,
    // or of id when over is 0.
    SendMessageA(controlWindow(id), WM_MOUSEWHEEL,
                 MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA))),
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

void EditorTest::Notify(int id, UINT code) {
    NMHDR header{};
    header.hwndFrom = controlWindow(id);
    header.idFrom = static_cast<UINT_PTR>(id);
    header.code = code;
    SendMessageA(editorWindow(), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
}

// Dispatches every queued message for this thread without waiting for new ones.
void EditorTest::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

namespace {

// Only one script can be pending at a time; a new ScriptNextEntry replaces it.
EntryScript* g_script = nullptr;
UINT_PTR g_scriptTimer = 0;

BOOL CALLBACK FindEntryBox(HWND window, LPARAM found) {
    // The box is recognized as a visible tool window that has a child with id 101. Returning FALSE
    // stops the enumeration at the first match.
    if (IsWindowVisible(window) && GetDlgItem(window, 101) && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// What keeps the edit of a box from showing its whole text; empty for nothing.
std::string WholeTextProblem(HWND box, HWND edit) {
    char text[128] = {};
    const int length = GetWindowTextA(edit, text, sizeof text);
    if (length == 0) return "";
    RECT client;
    GetClientRect(edit, &client);
    const LRESULT margins = SendMessageA(edit, EM_GETMARGINS, 0, 0);
    const int left = LOWORD(margins), right = HIWORD(margins);
    // The low word is a signed x coordinate that goes negative once the text is scrolled left, so
    // it is read as a short.
    const int firstX = static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, 0, 0)));
    const int lastX = static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, length - 1, 0)));
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)));
    SIZE whole{}, last{};
    GetTextExtentPoint32A(dc, text, length, &whole);
    GetTextExtentPoint32A(dc, text + length - 1, 1, &last);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    if (firstX < left) return "its start is scrolled out of sight";
    // The right edge of the last character must lie within the client area, less the right margin.
    if (lastX + last.cx > client.right - right) return "its end is cut";
    if (client.right < whole.cx + left + right) return "the edit is narrower than its text and margins";
    RECT editRect, boxClient;
    GetWindowRect(edit, &editRect);
    GetClientRect(box, &boxClient);
    // The box's client rectangle is mapped to screen coordinates so it can be compared with the
    // edit's window rectangle.
    MapWindowPoints(box, HWND_DESKTOP, reinterpret_cast<POINT*>(&boxClient), 2);
    if (editRect.left < boxClient.left || editRect.top < boxClient.top || editRect.right > boxClient.right ||
        editRect.bottom > boxClient.bottom)
        return "the edit sticks out of the box";
    return "";
}

// The timer keeps firing until the box appears. The timer and g_script are cleared before any
// action is taken, so ticks that arrive during first() or SetActiveWindow do nothing. What the box
// shows is recorded before the script changes it.
void CALLBACK ActOnEntryBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindEntryBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !g_script) return;
    KillTimer(nullptr, timer);
    g_scriptTimer = 0;
    EntryScript* script = g_script;
    g_script = nullptr;
    script->found = true;
    script->box = box;
    HWND edit = GetDlgItem(box, 101);
    char text[128] = {};
    GetWindowTextA(edit, text, sizeof text);
    script->shownText = text;
    GetWindowRect(box, &script->shownRect);
    script->textWholeWhy = WholeTextProblem(box, edit);
    script->textWhole = script->textWholeWhy.empty();
    if (script->first) script->first();
    if (script->text) SetWindowTextA(edit, script->text);
    if (script->key) {
        // The keys are posted, not sent, so the box's own loop handles them after this callback
        // returns.
        PostMessageA(edit, WM_KEYDOWN, script->key, 0);
        PostMessageA(edit, WM_KEYUP, script->key, 0);
    } else if (script->activateInstead) {
        SetActiveWindow(script->activateInstead);
    }
}

}  // namespace

void ScriptNextEntry(EntryScript* script) {
    g_script = script;
    // A timer with no window runs only while this thread pumps messages, which here means inside
    // the box's modal loop.
    g_scriptTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ActOnEntryBox);
}

void StopEntryScript() {
    // For tests whose box never opened, this keeps a stale timer from acting in a later test.
    if (g_scriptTimer) KillTimer(nullptr, g_scriptTimer);
    g_scriptTimer = 0;
    g_script = nullptr;
}
