#include "ValueEntryDialog.h"

#include <cstdio>
#include <cstring>

namespace {
// Typing room beyond the pre-filled text: a number a little longer than the
// one shown must not scroll the box either.
constexpr const char* SPARE = "00";
}  // namespace

ValueEntryDialog::ValueEntryDialog(HWND ownerWindow, HWND focusWindow, HINSTANCE moduleInstance,
                                   int dialogTemplate, int edit)
    : DialogHost(ownerWindow, moduleInstance, dialogTemplate), editId(edit), value(0.0f), accepted(0),
      focusReturn(focusWindow) {}

ValueEntryDialog::~ValueEntryDialog() {
    // Here rather than in the base, so that closing reads the text and
    // returns the focus as every other close does.
    Close(0);
}

int ValueEntryDialog::OnInit(void* data) {
    const auto* entry = static_cast<const ValueEntryData*>(data);
    // A box reopened after an OK must still cancel when it loses activation.
    accepted = 0;
    value = entry->value;

    char unit[sizeof entry->unit + 1];
    std::memcpy(unit, entry->unit, sizeof entry->unit);
    unit[sizeof entry->unit] = '\0';
    char text[64];
    std::snprintf(text, sizeof text, "%g %s", static_cast<double>(value), unit);

    HWND edit = GetDlgItem(dialog, editId);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);

    // Measured with the font the edit control now draws with: the platform
    // may give a wider face than the one asked for.
    TEXTMETRICA tm{};
    SIZE textSize{};
    SIZE spare{};
    HDC dc = GetDC(edit);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)));
    GetTextMetricsA(dc, &tm);
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &textSize);
    GetTextExtentPoint32A(dc, SPARE, static_cast<int>(std::strlen(SPARE)), &spare);
    SelectObject(dc, oldFont);
    ReleaseDC(edit, dc);
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading + 2;

    // The whole text without scrolling: its width, the edit's own margins,
    // its border, the caret, and room for a longer number to be typed.
    const LRESULT margins = SendMessageA(edit, EM_GETMARGINS, 0, 0);
    RECT outer{}, inner{};
    GetWindowRect(edit, &outer);
    GetClientRect(edit, &inner);
    const int border = (outer.right - outer.left) - (inner.right - inner.left);
    DWORD caret = 1;
    SystemParametersInfoA(SPI_GETCARETWIDTH, 0, &caret, 0);
    const int editWidth = textSize.cx + spare.cx + LOWORD(margins) + HIWORD(margins) + border + static_cast<int>(caret);
    SetWindowPos(edit, nullptr, 0, 0, editWidth, lineHeight, SWP_NOZORDER);
    // The box's client area is the edit control; its frame goes around.
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &inner);
    const int frameWidth = (outer.right - outer.left) - (inner.right - inner.left);
    const int frameHeight = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    SetWindowPos(dialog, HWND_TOPMOST, entry->x, entry->y - lineHeight, editWidth + frameWidth,
                 lineHeight + frameHeight, SWP_NOACTIVATE);

    SetFocus(edit);
    SendMessageA(edit, EM_LIMITTEXT, MAX_TEXT, 0);
    SetWindowTextA(edit, text);
    return FALSE;
}

void ValueEntryDialog::OnOK() { accepted = 1; }

void ValueEntryDialog::OnCancel() { accepted = 0; }

void ValueEntryDialog::OnClosing() {
    char text[MAX_TEXT + 1] = "";
    GetDlgItemTextA(dialog, editId, text, sizeof text);
    std::sscanf(text, "%f", &value);
    SetFocus(focusReturn);
}

int ValueEntryDialog::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM) {
    // Clicking elsewhere cancels; the deactivation that ending the dialog
    // itself causes comes after an OK and must not.
    if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && !accepted)
        PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
}
