#include "LxDisplay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LxDrawing.h"
#include "LxOffscreen.h"

LxDisplay::LxDisplay(HWND parentWindow, int controlId, int x, int y, HBITMAP backgroundBmp, COLORREF colour,
                     int height_, HPALETTE pal)
    : LxGraphics(parentWindow, controlId, nullptr), background(backgroundBmp), width(0), height(0),
      textColour(colour), fontHeight(height_), largestFontHeight(height_), font(nullptr), format(CENTRED), text(nullptr), capacity(0),
      repeatFlags(0), captured(0) {
    palette = pal;
    LxBitmapSize(background, &width, &height);
    LxBounds rect{x, y, width, height};
    Create(0, 0, "LxDisplay", &rect, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

LxDisplay::~LxDisplay() {
    if (font) DeleteObject(font);
    if (hwnd) DestroyWindow(hwnd);
    delete[] text;
}

void LxDisplay::OnCreate(CREATESTRUCTA*) {
    capacity = 256;
    text = new char[capacity + 1]();
    font = MakeFont(fontHeight);
}

HFONT LxDisplay::MakeFont(int height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = 500;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    std::strcpy(lf.lfFaceName, "Arial");
    return CreateFontIndirectA(&lf);
}

bool LxDisplay::AllFit(HDC dc, HFONT candidate, const char* const* texts, int count) const {
    HGDIOBJ old = SelectObject(dc, candidate);
    TEXTMETRICA tm{};
    bool fit = GetTextMetricsA(dc, &tm) && tm.tmHeight <= height;
    for (int i = 0; fit && i < count; ++i) {
        SIZE extent{};
        const int length = texts[i] ? static_cast<int>(std::strlen(texts[i])) : 0;
        fit = GetTextExtentPoint32A(dc, texts[i] ? texts[i] : "", length, &extent) &&
              extent.cx <= width - 2 * TEXT_MARGIN;
    }
    SelectObject(dc, old);
    return fit;
}

void LxDisplay::SetFontHeight(int h) {
    if (h == fontHeight && font) return;
    HFONT made = MakeFont(h);
    if (!made) return;
    if (font) DeleteObject(font);
    font = made;
    fontHeight = h;
    InvalidateRect(hwnd, nullptr, FALSE);
}

int LxDisplay::FitFont(const char* const* texts, int count) {
    if (!hwnd || !texts || count <= 0) return fontHeight;
    HDC dc = GetDC(hwnd);
    if (!dc) return fontHeight;
    for (int h = largestFontHeight; h >= MIN_FONT_HEIGHT; --h) {
        HFONT candidate = h == fontHeight ? font : MakeFont(h);
        if (!candidate) continue;
        const bool fit = AllFit(dc, candidate, texts, count);
        if (candidate != font && (fit || h == MIN_FONT_HEIGHT)) {
            if (font) DeleteObject(font);
            font = candidate;
            fontHeight = h;
        } else if (candidate != font) {
            DeleteObject(candidate);
        }
        if (fit) break;
    }
    ReleaseDC(hwnd, dc);
    InvalidateRect(hwnd, nullptr, FALSE);
    return fontHeight;
}

void LxDisplay::Printf(const char* fmt, ...) {
    char buffer[MAX_TEXT + 1] = {};
    va_list args;
    va_start(args, fmt);
    // Bounded: an over-long text is cut rather than overrunning the buffer.
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);

    const int length = static_cast<int>(std::strlen(buffer));
    if (!text || length > capacity) {
        delete[] text;
        if (length > capacity) capacity = length;
        text = new char[capacity + 1];
    }
    std::memcpy(text, buffer, length + 1);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LxDisplay::Paint(HWND wnd) {
    LxPaintScope paint(wnd);
    LxOffscreen picture(paint.Dc(), palette, width, height);
    picture.Blit(background, 0, 0, width, height, 0, 0, SRCCOPY);
    HDC mem = picture.Dc();
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, textColour);
    RECT r{0, 0, width, height};
    DrawTextA(mem, Text(), -1, &r, format);
    if (oldFont) SelectObject(mem, oldFont);
    picture.Present();
}

void LxDisplay::OnPress(WPARAM flags) {
    if (id == 0 || repeat.Running()) return;
    repeatFlags = static_cast<UINT>(flags);
    if (!(flags & MK_SHIFT)) repeat.Start(hwnd, "LxDisplay");
    captured = 1;
    SetCapture(hwnd);
    Notify();
}

void LxDisplay::OnWheel(WPARAM wParam) {
    if (id == 0) return;
    const int notches = wheel.Notches(wParam);
    const LPARAM step = notches > 0 ? MK_RBUTTON : MK_LBUTTON;
    for (int i = notches < 0 ? -notches : notches; i > 0; --i)
        SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), step);
}

void LxDisplay::Notify() {
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(repeatFlags));
}

void LxDisplay::OnRelease() {
    if (id == 0) return;
    repeat.Stop(hwnd);
    // Cleared first: releasing the capture reports back to us.
    captured = 0;
    ReleaseCapture();
}

LRESULT LxDisplay::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        Paint(wnd);
        return 0;
    case WM_TIMER:
        if (repeat.Tick(wParam)) Notify();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnPress(wParam);
        return 1;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnRelease();
        return 1;
    case WM_MOUSEWHEEL:
        OnWheel(wParam);
        return id != 0;
    case WM_CAPTURECHANGED:
        // The mouse was taken from us while held: no release will arrive,
        // so the repeat must not run on.
        if (captured && reinterpret_cast<HWND>(lParam) != wnd) {
            captured = 0;
            repeat.Stop(hwnd);
        }
        return 0;
    default:
        return 0;
    }
}
