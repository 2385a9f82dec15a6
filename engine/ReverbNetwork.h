#pragma once
// Delay memory and filter states of the signal network; the coefficients
// acting on them live in ReverbCoefficients.

struct LateLine {
    float* buffer = nullptr;
    int length = 0;      // loop delay N = max(tapA, tapB)
    int tapA = 0;        // the main position starts tapA before the end
    int tapB = 0;        // the right output tap starts tapB before the end
    int main = 0;        // read-then-write position
    int second = 0;      // right output tap
    double low = 0;      // loop filter states
    double high = 0;
};

struct Diffuser {
    float* buffer = nullptr;
    int length = 0;
    int pos = 0;
};

struct EarlyChannel {
    double group[3] = {};
    double x1 = 0, x2 = 0;   // section 1 inputs
    double y1 = 0, y2 = 0;   // section 1 outputs, also section 2 inputs
    double z1 = 0, z2 = 0;   // section 2 outputs
};
