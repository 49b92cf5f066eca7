// Checked floating-point arithmetic: every operation that would produce an infinite or undefined
// value raises EZeroDivide, EInvalidOp or EOverflow at that operation instead, so no such value is
// ever stored. Underflow and rounding stay silent. The elementary functions are correctly rounded
// (rounded.h): the same bits on every machine.
#pragma once

#include "engine/core/rounded.h"

#include <bit>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>

#if defined(__SSE2_MATH__)
#include <xmmintrin.h>
#endif

// Code built for AVX (a library's, or the C library's variants) may leave the upper halves of the
// vector registers in use, and a new thread inherits them; until they are cleared every SSE
// instruction of ours pays for merging them (a desktop run took seven times as long). Called where
// a run starts and after each call out of it. A build for AVX clears them itself.
inline void ClearUpperVectorState()
{
#if defined(__x86_64__) && !defined(__AVX__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
#endif
}

[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseOverflow();

// Operands are always finite, so a non-finite result can only be an overflow.
inline double CheckOverflow(double result)
{
    if (!std::isfinite(result)) [[unlikely]]
        RaiseOverflow();
    return result;
}

inline double CheckedDiv(double a, double b)
{
    if (b == 0.0) [[unlikely]] {
        if (a == 0.0)
            RaiseInvalidOp();
        RaiseZeroDivide();
    }
    return CheckOverflow(a / b);
}

// A double whose arithmetic is checked. Formulas written with it keep their grouping and order.
class Real {
public:
    constexpr Real() = default;
    constexpr Real(double value) : value_(value) {}  // NOLINT: literals and inputs convert freely
    constexpr double value() const { return value_; }

    friend Real operator+(Real a, Real b) { return CheckOverflow(a.value_ + b.value_); }
    friend Real operator-(Real a, Real b) { return CheckOverflow(a.value_ - b.value_); }
    friend Real operator*(Real a, Real b) { return CheckOverflow(a.value_ * b.value_); }
    friend Real operator/(Real a, Real b) { return CheckedDiv(a.value_, b.value_); }
    friend Real operator-(Real a) { return -a.value_; }

    Real& operator+=(Real b) { return *this = *this + b; }
    Real& operator-=(Real b) { return *this = *this - b; }

    friend bool operator==(Real a, Real b) { return a.value_ == b.value_; }
    friend auto operator<=>(Real a, Real b) { return a.value_ <=> b.value_; }

private:
    double value_ = 0;
};

// The logarithm of 0 counts as a division by zero, of a negative number as invalid.
inline Real Ln(Real x)
{
    if (x.value() <= 0.0) [[unlikely]] {
        if (x.value() == 0.0)
            RaiseZeroDivide();
        RaiseInvalidOp();
    }
    return rounded::Log(x.value());
}

inline Real Exp(Real x) { return CheckOverflow(rounded::Exp(x.value())); }

// x^y computed as exp(y * ln x): defined only for x > 0.
inline Real Power(Real x, Real y) { return Exp(y * Ln(x)); }

inline Real Sqrt(Real x)
{
    if (x.value() < 0.0) [[unlikely]]
        RaiseInvalidOp();
    return std::sqrt(x.value());
}

inline Real Sqr(Real x) { return x * x; }
inline Real Abs(Real x) { return std::fabs(x.value()); }
inline Real Sin(Real x) { return rounded::Sin(x.value()); }
inline Real Cos(Real x) { return rounded::Cos(x.value()); }
// Sin(x) and Cos(x) at once.
inline void SinCos(Real x, Real& sin, Real& cos)
{
    double s, c;
    rounded::SinCos(x.value(), s, c);
    sin = s;
    cos = c;
}
inline Real ArcTan(Real x) { return rounded::Atan(x.value()); }
// Rounds toward zero.
inline Real Trunc(Real x) { return std::trunc(x.value()); }

// Whether many values are all finite, tested without a branch per value so that a loop which
// computes them and adds each here stays one straight (vectorisable) pass.
class FiniteCheck {
public:
    void Add(double x) { carries_ |= (std::bit_cast<uint64_t>(x) & ExponentBits) + ExponentOne; }
    bool AllFinite() const { return (carries_ & SignBit) == 0; }

private:
    // Only an infinite or undefined value has every exponent bit set: adding one to its exponent
    // carries into the sign bit.
    static constexpr uint64_t ExponentBits = 0x7ff0'0000'0000'0000;
    static constexpr uint64_t ExponentOne = 0x0010'0000'0000'0000;
    static constexpr uint64_t SignBit = 0x8000'0000'0000'0000;
    uint64_t carries_ = 0;
};

// ---- Faults from the status flags ----
//
// A hot path may compute with UncheckedReal instead: the same operations in the same order, so the
// same results to the last bit, without a test after each. Afterwards the status flags tell whether
// any operation divided by zero, was invalid or overflowed, and then the checked form is run again
// to raise the first fault where it occurs. The unchecked computation belongs in a function that is
// not inlined (noinline) and stores every result it computes, and the caller marks those results
// read (an empty asm statement taking them as memory operands) before it tests the flags: then none
// of its arithmetic moves past the flag tests or is left out, with gcc and clang alike.

// True when an operation since the last ClearFaultFlags divided by zero, was invalid or overflowed.
#if defined(__SSE2_MATH__)
// Double arithmetic and the maths library run on SSE, whose flags one instruction reads: no call
// per evaluation. Long double's x87 flags are not looked at, so keep it out of unchecked code.
inline bool FaultFlagsRaised()
{
    return (_mm_getcsr() & (_MM_EXCEPT_DIV_ZERO | _MM_EXCEPT_INVALID | _MM_EXCEPT_OVERFLOW)) != 0;
}
#else
bool FaultFlagsRaised();
#endif
void ClearFaultFlags();

class UncheckedReal {
public:
    // Left unset, as a double is: tables of them cost nothing to make.
    UncheckedReal() = default;
    constexpr UncheckedReal(double value) : value_(value) {}  // NOLINT: literals and inputs convert freely
    constexpr double value() const { return value_; }

    friend UncheckedReal operator+(UncheckedReal a, UncheckedReal b) { return a.value_ + b.value_; }
    friend UncheckedReal operator-(UncheckedReal a, UncheckedReal b) { return a.value_ - b.value_; }
    friend UncheckedReal operator*(UncheckedReal a, UncheckedReal b) { return a.value_ * b.value_; }
    friend UncheckedReal operator/(UncheckedReal a, UncheckedReal b) { return a.value_ / b.value_; }
    friend UncheckedReal operator-(UncheckedReal a) { return -a.value_; }

    friend bool operator==(UncheckedReal a, UncheckedReal b) { return a.value_ == b.value_; }
    friend auto operator<=>(UncheckedReal a, UncheckedReal b) { return a.value_ <=> b.value_; }

private:
    double value_;
};

// Real's functions for UncheckedReal. Templates, so that a double argument still means Real.
template <std::same_as<UncheckedReal> R>
R Ln(R x)
{
    return rounded::Log(x.value());
}
template <std::same_as<UncheckedReal> R>
R Exp(R x)
{
    return rounded::Exp(x.value());
}
template <std::same_as<UncheckedReal> R>
R Power(R x, R y)
{
    return Exp(y * Ln(x));
}
template <std::same_as<UncheckedReal> R>
R Sqrt(R x)
{
    return std::sqrt(x.value());
}
template <std::same_as<UncheckedReal> R>
R Sqr(R x)
{
    return x * x;
}
