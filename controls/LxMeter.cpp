/*
 * Keeps each bar's level, length, peak position and hold count under one critical section.
 * SetLevels updates them from any thread and invalidates the window, and Paint reads them on the
 * window thread to compose the unlit image, lit bars and peak markers off-screen. ReadBar and Bars
 * give callers consistent snapshots. The constructor sizes the window by LxBitmapSize of the unlit
 * image and starts with two bars.
 */
#include "LxMeter.h"

#include "LxDrawing.h"
#include "LxOffscreen.h"

namespace {
// Holds the critical section for the whole scope, so every early return still leaves it.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~Lock() { LeaveCriticalSection(cs_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

constexpr int INITIAL_BARS = 2;
}  // namespace

LxMeter::LxMeter(HWND parentWindow, int controlId, int x, int y, HBITMAP unlitBmp, HBITMAP litBmp, HPALETTE pal)
    : LxGraphics(parentWindow, controlId, nullptr), smoothing(0.9f), holdTicks(16), peakHoldOn(0),
      unlit(unlitBmp), lit(litBmp), width(0), height(0), bars(INITIAL_BARS), levels(INITIAL_BARS, 0.0f),
      barLength(INITIAL_BARS, 0), peak(INITIAL_BARS, 0), holdLeft(INITIAL_BARS, 0), peakFall(0) {
    palette = pal;
    LxBitmapSize(unlit, &width, &height);
    InitializeCriticalSection(&lock);
    LxBounds rect{x, y, width, height};
    Create(WS_CHILD, 0, "LxMeter", &rect, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
}

LxMeter::~LxMeter() {
    // The window goes first, so that no paint can find the lock deleted.
    if (hwnd) DestroyWindow(hwnd);
    DeleteCriticalSection(&lock);
}

void LxMeter::SetLevels(const float* in, int n) {
    // No bars to show: nothing to update (zero bars would leave no strip height).
    if (!in || n < 1) return;
    {
        Lock guard(&lock);
        // A new count zeroes every bar's state; bars stays at least 1, which Paint's division by
        // it relies on.
        if (n != bars) {
            levels.assign(n, 0.0f);
            barLength.assign(n, 0);
            peak.assign(n, 0);
            holdLeft.assign(n, 0);
            bars = n;
        }
        // Lengths are scaled to the longer side: a 200x20 meter at level 0.5 gets 100 pixels.
        const int full = width > height ? width : height;
        for (int i = 0; i < bars; ++i) {
            // A rise is taken at once; a fall moves 1 - smoothing of the way: with 0.9, level 1.0
            // and input 0 gives 0.9, then 0.81.
            if (levels[i] <= in[i])
                levels[i] = in[i];
            else
                levels[i] = smoothing * levels[i] + (1.0f - smoothing) * in[i];
            float f = levels[i];
            if (f > 1.0f) f = 1.0f;
            // Below zero lights nothing either way; bounded so the conversion is defined.
            if (!(f >= -1.0f)) f = f < 0.0f ? -1.0f : 0.0f;
            barLength[i] = static_cast<int>(f * full);

            // A new or equal peak restarts the hold. Below it, unless peakHoldOn is set, the hold
            // counts down and then the marker drops peakFall per update: with 16 ticks and fall 3,
            // a peak at 100 stays for 16 updates, then reads 97, 94.
            if (barLength[i] >= peak[i]) {
                peak[i] = barLength[i];
                holdLeft[i] = holdTicks;
            } else if (!peakHoldOn) {
                if (holdLeft[i] != 0)
                    --holdLeft[i];
                else
                    peak[i] -= peakFall;
            }
        }
    }
    // This only queues a repaint, so it is done after the lock is released.
    InvalidateRect(hwnd, nullptr, FALSE);
}

void LxMeter::ResetPeaks() {
    Lock guard(&lock);
    for (int i = 0; i < bars; ++i) peak[i] = 0;
}

int LxMeter::Bars() const {
    Lock guard(&lock);
    return bars;
}

bool LxMeter::ReadBar(int bar, float* level, int* length, int* peakPosition, int* hold) const {
    Lock guard(&lock);
    if (bar < 0 || bar >= bars) return false;
    if (level) *level = levels[bar];
    if (length) *length = barLength[bar];
    if (peakPosition) *peakPosition = peak[bar];
    if (hold) *hold = holdLeft[bar];
    return true;
}

void LxMeter::Paint(HWND wnd) {
    LxPaintScope paint(wnd);
    Lock guard(&lock);
    // Rows left over by the division stay unlit: height 20 and 3 bars give 6-pixel strips.
    const int strip = height / bars;
    LxOffscreen picture(paint.Dc(), palette, width, height);
    picture.Blit(unlit, 0, 0, width, height, 0, 0, SRCCOPY);
    for (int i = 0; i < bars; ++i) {
        const int y = i * strip;
        const int len = barLength[i] < width ? barLength[i] : width;
        picture.Blit(lit, 0, y, len, strip, 0, y, SRCCOPY);
        if (peakFall != 0) {
            // Only the part of the marker inside the meter; one that has
            // fallen below 0 draws nothing.
            int from = peak[i] - peakFall, to = peak[i];
            if (from < 0) from = 0;
            if (to > width) to = width;
            picture.Blit(lit, from, y, to - from, strip, from, y, SRCCOPY);
        }
    }
    picture.Present();
}

LRESULT LxMeter::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_PAINT:
        Paint(wnd);
        return 0;
    case WM_ERASEBKGND:
        DrawBitmap(reinterpret_cast<HDC>(wParam), unlit, palette);
        return 1;
    default:
        return 0;
    }
}
