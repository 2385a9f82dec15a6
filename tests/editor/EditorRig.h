#pragma once
// The editor as a property-sheet host drives it: a reverb filter, a page made
// by its create function, a page site, SetObjects and Activate on a window of
// the test. Between page and filter sits a recording IReverbControl, so that
// every ParamId the page sends is seen while the real filter still gets it.

#include <windows.h>
#include <commctrl.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "ContextHelp.h"
#include "FrameworkTest.h"
#include "PageSite.h"
#include "ReverbControl.h"
#include "ReverbFilter.h"
#include "ReverbEditorPage.h"
#include "ReverbPropertyPage.h"

class LxSlider;
class LxDial;
// Where a control stands now (its Value() is only what it last reported).
float Shown(const LxSlider* slider);
float Shown(const LxDial* dial);

// Forwards to the filter's interface and records what the page asks of it.
class RecordingControl : public IReverbControl {
public:
    explicit RecordingControl(IReverbControl* target) : target_(target) {}
    virtual ~RecordingControl() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refs_); }

    HRESULT STDMETHODCALLTYPE RegisterNotifyWindow(HWND window, int remove) override;
    HRESULT STDMETHODCALLTYPE GetMediaFormat(WAVEFORMATEX* format, int pin) override;
    HRESULT STDMETHODCALLTYPE GetStereoOutput(int* stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetStereoOutput(int stereoOutput) override;
    HRESULT STDMETHODCALLTYPE SetParameter(ParamId id, const ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetParameters(ParamId id, ReverbParamsEx* record) override;
    HRESULT STDMETHODCALLTYPE GetLevels(float* in, int inCount, float* out, int outCount) override;

    std::vector<ParamId> sent;
    std::vector<int> stereoOutputs;
    std::vector<std::pair<HWND, int>> registrations;
    // When set, GetLevels answers these instead of the filter's peaks.
    bool fakeLevels = false;
    float levelsIn[2] = {};
    float levelsOut[2] = {};
    LONG refs() const { return refs_; }

private:
    IReverbControl* target_;
    volatile LONG refs_ = 1;
};

// The platform calls the editor makes that a test cannot observe directly.
struct HelpCall {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
extern std::vector<HelpCall> g_helpCalls;
// What the recorded help viewer answers (a viewer that fails answers FALSE).
extern BOOL g_helpAnswer;
// Menus the page tracked and the commands to answer (0 once they run out).
extern std::vector<HMENU> g_trackedMenus;
extern std::vector<int> g_menuAnswers;
// Runs while a menu is open (inside its modal loop), before it answers.
extern std::function<void()> g_whileMenuOpen;

class EditorTest : public FrameworkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Site, object and Activate, as a property sheet does it.
    void Open(bool visible = false);
    // What a host does when it closes the page: Deactivate (the page's
    // windows go), SetObjects(0), its site gone.
    void Close();
    // The first step of Close alone.
    void Deactivate();
    // Site and Activate without an object, as some hosts begin; Connect
    // then hands the page the filter.
    void OpenUnconnected();
    void Connect();

    ReverbPropertyPage* page() const { return page_; }
    ReverbEditorPage* editor() const { return page_ ? page_->Editor() : nullptr; }
    HWND dialog() const { return page_ ? page_->Dialog() : nullptr; }
    HWND editorWindow() const;
    HWND controlWindow(int id) const;

    ReverbParamsEx filterRecord();
    int filterStereoOutput();
    // The filter loads a saved setting, as a host restoring a graph makes it;
    // an open page hears of it.
    void LoadIntoFilter(const ReverbParamsEx& record);
    // The filter takes a record without the page hearing of it.
    void SetFilterRecord(const ReverbParamsEx& record);

    // A control's news as the control sends it.
    void SliderMoved(int id, float value);
    void ButtonSent(int id, int state);
    void DisplayPressed(int id, WPARAM keys);
    void PadPicked(int column, int row);
    // Notches of the mouse wheel sent to control id (the window with the
    // focus gets them), the pointer over control over (or id itself).
    void Wheel(int id, int notches, WPARAM keys = 0, int over = 0);
    void Notify(int id, UINT code);
    void Pump();

    // The page's own menu tracking, which the fixture replaces with a recorder.
    ReverbEditorPage::MenuTracker RealMenuTracker() const { return savedTracker_; }

    ComPtr<IBaseFilter> filter_;
    ReverbFilter* reverb_ = nullptr;
    RecordingControl* control_ = nullptr;
    HWND host_ = nullptr;

private:
    void Create();
    void Activate(bool visible);

    ReverbPropertyPage* page_ = nullptr;
    IPropertyPage* pageInterface_ = nullptr;
    TestPageSite* site_ = nullptr;
    ContextHelp::WinHelpFunction savedHelp_ = nullptr;
    ReverbEditorPage::MenuTracker savedTracker_ = nullptr;
};

// Answers the value entry box that the next double-click opens: types text
// (unless null), then presses a key (VK_RETURN or VK_ESCAPE), or with key 0
// activates another window instead. Runs from a timer inside the box's loop.
struct EntryScript {
    const char* text = nullptr;
    WPARAM key = 0;
    HWND activateInstead = nullptr;
    // Runs in the box's loop before the text is typed.
    std::function<void()> first;
    // What the box showed when it was found.
    std::string shownText;
    RECT shownRect{};
    bool found = false;
    HWND box = nullptr;
    // Whether the whole text showed, unscrolled, in an edit inside the box;
    // else what was wrong.
    bool textWhole = false;
    std::string textWholeWhy;
};
void ScriptNextEntry(EntryScript* script);
void StopEntryScript();
