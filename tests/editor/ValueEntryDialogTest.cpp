// The value entry box on dialog template 100, run modally as the editor runs
// it and driven from a timer inside its modal loop with posted keys; and the
// dialog host's protocol on a modeless dialog.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "DialogHost.h"
#include "ValueEntryDialog.h"

namespace {

constexpr INT_PTR TIMED_OUT = 99;

// Counts the deactivations the box sees, to show that one followed an OK.
class Box : public ValueEntryDialog {
public:
    explicit Box(HWND focusReturn, int templateId = TEMPLATE_ID)
        : ValueEntryDialog(nullptr, focusReturn, GetModuleHandleA(nullptr), templateId) {}
    int HandleMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) ++deactivations;
        return ValueEntryDialog::HandleMessage(dialog, msg, wParam, lParam);
    }
    int deactivations = 0;
};

// The modal loop runs the script from a thread timer once the box shows; a
// box still open after a few seconds is ended with TIMED_OUT.
struct Script {
    DialogHost* box;
    std::function<void(HWND)> steps;
    bool ran;
    DWORD start;
};
Script* current = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!current) return;
    HWND dialog = current->box->Window();
    if (!current->ran && dialog && IsWindowVisible(dialog)) {
        current->ran = true;
        current->steps(dialog);
    } else if (GetTickCount() - current->start > 5000 && dialog) {
        EndDialog(dialog, TIMED_OUT);
    }
}

INT_PTR RunScripted(DialogHost& box, void* data, std::function<void(HWND)> steps) {
    Script script{&box, std::move(steps), false, GetTickCount()};
    current = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Tick);
    const INT_PTR result = box.RunModal(data);
    KillTimer(nullptr, timer);
    current = nullptr;
    EXPECT_TRUE(script.ran);
    return result;
}

HWND Edit(HWND dialog) { return GetDlgItem(dialog, ValueEntryDialog::EDIT_ID); }

void Type(HWND dialog, const char* text) {
    for (const char* c = text; *c; ++c) PostMessageA(Edit(dialog), WM_CHAR, static_cast<unsigned char>(*c), 1);
}
void PostKey(HWND dialog, WPARAM vk) { PostMessageA(Edit(dialog), WM_KEYDOWN, vk, 1); }

std::string EditText(HWND dialog) {
    char text[256] = "";
    GetWindowTextA(Edit(dialog), text, sizeof text);
    return text;
}

ValueEntryData Data(float value, const char* unit, int x = 200, int y = 150) {
    ValueEntryData d{};
    d.value = value;
    std::snprintf(d.unit, sizeof d.unit, "%s", unit);
    d.x = x;
    d.y = y;
    return d;
}

class ValueEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        focus = CreateWindowA("BUTTON", "asker", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, parent.Window(), nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        SetForegroundWindow(parent.Window());
        SetFocus(focus);
    }
    void TearDown() override { DestroyWindow(focus); }

    TestParent& parent = SharedParent();
    HWND focus = nullptr;
};

TEST_F(ValueEntryTest, EnterEscapeAndCloseEndTheBox) {
    enum End { ENTER, ESCAPE, CLOSE };
    struct Case {
        float initial;
        const char* unit;
        const char* typed;  // replaces the pre-filled text, which opens selected
        End end;
        INT_PTR result;
        float value;  // checked after OK
    };
    const Case cases[] = {
        {50.0f, "%", "", ENTER, 1, 50.0f},          // the pre-filled text; the unit is ignored
        {2.3f, "secs", "", ENTER, 1, 2.3f},         // "%g" gives back the same float
        {50.0f, "%", "abc", ENTER, 1, 50.0f},       // no number: the initial value
        {50.0f, "%", "2.3", ENTER, 1, 2.3f},
        {50.0f, "%", "2.3", ESCAPE, 0, 0.0f},
        {50.0f, "%", "2.3", CLOSE, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Box box(focus);
        ValueEntryData data = Data(c.initial, c.unit);
        const INT_PTR result = RunScripted(box, &data, [&](HWND dialog) {
            Type(dialog, c.typed);
            if (c.end == ENTER) PostKey(dialog, VK_RETURN);
            if (c.end == ESCAPE) PostKey(dialog, VK_ESCAPE);
            if (c.end == CLOSE) PostMessageA(dialog, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(result, c.result) << c.typed << " " << c.end;
        if (c.result == 1) {
            EXPECT_EQ(box.Value(), c.value) << c.typed;
            EXPECT_TRUE(box.IsAccepted());
        }
        EXPECT_FALSE(box.IsOpen());
        EXPECT_EQ(GetFocus(), focus);
    }
}

TEST_F(ValueEntryTest, OpensTopmostWithoutCaptionOneLineAboveThePointer) {
    Box box(focus);
    ValueEntryData data = Data(50.0f, "%", 200, 150);
    RunScripted(box, &data, [&](HWND dialog) {
        TEXTMETRICA tm{};
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const int line = tm.tmHeight + tm.tmExternalLeading + 2;

        RECT r, client, edit;
        GetWindowRect(dialog, &r);
        GetClientRect(dialog, &client);
        EXPECT_EQ(r.left, 200);
        EXPECT_EQ(r.top, 150 - line);
        GetWindowRect(Edit(dialog), &edit);
        // The edit fills the box's client area exactly, a line high.
        POINT corner{edit.left, edit.top};
        ScreenToClient(dialog, &corner);
        EXPECT_EQ(corner.x, 0);
        EXPECT_EQ(corner.y, 0);
        EXPECT_EQ(edit.right - edit.left, client.right);
        EXPECT_EQ(edit.bottom - edit.top, client.bottom);
        EXPECT_EQ(edit.bottom - edit.top, line);

        EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_NE(GetWindowLongA(dialog, GWL_STYLE) & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
        EXPECT_EQ(GetWindowTextLengthA(dialog), 0);
        EXPECT_EQ(EditText(dialog), "50 %");
        EXPECT_EQ(GetFocus(), Edit(dialog));
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(Edit(dialog), WM_GETFONT, 0, 0)),
                  GetStockObject(DEFAULT_GUI_FONT));
        PostKey(dialog, VK_ESCAPE);
    });
}

// The edit is as wide as its text in its own font, plus its margins: the
// text shows whole, from its first character, and nothing scrolls.
TEST_F(ValueEntryTest, TheWholeTextShowsInTheFontTheEditUses) {
    ValueEntryData cases[] = {Data(50.0f, "%"),       Data(58.0f, "ms"), Data(-70.0f, "dB"),
                              Data(19.9f, "secs"),    Data(0.1f, "secs"), Data(100.0f, "%"),
                              Data(-FLT_MAX, "dB")};
    for (ValueEntryData& data : cases) {
        Box box(focus);
        RunScripted(box, &data, [&](HWND dialog) {
            HWND edit = Edit(dialog);
            const std::string text = EditText(dialog);
            SCOPED_TRACE(text);
            HDC dc = GetDC(edit);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(edit, WM_GETFONT, 0, 0)));
            SIZE size{};
            GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(edit, dc);
            const LRESULT margins = SendMessageA(edit, EM_GETMARGINS, 0, 0);
            RECT client;
            GetClientRect(edit, &client);
            EXPECT_GE(client.right, size.cx + LOWORD(margins) + HIWORD(margins));
            const int first = static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, 0, 0)));
            const int last = static_cast<short>(LOWORD(SendMessageA(edit, EM_POSFROMCHAR, text.size() - 1, 0)));
            EXPECT_GE(first, LOWORD(margins)) << "the start is scrolled out of sight";
            EXPECT_LE(last, client.right - HIWORD(margins)) << "the end is cut";
            RECT e, box;
            GetWindowRect(edit, &e);
            GetClientRect(dialog, &box);
            MapWindowPoints(dialog, HWND_DESKTOP, reinterpret_cast<POINT*>(&box), 2);
            EXPECT_TRUE(e.left >= box.left && e.top >= box.top && e.right <= box.right && e.bottom <= box.bottom);
            PostKey(dialog, VK_ESCAPE);
        });
    }
}

TEST_F(ValueEntryTest, ActivatingAnotherWindowCancelsButNotAfterEnter) {
    Box box(focus);
    ValueEntryData data = Data(50.0f, "%");
    EXPECT_EQ(RunScripted(box, &data, [&](HWND dialog) {
                  Type(dialog, "7");
                  SetActiveWindow(parent.Window());
              }),
              0);
    EXPECT_GE(box.deactivations, 1);

    // Enter: ending the box returns the focus and so deactivates it; that
    // must not turn the OK into a cancel, now or when the box is used again.
    for (int round = 0; round < 2; ++round) {
        box.deactivations = 0;
        EXPECT_EQ(RunScripted(box, &data, [&](HWND dialog) {
                      Type(dialog, "7");
                      PostKey(dialog, VK_RETURN);
                  }),
                  1);
        EXPECT_EQ(box.Value(), 7.0f);
        EXPECT_GE(box.deactivations, 1);
    }
    // Reopened after an OK, the box still cancels when it loses activation.
    EXPECT_EQ(RunScripted(box, &data, [&](HWND) { SetActiveWindow(parent.Window()); }), 0);
}

TEST_F(ValueEntryTest, ASecondOpenWhileOpenIsRefused) {
    Box box(focus);
    ValueEntryData data = Data(50.0f, "%");
    const INT_PTR result = RunScripted(box, &data, [&](HWND dialog) {
        EXPECT_EQ(box.RunModal(&data), 0);
        EXPECT_EQ(box.CreateModeless(&data), nullptr);
        EXPECT_TRUE(box.IsOpen());
        EXPECT_EQ(box.Window(), dialog);
        PostKey(dialog, VK_RETURN);
    });
    EXPECT_EQ(result, 1);
}

TEST_F(ValueEntryTest, TextsStayInsideTheirBuffers) {
    // A unit of 20 characters without a terminator, followed by x = 'A'.
    ValueEntryData data = Data(-FLT_MAX, "", 'A', 150);
    std::memset(data.unit, 'u', sizeof data.unit);
    Box box(focus);
    RunScripted(box, &data, [&](HWND dialog) {
        EXPECT_EQ(EditText(dialog), "-3.40282e+38 uuuuuuuuuuuuuuuuuuuu");
        // Typing stops at 63 characters: the 8 never arrives.
        Type(dialog, (std::string(62, ' ') + "78").c_str());
        PostKey(dialog, VK_ESCAPE);
    });
    EXPECT_EQ(box.Value(), 7.0f);

    // Set from outside, the text may be longer than the box takes: only its
    // first 63 characters are read back, and the 9 is not among them.
    data = Data(1.0f, "x");
    RunScripted(box, &data, [&](HWND dialog) {
        const std::string longText = std::string(60, ' ') + "1.59";
        SetWindowTextA(Edit(dialog), longText.c_str());
        PostKey(dialog, VK_RETURN);
    });
    EXPECT_EQ(box.Value(), 1.5f);
}

TEST_F(ValueEntryTest, ModelessBoxClosesOnCommandOnDeactivationAndWithItsObject) {
    ValueEntryData data = Data(50.0f, "%");
    Box box(focus);
    HWND dialog = box.CreateModeless(&data);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(box.IsModal());
    EXPECT_EQ(box.CreateModeless(&data), nullptr);
    EXPECT_EQ(box.RunModal(&data), 0);
    SetWindowTextA(Edit(dialog), "12");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(box.IsOpen());
    EXPECT_EQ(box.Value(), 12.0f);
    EXPECT_EQ(GetFocus(), focus);

    dialog = box.CreateModeless(&data);
    ASSERT_NE(dialog, nullptr);
    PumpFor(50);
    SetActiveWindow(parent.Window());
    PumpFor(50);  // the posted cancel
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(box.IsAccepted());

    {
        Box doomed(focus);
        dialog = doomed.CreateModeless(&data);
        ASSERT_NE(dialog, nullptr);
    }
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), focus);
}

TEST_F(ValueEntryTest, ADialogThatCannotBeMadeDoesNotStayOpen) {
    Box box(focus, 999);  // no such template
    ValueEntryData data = Data(50.0f, "%");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(box.RunModal(&data), -1);
        EXPECT_EQ(box.CreateModeless(&data), nullptr);
        EXPECT_FALSE(box.IsOpen());
    }
}

// The host's protocol, seen from a dialog that records its calls.
class Recorder : public DialogHost {
public:
    Recorder() : DialogHost(nullptr, GetModuleHandleA(nullptr), ValueEntryDialog::TEMPLATE_ID) {}
    ~Recorder() override { Close(0); }
    int HandleMessage(HWND, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_COMMAND && wParam == 1000) calls.push_back("command");
        return msg == WM_USER + 1 ? 1 : 0;
    }
    int OnInit(void* data) override {
        initData = data;
        calls.push_back(GetWindowLongPtrA(dialog, DWLP_USER) == reinterpret_cast<LONG_PTR>(this) ? "init" : "?");
        return FALSE;
    }
    void OnClosing() override { calls.push_back(IsWindow(dialog) ? "closing" : "closing late"); }
    void OnOK() override { calls.push_back("ok"); }
    void OnCancel() override { calls.push_back("cancel"); }
    bool CanClose() override {
        calls.push_back("can close");
        return closable;
    }
    void OnIdle() override { ++idles; }

    std::vector<std::string> calls;
    void* initData = nullptr;
    bool closable = true;
    int idles = 0;
};

TEST_F(ValueEntryTest, DialogHostRoutesMessagesToItsOperations) {
    Recorder host;
    int token = 0;
    HWND dialog = host.CreateModeless(&token);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(host.initData, &token);
    EXPECT_EQ(host.Window(), dialog);

    SendMessageA(dialog, WM_COMMAND, 1000, 0);  // any other command goes to the handler
    const int idles = host.idles;
    SendMessageA(dialog, WM_USER + 1, 0, 0);  // served: no idle call
    EXPECT_EQ(host.idles, idles);
    SendMessageA(dialog, WM_USER + 2, 0, 0);  // left unhandled
    EXPECT_EQ(host.idles, idles + 1);
    SendMessageA(dialog, WM_ENTERIDLE, MSGF_DIALOGBOX, 0);
    EXPECT_EQ(host.idles, idles + 2);

    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"init", "command", "can close", "closing"}));

    host.calls.clear();
    dialog = host.CreateModeless(&token);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    dialog = host.CreateModeless(&token);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"init", "cancel", "closing", "init", "ok", "closing"}));
}

}  // namespace
