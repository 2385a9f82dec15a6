#pragma once
// The transcendental functions the coefficients are derived with. The C
// runtimes disagree in the last bit (glibc rounds nearly correctly, the
// Windows runtime evaluates in x87 extended precision), and a coefficient
// that differs in its last bit makes the two builds' outputs drift apart.
// These are computed in double-double with plain IEEE double operations, so
// every build gets the same bits: the correctly rounded result except in
// cases too rare to matter.

namespace ReverbMath {

double exp(double x);
double pow10(double x);                   // 10 to the x
double pow(double base, double exponent);  // base > 0 (0 gives 0 or infinity; below 0, NaN)
double sin(double x);                     // accurate while |x| < 2^30
double cos(double x);
double sinh(double x);

}  // namespace ReverbMath
