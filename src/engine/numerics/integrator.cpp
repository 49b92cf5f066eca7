#include "engine/numerics/integrator.h"

#include <cmath>

namespace integrator_detail {

namespace {

constexpr double Safety = 0.9;
constexpr double ShrinkExponent = -0.25;
constexpr double GrowthExponent = -0.2;
constexpr double GrowthThreshold = 6.0e-4;  // at or below: grow by MaxGrowth
constexpr double MaxGrowth = 4.0;
constexpr double ExtrapolationFactor = 0.06666666;  // deliberately not the exact 1/15
constexpr double ScaleFloor = 1e-30;                 // keeps every scale above zero

}  // namespace

void ErrorScales(const statevector& y, const statevector& dydx, int32_t count, double h, double eps,
                 statevector& scale)
{
    FiniteCheck check;
    for (int32_t i = 1; i <= count; ++i) {
        const double m = std::fabs(y[i]) > eps ? std::fabs(y[i]) : std::fabs(eps);
        scale[i] = m + std::fabs(h * dydx[i]) + ScaleFloor;
        check.Add(scale[i]);
    }
    if (!check.AllFinite())
        RaiseOverflow();
}

double ScaledError(const statevector& twoHalves, const statevector& whole, const statevector& scale,
                   int32_t count, double eps, statevector& d)
{
    Real errmax = 0.0;
    for (int32_t i = 1; i <= count; ++i) {
        d[i] = (Real(twoHalves[i]) - whole[i]).value();
        // scale is at least ScaleFloor, so only an overflow can fault here
        const Real e = Abs(Real(d[i]) / scale[i]);
        if (e > errmax)
            errmax = e;
    }
    return (errmax / eps).value();
}

// err > 1 makes the factor lie below 1: nothing to check.
double ShrunkStep(double h, double err) { return Safety * h * Power(err, ShrinkExponent).value(); }

double NextStep(double h, double err)
{
    // err == 0 takes the first branch, so the power never sees 0.
    if (err <= GrowthThreshold)
        return (Real(MaxGrowth) * h).value();
    return (Real(Safety) * h * Power(err, GrowthExponent)).value();
}

void AddScaled(const statevector& y, double a, const statevector& b, int32_t count, statevector& out)
{
    FiniteCheck check;
    for (int32_t i = 1; i <= count; ++i) {
        out[i] = y[i] + a * b[i];
        check.Add(out[i]);
    }
    if (!check.AllFinite())
        RaiseOverflow();
}

void AddScaledThenAdd(const statevector& y, double a, statevector& k, const statevector& c, int32_t count,
                      statevector& out)
{
    FiniteCheck check;
    for (int32_t i = 1; i <= count; ++i) {
        out[i] = y[i] + a * k[i];
        k[i] = k[i] + c[i];
        check.Add(out[i]);
        check.Add(k[i]);
    }
    if (!check.AllFinite())
        RaiseOverflow();
}

void WeightedStep(const statevector& y, double h6, const statevector& dydx, const statevector& k4,
                  const statevector& k23, int32_t count, statevector& out)
{
    // Into a vector of its own first: out holds no infinite value even for a moment.
    statevector result;
    FiniteCheck check;
    for (int32_t i = 1; i <= count; ++i) {
        result[i] = y[i] + h6 * (dydx[i] + k4[i] + 2.0 * k23[i]);
        check.Add(result[i]);
    }
    if (!check.AllFinite())
        RaiseOverflow();
    for (int32_t i = 1; i <= count; ++i)
        out[i] = result[i];
}

// AddScaled works entry by entry, so y may be its result as well.
void Extrapolate(statevector& y, const statevector& d, int32_t count)
{
    AddScaled(y, ExtrapolationFactor, d, count, y);
}

}  // namespace integrator_detail
