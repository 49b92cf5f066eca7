#include "engine/numerics/integrator.h"

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Derivatives = std::function<void(const statevector&, double, statevector&)>;

statevector Vector(std::initializer_list<double> values)
{
    statevector v;
    int32_t i = 0;
    for (double value : values)
        v[++i] = value;
    return v;
}

// y' = -k y for each state, with its own k.
Derivatives Decay(statevector k, int32_t count)
{
    return [k, count](const statevector& y, double, statevector& dydt) {
        for (int32_t i = 1; i <= count; ++i)
            dydt[i] = -k[i] * y[i];
    };
}

// Stiff: y' = -lambda (y - cos t) - sin t has the smooth solution cos t, but an explicit method stays
// stable only with steps of about 2.8 / lambda.
Derivatives Stiff(double lambda)
{
    return [lambda](const statevector& y, double t, statevector& dydt) {
        dydt[1] = -lambda * (y[1] - std::cos(t)) - std::sin(t);
    };
}

// y' = t^4: with short binary stage times, every stage and both results of a step are exact.
void Quartic(const statevector&, double t, statevector& dydt) { dydt[1] = t * t * t * t; }

// Wraps a derivative routine, recording the time of every call in order.
struct Recorder {
    Derivatives inner;
    std::vector<double> times;

    void operator()(const statevector& y, double t, statevector& dydt)
    {
        times.push_back(t);
        inner(y, t, dydt);
    }
};

TEST(ODEIntegrator, MeetsTheExactSolutionOfExponentialDecay)
{
    const statevector k = Vector({0.5, 1.0, 2.0});
    statevector y = Vector({1.0, 3.0, -2.0});
    const statevector y0 = y;
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 3, 0.0, 2.0, 1e-4, 2.0, 0.002, nok, nbad, Decay(k, 3));
    for (int32_t i = 1; i <= 3; ++i) {
        const double exact = y0[i] * std::exp(-k[i] * 2.0);
        EXPECT_LE(std::fabs(y[i] - exact), 1e-4 * std::fabs(exact)) << "state " << i;
    }
    EXPECT_GT(nok + nbad, 1);
}

TEST(ODEIntegrator, IntegratesBackwardsWithNegativeSteps)
{
    Recorder derivs{Decay(Vector({0.75}), 1), {}};
    statevector y = Vector({1.0});
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 1, 2.0, 0.0, 1e-4, 0.3, 0.0003, nok, nbad, std::ref(derivs));
    const double exact = std::exp(0.75 * 2.0);
    EXPECT_LE(std::fabs(y[1] - exact), 1e-4 * exact);
    EXPECT_GT(nok, 1);
    // The clipping keeps every evaluation inside the interval.
    const auto [lowest, highest] = std::minmax_element(derivs.times.begin(), derivs.times.end());
    EXPECT_EQ(*lowest, 0.0);
    EXPECT_EQ(*highest, 2.0);
}

TEST(ODEIntegrator, ZeroStatesAndRatesAcceptEveryTrialAndStayZero)
{
    statevector y;
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 13, 0.0, 1.0, 1e-4, 0.1, 0.001, nok, nbad, [](const statevector&, double, statevector& dydt) {
        for (int32_t i = 1; i <= 13; ++i)
            dydt[i] = 0.0;
    });
    EXPECT_EQ(y, statevector{});
    EXPECT_EQ(nbad, 0);
    // 0.1, then four times that, then the rest of the interval
    EXPECT_EQ(nok, 3);
}

TEST(ODEIntegrator, ConstantRatesAreIntegratedExactlyWithElevenEvaluationsPerStep)
{
    const statevector rate = Vector({0.25, 3.0, -1.5});
    Recorder derivs{[&](const statevector&, double, statevector& dydt) {
                        for (int32_t i = 1; i <= 3; ++i)
                            dydt[i] = rate[i];
                    },
                    {}};
    statevector y = Vector({1.0, -2.0, 0.5});
    const statevector y0 = y;
    int32_t nok = 99, nbad = 99;  // reset by the call
    ODEIntegrator(y, 3, 0.5, 2.5, 1e-4, 0.3, 0.0003, nok, nbad, std::ref(derivs));
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_NEAR(y[i], y0[i] + rate[i] * 2.0, 1e-14) << "state " << i;
    EXPECT_EQ(nbad, 0);
    EXPECT_GT(nok, 1);
    EXPECT_EQ(derivs.times.size(), static_cast<std::size_t>(11 * nok));
}

TEST(ODEIntegrator, ValuesBelowTheAccuracyAreMeasuredAgainstTheAccuracy)
{
    // The same decay over one step of 2: too coarse relative to a value of 1, but its error is far
    // below the accuracy for a value of 1e-9.
    struct Case {
        double y0;
        bool acceptedAtOnce;
    };
    for (const Case c : {Case{1.0, false}, Case{1e-9, true}}) {
        statevector y = Vector({c.y0});
        int32_t nok = 0, nbad = 0;
        ODEIntegrator(y, 1, 0.0, 2.0, 1e-4, 2.0, 0.002, nok, nbad, Decay(Vector({2.0}), 1));
        EXPECT_EQ(nok == 1 && nbad == 0, c.acceptedAtOnce) << "y0 " << c.y0;
    }
}

TEST(ODEIntegrator, DivisionByZeroAtSomeTrialPointsStillCompletes)
{
    // The rate formula divides by zero at the single time 0.5, which the first trials hit.
    statevector y = Vector({1.0});
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 1, 0.0, 1.0, 1e-4, 1.0, 0.001, nok, nbad, [](const statevector& v, double t, statevector& dydt) {
        const Real pole = Real(1.0) / (Real(t) - 0.5);
        dydt[1] = (Real(-0.5) * v[1] + Real(0.0) * pole).value();
    });
    EXPECT_LE(std::fabs(y[1] - std::exp(-0.5)), 1e-4 * std::exp(-0.5));
    EXPECT_GE(nbad, 1);
}

TEST(ODEIntegrator, DivisionByZeroHalvesTheStepAndRetriesFromTheKeptValues)
{
    int32_t call = 0;
    Recorder derivs{[&](const statevector& v, double, statevector& dydt) {
                        if (++call == 2)  // the first evaluation of the first trial
                            throw EZeroDivide();
                        dydt[1] = -0.1 * v[1];
                    },
                    {}};
    statevector y = Vector({1.0});
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 1, 0.0, 1.0, 1e-4, 1.0, 0.001, nok, nbad, std::ref(derivs));
    // The second call, in the first trial, asked for 0.25 (half of its half step); the retry with
    // step 0.5 asks for 0.125 rather than the 0.19 an error-based shrink would give.
    ASSERT_GE(derivs.times.size(), 3u);
    EXPECT_EQ(derivs.times[1], 0.25);
    EXPECT_EQ(derivs.times[2], 0.125);
    EXPECT_GE(nbad, 1);
    EXPECT_LE(std::fabs(y[1] - std::exp(-0.1)), 1e-4 * std::exp(-0.1));
}

TEST(ODEIntegrator, ScaledErrorOfExactlyOneIsAccepted)
{
    // y' = t^4 from y = 1 over one step of 1.5: every stage is a short binary fraction, so the
    // two-halves result minus the whole step is exactly -243/4096, the scale is exactly 1, and
    // the scaled error is exactly 1 for eps = 243/4096.
    const double boundary = 243.0 / 4096.0;
    struct Case {
        double eps;
        int32_t nok, nbad;
    };
    // A hair tighter, the same trial fails and a second step finishes the interval.
    for (const Case c : {Case{boundary, 1, 0}, Case{boundary * 0.9999999, 1, 1}}) {
        statevector y = Vector({1.0});
        int32_t nok = 0, nbad = 0;
        ODEIntegrator(y, 1, 0.0, 1.5, c.eps, 1.5, 0.0, nok, nbad, Quartic);
        EXPECT_EQ(nok, c.nok) << "eps " << c.eps;
        EXPECT_EQ(nbad, c.nbad) << "eps " << c.eps;
    }
}

TEST(ODEIntegrator, AcceptedStepAddsTheFixedFractionOfTheDifference)
{
    // Same step as above: two halves give 1 + 1.5^5 * 616/3072 (composite Simpson), and the
    // eight-digit factor, not 1/15, carries the difference -243/4096 into the result.
    statevector y = Vector({1.0});
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 1, 0.0, 1.5, 1.0, 1.5, 0.0, nok, nbad, Quartic);
    EXPECT_EQ(y[1], 2.522705078125 + 0.06666666 * (-243.0 / 4096.0));
}

TEST(ODEIntegrator, LastClippedStepMayProposeAStepBelowTheMinimum)
{
    // The first step leaves 0.0001 of the interval; the clipped last step then proposes 0.0004.
    statevector y = Vector({2.0});
    int32_t nok = 0, nbad = 0;
    ODEIntegrator(y, 1, 0.0, 1.0, 1e-4, 0.9999, 0.001, nok, nbad,
                  [](const statevector&, double, statevector& dydt) { dydt[1] = -1.0; });
    EXPECT_NEAR(y[1], 1.0, 1e-14);
    EXPECT_EQ(nok, 2);
}

TEST(ODEIntegrator, OverflowInTheStepRaisesInsteadOfStoringInfinity)
{
    statevector y = Vector({1.0});
    int32_t nok = 0, nbad = 0;
    EXPECT_THROW(ODEIntegrator(y, 1, 0.0, 10.0, 1e-4, 10.0, 0.01, nok, nbad,
                               [](const statevector&, double, statevector& dydt) { dydt[1] = 1e308; }),
                 EOverflow);
    EXPECT_EQ(y, Vector({1.0}));
}

// Whichever stage of a step overflows, the step raises EOverflow before the next evaluation: no
// evaluation sees an infinite state and the result vector keeps what it held.
TEST(RKStep, AnOverflowInAnyStageRaisesBeforeTheNextEvaluation)
{
    const struct {
        const char* stage;
        double rate;  // the start rate and every evaluated one
        double h;
        int evaluations;
    } cases[] = {
        {"half step with the start rates", 1e308, 10.0, 0},
        {"whole step with the midpoint rates", 1e308 / 16, 32.0, 2},
        {"sum of the two midpoint rates", 1e308, 1e-300, 2},
        {"weighted sum of the rates", 8e307, 1.0, 3},
    };
    for (const auto& c : cases) {
        int evaluations = 0;
        bool sawInfinity = false;
        const auto derivs = [&](const statevector& y, double, statevector& dydt) {
            ++evaluations;
            sawInfinity = sawInfinity || !std::isfinite(y[1]);
            dydt[1] = c.rate;
        };
        statevector result = Vector({7.0});
        EXPECT_THROW(RKStep(Vector({1.0}), Vector({c.rate}), 1, 0.0, c.h, result, derivs), EOverflow) << c.stage;
        EXPECT_EQ(evaluations, c.evaluations) << c.stage;
        EXPECT_FALSE(sawInfinity) << c.stage;
        EXPECT_EQ(result, Vector({7.0})) << c.stage;
    }
}

// The error scales and the extrapolation compute without a check per operation; an overflow, or an
// infinite accuracy, must still raise EOverflow, and finite results stand as computed.
TEST(IntegratorArithmetic, ScalesAndExtrapolationRaiseOnOverflowOnly)
{
    using namespace integrator_detail;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<statevector()> compute;
        bool overflows;
        statevector expected;
    } cases[] = {
        {"scale of nothing is the floor",
         [] {
             statevector scale;
             ErrorScales(Vector({0.0, -0.0}), Vector({0.0, 0.0}), 2, 1.0, 0.0, scale);
             return scale;
         },
         false, Vector({1e-30, 1e-30})},
        {"scale below the accuracy is the accuracy plus the change",
         [] {
             statevector scale;
             ErrorScales(Vector({1e-9, -4.0}), Vector({-8.0, 0.5}), 2, 0.25, 0.5, scale);
             return scale;
         },
         false, Vector({2.5, 4.125})},
        {"scale of an overflowing change",
         [] {
             statevector scale;
             ErrorScales(Vector({1.0, 1.0}), Vector({0.0, -1e308}), 2, 10.0, 1e-4, scale);
             return scale;
         },
         true, {}},
        {"scale of an infinite accuracy",
         [&] {
             statevector scale;
             ErrorScales(Vector({1.0}), Vector({0.0}), 1, 1.0, inf, scale);
             return scale;
         },
         true, {}},
        {"extrapolation",
         [] {
             statevector y = Vector({1.0, -2.0});
             Extrapolate(y, Vector({0.0, 3e8}), 2);
             return y;
         },
         false, Vector({1.0, -2.0 + 0.06666666 * 3e8})},
        {"extrapolation past the largest double",
         [] {
             statevector y = Vector({1.0, 1.79e308});
             Extrapolate(y, Vector({0.0, 1e308}), 2);
             return y;
         },
         true, {}},
    };
    for (const auto& c : cases) {
        if (c.overflows) {
            EXPECT_THROW(c.compute(), EOverflow) << c.what;
            continue;
        }
        const statevector result = c.compute();
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(result[i], c.expected[i]) << c.what << " entry " << i;
    }
}

TEST(ODEIntegrator, HopelessIntervalsFailAndLeaveTheStatesUnchanged)
{
    struct Case {
        const char* what;
        double x1, x2, h1, hmin;
        Derivatives derivs;
        std::string message;
        int32_t stepsCounted;  // the counts hold the steps taken before the failure
    };
    const Case cases[] = {
        {"end equals start", 3.0, 3.0, 1.0, 0.001, Decay(Vector({1.0}), 1),
         "Step size too small in routine RKQualityControl", 0},
        {"stable step below the minimum", 0.0, 1.0, 1.0, 0.001, Stiff(1e4),
         "Step size too small in routine ODEIntegrator", 1},
        {"stable step below the resolution of the time", 1e20, 1e20 + 1e6, 1e6, 0.0, Stiff(1e4),
         "Step size too small in routine RKQualityControl", 0},
        {"stable steps too many for the interval", 0.0, 100.0, 1.0, 0.0, Stiff(1e4),
         "Too many steps in routine ODEIntegrator", 10000},
    };
    for (const Case& c : cases) {
        statevector y = Vector({1.0});
        int32_t nok = -1, nbad = -1;
        try {
            ODEIntegrator(y, 1, c.x1, c.x2, 1e-4, c.h1, c.hmin, nok, nbad, c.derivs);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const EIntegratorError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        EXPECT_EQ(y, Vector({1.0})) << c.what;
        EXPECT_EQ(nok + nbad, c.stepsCounted) << c.what;
    }
}

TEST(ODEIntegrator, OtherFailuresPassUnchanged)
{
    struct Case {
        const char* what;
        int32_t failingCall;
        std::function<void()> raise;
        const std::type_info& type;
    };
    const Case cases[] = {
        {"overflow within a trial", 2, [] { throw EOverflow(); }, typeid(EOverflow)},
        {"invalid operation within a trial", 5, [] { throw EInvalidOp(); }, typeid(EInvalidOp)},
        {"model error within a trial", 2, [] { throw EInOutError("Invalid numeric input"); }, typeid(EInOutError)},
        // only a trial retries: the rates at the start of a step are not part of one
        {"division by zero at the start of a step", 1, [] { throw EZeroDivide(); }, typeid(EZeroDivide)},
    };
    for (const Case& c : cases) {
        int32_t call = 0;
        statevector y = Vector({1.0});
        int32_t nok = 0, nbad = 0;
        try {
            ODEIntegrator(y, 1, 0.0, 1.0, 1e-4, 1.0, 0.001, nok, nbad,
                          [&](const statevector& v, double, statevector& dydt) {
                              if (++call == c.failingCall)
                                  c.raise();
                              dydt[1] = -v[1];
                          });
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(typeid(e), c.type) << c.what;
        }
        EXPECT_EQ(call, c.failingCall) << c.what << ": retried";
        EXPECT_EQ(y, Vector({1.0})) << c.what;
    }
}

TEST(RKStep, LocalErrorFallsWithTheFifthPowerOfTheStep)
{
    // y1' = y1 cos t (y1 = exp(sin t)) and y2' = -y2^2 (y2 = 1 / (1 + t)), from a start time other
    // than 0 so that wrong stage times would show.
    const auto derivs = [](const statevector& y, double t, statevector& dydt) {
        dydt[1] = y[1] * std::cos(t);
        dydt[2] = -y[2] * y[2];
    };
    const auto exact = [](double t) { return Vector({std::exp(std::sin(t)), 1.0 / (1.0 + t)}); };
    const double x = 0.3;
    double previous = 0;
    for (const double h : {0.2, 0.1, 0.05, 0.025}) {
        statevector y = exact(x);
        statevector dydx;
        derivs(y, x, dydx);
        RKStep(y, dydx, 2, x, h, y, derivs);  // result written over its own input
        const statevector want = exact(x + h);
        const double error = std::max(std::fabs(y[1] - want[1]), std::fabs(y[2] - want[2]));
        if (previous > 0) {
            EXPECT_GT(previous / error, 28.0) << "h " << h;
            EXPECT_LT(previous / error, 36.0) << "h " << h;
        }
        previous = error;
    }
}

}  // namespace
