#pragma once
// Owns one dialog made from a template, modal or modeless, and reaches the
// owner's handlers through one shared dialog procedure. The object must
// outlive its dialog; destroying it closes the dialog.

#include <windows.h>

class DialogHost {
public:
    DialogHost(HWND owner, HINSTANCE instance, int templateId);
    virtual ~DialogHost();

    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    // Messages the shared procedure does not serve itself; 0 leaves them to
    // the dialog manager.
    virtual int HandleMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // No window while already open (or when creation fails).
    virtual HWND CreateModeless(void* data);
    // The dialog's result (1 for OK); 0 at once while already open.
    virtual INT_PTR RunModal(void* data);
    virtual int OnInit(void* data) = 0;
    // Every close passes here first, while the controls still exist.
    virtual void OnClosing();
    virtual void OnOK();
    virtual void OnCancel();
    // Asked on WM_CLOSE.
    virtual bool CanClose();
    virtual void OnIdle();

    // Ends the modal dialog with result, or destroys the modeless one.
    void Close(INT_PTR result);

    HWND Window() const { return dialog; }
    bool IsOpen() const { return open != 0; }
    bool IsModal() const { return modal != 0; }

    static INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    HWND dialog;
    HWND owner;
    HINSTANCE instance;
    int templateId;
    int open;
    int modal;

private:
    // What WM_INITDIALOG receives.
    struct CreationBlock {
        DialogHost* object;
        void* data;
    };
    CreationBlock creation;
};
