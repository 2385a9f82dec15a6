/*
 * Runs an IPropertyPage on a modeless dialog built from the module's template. Activate creates
 * the window and Deactivate destroys it. SetObjects hands the one edited object to OnConnect and
 * takes it back through OnDisconnect. DialogProc finds the page through the dialog's DWLP_USER
 * slot, filled at WM_INITDIALOG. Edits call SetDirty, and Apply runs OnApplyChanges only while the
 * page is dirty and has both an object and a site.
 */
#include "BasePropertyPage.h"

#include "Module.h"

CBasePropertyPage::CBasePropertyPage(IUnknown* outer, int dialogId, int titleId)
    : CUnknown(outer), dialogId_(dialogId), titleId_(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
    // Clearing DWLP_USER first makes DialogProc return FALSE for the messages DestroyWindow sends,
    // instead of calling OnReceiveMessage on an object whose derived part is already destroyed.
    if (dialog_) {
        SetWindowLongPtrW(dialog_, DWLP_USER, 0);
        DestroyWindow(dialog_);
    }
    if (site_) site_->Release();
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingRelease() {
    LONG n = InterlockedDecrement(&refCount_);
    if (n != 0) return static_cast<ULONG>(n);
    // Kept alive while the derived page lets go of what OnConnect took.
    refCount_ = 1;
    if (objectSet_) {
        objectSet_ = false;
        OnDisconnect();
    }
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    // A second site while one is held is refused; a null site releases the held one and does
    // nothing when none is held.
    if (site) {
        if (site_) return E_UNEXPECTED;
        site_ = site;
        site_->AddRef();
    } else if (site_) {
        site_->Release();
        site_ = nullptr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, WINBOOL) {
    if (!rect) return E_POINTER;
    if (dialog_) return E_UNEXPECTED;
    HWND dialog = CreateDialogParamW(LxModule::instance(), MAKEINTRESOURCEW(dialogId_), parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    // DialogProc may already have stored the window during WM_INITDIALOG, so dialog_ is cleared
    // again; any creation failure is reported as E_OUTOFMEMORY.
    if (!dialog) {
        dialog_ = nullptr;
        return E_OUTOFMEMORY;
    }
    dialog_ = dialog;
    // Lets the sheet tab into the page's controls.
    LONG_PTR style = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, style | WS_EX_CONTROLPARENT);
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
    if (!dialog_) return E_UNEXPECTED;
    // A child with WS_EX_CONTROLPARENT still set while it is being destroyed
    // can send the sheet's focus search round in circles.
    LONG_PTR style = GetWindowLongPtrW(dialog_, GWL_EXSTYLE);
    SetWindowLongPtrW(dialog_, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
    OnDeactivate();
    // dialog_ is cleared even when DestroyWindow fails, so the next Activate is not refused.
    BOOL destroyed = DestroyWindow(dialog_);
    dialog_ = nullptr;
    return destroyed ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    // objectSet_ is set before OnConnect whatever it returns, so a later SetObjects(0, ...) or the
    // final Release still reaches OnDisconnect; more than one object gives E_UNEXPECTED.
    if (count == 1) {
        if (!objects || !objects[0]) return E_POINTER;
        objectSet_ = true;
        return OnConnect(objects[0]);
    }
    if (count == 0) {
        objectSet_ = false;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT command) {
    if (!dialog_) return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE) return E_INVALIDARG;
    ShowWindow(dialog_, static_cast<int>(command));
    InvalidateRect(dialog_, nullptr, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!dialog_) return E_UNEXPECTED;
    // Size comes from the corners: {10, 20, 310, 220} puts the dialog at (10, 20) with 300 by 200.
    if (!MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE))
        return E_FAIL;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
    if (!objectSet_ || !site_) return E_UNEXPECTED;
    // A clean page applies nothing, and a failing OnApplyChanges leaves the page dirty.
    if (!dirty_) return S_OK;
    HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) dirty_ = false;
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

HRESULT CBasePropertyPage::OnConnect(IUnknown*) { return S_OK; }
HRESULT CBasePropertyPage::OnDisconnect() { return S_OK; }
HRESULT CBasePropertyPage::OnActivate() { return S_OK; }
HRESULT CBasePropertyPage::OnDeactivate() { return S_OK; }
HRESULT CBasePropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void CBasePropertyPage::SetDirty() {
    dirty_ = true;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CBasePropertyPage* page;
    // lParam is the this pointer given to CreateDialogParamW; messages before WM_INITDIALOG find
    // an empty DWLP_USER and get FALSE, the dialog manager's default handling.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        if (!page) return TRUE;
        // Known before CreateDialogParam returns, so the hooks can use it.
        page->dialog_ = window;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
        if (!page) return FALSE;
    }
    return page->OnReceiveMessage(window, message, wParam, lParam);
}
