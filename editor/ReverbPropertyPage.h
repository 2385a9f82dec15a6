#pragma once
// The filter's property page: an empty dialog that the reverb editor fills.
// It connects the editor to the filter's parameter interface, forwards the
// filter's notifications to it, and owns the context help.

#include <windows.h>
#include <ocidl.h>

#include "BasePropertyPage.h"
#include "ReverbControl.h"

class ContextHelp;
class ReverbEditorPage;

class ReverbPropertyPage : public CBasePropertyPage {
public:
    static constexpr int DIALOG_ID = 102;
    static constexpr int TITLE_ID = 1;

    // The class factory's create function: the non-delegating side of a new
    // page (no reference taken yet), or null with E_OUTOFMEMORY in *result.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The editor while the page's dialog exists, else null.
    ReverbEditorPage* Editor() const { return editor; }
    IReverbControl* Control() const { return control; }

private:
    explicit ReverbPropertyPage(IUnknown* outer);
    ~ReverbPropertyPage() override;

    void ShowInputFormat();

    HWND pageWindow;
    IReverbControl* control;
    ReverbEditorPage* editor;
    ContextHelp* help;
};
