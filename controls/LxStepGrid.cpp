/*
 * Maps positions 0..steps onto a value range by a scale and an offset kept in range units, and
 * rounds and clamps positions for the slider and dial.
 */
#include "LxStepGrid.h"

LxStepGrid::LxStepGrid(int stepCount)
    : steps(stepCount), pageStep(stepCount < 100 ? 1 : 10), offset(0.0f), scale(1.0f) {}

// For -70..0: scale 70, offset -1, so ValueAt(p) = (p / steps - 1) x 70, which gives -70 at 0 and
// 0 at steps.
void LxStepGrid::SetRange(float min, float max) {
    scale = max - min;
    offset = min / (max - min);
}

float LxStepGrid::ValueAt(int p) const {
    return static_cast<float>((static_cast<double>(p) / steps + offset) * scale);
}

double LxStepGrid::Normalised(float v) const { return static_cast<double>(v) / scale - offset; }

int LxStepGrid::Clamp(int p) const {
    if (p < 0) return 0;
    if (p > steps) return steps;
    return p;
}

int LxStepGrid::Nearest(double t) const {
    // 0.49999 rounds halves down: 57.5 goes to 57, 58.2 to 58.
    const double p = steps * t + 0.49999;
    // Clamped before the conversion so that no value can overflow it.
    if (!(p > 0.0)) return 0;
    if (p >= steps) return steps;
    return static_cast<int>(p);
}

int LxStepGrid::KeyTarget(WPARAM key, int p) const {
    switch (key) {
    case VK_PRIOR: return Clamp(p + pageStep);
    case VK_NEXT: return Clamp(p - pageStep);
    case VK_END: return steps;
    case VK_HOME: return 0;
    case VK_LEFT:
    case VK_DOWN: return Clamp(p - 1);
    case VK_UP:
    case VK_RIGHT: return Clamp(p + 1);
    default: return p;
    }
}
