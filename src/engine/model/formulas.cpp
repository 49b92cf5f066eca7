/*
 * Holds the parts of the model that run only in checked arithmetic: the once-per-step changes, the
 * litter shares and a stand-alone rate modifier. EndOfStepPass needs an Evaluation whose flows are
 * already computed, because it reads Tm, rain, snow and PsiD from it. It then fills in the process
 * values that the flows leave at 0, such as melt, leaf litter and photosynthesis. State changes go
 * straight into the table, while the entry values in `in` stay as they were.
 */
#include "engine/model/formulas.h"

#include <numbers>

namespace formulas {

namespace {

constexpr double Pi = std::numbers::pi;

// Built from the arctangent, so x must lie strictly between -1 and 1: at either end the root is 0
// and the division faults.
Real ArcCos(Real x) { return Pi / 2.0 - ArcTan(x / Sqrt(1.0 - Sqr(x))); }

// Adds to what the state table holds now, so that successive inputs accumulate.
void Add(statearray& states, int i, Real amount) { states[i].Value = (Real(states[i].Value) + amount).value(); }

// Daily share of an annual litter input of carbon C and nitrogen N, split into the carbon pools by
// the litter's shares.
void AddLitter(statearray& states, Real C, Real N, const TLitterShares& shares)
{
    const Real fE = shares.Extractives;
    const Real fS = shares.AcidSoluble;
    // The remainder goes to CI, so the three pools together receive exactly the carbon supplied.
    const Real fI = 1.0 - fE - fS;
    Add(states, st::CE, (fE * C) / 365.25);
    Add(states, st::CS, (fS * C) / 365.25);
    Add(states, st::CI, (fI * C) / 365.25);
    Add(states, st::NA, N / 365.25);
}

}  // namespace

// With C = 100 and N = 1 the exponents are -0.95 and -1.55, giving shares of about 0.315 and
// 0.483. The test on C keeps a litter without carbon from dividing by zero.
TLitterShares SharesOf(Real C, Real N)
{
    Real fE = 0.0;
    Real fS = 0.0;
    if (C > 0.0) {
        fE = 0.49 - 0.452 * Exp((-190.0 * N) / (C * 2.0));
        fS = 0.39 * Exp((-310.0 * N) / (C * 2.0)) + 0.4;
    }
    return {fE.value(), fS.value()};
}

void EndOfStepPass(const EntryValues<Real>& in, const LitterSharesOfParams& litterShares, double time,
                   Evaluation<Real>& e, statearray& states)
{
    const TModelParams& p = in.p;
    const Real Tn = in.driver[dr::Tn];
    const Real Tx = in.driver[dr::Tx];
    const Real Rad = in.driver[dr::Rad];
    const Real Ca = in.driver[dr::Ca];
    const Real SP = in.state[st::SP];
    const Real SW = in.state[st::SW];
    const Real Tm = e.Tm;
    auto& v = e.process;

    const Real phi = Pi * p.lat / 180.0;
    // Solar declination in radians, greatest when time + Sday is 171.25.
    const Real dec = 0.40934952276275005898 * Cos(((Real(time) - 171.25) + p.Sday) * (2.0 * Pi) / 365.25);
    Real sinPhi, cosPhi, sinDec, cosDec;
    SinCos(phi, sinPhi, cosPhi);
    SinCos(dec, sinDec, cosDec);
    // Day length in hours; at latitude 0 the arc cosine is Pi / 2, which gives 12.
    const Real DL = ArcCos(-(sinPhi / cosPhi) * (sinDec / cosDec)) * 24.0 / Pi;

    Real SM = 0.0;
    if (SP > 0.0) {
        const Real maxrad = (Sin(Pi * DL / 24.0) * (cosDec * cosPhi) / Pi + sinDec * (sinPhi * DL) / 24.0) *
                            (Real(0.0864) * 1360.0);
        // Rises linearly from 0 at Rad / maxrad = 0.23 to 1 at 0.71, and is clamped outside that
        // range.
        Real fsun = (Rad / maxrad - 0.23) / 0.48;
        if (fsun > 1.0)
            fsun = 1.0;
        if (fsun < 0.0)
            fsun = 0.0;
        const Real sigma = 4.9e-9;
        Real Ts = Tm - 2.5;
        if (Ts > 0.0)
            Ts = 0.0;
        const Real Ka = Sqr(Sqr(273.15 + Tm));
        const Real Ks = Sqr(Sqr(273.15 + Ts));
        const Real radnet = Exp(-p.kF * p.F) * ((1.0 - p.alphaS) * Rad) + (Ka - Ks) * (p.F * sigma) +
                            (0.76 * Ka - Ks) * ((1.0 - p.F) * sigma) * (0.9 * fsun + 0.1);
        if (radnet > 0.0)
            SM = p.mQ * radnet;
        if (Tm > 0.0)
            SM = p.ar * Tm + SM;
        v[pr::maxrad] = maxrad;
        v[pr::radnet] = radnet;
    }
    // Melt is limited to the snow present at entry, so this step's snowfall cannot melt until a
    // later step.
    if (SM > SP)
        SM = SP;
    v[pr::SM] = SM;

    if (!in.hold[st::SP])
        states[st::SP].Value = ((SP + v[pr::snow]) - SM).value();
    if (!in.hold[st::SW])
        states[st::SW].Value = ((SW + e.rain) + SM).value();
    if (!in.hold[st::NH4])
        Add(states, st::NH4, (e.rain + SM) * p.NH4c);
    if (!in.hold[st::NO3])
        Add(states, st::NO3, (e.rain + SM) * p.NO3c);

    const Real yfrac = (Real(time) + p.Sday) / 365.25;
    // The fraction of the year scaled back to days: time + Sday = 465.25 gives day 100.
    const Real doy = (yfrac - Trunc(yfrac)) * 365.25;

    // A negative dd marks that leaf fall has begun.
    Real dd = in.state[st::DD];
    Real lai = in.state[st::LAI];
    if (doy < 100.0)
        dd = 0.0;
    if (doy >= 100.0 && doy < 250.0 && Tm > 0.0)
        dd = dd + Tm;
    if (doy < 250.0) {
        if (dd > p.DDSTart && dd < p.DDend)
            lai = (p.LAIMax - p.LAIMin) * (dd - p.DDSTart) / (p.DDend - p.DDSTart) + p.LAIMin;
    } else {
        // The mark lasts until dd is reset early in the next year, since degree days are not added
        // from day 250 on; a warm spell therefore does not stop leaf fall.
        if (Tm < p.tcritLAI)
            dd = -1.0;
        // One 44th of the leaf area range per step, cut short at the end so that lai stops at
        // LAIMin: with a range of 4.4 the step is 0.1.
        Real fall = (p.LAIMax - p.LAIMin) / 44.0;
        if (lai - fall < p.LAIMin)
            fall = lai - p.LAIMin;
        if (dd < 0.0)
            lai = lai - fall;
        const Real fE = 0.49 - 0.452 * Exp(-190.0 / (p.CNLeaf * 2.0));
        const Real fS = 0.39 * Exp(-310.0 / (p.CNLeaf * 2.0)) + 0.4;
        const Real fI = 1.0 - fE - fS;
        Add(states, st::CE, (fE * fall) * p.Cdensity);
        Add(states, st::CS, (fS * fall) * p.Cdensity);
        Add(states, st::CI, (fI * fall) * p.Cdensity);
        Add(states, st::NA, (fall * p.Cdensity) / p.CNLeaf);
        v[pr::LlitC] = fall * p.Cdensity;
        v[pr::LlitN] = (fall * p.Cdensity) / p.CNLeaf;
    }
    states[st::DD].Value = dd.value();
    states[st::LAI].Value = lai.value();

    const auto& shares = litterShares;
    AddLitter(states, p.LWC, p.LWN, shares ? (*shares)[0] : SharesOf(p.LWC, p.LWN));
    AddLitter(states, p.LRC, p.LRN, shares ? (*shares)[1] : SharesOf(p.LRC, p.LRN));

    // Uses the leaf area just updated; without leaves Ps keeps its 0.
    if (lai > 0.0) {
        const Real gs = Power(Abs(v[pr::PsiD]), 1.156) / ((Tx - Tn) * 0.5 + 0.06);
        const Real pp = Exp(0.004 * Tx) * (((p.LAIN * lai) / gs) * 11.04);
        const Real e0 = (Sqr(lai) * 3.332) / (Sqr(lai) + 1.549);
        const Real mC = Ca - 995.4 - pp;
        // The positive root of ci^2 - mC * ci - 995.4 * Ca = 0, so ci stays above 0 even when mC
        // is negative, provided Ca is positive.
        const Real ci = (Sqrt(Sqr(mC) + Real(4.0) * 995.4 * Ca) + mC) * 0.5;
        const Real gCO2 = (Ca - ci) * gs;
        const Real Acan = ((gCO2 * e0) * Rad) / (e0 * Rad + gCO2);
        v[pr::Ps] = (0.03 * DL + 0.216) * Acan;
    }
}


}  // namespace formulas

using namespace formulas;

double RateModifier(double T, double W, double m, double s, double Wopt, double q)
{
    LnOnce<Real> lnW(W);
    // ComputeTerms ignores the term names, so the result depends on the arguments alone.
    return RateModifierOf<Real>(T, lnW, m, s, Wopt, q, ComputeTerms{},
                                {SoilOptimumTerm, SoilLnBreadthTerm, SoilTemperatureTerm})
        .value();
}
