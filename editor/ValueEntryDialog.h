#pragma once
// The tiny borderless box for typing a value: it opens at the mouse pointer,
// pre-filled with the current value, a blank and its unit. Enter accepts,
// Escape, closing or activating another window cancels. The number is read
// from the start of the text; anything after it, the unit included, is
// ignored, and text that is no number leaves the value as it was.

#include "DialogHost.h"

struct ValueEntryData {
    float value;
    char unit[20];  // NUL-terminated, or all 20 characters used
    int x;          // screen position of the mouse pointer
    int y;
};

class ValueEntryDialog : public DialogHost {
public:
    static constexpr int TEMPLATE_ID = 100;
    static constexpr int EDIT_ID = 101;
    static constexpr int MAX_TEXT = 63;

    // focusReturn: the control that asked for the box; it gets the focus back.
    ValueEntryDialog(HWND owner, HWND focusReturn, HINSTANCE instance, int templateId = TEMPLATE_ID,
                     int editId = EDIT_ID);
    ~ValueEntryDialog() override;

    int HandleMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // data: a ValueEntryData.
    int OnInit(void* data) override;
    void OnClosing() override;
    void OnOK() override;
    void OnCancel() override;

    // The typed value after a close (the initial one when nothing parsed).
    float Value() const { return value; }
    bool IsAccepted() const { return accepted != 0; }

private:
    int editId;
    float value;
    int accepted;
    HWND focusReturn;
};
