/*
 * Compares the rounded functions bit for bit with MPFR results taken at 53 bits and rounded to
 * nearest. Nearest computes the reference value, and the Functions table pairs functions with
 * their MPFR counterparts for the random arguments. SinCos is then held to Sin and Cos, which the
 * first test has already tied to MPFR. The last test fixes results at special arguments together
 * with the floating-point exception flags, which are shared state and so are cleared before each
 * call in its table.
 */
#include "engine/core/rounded.h"
#include "engine/core/hardcases.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using TMpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

double Nearest(TMpfrFunction f, double x)
{
    // These limits are double's own in MPFR's convention, where the significand lies in [0.5, 1):
    // the smallest subnormal, 2^-1074, is 0.5 * 2^-1073. With wider limits MPFR would keep results
    // that a double cannot hold.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t y;
    mpfr_init2(y, 53);
    mpfr_set_d(y, x, MPFR_RNDN);
    // A subnormal result has fewer than 53 bits and must be rounded again at its shorter length.
    // The value f returns tells which way the first rounding went, and mpfr_subnormalize needs it
    // to avoid the error of rounding twice.
    mpfr_subnormalize(y, f(y, y, MPFR_RNDN), MPFR_RNDN);
    const double result = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(y);
    mpfr_free_cache();
    return result;
}

// Comparing bits tells -0 from 0, which == on doubles would not.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

struct TFunction {
    const char* name;
    double (*ours)(double);
    TMpfrFunction exact;
    double low, high;  // where the model and the studies use it
    bool positiveOnly;
};

const TFunction Functions[] = {
    {"exp", rounded::Exp, mpfr_exp, -50, 50, false},
    {"exp without FMA", rounded::ExpWithoutFma, mpfr_exp, -50, 50, false},
    {"log", rounded::Log, mpfr_log, 1e-6, 1e6, true},
    {"log without FMA", rounded::LogWithoutFma, mpfr_log, 0.9, 1.1, true},
    {"log10", rounded::Log10, mpfr_log10, 1, 1e6, true},
    {"sin", rounded::Sin, mpfr_sin, -7, 7, false},
    {"cos", rounded::Cos, mpfr_cos, -7, 7, false},
    {"atan", rounded::Atan, mpfr_atan, -50, 50, false},
    {"erfc", rounded::Erfc, mpfr_erfc, -6, 27, false},
};

// The double nearest to the exact value, whatever the argument: over the published hard cases,
// where the model and the studies call each function, and over any finite double.
TEST(Rounded, EveryFunctionGivesTheNearestDouble)
{
    for (const double x : ExpHardCases) {
        ASSERT_EQ(Bits(rounded::Exp(x)), Bits(Nearest(mpfr_exp, x))) << std::hexfloat << x;
        ASSERT_EQ(Bits(rounded::ExpWithoutFma(x)), Bits(Nearest(mpfr_exp, x))) << std::hexfloat << x;
    }
    for (const double x : LogHardCases) {
        ASSERT_EQ(Bits(rounded::Log(x)), Bits(Nearest(mpfr_log, x))) << std::hexfloat << x;
        ASSERT_EQ(Bits(rounded::LogWithoutFma(x)), Bits(Nearest(mpfr_log, x))) << std::hexfloat << x;
    }
    // The fixed seed gives the same arguments on each run, so a failure can be repeated.
    std::mt19937_64 random(20261215);
    for (const TFunction& f : Functions) {
        std::uniform_real_distribution<double> used(f.low, f.high);
        for (int i = 0; i < 20'000; ++i) {
            double x = used(random);
            // Even rounds keep the argument from the function's own range; odd rounds take a
            // random bit pattern, which reaches tiny and huge exponents. Patterns that are
            // infinite or NaN, or negative for a logarithm, are skipped.
            if (i % 2 == 1) {
                x = std::bit_cast<double>(random());
                if (!std::isfinite(x) || (x < 0 && f.positiveOnly))
                    continue;
            }
            ASSERT_EQ(Bits(f.ours(x)), Bits(Nearest(f.exact, x))) << f.name << "(" << std::hexfloat << x << ")";
        }
    }
}

TEST(Rounded, SinCosIsSinAndCos)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(-1100, 1100);
    for (int i = 0; i < 100'000; ++i) {
        // Even rounds divide the angle by a power of two up to 2^39, so arguments close to zero
        // are tried as well as large ones.
        const double x = i % 2 ? angle(random) : std::ldexp(angle(random), -static_cast<int>(random() % 40));
        double s, c;
        rounded::SinCos(x, s, c);
        ASSERT_EQ(Bits(s), Bits(rounded::Sin(x))) << std::hexfloat << x;
        ASSERT_EQ(Bits(c), Bits(rounded::Cos(x))) << std::hexfloat << x;
    }
}

// The special values, and the flags the fault detection reads: raised by exactly the results the C
// library raises them for.
TEST(Rounded, SpecialValuesAndFlagsAreTheCLibrarys)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Underflow and inexact are left out of the mask, so exp of -746 may raise them and still
    // match the 0 in its row.
    const int faults = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
    // At the lower edge exp(-745) is about 2.8e-324, more than half of DBL_TRUE_MIN, and rounds up
    // to it, while exp(-746) is about 1.0e-324 and rounds to 0.
    const struct {
        const char* what;
        double (*f)(double);
        double x;
        double result;
        int flags;
    } cases[] = {
        {"exp 710", rounded::Exp, 710.0, inf, FE_OVERFLOW},
        {"exp max", rounded::Exp, DBL_MAX, inf, FE_OVERFLOW},
        {"exp inf", rounded::Exp, inf, inf, 0},
        {"exp -inf", rounded::Exp, -inf, 0.0, 0},
        {"exp -746", rounded::Exp, -746.0, 0.0, 0},
        {"exp -745", rounded::Exp, -745.0, DBL_TRUE_MIN, 0},
        {"exp 709.78", rounded::Exp, 709.78, 0x1.fe9ce5c4c52b4p+1023, 0},
        {"exp 0", rounded::Exp, 0.0, 1.0, 0},
        {"exp -0", rounded::Exp, -0.0, 1.0, 0},
        {"exp smallest subnormal", rounded::Exp, DBL_TRUE_MIN, 1.0, 0},
        {"log 0", rounded::Log, 0.0, -inf, FE_DIVBYZERO},
        {"log -0", rounded::Log, -0.0, -inf, FE_DIVBYZERO},
        {"log -1", rounded::Log, -1.0, nan, FE_INVALID},
        {"log -inf", rounded::Log, -inf, nan, FE_INVALID},
        {"log inf", rounded::Log, inf, inf, 0},
        {"log 1", rounded::Log, 1.0, 0.0, 0},
        {"log smallest subnormal", rounded::Log, DBL_TRUE_MIN, -0x1.74385446d71c3p+9, 0},
        {"log10 0", rounded::Log10, 0.0, -inf, FE_DIVBYZERO},
        {"log10 -1", rounded::Log10, -1.0, nan, FE_INVALID},
        {"log10 1000", rounded::Log10, 1000.0, 3.0, 0},
        {"sin inf", rounded::Sin, inf, nan, FE_INVALID},
        {"cos -inf", rounded::Cos, -inf, nan, FE_INVALID},
        {"sin -0", rounded::Sin, -0.0, -0.0, 0},
        {"cos 0", rounded::Cos, 0.0, 1.0, 0},
        {"sin 1e300", rounded::Sin, 1e300, -0x1.a2c16b010e385p-1, 0},
        {"atan inf", rounded::Atan, inf, 0x1.921fb54442d18p+0, 0},
        {"atan -inf", rounded::Atan, -inf, -0x1.921fb54442d18p+0, 0},
        {"atan -0", rounded::Atan, -0.0, -0.0, 0},
        {"erfc -inf", rounded::Erfc, -inf, 2.0, 0},
        {"erfc 30", rounded::Erfc, 30.0, 0.0, 0},
    };
    for (const auto& c : cases) {
        std::feclearexcept(FE_ALL_EXCEPT);
        // The volatile read keeps the compiler from working with a known argument, so the call
        // happens at run time, after the flags are cleared.
        volatile double x = c.x;
        const double result = c.f(x);
        const int raised = std::fetestexcept(faults);
        // NaNs have many bit patterns, so only being a NaN is checked; the other results must
        // match in every bit, the sign of zero included.
        if (std::isnan(c.result))
            EXPECT_TRUE(std::isnan(result)) << c.what;
        else
            EXPECT_EQ(Bits(result), Bits(c.result)) << c.what << ": " << std::hexfloat << result;
        EXPECT_EQ(raised, c.flags) << c.what;
    }
    for (auto* f : {rounded::Exp, rounded::Log, rounded::Sin, rounded::Cos, rounded::Atan, rounded::Erfc})
        EXPECT_TRUE(std::isnan(f(nan)));
    // Flags stay set until cleared, so none raised here reach a test that runs later in the same
    // process.
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
