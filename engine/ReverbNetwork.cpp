// The signal network, run once per chunk after the chunk was appended to the
// pre-delay line: early reflections (tap groups and equaliser) and the late
// path (low-pass, two diffusers, seven recirculating lines, DC blockers).
//
// Sample-serial stages are fused into one pass where that keeps every
// operation and its rounding as in the stage-by-stage order; lines are
// walked in runs that end where a position wraps.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ReverbEngine.h"

namespace {

constexpr double FLUSH_BELOW = 1e-15;

inline void flush(double& v) {
    if (std::fabs(v) < FLUSH_BELOW) v = 0;
}

inline void flush(float& v) {
    if (std::fabs(static_cast<double>(v)) < FLUSH_BELOW) v = 0;
}

}  // namespace

// The input stage has written the chunk into the staging room behind the line;
// moving the line left by n puts the chunk's newest sample at P - 1.
void ReverbEngine::appendChunk(int n) {
    std::memmove(pre_, pre_ + n, static_cast<size_t>(preLength_) * sizeof(float));
}

void ReverbEngine::earlyBlock(int n, float* left, float* right) {
    earlyChannel(0, n, left);
    if (right) earlyChannel(1, n, right);
}

void ReverbEngine::earlyChannel(int ch, int n, float* out) {
    // Tap k's sample for frame j lies d[k] + (n - 1 - j) behind the newest.
    const float* chunk = pre_ + preLength_ - n;
    const int* d = c_.tapDelay[ch];
    const float* g = c_.tapGain[ch];

    // Weighted tap sums of the three groups (slots 0..2, 3..5, 6..7), block-wise.
    for (int grp = 0; grp < 2; ++grp) {
        const int k = 3 * grp;
        const float* x0 = chunk - d[k];
        const float* x1 = chunk - d[k + 1];
        const float* x2 = chunk - d[k + 2];
        const double g0 = g[k], g1 = g[k + 1], g2 = g[k + 2];
        double* s = groupSum_[grp];
        for (int j = 0; j < n; ++j) s[j] = g0 * x0[j] + g1 * x1[j] + g2 * x2[j];
    }
    {
        const float* x6 = chunk - d[6];
        const float* x7 = chunk - d[7];
        const double g6 = g[6], g7 = g[7];
        double* s = groupSum_[2];
        for (int j = 0; j < n; ++j) s[j] = g6 * x6[j] + g7 * x7[j];
    }

    // Group low-passes summed into the float buffer, then the two peaking
    // sections sample by sample (section 2 takes section 1's double output).
    EarlyChannel& st = early_[ch];
    const double p0 = c_.groupPole[ch][0].pole;
    const double p1 = c_.groupPole[ch][1].pole;
    const double p2 = c_.groupPole[ch][2].pole;
    const PeakingSection e1 = c_.equaliser[ch][0];
    const PeakingSection e2 = c_.equaliser[ch][1];
    const double* s0 = groupSum_[0];
    const double* s1 = groupSum_[1];
    const double* s2 = groupSum_[2];
    double y0 = st.group[0], y1 = st.group[1], y2 = st.group[2];
    double x1 = st.x1, x2 = st.x2, u1 = st.y1, u2 = st.y2, z1 = st.z1, z2 = st.z2;
    for (int j = 0; j < n; ++j) {
        y0 = p0 * y0 + s0[j];
        y1 = p1 * y1 + s1[j];
        y2 = p2 * y2 + s2[j];
        float sum = static_cast<float>(y0);
        sum = static_cast<float>(sum + y1);
        sum = static_cast<float>(sum + y2);
        const double x = sum;
        const double o1 = e1.b0 * x + e1.b1 * x1 + e1.b2 * x2 + e1.a1 * u1 + e1.a2 * u2;
        const double o2 = e2.b0 * o1 + e2.b1 * u1 + e2.b2 * u2 + e2.a1 * z1 + e2.a2 * z2;
        x2 = x1;
        x1 = x;
        u2 = u1;
        u1 = o1;
        z2 = z1;
        z1 = o2;
        out[j] = static_cast<float>(o2);
    }
    st.group[0] = y0;
    st.group[1] = y1;
    st.group[2] = y2;
    st.x1 = x1;
    st.x2 = x2;
    st.y1 = u1;
    st.y2 = u2;
    st.z1 = z1;
    st.z2 = z2;
}

void ReverbEngine::lateBlock(int n, float* left, float* right) {
    // Late input: the n samples ending at the late pre-delay, low-passed and
    // through both diffusers; each stage stores its result as float.
    const float* src = pre_ + preLength_ - n - c_.latePreDelay;
    const double lpGain = c_.lateLowPass.gain, lpPole = c_.lateLowPass.pole;
    const double g = c_.diffuserGain;
    const double h = 1 - g * g;
    double lp = lowPassState_;
    Diffuser& da = diffuser_[0];
    Diffuser& db = diffuser_[1];
    for (int j = 0; j < n;) {
        const int run = std::min({n - j, da.length - da.pos, db.length - db.pos});
        float* la = da.buffer + da.pos;
        float* lb = db.buffer + db.pos;
        for (int k = 0; k < run; ++k) {
            lp = lpGain * src[j + k] + lpPole * lp;
            const float x = static_cast<float>(lp);
            const float a = la[k];
            const float xa = static_cast<float>(h * a - g * x);
            la[k] = static_cast<float>(g * a + x);
            const float b = lb[k];
            lateIn_[j + k] = static_cast<float>(h * b - g * xa);
            lb[k] = static_cast<float>(g * b + xa);
        }
        j += run;
        da.pos += run;
        if (da.pos == da.length) da.pos = 0;
        db.pos += run;
        if (db.pos == db.length) db.pos = 0;
    }
    lowPassState_ = lp;

    // Seven recirculating lines with three-band loop filters; left sums the
    // main taps, right the second taps, with fixed signs.
    std::fill(left, left + n, 0.0f);
    if (right) std::fill(right, right + n, 0.0f);
    for (int i = 0; i < LATE_LINES; ++i) {
        LateLine& line = late_[i];
        const LoopFilterCoefficients f = c_.loop[i];
        const float signL = static_cast<float>(c_.lateSignLeft[i]);
        const float signR = static_cast<float>(c_.lateSignRight[i]);
        double low = line.low, high = line.high;
        for (int j = 0; j < n;) {
            const int run = std::min({n - j, line.length - line.main, line.length - line.second});
            float* m = line.buffer + line.main;
            const float* s = line.buffer + line.second;
            const float* in = lateIn_ + j;
            float* l = left + j;
            if (right) {
                float* r = right + j;
                for (int k = 0; k < run; ++k) {
                    const float d = m[k];
                    low = f.lowPole * low + f.lowGain * d;
                    high = f.highPole * high + f.highGain * d;
                    const double y = f.direct * d + low + high + in[k];
                    l[k] += signL * d;
                    r[k] += signR * s[k];
                    m[k] = static_cast<float>(y);
                }
            } else {
                for (int k = 0; k < run; ++k) {
                    const float d = m[k];
                    low = f.lowPole * low + f.lowGain * d;
                    high = f.highPole * high + f.highGain * d;
                    const double y = f.direct * d + low + high + in[k];
                    l[k] += signL * d;
                    m[k] = static_cast<float>(y);
                }
            }
            j += run;
            line.main += run;
            if (line.main == line.length) line.main = 0;
            line.second += run;
            if (line.second == line.length) line.second = 0;
        }
        line.low = low;
        line.high = high;
    }

    // 10 Hz DC blockers.
    const double dcGain = dcBlock_.gain, dcPole = dcBlock_.pole;
    double sl = dcState_[0], sr = dcState_[1];
    if (right) {
        for (int j = 0; j < n; ++j) {
            const double xl = left[j], xr = right[j];
            sl = dcPole * sl - dcGain * xl;
            sr = dcPole * sr - dcGain * xr;
            left[j] = static_cast<float>(xl + sl);
            right[j] = static_cast<float>(xr + sr);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const double xl = left[j];
            sl = dcPole * sl - dcGain * xl;
            left[j] = static_cast<float>(xl + sl);
        }
    }
    dcState_[0] = sl;
    dcState_[1] = sr;
}

void ReverbEngine::flushDenormals() {
    for (EarlyChannel& e : early_) {
        for (double& y : e.group) flush(y);
        flush(e.x1);
        flush(e.x2);
        flush(e.y1);
        flush(e.y2);
        flush(e.z1);
        flush(e.z2);
    }
    flush(lowPassState_);
    for (LateLine& l : late_) {
        flush(l.low);
        flush(l.high);
    }
    flush(dcState_[0]);
    flush(dcState_[1]);
    for (Diffuser& d : diffuser_) flush(d.buffer[d.pos]);
}
