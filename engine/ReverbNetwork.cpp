// The signal network, run once per chunk after the chunk was appended to the
// pre-delay line: early reflections (tap groups and equaliser) and the late
// path (low-pass, two diffusers, seven recirculating lines, DC blockers).
//
// Every operation and its rounding are those of the stage-by-stage order;
// what changes is what runs side by side. A recursion is a chain of
// dependent multiplies and adds, and a loop that follows one chain waits on
// it, so the loops advance independent chains together, two per packed
// instruction where they do the same operations: both early channels (with
// the late DC blockers) in one pass, the late input stage and all seven
// lines in another. Sums that are not recursions run across frames instead.
// Lines are walked in runs that end where a position wraps.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "PackedLanes.h"
#include "ReverbEngine.h"

namespace {

constexpr double FLUSH_BELOW = 1e-15;

inline void flush(double& v) {
    if (std::fabs(v) < FLUSH_BELOW) v = 0;
}

inline void flush(float& v) {
    if (std::fabs(static_cast<double>(v)) < FLUSH_BELOW) v = 0;
}

// The early recursion runs on one channel (double) or both (DoublePair).
template <class V>
constexpr int LANES = std::is_same<V, DoublePair>::value ? 2 : 1;

template <class V>
V lanes(double left, double right);
template <>
double lanes<double>(double left, double) {
    return left;
}
template <>
DoublePair lanes<DoublePair>(double left, double right) {
    return DoublePair::of(left, right);
}

inline void unlanes(double v, double& left, double&) {
    left = v;
}
inline void unlanes(DoublePair v, double& left, double& right) {
    left = v.first();
    right = v.second();
}

template <class V>
V load(const double* p);
template <>
double load<double>(const double* p) {
    return *p;
}
template <>
DoublePair load<DoublePair>(const double* p) {
    return DoublePair::load(p);
}

template <class V>
V loadFloats(const float* p);
template <>
double loadFloats<double>(const float* p) {
    return *p;
}
template <>
DoublePair loadFloats<DoublePair>(const float* p) {
    return DoublePair::loadFloats(p);
}

inline double roundedToFloat(double x) {
    return widenedFloat(x);
}
inline DoublePair roundedToFloat(DoublePair x) {
    return x.roundedToFloat();
}

inline void store(double x, double* p) {
    *p = x;
}
inline void store(DoublePair x, double* p) {
    x.store(p);
}

inline void storeFloats(double x, float* p) {
    *p = static_cast<float>(x);
}
inline void storeFloats(DoublePair x, float* p) {
    x.storeFloats(p);
}

// Weighted sum of one group's taps for one channel: frame j goes to
// s[stride * j]. Two frames at a time; each sum keeps its order,
// (g0 x0 + g1 x1) + g2 x2.
template <int TAPS>
void tapSums(const double* chunk, const int* d, const float* g, int n, double* s, int stride) {
    const double* x[TAPS];
    double gain[TAPS];
    DoublePair gains[TAPS];
    for (int t = 0; t < TAPS; ++t) {
        x[t] = chunk - d[t];
        gain[t] = g[t];
        gains[t] = DoublePair::both(g[t]);
    }
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        DoublePair sum = gains[0] * DoublePair::load(x[0] + j);
        for (int t = 1; t < TAPS; ++t) sum = sum + gains[t] * DoublePair::load(x[t] + j);
        s[stride * j] = sum.first();
        s[stride * (j + 1)] = sum.second();
    }
    for (; j < n; ++j) {
        double sum = gain[0] * x[0][j];
        for (int t = 1; t < TAPS; ++t) sum = sum + gain[t] * x[t][j];
        s[stride * j] = sum;
    }
}

// Sum over the lines, in line order, of sign times tap for frames k..k+3
// (T = FloatQuad) or frame k (T = float). A sign of -1 makes a subtraction:
// s + (-1 * x) and s - x are the same operation.
template <const int* SIGNS, class T, int I = 0>
T signedSum(T sum, const float* const* taps, int k) {
    if constexpr (I == ReverbTables::LATE_LINES) {
        return sum;
    } else {
        T x;
        if constexpr (std::is_same<T, float>::value)
            x = taps[I][k];
        else
            x = FloatQuad::load(taps[I] + k);
        static_assert(SIGNS[I] == 1 || SIGNS[I] == -1, "late signs are +1 or -1");
        if constexpr (SIGNS[I] > 0)
            return signedSum<SIGNS, T, I + 1>(sum + x, taps, k);
        else
            return signedSum<SIGNS, T, I + 1>(sum - x, taps, k);
    }
}

}  // namespace

// Room for the next chunk behind the newest sample; when it is used up the
// history (P samples) moves back to the start of the line.
double* ReverbEngine::stagingRoom(int n) {
    if (preHead_ + n > preCapacity_) {
        std::memmove(pre_, pre_ + preHead_ - preLength_, static_cast<size_t>(preLength_) * sizeof(double));
        preHead_ = preLength_;
    }
    return pre_ + preHead_;
}

// The input stage has written the chunk into the staging room.
void ReverbEngine::appendChunk(int n) {
    preHead_ += n;
}

void ReverbEngine::earlyBlock(int n) {
    if (outChannels_ == 2) {
        groupSums(0, n, 2);
        groupSums(1, n, 2);
        earlyRecursion<DoublePair>(n);
    } else {
        groupSums(0, n, 1);
        earlyRecursion<double>(n);
    }
}

// Tap k's sample for frame j lies d[k] + (n - 1 - j) behind the newest.
void ReverbEngine::groupSums(int ch, int n, int stride) {
    const double* chunk = pre_ + preHead_ - n;
    const int* d = c_.tapDelay[ch];
    const float* g = c_.tapGain[ch];
    tapSums<3>(chunk, d, g, n, groupSum_[0] + ch, stride);
    tapSums<3>(chunk, d + 3, g + 3, n, groupSum_[1] + ch, stride);
    tapSums<2>(chunk, d + 6, g + 6, n, groupSum_[2] + ch, stride);
}

// Group low-passes summed as the float output buffer would sum them, then
// the two peaking sections (section 2 takes section 1's double output). The
// late path's 10 Hz DC blockers, independent of both, run in place in the
// first pass. Two passes rather than one: each has fewer values to keep in
// registers, and together they are no slower.
template <class V>
void ReverbEngine::earlyRecursion(int n) {
    constexpr int L = LANES<V>;
    EarlyChannel& sl = early_[0];
    EarlyChannel& sr = early_[1];
    const PeakingSection* el = c_.equaliser[0];
    const PeakingSection* er = c_.equaliser[1];
    const V p0 = lanes<V>(c_.groupPole[0][0].pole, c_.groupPole[1][0].pole);
    const V p1 = lanes<V>(c_.groupPole[0][1].pole, c_.groupPole[1][1].pole);
    const V p2 = lanes<V>(c_.groupPole[0][2].pole, c_.groupPole[1][2].pole);
    const V b10 = lanes<V>(el[0].b0, er[0].b0), b11 = lanes<V>(el[0].b1, er[0].b1);
    const V b12 = lanes<V>(el[0].b2, er[0].b2), a11 = lanes<V>(el[0].a1, er[0].a1);
    const V a12 = lanes<V>(el[0].a2, er[0].a2);
    const V b20 = lanes<V>(el[1].b0, er[1].b0), b21 = lanes<V>(el[1].b1, er[1].b1);
    const V b22 = lanes<V>(el[1].b2, er[1].b2), a21 = lanes<V>(el[1].a1, er[1].a1);
    const V a22 = lanes<V>(el[1].a2, er[1].a2);
    V y0 = lanes<V>(sl.group[0], sr.group[0]);
    V y1 = lanes<V>(sl.group[1], sr.group[1]);
    V y2 = lanes<V>(sl.group[2], sr.group[2]);
    V x1 = lanes<V>(sl.x1, sr.x1), x2 = lanes<V>(sl.x2, sr.x2);
    V u1 = lanes<V>(sl.y1, sr.y1), u2 = lanes<V>(sl.y2, sr.y2);
    V z1 = lanes<V>(sl.z1, sr.z1), z2 = lanes<V>(sl.z2, sr.z2);
    double* s0 = groupSum_[0];
    const double* s1 = groupSum_[1];
    const double* s2 = groupSum_[2];
    const V dcGain = lanes<V>(dcBlock_.gain, dcBlock_.gain), dcPole = lanes<V>(dcBlock_.pole, dcBlock_.pole);
    V dc = lanes<V>(dcState_[0], dcState_[1]);
    double* xs = s0;  // the group sums become the equaliser's input in place
    for (int j = 0; j < n; ++j) {
        y0 = p0 * y0 + load<V>(s0 + L * j);
        y1 = p1 * y1 + load<V>(s1 + L * j);
        y2 = p2 * y2 + load<V>(s2 + L * j);
        store(roundedToFloat(roundedToFloat(roundedToFloat(y0) + y1) + y2), xs + L * j);

        const V late = loadFloats<V>(lateOut_ + L * j);
        dc = dcPole * dc - dcGain * late;
        storeFloats(late + dc, lateOut_ + L * j);
    }
    for (int j = 0; j < n; ++j) {
        const V x = load<V>(xs + L * j);
        const V o1 = b10 * x + b11 * x1 + b12 * x2 + a11 * u1 + a12 * u2;
        const V o2 = b20 * o1 + b21 * u1 + b22 * u2 + a21 * z1 + a22 * z2;
        x2 = x1;
        x1 = x;
        u2 = u1;
        u1 = o1;
        z2 = z1;
        z1 = o2;
        storeFloats(o2, earlyOut_ + L * j);
    }
    unlanes(dc, dcState_[0], dcState_[1]);
    unlanes(y0, sl.group[0], sr.group[0]);
    unlanes(y1, sl.group[1], sr.group[1]);
    unlanes(y2, sl.group[2], sr.group[2]);
    unlanes(x1, sl.x1, sr.x1);
    unlanes(x2, sl.x2, sr.x2);
    unlanes(u1, sl.y1, sr.y1);
    unlanes(u2, sl.y2, sr.y2);
    unlanes(z1, sl.z1, sr.z1);
    unlanes(z2, sl.z2, sr.z2);
}

void ReverbEngine::lateBlock(int n) {
    if (outChannels_ == 2)
        lateRuns<true>(n);
    else
        lateRuns<false>(n);
}

// Per run of frames in which no position wraps:
// - left sums the main taps (the values about to be replaced), in line order;
// - the second taps that lie ahead of the main position within the run are
//   copied, since the run will overwrite them after they are due; the others
//   are read after the run, as they may hold values the run wrote first;
// - the late input (the pre-delayed sample low-passed and through both
//   diffusers, each stage stored as float) and the seven recursions, lines
//   0..5 in pairs and line 6 alone, run frame by frame;
// - right sums the second taps, in line order, and joins left in lateOut_.
// The sums run across four frames at a time; the order within each frame's
// sum, and so every rounding, is that of the frame-by-frame loop. Mono
// output has no right channel: left goes straight to lateOut_.
template <bool STEREO>
void ReverbEngine::lateRuns(int n) {
    constexpr int PAIRS = 3;
    static_assert(LATE_LINES == 2 * PAIRS + 1, "lines 0..5 run in pairs, line 6 alone");
    const double* src = pre_ + preHead_ - n - c_.latePreDelay;
    const double lpGain = c_.lateLowPass.gain, lpPole = c_.lateLowPass.pole;
    const double g = c_.diffuserGain;
    const double h = 1 - g * g;
    const DoublePair g2 = DoublePair::both(g), h2 = DoublePair::both(h);
    double lp = lowPassState_;
    Diffuser& da = diffuser_[0];
    Diffuser& db = diffuser_[1];

    const LoopFilterCoefficients* f = c_.loop;
    const DoublePair lowPole0 = DoublePair::of(f[0].lowPole, f[1].lowPole);
    const DoublePair lowPole1 = DoublePair::of(f[2].lowPole, f[3].lowPole);
    const DoublePair lowPole2 = DoublePair::of(f[4].lowPole, f[5].lowPole);
    const DoublePair lowGain0 = DoublePair::of(f[0].lowGain, f[1].lowGain);
    const DoublePair lowGain1 = DoublePair::of(f[2].lowGain, f[3].lowGain);
    const DoublePair lowGain2 = DoublePair::of(f[4].lowGain, f[5].lowGain);
    const DoublePair highPole0 = DoublePair::of(f[0].highPole, f[1].highPole);
    const DoublePair highPole1 = DoublePair::of(f[2].highPole, f[3].highPole);
    const DoublePair highPole2 = DoublePair::of(f[4].highPole, f[5].highPole);
    const DoublePair highGain0 = DoublePair::of(f[0].highGain, f[1].highGain);
    const DoublePair highGain1 = DoublePair::of(f[2].highGain, f[3].highGain);
    const DoublePair highGain2 = DoublePair::of(f[4].highGain, f[5].highGain);
    const DoublePair direct0 = DoublePair::of(f[0].direct, f[1].direct);
    const DoublePair direct1 = DoublePair::of(f[2].direct, f[3].direct);
    const DoublePair direct2 = DoublePair::of(f[4].direct, f[5].direct);
    const LoopFilterCoefficients f6 = f[6];
    DoublePair low0 = DoublePair::of(late_[0].low, late_[1].low);
    DoublePair low1 = DoublePair::of(late_[2].low, late_[3].low);
    DoublePair low2 = DoublePair::of(late_[4].low, late_[5].low);
    DoublePair high0 = DoublePair::of(late_[0].high, late_[1].high);
    DoublePair high1 = DoublePair::of(late_[2].high, late_[3].high);
    DoublePair high2 = DoublePair::of(late_[4].high, late_[5].high);
    double low6 = late_[6].low, high6 = late_[6].high;

    for (int j = 0; j < n;) {
        int run = std::min({n - j, da.length - da.pos, db.length - db.pos});
        for (const LateLine& line : late_)
            run = std::min({run, line.length - line.main, line.length - line.second});
        float* m[LATE_LINES];
        const float* s[LATE_LINES];
        for (int i = 0; i < LATE_LINES; ++i) {
            const LateLine& line = late_[i];
            m[i] = line.buffer + line.main;
            s[i] = line.buffer + line.second;
            const int ahead = line.second - line.main;
            if (STEREO && ahead >= 0 && ahead < run) {
                float* copy = secondCopy_ + i * BLOCK;
                std::copy(s[i], s[i] + run, copy);
                s[i] = copy;
            }
        }

        float* left = STEREO ? lateLeft_ + j : lateOut_ + j;
        int k = 0;
        for (; k + 4 <= run; k += 4)
            signedSum<ReverbTables::lateSignLeft>(FloatQuad::all(0.0f), m, k).store(left + k);
        for (; k < run; ++k) left[k] = signedSum<ReverbTables::lateSignLeft>(0.0f, m, k);

        float* la = da.buffer + da.pos;
        float* lb = db.buffer + db.pos;
        const double* x = src + j;
        float* m0 = m[0];
        float* m1 = m[1];
        float* m2 = m[2];
        float* m3 = m[3];
        float* m4 = m[4];
        float* m5 = m[5];
        float* m6 = m[6];
        // One frame of the seven lines, given the late input (in both lanes).
        auto lines = [&](int k, DoublePair in) {
            const DoublePair d0 = DoublePair::fromFloats(m0[k], m1[k]);
            const DoublePair d1 = DoublePair::fromFloats(m2[k], m3[k]);
            const DoublePair d2 = DoublePair::fromFloats(m4[k], m5[k]);
            const float d6 = m6[k];
            low0 = lowPole0 * low0 + lowGain0 * d0;
            low1 = lowPole1 * low1 + lowGain1 * d1;
            low2 = lowPole2 * low2 + lowGain2 * d2;
            low6 = f6.lowPole * low6 + f6.lowGain * d6;
            high0 = highPole0 * high0 + highGain0 * d0;
            high1 = highPole1 * high1 + highGain1 * d1;
            high2 = highPole2 * high2 + highGain2 * d2;
            high6 = f6.highPole * high6 + f6.highGain * d6;
            (direct0 * d0 + low0 + high0 + in).storeFloats(m0 + k, m1 + k);
            (direct1 * d1 + low1 + high1 + in).storeFloats(m2 + k, m3 + k);
            (direct2 * d2 + low2 + high2 + in).storeFloats(m4 + k, m5 + k);
            m6[k] = static_cast<float>(f6.direct * d6 + low6 + high6 + in.first());
        };
        // The low-pass is a recursion; the diffusers are not (within a run
        // no position comes round twice), so they take two frames at once.
        for (k = 0; k + 2 <= run; k += 2) {
            lp = lpGain * x[k] + lpPole * lp;
            const double lp0 = lp;
            lp = lpGain * x[k + 1] + lpPole * lp;
            const DoublePair xl = DoublePair::of(lp0, lp).roundedToFloat();
            const DoublePair a = DoublePair::loadFloats(la + k);
            const DoublePair xa = (h2 * a - g2 * xl).roundedToFloat();
            (g2 * a + xl).storeFloats(la + k);
            const DoublePair b = DoublePair::loadFloats(lb + k);
            const DoublePair in = (h2 * b - g2 * xa).roundedToFloat();
            (g2 * b + xa).storeFloats(lb + k);
            lines(k, DoublePair::unpackFirsts(in, in));
            lines(k + 1, DoublePair::unpackSeconds(in, in));
        }
        if (k < run) {
            lp = lpGain * x[k] + lpPole * lp;
            const double xl = widenedFloat(lp);
            const float a = la[k];
            const double xa = widenedFloat(h * a - g * xl);
            la[k] = static_cast<float>(g * a + xl);
            const float b = lb[k];
            const double input = widenedFloat(h * b - g * xa);
            lb[k] = static_cast<float>(g * b + xa);
            lines(k, DoublePair::both(input));
        }

        if (STEREO) {
            float* out = lateOut_ + 2 * j;
            for (k = 0; k + 4 <= run; k += 4) {
                const FloatQuad sum = signedSum<ReverbTables::lateSignRight>(FloatQuad::all(0.0f), s, k);
                const FloatQuad l = FloatQuad::load(left + k);
                interleaveFirsts(l, sum).store(out + 2 * k);
                interleaveSeconds(l, sum).store(out + 2 * k + 4);
            }
            for (; k < run; ++k) {
                out[2 * k] = left[k];
                out[2 * k + 1] = signedSum<ReverbTables::lateSignRight>(0.0f, s, k);
            }
        }

        j += run;
        da.pos += run;
        if (da.pos == da.length) da.pos = 0;
        db.pos += run;
        if (db.pos == db.length) db.pos = 0;
        for (LateLine& line : late_) {
            line.main += run;
            if (line.main == line.length) line.main = 0;
            line.second += run;
            if (line.second == line.length) line.second = 0;
        }
    }

    lowPassState_ = lp;
    const DoublePair lows[PAIRS] = {low0, low1, low2}, highs[PAIRS] = {high0, high1, high2};
    for (int p = 0; p < PAIRS; ++p) {
        late_[2 * p].low = lows[p].first();
        late_[2 * p + 1].low = lows[p].second();
        late_[2 * p].high = highs[p].first();
        late_[2 * p + 1].high = highs[p].second();
    }
    late_[6].low = low6;
    late_[6].high = high6;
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
