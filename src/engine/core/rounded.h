// Elementary functions correctly rounded: each gives the double nearest to the exact value (ties to
// even), so its bits depend neither on the C library nor on the processor.
//
// Ziv's strategy: a fast approximation carries a proven error bound; when rounding it either way
// across the bound gives the same double, that double is the answer. Otherwise (rarely) a more
// accurate level decides, and in the end MPFR. Special values and the status flags the fault
// detection reads behave as the C library's: exp overflows to infinity raising overflow, log of 0
// divides by zero, of a negative number is invalid.
//
// exp and log have a variant with fused multiply-adds, chosen at start-up where the processor has
// them: faster, and with the same results, since the nearest double is unique.
#pragma once

namespace rounded {

// The variant for this processor.
extern double (*const ExpVariant)(double);
extern double (*const LogVariant)(double);
// The variants without fused multiply-adds, which run on every processor.
double ExpWithoutFma(double x);
double LogWithoutFma(double x);

// e^x.
inline double Exp(double x) { return ExpVariant(x); }
// The natural logarithm.
inline double Log(double x) { return LogVariant(x); }

double Log10(double x);
double Sin(double x);
double Cos(double x);
// Both from one reduction of x.
void SinCos(double x, double& sin, double& cos);
double Atan(double x);
double Erfc(double x);

}  // namespace rounded
