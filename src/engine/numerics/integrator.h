// Adaptive fourth-order Runge-Kutta integration with step doubling and local extrapolation.
//
// The derivative routine is any callable `derivs(y, time, dydt)` that fills dydt[1..count] from the
// state values y at that time, leaves y alone and reports a fault by throwing. A division by zero
// (EZeroDivide) within a trial halves the step; every other exception passes through unchanged.
// All vectors are fixed arrays held by value: a call allocates nothing.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <utility>

template <class F>
concept DerivativeRoutine = std::invocable<F&, const statevector&, double, statevector&>;

// The arithmetic that does not involve the derivative routine. Every operation that could overflow
// or divide by zero is checked, so no infinite or undefined value is ever used. Where no operation
// divides, a loop computes unchecked and tests its results in the same pass: then a result is
// infinite or undefined only if an operation overflowed or an input was, and either raises
// EOverflow, as the checked operation would have, before anything reads the results.
namespace integrator_detail {

// Error scale per state: its size, or the accuracy itself for values smaller than that, plus the
// change the step h would make at the current rate.
void ErrorScales(const statevector& y, const statevector& dydx, int32_t count, double h, double eps,
                 statevector& scale);

// Fills d = twoHalves - whole and returns the largest |d[i] / scale[i]| divided by eps.
double ScaledError(const statevector& twoHalves, const statevector& whole, const statevector& scale,
                   int32_t count, double eps, statevector& d);

// Trial step after a failed trial with scaled error err > 1.
double ShrunkStep(double h, double err);

// Next step after a trial of step h was accepted with scaled error err <= 1.
double NextStep(double h, double err);

// Adds the fixed fraction of the two-halves-minus-whole difference d to y.
void Extrapolate(statevector& y, const statevector& d, int32_t count);

// The vector arithmetic of a Runge-Kutta step, entries 1 to count; an overflow raises before the
// next evaluation.

// out = y + a * b.
void AddScaled(const statevector& y, double a, const statevector& b, int32_t count, statevector& out);
// out = y + a * k, then k = k + c, in one pass.
void AddScaledThenAdd(const statevector& y, double a, statevector& k, const statevector& c, int32_t count,
                      statevector& out);
// out = y + h6 * ((dydx + k4) + 2 * k23): the step's weighted sum of its rates. out may be y or
// dydx; it is written only when every entry is finite.
void WeightedStep(const statevector& y, double h6, const statevector& dydx, const statevector& k4,
                  const statevector& k23, int32_t count, statevector& out);

// Scaled error assumed after a division by zero: anything above 1 forces a retry.
inline constexpr double RetryMarker = 2.0;
inline constexpr int32_t StepBudget = 10000;

}  // namespace integrator_detail

// One classical fourth-order step of size h from (x, y) with dydx the rates at (x, y). y and dydx
// are read last by the weighted sum, which writes yout only at its end, so yout may be either.
template <DerivativeRoutine Derivatives>
void RKStep(const statevector& y, const statevector& dydx, int32_t count, double x, double h, statevector& yout,
            Derivatives&& derivs)
{
    using namespace integrator_detail;
    const double hh = h * 0.5;
    const double h6 = h / 6.0;
    const double xh = (Real(x) + hh).value();
    statevector yt;
    statevector dyt;
    statevector dym;
    AddScaled(y, hh, dydx, count, yt);
    derivs(std::as_const(yt), xh, dyt);
    AddScaled(y, hh, dyt, count, yt);
    derivs(std::as_const(yt), xh, dym);
    AddScaledThenAdd(y, h, dym, dyt, count, yt);  // dym becomes dym + dyt, the same sum
    derivs(std::as_const(yt), (Real(x) + h).value(), dyt);
    WeightedStep(y, h6, dydx, dyt, dym, count, yout);
}

// Advances (x, y) by one accepted step, starting with the trial step htry and shrinking it until the
// scaled error of the two-halves result is at most 1. dydx holds the rates at (x, y) on entry and is
// overwritten. On return x and y are at the end of the step, hdid is its size and hnext the proposal
// for the next one.
template <DerivativeRoutine Derivatives>
void RKQualityControl(statevector& y, statevector& dydx, int32_t count, double& x, double htry, double eps,
                      const statevector& scale, double& hdid, double& hnext, Derivatives&& derivs)
{
    using namespace integrator_detail;
    const double xs = x;
    const statevector ys = y;
    const statevector dys = dydx;
    double h = htry;
    statevector d;
    for (;;) {
        double err = 0;
        bool dividedByZero = false;
        try {
            const double hh = 0.5 * h;
            statevector ym;
            RKStep(ys, dys, count, xs, hh, ym, derivs);
            x = (Real(xs) + hh).value();
            derivs(std::as_const(ym), x, dydx);
            RKStep(ym, dydx, count, x, hh, y, derivs);
            x = (Real(xs) + h).value();
            if (x == xs)
                throw EStepTooSmall("RKQualityControl");
            statevector whole;
            RKStep(ys, dys, count, xs, h, whole, derivs);
            err = ScaledError(y, whole, scale, count, eps, d);
        } catch (const EZeroDivide&) {
            err = RetryMarker;
            dividedByZero = true;
        }
        if (err <= 1.0) {
            hdid = h;
            hnext = NextStep(h, err);
            break;
        }
        // No lower limit here: a hopeless shrink ends when the step no longer changes the time.
        h = dividedByZero ? 0.5 * h : ShrunkStep(h, err);
    }
    Extrapolate(y, d, count);
}

// Integrates ystart[1..count] from time x1 to time x2 (backwards when x2 < x1) to the accuracy eps,
// starting with the step h1 and failing once a step below hmin would be needed. nok and nbad count
// the steps accepted at their first trial and after shrinking. ystart is written only on success.
template <DerivativeRoutine Derivatives>
void ODEIntegrator(statevector& ystart, int32_t count, double x1, double x2, double eps, double h1, double hmin,
                   int32_t& nok, int32_t& nbad, Derivatives&& derivs)
{
    using namespace integrator_detail;
    double h = x2 > x1 ? std::fabs(h1) : -std::fabs(h1);
    nok = 0;
    nbad = 0;
    statevector y = ystart;
    double x = x1;
    statevector dydx;
    statevector scale;
    for (int32_t step = 1; step <= StepBudget; ++step) {
        derivs(std::as_const(y), x, dydx);
        ErrorScales(y, dydx, count, h, eps, scale);
        const Real xNext = Real(x) + h;
        if ((xNext - x2) * (xNext - x1) > 0.0)
            h = (Real(x2) - x).value();
        double hdid = 0;
        double hnext = 0;
        RKQualityControl(y, dydx, count, x, h, eps, scale, hdid, hnext, derivs);
        if (hdid == h)
            ++nok;
        else
            ++nbad;
        // The end test comes first: the clipped last step may propose a step below the minimum.
        if ((Real(x) - x2) * (Real(x2) - x1) >= 0.0) {
            ystart = y;
            return;
        }
        if (std::fabs(hnext) < hmin)
            throw EStepTooSmall("ODEIntegrator");
        h = hnext;
    }
    throw ETooManySteps();
}
