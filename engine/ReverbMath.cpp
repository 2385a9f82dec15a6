// Double-double evaluation (a value is hi + lo) from error-free transforms of
// plain double operations; nothing here may be fused or reassociated, which
// the build guarantees (-ffp-contract=off, SSE2 arithmetic on i686). Each
// function reduces its argument exactly enough, sums a Taylor series to
// about 2^-104 and rounds once at the end. Only exact library operations
// (nearbyint, floor, fabs, classification) come from <cmath>.

#include "ReverbMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct DD {
    double hi, lo;
};

// Constants split into doubles, most significant first.
constexpr double LN2[3] = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56, 0x1.7b57a079a1934p-111};
constexpr double LN10[2] = {0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr double PI_2[3] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110};
constexpr double INV_LN2 = 0x1.71547652b82fep+0;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double SQRT2 = 0x1.6a09e667f3bcdp+0;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

DD twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Needs |a| >= |b| (or a == 0).
DD fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp: halves of 26 bits, whose products are exact.
DD split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

DD twoProduct(double a, double b) {
    const double p = a * b;
    const DD x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DD add(DD a, DD b) {
    DD s = twoSum(a.hi, b.hi);
    const DD t = twoSum(a.lo, b.lo);
    s = fastTwoSum(s.hi, s.lo + t.hi);
    return fastTwoSum(s.hi, s.lo + t.lo);
}

DD neg(DD a) {
    return {-a.hi, -a.lo};
}

DD mul(DD a, DD b) {
    const DD p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DD mul(DD a, double b) {
    const DD p = twoProduct(a.hi, b);
    return fastTwoSum(p.hi, p.lo + a.lo * b);
}

DD div(DD a, double b) {
    const double q1 = a.hi / b;
    const DD p = twoProduct(q1, b);
    const double q2 = (((a.hi - p.hi) - p.lo) + a.lo) / b;
    return fastTwoSum(q1, q2);
}

DD reciprocal(DD b) {
    const double q1 = 1.0 / b.hi;
    DD r = add({1.0, 0.0}, neg(mul(b, q1)));
    const double q2 = r.hi / b.hi;
    r = add(r, neg(mul(b, q2)));
    return add(fastTwoSum(q1, q2), {r.hi / b.hi, 0.0});
}

// 2^k for a normal result, k in -1022..1023.
double pow2(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// v * 2^k for k in -1100..1100, overflowing to infinity and underflowing
// through the subnormals as a product would.
double scale(double v, int k) {
    if (k > 1023) return v * pow2(1023) * pow2(k - 1023);
    if (k < -1022) return v * pow2(k + 600) * pow2(-600);
    return v * pow2(k);
}

// e^x = m 2^k with m a double-double near 1; |x.hi| below about 750.
DD expCore(DD x, int& k) {
    const double q = std::nearbyint(x.hi * INV_LN2);
    DD r = add(x, neg(twoProduct(q, LN2[0])));
    r = add(r, neg(twoProduct(q, LN2[1])));
    r = add(r, {-q * LN2[2], 0.0});
    // |r| <= ln 2 / 2; e^r = (e^(r/256))^256, the inner one as
    // 1 + s(1 + s/2(1 + s/3(...))), whose 9 terms reach 2^-106.
    const DD s = {r.hi * 0x1p-8, r.lo * 0x1p-8};
    DD t = {1.0, 0.0};
    for (int n = 9; n >= 1; --n) t = add({1.0, 0.0}, div(mul(t, s), n));
    for (int i = 0; i < 8; ++i) t = mul(t, t);
    k = static_cast<int>(q);
    return t;
}

double expOf(DD x) {
    if (std::isnan(x.hi)) return x.hi;
    if (x.hi > 710.0) return INF;
    if (x.hi < -746.0) return 0.0;
    int k;
    const DD m = expCore(x, k);
    return scale(m.hi, k);
}

// log a for a finite a > 0: a first guess in double, then one Newton step
// in double-double, log a = g + log(a e^-g) with a e^-g = 1 + eps.
DD logOf(double a) {
    int e = 0;
    if (a < 0x1p-1022) {
        a *= 0x1p54;
        e = -54;
    }
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    e += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > SQRT2) {
        m *= 0.5;
        ++e;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172
    const double s = (m - 1) / (m + 1), s2 = s * s;
    double series = 1.0 / 25;
    for (int n = 23; n >= 1; n -= 2) series = 1.0 / n + s2 * series;
    const double guess = e * LN2[0] + 2 * s * series;

    int k;
    DD p = mul(expCore({-guess, 0.0}, k), m);  // a e^-g = p 2^(k + e)
    const double f = pow2(k + e);
    p = {p.hi * f, p.lo * f};
    const DD eps = add(p, {-1.0, 0.0});
    return add({guess, 0.0}, add(eps, {-0.5 * eps.hi * eps.hi, 0.0}));
}

// x - q pi/2 in [-pi/4, pi/4] (a little more), and q mod 4.
DD reduceQuarter(double x, int& quadrant) {
    const double q = std::nearbyint(x * TWO_OVER_PI);
    DD r = add({x, 0.0}, neg(twoProduct(q, PI_2[0])));
    r = add(r, neg(twoProduct(q, PI_2[1])));
    r = add(r, {-q * PI_2[2], 0.0});
    quadrant = static_cast<int>(q - 4.0 * std::floor(q * 0.25));
    return r;
}

// sin r = r(1 - r^2/(2 3)(1 - r^2/(4 5)(...))), cos r = 1 - r^2/(1 2)(1 - ...).
DD sinSeries(DD r) {
    const DD r2 = mul(r, r);
    DD t = {1.0, 0.0};
    for (int n = 15; n >= 1; --n) t = add({1.0, 0.0}, neg(div(mul(t, r2), (2.0 * n) * (2 * n + 1))));
    return mul(t, r);
}

DD cosSeries(DD r) {
    const DD r2 = mul(r, r);
    DD t = {1.0, 0.0};
    for (int n = 15; n >= 1; --n) t = add({1.0, 0.0}, neg(div(mul(t, r2), (2.0 * n - 1) * (2 * n))));
    return t;
}

}  // namespace

namespace ReverbMath {

double exp(double x) {
    return expOf({x, 0.0});
}

double pow10(double x) {
    if (std::isnan(x)) return x;
    if (x > 310.0) return INF;
    if (x < -330.0) return 0.0;
    return expOf(add(twoProduct(x, LN10[0]), {x * LN10[1], 0.0}));
}

double pow(double base, double exponent) {
    if (exponent == 0 || base == 1) return 1.0;
    if (std::isnan(base) || std::isnan(exponent) || base < 0) return NOT_A_NUMBER;
    if (base == 0) return exponent > 0 ? 0.0 : INF;
    if (std::isinf(base)) return exponent > 0 ? INF : 0.0;
    const DD l = logOf(base);
    const double approx = l.hi * exponent;
    if (approx > 710.0) return INF;
    if (approx < -746.0) return 0.0;
    if (std::fabs(exponent) > 0x1p900) return expOf({approx, 0.0});  // keeps the split finite
    return expOf(mul(l, exponent));
}

double sin(double x) {
    if (x == 0) return x;
    if (!std::isfinite(x)) return NOT_A_NUMBER;
    int quadrant;
    const DD r = reduceQuarter(x, quadrant);
    switch (quadrant) {
    case 0: return sinSeries(r).hi;
    case 1: return cosSeries(r).hi;
    case 2: return -sinSeries(r).hi;
    default: return -cosSeries(r).hi;
    }
}

double cos(double x) {
    if (x == 0) return 1.0;
    if (!std::isfinite(x)) return NOT_A_NUMBER;
    int quadrant;
    const DD r = reduceQuarter(x, quadrant);
    switch (quadrant) {
    case 0: return cosSeries(r).hi;
    case 1: return -sinSeries(r).hi;
    case 2: return -cosSeries(r).hi;
    default: return sinSeries(r).hi;
    }
}

double sinh(double x) {
    if (std::isnan(x) || x == 0) return x;
    const double a = std::fabs(x);
    double y;
    if (a < 1.0) {
        // a(1 + a^2/(2 3)(1 + a^2/(4 5)(...)))
        const DD a2 = twoProduct(a, a);
        DD t = {1.0, 0.0};
        for (int n = 15; n >= 1; --n) t = add({1.0, 0.0}, div(mul(t, a2), (2.0 * n) * (2 * n + 1)));
        y = mul(t, a).hi;
    } else if (a < 40.0) {
        int k;
        DD e = expCore({a, 0.0}, k);
        const double f = pow2(k);
        e = {e.hi * f, e.lo * f};
        y = 0.5 * add(e, neg(reciprocal(e))).hi;
    } else {
        // e^-2a is below 2^-115 of the result here: sinh a = e^(a - ln 2)
        y = expOf(add({a, 0.0}, {-LN2[0], -LN2[1]}));
    }
    return x < 0 ? -y : y;
}

}  // namespace ReverbMath
