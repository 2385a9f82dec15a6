#pragma once
// A linear fader: a knob bitmap that travels along a track bitmap in a fixed
// number of steps. Keys, page clicks on the track and knob drags (coarse, or
// fine with Ctrl held at the press) and the mouse wheel (a step per notch)
// move it; every user change is sent to the parent as WM_COMMAND(id, &value). A vertical slider (track taller than
// wide) has its maximum at the top.

#include "LxDrag.h"
#include "LxGraphics.h"
#include "LxStepGrid.h"
#include "LxWheel.h"

class LxSlider : public LxGraphics {
public:
    // fill and knobMask may be null; travel null: the knob's default travel;
    // hitPolygon null: the knob rectangle is the grab area.
    LxSlider(HWND parent, int id, int x, int y, HBITMAP track, HBITMAP fill, HBITMAP knob, HBITMAP knobMask,
             int steps, const RECT* travel, const POINT* hitPolygon, int hitPointCount, HPALETTE palette);
    ~LxSlider() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void Paint(HDC dc);

    // Values then run linearly from min (position 0) to max (position steps).
    void SetRange(float min, float max);
    // Moves the knob to the nearest step for v (halves down); sends nothing.
    void SetValue(float v);
    float PositionToValue(int p) const;

    float Value() const { return value; }
    int Position() const { return position; }
    int Steps() const { return grid.steps; }
    int PageStep() const { return grid.pageStep; }
    bool IsVertical() const { return vertical != 0; }
    int KnobX() const { return knobX; }
    int KnobY() const { return knobY; }
    const RECT& Travel() const { return travel; }
    bool IsDragging() const { return dragFlags != 0; }

private:
    void PlaceKnob();
    void MoveTo(int p);  // store, place the knob
    void Report(bool repaint);
    int ClampPosition(double p) const;
    void OnKey(WPARAM key);
    void OnWheel(WPARAM wParam);
    void OnPress(WPARAM flags, int x, int y);
    void OnDrag(WPARAM flags, int x, int y);
    void OnRelease();

    HBITMAP track;
    HBITMAP fill;
    HBITMAP knob;
    HBITMAP knobMask;
    float value;
    int position;
    LxStepGrid grid;
    int vertical;
    RECT travel;
    HRGN hitRegion;
    int trackW, trackH;
    int knobW, knobH;
    int knobX, knobY;
    UINT dragFlags;
    int anchorX, anchorY;
    int pressX, pressY;
    LxDragCursor cursor;
    LxWheel wheel;
};
