/*
 * Pins down two forms of the model's arithmetic. Real raises an exception at the operation that
 * faults, and FaultOf turns that exception into a Fault value and its text, so that faults can be
 * listed in tables. UncheckedReal leaves a status flag instead, which has to be cleared before an
 * operation and read after it. Further tests hold both forms to the exact bits of plain double
 * arithmetic and try the finite check on whole lists of values.
 */
#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

enum class Fault { None, ZeroDivide, InvalidOp, Overflow };

struct FaultCase {
    const char* what;
    // Held as a callable so that the arithmetic runs inside the try block of FaultOf and not while
    // the table is being built.
    std::function<Real()> operation;
    Fault fault;
};

// Writes message only when a fault is caught; after Fault::None it keeps its earlier content. An
// exception of another type passes through and fails the test.
Fault FaultOf(const std::function<Real()>& operation, std::string& message)
{
    try {
        operation();
        return Fault::None;
    } catch (const EZeroDivide& e) {
        message = e.Message();
        return Fault::ZeroDivide;
    } catch (const EInvalidOp& e) {
        message = e.Message();
        return Fault::InvalidOp;
    } catch (const EOverflow& e) {
        message = e.Message();
        return Fault::Overflow;
    }
}

TEST(FpMath, EachFaultIsRaisedWhereItOccurs)
{
    const Real zero = 0.0, one = 1.0, big = DBL_MAX, tiny = DBL_MIN;
    // Power goes through the logarithm, which decides its faults: 0^2 raises the division by zero
    // of ln 0 although the mathematical result is 0, and (-8)^(1/3) is invalid because ln -8 is.
    // The limit for Exp lies near 709.78, the logarithm of DBL_MAX, so 710 overflows.
    const FaultCase cases[] = {
        {"1/0", [&] { return one / zero; }, Fault::ZeroDivide},
        {"-1/0", [&] { return -one / zero; }, Fault::ZeroDivide},
        {"0/0", [&] { return zero / zero; }, Fault::InvalidOp},
        {"ln 0", [&] { return Ln(zero); }, Fault::ZeroDivide},
        {"ln -1", [&] { return Ln(-one); }, Fault::InvalidOp},
        {"0^2", [&] { return Power(zero, 2.0); }, Fault::ZeroDivide},
        {"(-8)^(1/3)", [&] { return Power(-8.0, 1.0 / 3.0); }, Fault::InvalidOp},
        {"sqrt -1", [&] { return Sqrt(-one); }, Fault::InvalidOp},
        {"max*2", [&] { return big * 2.0; }, Fault::Overflow},
        {"max+max", [&] { return big + big; }, Fault::Overflow},
        {"-max-max", [&] { return -big - big; }, Fault::Overflow},
        {"max/min", [&] { return big / tiny; }, Fault::Overflow},
        {"exp 710", [&] { return Exp(710.0); }, Fault::Overflow},
        {"10^400", [&] { return Power(10.0, 400.0); }, Fault::Overflow},
        // underflow and rounding stay silent
        {"min*min", [&] { return tiny * tiny; }, Fault::None},
        {"exp -1000", [&] { return Exp(-1000.0); }, Fault::None},
        {"sqrt 0", [&] { return Sqrt(zero); }, Fault::None},
        {"0/1", [&] { return zero / one; }, Fault::None},
    };
    for (const FaultCase& c : cases) {
        std::string message;
        EXPECT_EQ(FaultOf(c.operation, message), c.fault) << c.what;
    }
}

// A value the compiler cannot fold into a constant, so that the operation happens when the test runs.
double AtRunTime(double value)
{
    volatile double hidden = value;
    return hidden;
}

// The unchecked arithmetic of the hot paths: where the checked form would fault, a status flag is
// left; where it would not, none is, and the results are the checked form's to the last bit.
TEST(FpMath, UncheckedArithmeticLeavesAFlagExactlyWhereTheCheckedFaults)
{
    using U = UncheckedReal;
    // Literal arguments in the table are multiplied by this run-time one, or combined with other
    // run-time values, for the same reason: a folded operation would set no flag.
    const U zero = AtRunTime(0.0), one = AtRunTime(1.0), big = AtRunTime(DBL_MAX), tiny = AtRunTime(DBL_MIN);
    const struct {
        const char* what;
        std::function<U()> operation;
        bool faults;
    } cases[] = {
        {"1/0", [&] { return one / zero; }, true},
        {"0/0", [&] { return zero / zero; }, true},
        {"ln 0", [&] { return Ln(zero); }, true},
        {"ln -1", [&] { return Ln(-one); }, true},
        {"0^2", [&] { return Power(zero, U(2.0)); }, true},
        {"sqrt -1", [&] { return Sqrt(-one); }, true},
        {"max*2", [&] { return big * 2.0; }, true},
        {"-max-max", [&] { return -big - big; }, true},
        {"max/min", [&] { return big / tiny; }, true},
        {"exp 710", [&] { return Exp(U(710.0) * one); }, true},
        {"exp 709.7 (the largest below overflow)", [&] { return Exp(U(709.7) * one); }, false},
        {"ln of a subnormal", [&] { return Ln(U(DBL_TRUE_MIN) * one); }, false},
        {"min*min", [&] { return tiny * tiny; }, false},
        {"exp -1000", [&] { return Exp(U(-1000.0) * one); }, false},
        {"sqrt 0", [&] { return Sqrt(zero); }, false},
        {"1.7^3.3", [&] { return Power(U(1.7) * one, U(3.3)); }, false},
    };
    for (const auto& c : cases) {
        // The flags are sticky: one left by an earlier row would make a later row without a fault
        // look faulty.
        ClearFaultFlags();
        c.operation();
        EXPECT_EQ(FaultFlagsRaised(), c.faults) << c.what;
    }
    ClearFaultFlags();
    EXPECT_FALSE(FaultFlagsRaised());

    // These arguments keep each expression free of faults, so the checked side does not throw: the
    // square root, for example, is taken of 1.7 * 1.7 - 3.3 * 0.5 = 1.24. The comparisons are
    // exact on purpose; a tolerance would hide a difference in the last bit.
    const double x = AtRunTime(1.7), y = AtRunTime(3.3);
    EXPECT_EQ(Power(U(x), U(y)).value(), Power(x, y).value());
    EXPECT_EQ(Sqrt(Sqr(U(x)) - U(y) * 0.5).value(), Sqrt(Sqr(Real(x)) - y * 0.5).value());
    EXPECT_EQ((U(x) / y + Ln(U(y)) * Exp(U(x))).value(), (Real(x) / y + Ln(y) * Exp(x)).value());
}

TEST(FpMath, FiniteCheckFailsForAnyInfiniteOrUndefinedValueAmongFiniteOnes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<double> values;
        bool allFinite;
    } cases[] = {
        {"none", {}, true},
        {"the extremes of every kind", {0.0, -0.0, DBL_TRUE_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, 1.0, -3.5e300}, true},
        {"+inf last", {1.0, DBL_MAX, inf}, false},
        {"-inf first", {-inf, 1.0, 2.0}, false},
        {"NaN", {1.0, nan, 2.0}, false},
        {"negative NaN", {-nan}, false},
        {"NaN with only its lowest payload bit", {std::bit_cast<double>(uint64_t{0x7ff0'0000'0000'0001})}, false},
    };
    for (const auto& c : cases) {
        // One bad value must decide the outcome wherever it stands: -inf followed by 1 and 2 still
        // fails. With nothing added the check passes. The NaN rows vary sign and payload, so a
        // test for one particular NaN pattern is not enough.
        FiniteCheck check;
        for (const double v : c.values)
            check.Add(v);
        EXPECT_EQ(check.AllFinite(), c.allFinite) << c.what;
    }
}

TEST(FpMath, FaultMessagesAreTheUsersTexts)
{
    // The string is shared by the three calls. If a later call did not fault, the text of the one
    // before would remain and the comparison would fail, since the three texts differ.
    std::string message;
    FaultOf([] { return Real(1.0) / Real(0.0); }, message);
    EXPECT_EQ(message, "Floating point division by zero");
    FaultOf([] { return Sqrt(-1.0); }, message);
    EXPECT_EQ(message, "Invalid floating point operation");
    FaultOf([] { return Exp(1000.0); }, message);
    EXPECT_EQ(message, "Floating point overflow");
}

TEST(FpMath, FaultsAreMathErrors)
{
    // The three calls stand for division by zero, invalid operation and overflow, so a handler for
    // EMathError receives each of these kinds.
    EXPECT_THROW(Ln(0.0), EMathError);
    EXPECT_THROW(Ln(-1.0), EMathError);
    EXPECT_THROW(Exp(1000.0), EMathError);
}

TEST(FpMath, PowerIsExpOfProductWithLog)
{
    // Not std::pow: the rounding of exp(y ln x) is what the model's results depend on.
    const double x = 1.7, y = 3.3;
    EXPECT_EQ(Power(x, y).value(), std::exp(y * std::log(x)));
    EXPECT_EQ(Power(2.0, 0.5).value(), std::exp(0.5 * std::log(2.0)));
}

TEST(FpMath, CheckedValuesKeepPlainResults)
{
    const Real a = 0.1, b = 0.2;
    // Compared with the double expression and not with 0.3, because 0.1 + 0.2 is not the double
    // nearest to 0.3.
    EXPECT_EQ((a + b).value(), 0.1 + 0.2);
    EXPECT_EQ((a - b * 3.0).value(), 0.1 - 0.2 * 3.0);
    EXPECT_EQ((a / b).value(), 0.1 / 0.2);
    // Truncation goes towards zero; rounding down would give -3.
    EXPECT_EQ(Trunc(-2.7).value(), -2.0);
    EXPECT_EQ(Abs(-2.5).value(), 2.5);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b >= 0.2);
}

}  // namespace
