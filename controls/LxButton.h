#pragma once
// A bitmap button: a toggle (on/off switch) or a momentary push button,
// optionally repeating while held, optionally inert. Each state shows a whole
// image; presses and releases go to the parent as WM_COMMAND(id, state).
// A disabled button shows its disabled look and ignores the mouse.

#include "LxAutoRepeat.h"
#include "LxGraphics.h"

class LxButton : public LxGraphics {
public:
    static constexpr int BTN_MOMENTARY = 0x2;
    static constexpr int BTN_PASSIVE = 0x4;
    static constexpr int BTN_NOTIFY_PRESS = 0x8;

    // pressedImage may be null (then states 2 and 3 show onImage).
    LxButton(HWND parent, int id, int style, int x, int y, HBITMAP onImage, HBITMAP offImage,
             HBITMAP pressedImage, HPALETTE palette);
    ~LxButton() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void Paint(HDC dc);

    void SetState(int s);
    void Disable(HBITMAP look);
    void Enable();

    int State() const { return state; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsTracking() const { return tracking != 0; }
    bool IsRepeating() const { return repeat.Running(); }

    // Set by the owner: a momentary button then repeats while held.
    int autoRepeat;

    static constexpr UINT_PTR TIMER_ID = LxAutoRepeat::TIMER_ID;

private:
    bool Inside(LPARAM lParam) const;
    void Notify(int v);
    void OnPress(WPARAM flags, LPARAM lParam);
    void OnRelease(bool inside, bool holdsCapture);

    HBITMAP onImage;
    HBITMAP offImage;
    HBITMAP pressedImage;
    HBITMAP disabledImage;
    int style;
    int state;
    int enabled;
    int tracking;
    LxAutoRepeat repeat;
    int width, height;
};
