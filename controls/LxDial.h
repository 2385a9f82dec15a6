#pragma once
// A rotary knob: a face bitmap with an indicator dot running round its rim
// over 2 x (pi - gap) radians, the dead zone of 2 x gap at the bottom. Keys,
// or grabbing the dot and dragging vertically (coarse), or in 11-pixel steps
// while Ctrl is held (fine), or the mouse wheel (a step per notch) turn it;
// every user change is sent to the parent as WM_COMMAND(id, &value).

#include "LxDrag.h"
#include "LxGraphics.h"
#include "LxStepGrid.h"
#include "LxWheel.h"

class LxDial : public LxGraphics {
public:
    LxDial(HWND parent, int id, int x, int y, HBITMAP face, HBITMAP dot, HBITMAP dotMask, HPALETTE palette,
           int steps, float gapDegrees);
    ~LxDial() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    virtual void Paint(HDC dc);

    void SetRange(float min, float max);
    // Keeps pageStep, position and angle; the owner calls SetValue next.
    void SetSteps(int n);
    // Moves the dot to the nearest step for v (halves round down); sends nothing.
    void SetValue(float v);
    float PositionToValue(int p) const;
    int ValueToPosition(double t) const;

    // Top-left corner of the dot for the current angle, in face coordinates.
    POINT DotPosition() const;

    float Value() const { return value; }
    int Position() const { return position; }
    int Steps() const { return grid.steps; }
    int PageStep() const { return grid.pageStep; }
    float Angle() const { return angle; }
    float StepsPerPixel() const { return stepsPerPixel; }
    bool IsDragging() const { return dragFlags != 0; }

    static constexpr float PI = 3.1415927f;
    static constexpr float TWO_PI = 6.2831855f;
    static constexpr float DEGREE = 0.017453292f;

private:
    float AngleOf(int p) const;
    void Report();
    void OnKey(WPARAM key);
    void OnWheel(WPARAM wParam);
    void OnPress(WPARAM flags, int x, int y);
    void OnDrag(WPARAM flags, int x, int y);
    void OnRelease();

    HBITMAP face;
    HBITMAP dot;
    HBITMAP dotMask;
    float value;
    int position;
    LxStepGrid grid;
    int faceW, faceH;
    int dotW, dotH;
    int centre;
    int dotRadius;
    float gap;
    float angle;
    float stepAngle;
    float stepsPerPixel;
    int pressPosition;
    HCURSOR dragCursor;
    UINT dragFlags;
    int anchorX, anchorY;
    int pressX, pressY;
    LxDragCursor cursor;
    LxWheel wheel;
};
