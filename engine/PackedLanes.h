#pragma once
// Values that go through the same operations side by side: two doubles
// (the left and right channel of the early path, two late lines, two
// frames) or four floats (four frames of a sum across the late lines).
// With SSE2 one packed instruction serves all lanes; without it, scalar
// operations do. A packed SSE2 operation rounds each lane exactly as the
// scalar instruction does, so both forms give the same bits; defining
// LX_ENGINE_SCALAR builds the scalar form, which the tests run too.
//
// Loads and stores are unaligned: the engine's arenas come from plain
// array new, which promises only 8-byte alignment on some targets. Two
// floats move as one 64-bit integer lane, whose intrinsics make no
// alignment promise (the double ones do).

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(LX_ENGINE_SCALAR)
#define LX_ENGINE_SSE2 1
#include <emmintrin.h>
#endif

// x rounded to float, as a double. Spelled out rather than cast there and
// back: GCC 12 drops such a pair of casts once it has vectorised them
// (seen with its SLP vectoriser), and the rounding is part of the result.
#if LX_ENGINE_SSE2
inline double widenedFloat(double x) {
    const __m128 f = _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(x));
    return _mm_cvtsd_f64(_mm_cvtss_sd(_mm_setzero_pd(), f));
}
#else
inline double widenedFloat(double x) {
    volatile float f = static_cast<float>(x);
    return f;
}
#endif

#if LX_ENGINE_SSE2

struct FloatQuad {
    __m128 v;

    static FloatQuad all(float a) { return {_mm_set1_ps(a)}; }
    static FloatQuad of(float a, float b) { return {_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b))}; }
    static FloatQuad load(const float* p) { return {_mm_loadu_ps(p)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    // Lanes 0 and 1 into p[0], p[1].
    void storeTwo(float* p) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
    float first() const { return _mm_cvtss_f32(v); }
    float second() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }
    FloatQuad abs() const { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), v)}; }
};

inline FloatQuad operator+(FloatQuad a, FloatQuad b) { return {_mm_add_ps(a.v, b.v)}; }
inline FloatQuad operator-(FloatQuad a, FloatQuad b) { return {_mm_sub_ps(a.v, b.v)}; }
inline FloatQuad operator*(FloatQuad a, FloatQuad b) { return {_mm_mul_ps(a.v, b.v)}; }
// a0 b0 a1 b1 and a2 b2 a3 b3.
inline FloatQuad interleaveFirsts(FloatQuad a, FloatQuad b) { return {_mm_unpacklo_ps(a.v, b.v)}; }
inline FloatQuad interleaveSeconds(FloatQuad a, FloatQuad b) { return {_mm_unpackhi_ps(a.v, b.v)}; }
// (a < b) ? b : a per lane, as std::max(a, b): a NaN in b leaves a.
inline FloatQuad maxOf(FloatQuad a, FloatQuad b) { return {_mm_max_ps(b.v, a.v)}; }

struct DoublePair {
    __m128d v;

    static DoublePair of(double a, double b) { return {_mm_set_pd(b, a)}; }
    static DoublePair both(double a) { return {_mm_set1_pd(a)}; }
    static DoublePair load(const double* p) { return {_mm_loadu_pd(p)}; }
    // p[0], p[1] widened.
    static DoublePair loadFloats(const float* p) {
        return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
    }
    static DoublePair fromFloats(float a, float b) { return {_mm_cvtps_pd(FloatQuad::of(a, b).v)}; }
    // p[0], p[1] widened.
    static DoublePair loadInt16s(const int16_t* p) {
        int32_t two;
        std::memcpy(&two, p, sizeof two);
        const __m128i words = _mm_cvtsi32_si128(two);
        return {_mm_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16))};
    }

    // p[0] + p[1], p[2] + p[3], widened.
    static DoublePair loadInt16PairSums(const int16_t* p) {
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return {_mm_cvtepi32_pd(_mm_madd_epi16(words, _mm_set1_epi16(1)))};
    }

    double first() const { return _mm_cvtsd_f64(v); }
    double second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    void store(double* p) const { _mm_storeu_pd(p, v); }
    // Each lane rounded to float: into lanes 0 and 1; into p[0], p[1]; into *a, *b.
    FloatQuad toFloats() const { return {_mm_cvtpd_ps(v)}; }
    void storeFloats(float* p) const { toFloats().storeTwo(p); }
    void storeFloats(float* a, float* b) const {
        const __m128 f = _mm_cvtpd_ps(v);
        _mm_store_ss(a, f);
        _mm_store_ss(b, _mm_shuffle_ps(f, f, 1));
    }
    // Each lane truncated toward zero, into p[0], p[1]; lanes must lie
    // within the 16-bit range.
    void storeTruncatedInt16s(int16_t* p) const {
        const __m128i t = _mm_cvttpd_epi32(v);
        const int32_t two = _mm_cvtsi128_si32(_mm_packs_epi32(t, t));
        std::memcpy(p, &two, sizeof two);
    }

    // Each lane rounded to float and back.
    DoublePair roundedToFloat() const { return {_mm_cvtps_pd(_mm_cvtpd_ps(v))}; }
    DoublePair abs() const { return {_mm_andnot_pd(_mm_set1_pd(-0.0), v)}; }

    static DoublePair unpackFirsts(DoublePair a, DoublePair b) { return {_mm_unpacklo_pd(a.v, b.v)}; }
    static DoublePair unpackSeconds(DoublePair a, DoublePair b) { return {_mm_unpackhi_pd(a.v, b.v)}; }
};

inline DoublePair operator+(DoublePair a, DoublePair b) { return {_mm_add_pd(a.v, b.v)}; }
inline DoublePair operator-(DoublePair a, DoublePair b) { return {_mm_sub_pd(a.v, b.v)}; }
inline DoublePair operator*(DoublePair a, DoublePair b) { return {_mm_mul_pd(a.v, b.v)}; }
inline DoublePair maxOf(DoublePair a, DoublePair b) { return {_mm_max_pd(b.v, a.v)}; }
// (a < b) ? a : b per lane: a NaN in a gives b.
inline DoublePair minOf(DoublePair a, DoublePair b) { return {_mm_min_pd(a.v, b.v)}; }
// (a < limit) ? value : a per lane.
inline DoublePair replaceBelow(DoublePair a, DoublePair limit, DoublePair value) {
    const __m128d below = _mm_cmplt_pd(a.v, limit.v);
    return {_mm_or_pd(_mm_and_pd(below, value.v), _mm_andnot_pd(below, a.v))};
}

#else

struct FloatQuad {
    float f[4];

    static FloatQuad all(float a) { return {{a, a, a, a}}; }
    static FloatQuad of(float a, float b) { return {{a, b, 0.0f, 0.0f}}; }
    static FloatQuad load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    void store(float* p) const {
        for (int i = 0; i < 4; ++i) p[i] = f[i];
    }
    void storeTwo(float* p) const {
        p[0] = f[0];
        p[1] = f[1];
    }
    float first() const { return f[0]; }
    float second() const { return f[1]; }
    FloatQuad abs() const { return {{std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2]), std::fabs(f[3])}}; }
};

inline FloatQuad operator+(FloatQuad a, FloatQuad b) {
    return {{a.f[0] + b.f[0], a.f[1] + b.f[1], a.f[2] + b.f[2], a.f[3] + b.f[3]}};
}
inline FloatQuad operator-(FloatQuad a, FloatQuad b) {
    return {{a.f[0] - b.f[0], a.f[1] - b.f[1], a.f[2] - b.f[2], a.f[3] - b.f[3]}};
}
inline FloatQuad operator*(FloatQuad a, FloatQuad b) {
    return {{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}};
}
inline FloatQuad interleaveFirsts(FloatQuad a, FloatQuad b) { return {{a.f[0], b.f[0], a.f[1], b.f[1]}}; }
inline FloatQuad interleaveSeconds(FloatQuad a, FloatQuad b) { return {{a.f[2], b.f[2], a.f[3], b.f[3]}}; }
inline FloatQuad maxOf(FloatQuad a, FloatQuad b) {
    FloatQuad r;
    for (int i = 0; i < 4; ++i) r.f[i] = a.f[i] < b.f[i] ? b.f[i] : a.f[i];
    return r;
}

struct DoublePair {
    double a, b;

    static DoublePair of(double x, double y) { return {x, y}; }
    static DoublePair both(double x) { return {x, x}; }
    static DoublePair load(const double* p) { return {p[0], p[1]}; }
    static DoublePair loadFloats(const float* p) { return {p[0], p[1]}; }
    static DoublePair fromFloats(float x, float y) { return {x, y}; }
    static DoublePair loadInt16s(const int16_t* p) { return {static_cast<double>(p[0]), static_cast<double>(p[1])}; }
    static DoublePair loadInt16PairSums(const int16_t* p) {
        return {static_cast<double>(p[0] + p[1]), static_cast<double>(p[2] + p[3])};
    }

    double first() const { return a; }
    double second() const { return b; }

    void store(double* p) const {
        p[0] = a;
        p[1] = b;
    }
    FloatQuad toFloats() const { return FloatQuad::of(static_cast<float>(a), static_cast<float>(b)); }
    void storeFloats(float* p) const {
        p[0] = static_cast<float>(a);
        p[1] = static_cast<float>(b);
    }
    void storeFloats(float* x, float* y) const {
        *x = static_cast<float>(a);
        *y = static_cast<float>(b);
    }
    void storeTruncatedInt16s(int16_t* p) const {
        p[0] = static_cast<int16_t>(static_cast<int>(a));
        p[1] = static_cast<int16_t>(static_cast<int>(b));
    }

    DoublePair roundedToFloat() const { return {widenedFloat(a), widenedFloat(b)}; }
    DoublePair abs() const { return {std::fabs(a), std::fabs(b)}; }

    static DoublePair unpackFirsts(DoublePair x, DoublePair y) { return {x.a, y.a}; }
    static DoublePair unpackSeconds(DoublePair x, DoublePair y) { return {x.b, y.b}; }
};

inline DoublePair operator+(DoublePair x, DoublePair y) { return {x.a + y.a, x.b + y.b}; }
inline DoublePair operator-(DoublePair x, DoublePair y) { return {x.a - y.a, x.b - y.b}; }
inline DoublePair operator*(DoublePair x, DoublePair y) { return {x.a * y.a, x.b * y.b}; }
inline DoublePair maxOf(DoublePair x, DoublePair y) { return {x.a < y.a ? y.a : x.a, x.b < y.b ? y.b : x.b}; }
inline DoublePair minOf(DoublePair x, DoublePair y) { return {x.a < y.a ? x.a : y.a, x.b < y.b ? x.b : y.b}; }
inline DoublePair replaceBelow(DoublePair x, DoublePair limit, DoublePair value) {
    return {x.a < limit.a ? value.a : x.a, x.b < limit.b ? value.b : x.b};
}

#endif
