// The engine's own transcendental functions: correctly rounded at known
// points (values from a multiple-precision library), within an ulp of the
// extended-precision library functions across the ranges the coefficients
// use, and exact where the result is representable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ReverbMath.h"

namespace {

double pow3333(double x) { return ReverbMath::pow(x, 0x1.554c985f06f69p-2); }  // 0.3333

struct Known {
    const char* name;
    double (*f)(double);
    double x, expected;
};

const Known kKnown[] = {
    {"exp", ReverbMath::exp, -0x1.757dede765a6ap-10, 0x1.ff4563136c036p-1},  // 10 Hz pole at 44.1 kHz
    {"exp", ReverbMath::exp, -0x1.b60c033dbacafp-4, 0x1.cc12075bd4407p-1},
    {"exp", ReverbMath::exp, -0x1.7c68bf723d298p-2, 0x1.6120d4b8f5098p-1},
    {"exp", ReverbMath::exp, -0x1.0000000000000p-1, 0x1.368b2fc6f960ap-1},
    {"exp", ReverbMath::exp, 0x1.0000000000000p+0, 0x1.5bf0a8b145769p+1},
    {"exp", ReverbMath::exp, 0x1.e800000000000p+4, 0x1.0063f4e687ba2p+44},
    {"exp", ReverbMath::exp, -0x1.5e00000000000p+9, 0x1.14f2b0fb9307fp-1010},
    {"exp", ReverbMath::exp, -0x1.7480000000000p+9, 0x0.0000000000001p-1022},  // subnormal
    {"pow10", ReverbMath::pow10, -0x1.3333333333334p-2, 0x1.009b9cf334252p-1},
    {"pow10", ReverbMath::pow10, -0x1.0a828fe7bf168p-5, 0x1.db0c266276dc8p-1},
    {"pow10", ReverbMath::pow10, -0x1.4000000000000p+1, 0x1.9e7c6e43390b7p-9},
    {"pow10", ReverbMath::pow10, 0x1.0000000000000p+1, 100.0},
    {"pow10", ReverbMath::pow10, -0x1.0000000000000p+0, 0.1},
    {"pow10", ReverbMath::pow10, 0x1.3333333333333p-2, 0x1.fec982d5bb8afp+0},
    {"pow10", ReverbMath::pow10, 0x1.3380000000000p+8, 0x1.68423588e3be1p+1021},
    {"pow", pow3333, 0x1.ccccccccccccdp-2, 0x1.885c6226ff3d4p-1},
    {"pow", pow3333, 0x1.fae147ae147aep-1, 0x1.fe49ac2f45986p-1},
    {"pow", pow3333, 0x1.47ae147ae147bp-7, 0x1.b94bc4157a55ep-3},
    {"pow", pow3333, 0x1.0000000000000p-2, 0x1.428e0066af3c1p-1},
    {"sin", ReverbMath::sin, 0x1.921fb54442eeap-1, 0x1.6a09e667f3d16p-1},  // the mix law at 50 %
    {"cos", ReverbMath::cos, 0x1.921fb54442eeap-1, 0x1.6a09e667f3a83p-1},
    {"sin", ReverbMath::sin, 0x1.921fb54442eeap+0, 1.0},
    {"cos", ReverbMath::cos, 0x1.921fb54442eeap+0, -0x1.d1b9676733ae9p-44},  // just past pi/2
    {"sin", ReverbMath::sin, 0x1.2e874861d4e5ap-6, 0x1.2e82e1c162780p-6},
    {"cos", ReverbMath::cos, 0x1.2e874861d4e5ap-6, 0x1.ffe9a7f236f0cp-1},
    {"sin", ReverbMath::sin, 0x1.6ef02234b02c0p+1, 0x1.15f47c3bed96fp-2},
    {"cos", ReverbMath::cos, 0x1.6ef02234b02c0p+1, -0x1.ecc6eec8dd5e9p-1},
    {"sin", ReverbMath::sin, 0x1.e848000000000p+19, -0x1.6664b2568d867p-2},
    {"cos", ReverbMath::cos, 0x1.e848000000000p+19, 0x1.df9df9906d32cp-1},
    {"sinh", ReverbMath::sinh, 0x1.0624dd2f1a9fcp-10, 0x1.0624e00c1c9e3p-10},
    {"sinh", ReverbMath::sinh, 0x1.6666666666666p-2, 0x1.6dc324f999c68p-2},
    {"sinh", ReverbMath::sinh, 0x1.fff2e48e8a71ep-1, 0x1.2ccfdf8211fdbp+0},
    {"sinh", ReverbMath::sinh, 0x1.8000000000000p+0, 0x1.108c3aabd6a60p+1},
    {"sinh", ReverbMath::sinh, 0x1.9000000000000p+4, 0x1.0c3d3920962c9p+35},
    {"sinh", ReverbMath::sinh, 0x1.9000000000000p+6, 0x1.3494a9b171bf5p+143},
    {"sinh", ReverbMath::sinh, -0x1.0000000000000p+1, -0x1.d03cf63b6e19fp+1},
};

TEST(Math, CorrectlyRoundedAtKnownPoints) {
    for (const Known& k : kKnown) EXPECT_EQ(k.expected, k.f(k.x)) << k.name << " " << k.x;
}

int64_t ordered(double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? INT64_MIN - i : i;
}

int64_t ulpsApart(double a, double b) {
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

long double pow3333l(long double x) { return std::pow(x, static_cast<long double>(0x1.554c985f06f69p-2)); }
long double pow10l(long double x) { return std::pow(10.0L, x); }
long double expl_(long double x) { return std::exp(x); }
long double sinl_(long double x) { return std::sin(x); }
long double cosl_(long double x) { return std::cos(x); }
long double sinhl_(long double x) { return std::sinh(x); }

TEST(Math, WithinAnUlpOfExtendedPrecision) {
    struct Sweep {
        const char* name;
        double (*f)(double);
        long double (*reference)(long double);
        double from, to;
        double skipBelow;  // the x87 sine and cosine lose accuracy near their zeros
    } sweeps[] = {
        {"exp", ReverbMath::exp, expl_, -40.0, 40.0, 0},
        {"pow10", ReverbMath::pow10, pow10l, -20.0, 20.0, 0},
        {"pow", pow3333, pow3333l, 0.001, 2.0, 0},
        {"sin", ReverbMath::sin, sinl_, -10.0, 10.0, 0.01},
        {"cos", ReverbMath::cos, cosl_, -10.0, 10.0, 0.01},
        {"sinh", ReverbMath::sinh, sinhl_, -30.0, 30.0, 0},
    };
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no extended precision";
    for (const Sweep& s : sweeps) {
        int64_t worst = 0;
        for (int i = 0; i <= 20000; ++i) {
            const double x = s.from + (s.to - s.from) * (i / 20000.0) + 1e-7;
            const double expected = static_cast<double>(s.reference(x));
            if (std::fabs(expected) < s.skipBelow) continue;
            worst = std::max(worst, ulpsApart(s.f(x), expected));
        }
        EXPECT_LE(worst, 1) << s.name;
    }
}

TEST(Math, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(1.0, ReverbMath::exp(0.0));
    EXPECT_EQ(inf, ReverbMath::exp(710.0));
    EXPECT_EQ(0.0, ReverbMath::exp(-800.0));
    EXPECT_EQ(0.0, ReverbMath::exp(-inf));
    EXPECT_TRUE(std::isnan(ReverbMath::exp(std::nan(""))));
    EXPECT_EQ(1.0, ReverbMath::pow10(0.0));
    EXPECT_EQ(inf, ReverbMath::pow10(400.0));
    EXPECT_EQ(0.0, ReverbMath::pow10(-400.0));
    EXPECT_EQ(0.5, ReverbMath::pow(0.25, 0.5));
    EXPECT_EQ(1.0, ReverbMath::pow(7.0, 0.0));
    EXPECT_EQ(0.0, ReverbMath::pow(0.0, 2.0));
    EXPECT_EQ(inf, ReverbMath::pow(0.0, -2.0));
    EXPECT_TRUE(std::isnan(ReverbMath::pow(-2.0, 0.5)));
    EXPECT_EQ(0.0, ReverbMath::sin(0.0));
    EXPECT_EQ(1.0, ReverbMath::cos(0.0));
    EXPECT_TRUE(std::isnan(ReverbMath::sin(inf)));
    EXPECT_TRUE(std::isnan(ReverbMath::cos(-inf)));
    EXPECT_EQ(0.0, ReverbMath::sinh(0.0));
    EXPECT_EQ(inf, ReverbMath::sinh(1000.0));
    EXPECT_EQ(-inf, ReverbMath::sinh(-1000.0));
    for (double x : {0.3, 1.7, 23.0, 45.0}) EXPECT_EQ(-ReverbMath::sinh(x), ReverbMath::sinh(-x));
}

}  // namespace
