#pragma once
// Level bars with peak-hold markers. The owner feeds one level per bar
// (fractions of full scale); the meter rises instantly, falls exponentially,
// holds each new peak for a while and then lets its marker fall. The lit
// image is copied over the unlit one up to each bar's length. The level state
// has its own lock, so levels may come from another thread than the window's.

#include "LxGraphics.h"

#include <vector>

class LxMeter : public LxGraphics {
public:
    LxMeter(HWND parent, int id, int x, int y, HBITMAP unlit, HBITMAP lit, HPALETTE palette);
    ~LxMeter() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // One update: a count other than the current one starts fresh bars.
    void SetLevels(const float* in, int n);
    // Marker width and fall per update, pixels; 0 draws no marker.
    void SetPeakFall(int pixels) { peakFall = pixels; }
    void ResetPeaks();

    // Owner settings, written directly.
    float smoothing;
    int holdTicks;
    int peakHoldOn;

    // A consistent copy of one bar's state; false for a bar that does not exist.
    bool ReadBar(int bar, float* level, int* length, int* peakPosition, int* hold) const;
    int Bars() const;
    int PeakFall() const { return peakFall; }

private:
    void Paint(HWND wnd);

    HBITMAP unlit;
    HBITMAP lit;
    int width, height;
    mutable CRITICAL_SECTION lock;
    int bars;
    std::vector<float> levels;
    std::vector<int> barLength;
    std::vector<int> peak;
    std::vector<int> holdLeft;
    int peakFall;
};
