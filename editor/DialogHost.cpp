#include "DialogHost.h"

DialogHost::DialogHost(HWND ownerWindow, HINSTANCE moduleInstance, int dialogTemplate)
    : dialog(nullptr), owner(ownerWindow), instance(moduleInstance), templateId(dialogTemplate), open(0), modal(0),
      creation{this, nullptr} {}

DialogHost::~DialogHost() {
    if (open) Close(0);
}

HWND DialogHost::CreateModeless(void* data) {
    if (open) return nullptr;
    open = 1;
    modal = 0;
    creation = CreationBlock{this, data};
    HWND wnd = CreateDialogParamA(instance, MAKEINTRESOURCEA(templateId), owner, &DialogHost::DialogProc,
                                  reinterpret_cast<LPARAM>(&creation));
    // A dialog that could not be made must not block the next open.
    if (!wnd) {
        open = 0;
        dialog = nullptr;
    }
    return wnd;
}

INT_PTR DialogHost::RunModal(void* data) {
    if (open) return 0;
    open = 1;
    modal = 1;
    creation = CreationBlock{this, data};
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, &DialogHost::DialogProc,
                                           reinterpret_cast<LPARAM>(&creation));
    // Still open when the dialog failed to start: it can be opened again.
    open = 0;
    modal = 0;
    dialog = nullptr;
    return result;
}

void DialogHost::OnClosing() {}
void DialogHost::OnOK() {}
void DialogHost::OnCancel() {}
bool DialogHost::CanClose() { return true; }
void DialogHost::OnIdle() {}

void DialogHost::Close(INT_PTR result) {
    if (!open) return;
    OnClosing();
    if (modal) {
        EndDialog(dialog, result);
    } else if (dialog) {
        // Unlinked first: the messages of its destruction must not reach an
        // object that may itself be half destroyed.
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        DestroyWindow(dialog);
    }
    open = 0;
    modal = 0;
    dialog = nullptr;
}

INT_PTR CALLBACK DialogHost::DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* object = reinterpret_cast<DialogHost*>(GetWindowLongPtrA(wnd, DWLP_USER));
    if (!object) {
        if (msg != WM_INITDIALOG) return FALSE;
        const auto* block = reinterpret_cast<const CreationBlock*>(lParam);
        if (!block || !block->object) return FALSE;
        object = block->object;
        object->dialog = wnd;
        SetWindowLongPtrA(wnd, DWLP_USER, reinterpret_cast<LONG_PTR>(object));
        object->OnInit(block->data);
        return TRUE;
    }
    switch (msg) {
    case WM_CLOSE:
        if (object->CanClose()) object->Close(0);
        return FALSE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            object->OnOK();
            object->Close(1);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            object->OnCancel();
            object->Close(0);
            return TRUE;
        }
        return object->HandleMessage(wnd, msg, wParam, lParam);
    case WM_ENTERIDLE:
        object->OnIdle();
        return FALSE;
    default: {
        const int r = object->HandleMessage(wnd, msg, wParam, lParam);
        if (r == 0) object->OnIdle();
        return r;
    }
    }
}
