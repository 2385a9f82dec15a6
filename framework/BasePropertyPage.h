#pragma once
// CBasePropertyPage: IPropertyPage around a dialog template of the module.
// The derived page supplies GetPageInfo and the On... hooks; its dialog
// messages arrive at OnReceiveMessage.

#include <windows.h>
#include <ocidl.h>

#include "Unknown.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    // dialogId: the dialog template (in LxModule::instance()); titleId: the
    // string the derived GetPageInfo uses as title.
    CBasePropertyPage(IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // A page released while still connected disconnects first (OnDisconnect):
    // some frames (Wine's) let go of a page without SetObjects(0, NULL).
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPropertyPage (GetPageInfo stays with the derived page)
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, WINBOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

    // Overridables.
    virtual HRESULT OnConnect(IUnknown* object);
    virtual HRESULT OnDisconnect();
    virtual HRESULT OnActivate();
    virtual HRESULT OnDeactivate();
    virtual HRESULT OnApplyChanges();
    // Every dialog message, WM_INITDIALOG included; the dialog procedure's answer.
    virtual INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int DialogId() const { return dialogId_; }
    int TitleId() const { return titleId_; }
    HWND Dialog() const { return dialog_; }
    IPropertyPageSite* PageSite() const { return site_; }
    bool IsDirty() const { return dirty_; }
    bool IsObjectSet() const { return objectSet_; }
    // Marks the page dirty and tells the site (enables the host's Apply).
    void SetDirty();

protected:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int dialogId_;
    int titleId_;
    HWND dialog_ = nullptr;
    IPropertyPageSite* site_ = nullptr;
    bool dirty_ = false;
    bool objectSet_ = false;
};
