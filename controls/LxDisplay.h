#pragma once
// One line of text in a fixed font over a background bitmap, doubling as a
// step button: a press sends WM_COMMAND(id, mouse-key flags) at once and then
// on an accelerating auto-repeat while held (no repeat with Shift). A right
// press is the display's own, so it never reaches the parent as NM_RCLICK.
// Each notch of the mouse wheel is a step as a click is: away from the user
// the right button's (up), towards the user the left button's (down), never
// a reset whatever keys are held.

#include "LxAutoRepeat.h"
#include "LxGraphics.h"
#include "LxWheel.h"

class LxDisplay : public LxGraphics {
public:
    // textColour: an RGB value or a PALETTEINDEX of the skin palette.
    LxDisplay(HWND parent, int id, int x, int y, HBITMAP background, COLORREF textColour, int fontHeight,
              HPALETTE palette);
    ~LxDisplay() override;

    void OnCreate(CREATESTRUCTA* cs) override;
    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // DrawTextA flags for the next paint.
    void SetFormat(UINT flags) { format = flags; }
    // Makes the font as large as it can be, up to the height given at
    // construction, with every one of these texts fitting the display with
    // a pixel to spare on each side, as measured in the font the platform
    // actually gives (it may substitute a wider face for the one asked
    // for). Below MIN_FONT_HEIGHT nothing is readable: that is the floor.
    // Returns the height chosen.
    int FitFont(const char* const* texts, int count);
    // Draws with a font of this height from now on (one FitFont chose).
    void SetFontHeight(int height);
    // Texts longer than MAX_TEXT characters are cut there.
    void Printf(const char* fmt, ...)
#ifdef __GNUC__
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    const char* Text() const { return text ? text : ""; }
    // The font the text is drawn with.
    HFONT Font() const { return font; }
    int FontHeight() const { return fontHeight; }
    int Capacity() const { return capacity; }
    UINT Format() const { return format; }
    bool IsRepeating() const { return repeat.Running(); }

    static constexpr int MAX_TEXT = 255;
    static constexpr int MIN_FONT_HEIGHT = 8;
    static constexpr int TEXT_MARGIN = 1;
    static constexpr UINT_PTR TIMER_ID = LxAutoRepeat::TIMER_ID;
    static constexpr UINT CENTRED = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
    static constexpr UINT LEFT = DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;

private:
    static HFONT MakeFont(int height);
    // Whether every text fits in font, measured in dc.
    bool AllFit(HDC dc, HFONT font, const char* const* texts, int count) const;
    void Paint(HWND wnd);
    void OnPress(WPARAM flags);
    void OnRelease();
    void OnWheel(WPARAM wParam);
    void Notify();

    HBITMAP background;
    int width, height;
    COLORREF textColour;
    int fontHeight;
    int largestFontHeight;  // as given at construction
    HFONT font;
    UINT format;
    char* text;
    int capacity;
    UINT repeatFlags;
    LxAutoRepeat repeat;
    int captured;
    LxWheel wheel;
};
