#pragma once
// The step grid slider and dial share: positions 0..steps mapped linearly
// onto a value range, and the keys that move a position along it.

#include <windows.h>

class LxStepGrid {
public:
    explicit LxStepGrid(int stepCount);

    // value = (position / steps + offset) x scale; 0 and 1 until SetRange.
    void SetRange(float min, float max);
    // In double precision, stored as a 32-bit float: not rounded to the grid.
    float ValueAt(int p) const;
    // Where v lies on the range, 0 at min and 1 at max (not limited).
    double Normalised(float v) const;

    int Clamp(int p) const;
    // The step nearest to a normalised value (halves go down), clamped.
    int Nearest(double t) const;
    // Where a navigation key moves p, clamped; p itself for any other key.
    int KeyTarget(WPARAM key, int p) const;

    int steps;
    int pageStep;  // from the count at construction; kept when steps change
    float offset;
    float scale;
};
