// The process equations of the model "Water", written once for both forms of the evaluation: Num
// is Real (checked: a fault raises where it occurs) or UncheckedReal (the fast path, fpmath.h).
//
// To add a process: its line in the catalogue (ProcessCatalogue, its parameters in ParamCatalogue
// and fields in TModelParamsOf), its name in `pr` below, and its formula in the flow it belongs to
// (WaterAndEnergy, SoilOrganicMatter, LitterRates), or in EndOfStepPass when it changes states once
// per step; a new rate of change goes in RatesOfChange. Keep the order and grouping of operations:
// the checked form must meet the first fault where it always has, and every value an unchecked
// formula computes must end up in the Evaluation, so that no operation's fault flag is lost.
//
// Step terms: a term that depends on the drivers and parameters alone (no state, no time, nothing
// derived from them) may be computed once per step. Write it as t(SomeTerm, [&] { return ...; })
// with a new entry in Term: the checked form computes it right there, a prepared step once.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"
#include "engine/model/catalogue.h"

#include <array>
#include <optional>
#include <string_view>

// The shares of a litter's carbon that go to the extractives and the acid-soluble pool.
struct TLitterShares {
    double Extractives = 0;
    double AcidSoluble = 0;
};
// Those of wood and root litter, which depend on parameters alone; none when computing them faults,
// so that the end-of-step pass computes them and faults where it always has.
using LitterSharesOfParams = std::optional<std::array<TLitterShares, 2>>;

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2).
// W, Wopt, m and q must be positive.
double RateModifier(double T, double W, double m, double s, double Wopt, double q);

// What the evaluation (evaluation.cpp) builds the model from.
namespace formulas {

// Place of a symbol in its catalogue, counted from 1; a symbol that is not there does not compile.
template <class Entry, std::size_t N>
consteval int Position(const Entry (&catalogue)[N], std::string_view symbol)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (catalogue[i].Symbol == symbol)
            return static_cast<int>(i) + 1;
    }
    throw "no such symbol in the catalogue";
}

// Positions of the states and drivers in their tables.
namespace st {
consteval int S(std::string_view symbol) { return Position(StateCatalogue, symbol); }
constexpr int SP = S("SP"), SW = S("SW"), GW = S("GW"), CE = S("CE"), CS = S("CS"), CI = S("CI"), CH = S("CH"),
              NA = S("NA"), NH = S("NH"), NH4 = S("NH4"), NO3 = S("NO3"), DD = S("DD"), LAI = S("LAI");
}
namespace dr {
consteval int D(std::string_view symbol) { return Position(DriverCatalogue, symbol); }
constexpr int Tn = D("Tn"), Tx = D("Tx"), Ppt = D("Ppt"), Rad = D("Rad"), Ca = D("Ca");
}
// Process numbers: process k is Processes entry ModelStateCount + k.
namespace pr {
consteval int P(std::string_view symbol) { return Position(ProcessCatalogue, symbol); }
constexpr int SM = P("SM"), SD = P("SD"), ET = P("ET"), Aw = P("Aw"), PsiD = P("PsiD"), Q = P("Q"),
              snow = P("snow"), gC = P("gC"), maxrad = P("maxrad"), radnet = P("radnet"), rS = P("rS"),
              FCSE = P("FCSE"), FCEI = P("FCEI"), FCIE = P("FCIE"), FCIH = P("FCIH"), RE = P("RE"), RH = P("RH"),
              FNAI = P("FNAI"), FNIANH4 = P("FNIANH4"), FNIANO3 = P("FNIANO3"), FNAH = P("FNAH"),
              FNHI = P("FNHI"), MTC = P("MTC"), Anetmin = P("Anetmin"), Tresp = P("Tresp"), TNmin = P("TNmin"),
              TotlN = P("TotlN"), TMCI = P("TMCI"), aqNH4 = P("aqNH4"), aqNO3 = P("aqNO3"),
              NH4leach = P("NH4leach"), NO3leach = P("NO3leach"), UPNH4 = P("UPNH4"), UPNO3 = P("UPNO3"),
              nitrif = P("nitrif"), LlitC = P("LlitC"), WlitC = P("WlitC"), RlitC = P("RlitC"),
              NH4dep = P("NH4dep"), NO3dep = P("NO3dep"), LlitN = P("LlitN"), WlitN = P("WlitN"),
              RlitN = P("RlitN"), Ps = P("Ps");
}

// The terms of an evaluation that depend on the drivers and parameters alone: the same all through
// one integrator call, where the drivers stay as they are.
enum Term {
    TmTerm,
    LnPsiRatioTerm,
    DeltaTerm,
    RhoATerm,
    ENTerm,
    EXTerm,
    GamTerm,
    LamTerm,
    ConductanceFactorTerm,
    EtNumeratorTerm,
    SoilOptimumTerm,
    SoilLnBreadthTerm,
    SoilTemperatureTerm,
    UptakeTemperatureTerm,
    NitrifOptimumTerm,
    NitrifLnBreadthTerm,
    NitrifTemperatureTerm,
    WoodLitterCTerm,
    RootLitterCTerm,
    WoodLitterNTerm,
    RootLitterNTerm,
    TermCount
};

// The formulas name such a term as t(Term, formula). The checked form computes it right there, in
// the order the formulas give, so that the first fault is the one it always was.
struct ComputeTerms {
    template <class Formula>
    auto operator()(Term, Formula&& formula) const
    {
        return formula();
    }
};

// Inputs no formula changes: later formulas never see a changed input. The parameters were copied
// when the model was prepared, the drivers and HoldConstant flags of a prepared step when it was
// prepared; the states are read where they lie, in the integrator's vector, which an evaluation
// does not write, or in a copy of the state table taken at entry. 1-based, as the tables.
using DriverValues = std::array<double, MaxDrivers + 1>;
using HoldFlags = std::array<bool, MaxStates + 1>;

struct StateValuesAt {
    const double* first;  // of state 1
    double operator[](int i) const { return first[i - 1]; }
};

template <class Num>
struct EntryValues {
    const TModelParamsOf<Num>& p;
    const DriverValues& driver;
    const HoldFlags& hold;
    StateValuesAt state;
};

// values[1] to values[ModelStateCount] lie one after the other in both kinds of States.
template <class Num, class States>
EntryValues<Num> Entry(const TModelParamsOf<Num>& p, const DriverValues& drivers, const HoldFlags& hold,
                       const States& values)
{
    return {p, drivers, hold, {&values[1]}};
}

// Every process and rate is set before it is read.
template <class Num>
struct Evaluation {
    std::array<Num, ModelProcessCount + 1> process;  // process k at [k]
    std::array<Num, ModelStateCount + 1> rate;       // state i at [i]
    Num Tm;
    Num rain;
};

// Power(x, y) with ln x at hand.
template <class Num>
Num PowerOfLn(Num lnX, Num y)
{
    return Exp(y * lnX);
}

template <class Num, class Terms>
void WaterAndEnergy(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    const Num Tn = in.driver[dr::Tn];
    const Num Tx = in.driver[dr::Tx];
    const Num Ppt = in.driver[dr::Ppt];
    const Num Rad = in.driver[dr::Rad];
    const Num SW = in.state[st::SW];
    const Num GW = in.state[st::GW];
    const Num LAI = in.state[st::LAI];
    auto& v = e.process;

    e.Tm = t(TmTerm, [&] { return (Tx + Tn) / 2.0; });
    v[pr::SD] = SW > p.WF ? (SW - p.WF) * p.kW : Num(0.0);
    Num Aw = (SW - p.WW) / (p.WF - p.WW);
    if (Aw > 1.0)
        Aw = 1.0;
    v[pr::Aw] = Aw;
    const Num PsiD = (1.0 - PowerOfLn(t(LnPsiRatioTerm, [&] { return Ln(p.PsiF / p.psiW); }), Aw)) * (-p.psiW) -
                     0.000001;
    v[pr::PsiD] = PsiD;

    const Num delta = t(DeltaTerm, [&] { return 25029.0 * Exp(17.269 * Tx / (237.3 + Tx)) / Sqr(237.3 + Tx); });
    const Num rhoA = t(RhoATerm, [&] { return 353.0 / (273.2 + Tx); });
    const Num cp = 1012.0;
    const Num eN = t(ENTerm, [&] { return 6.1078 * Exp(17.269 * Tn / (237.3 + Tn)); });
    const Num eX = t(EXTerm, [&] { return 6.1078 * Exp(17.269 * Tx / (237.3 + Tx)); });
    const Num gam = t(GamTerm, [&] { return 0.646 * Exp(0.00097 * Tx); });
    const Num lam = t(LamTerm, [&] { return (2501.0 - 2.37 * Tx) / 1000.0; });

    const Num gC = t(ConductanceFactorTerm, [&] { return Exp(-p.A4 * (eX - eN)); }) * ((0.1 + LAI) * p.A3 * PsiD);
    v[pr::gC] = gC;
    v[pr::ET] = t(EtNumeratorTerm,
                  [&] { return p.A1 * delta * Rad * (1.0 - p.alphaC) + p.A2 * rhoA * cp * (eX - eN) * p.gA; }) /
                ((p.gA / gC + 1.0) * gam + delta) / lam;
    v[pr::Q] = p.kQ * GW;
    if (e.Tm >= p.Tcrit) {
        v[pr::snow] = 0.0;
        e.rain = Ppt;
    } else {
        v[pr::snow] = Ppt;
        e.rain = 0.0;
    }
}

// Micromolar concentration in soil solution of a mineral nitrogen pool that is partly sorbed:
// the positive root of the balance of dissolved plus sorbed nitrogen.
template <class Num>
Num Dissolved(Num pool, Num maxSorbed, Num affinity, Num SW, Num rho, Num z)
{
    const Num bS = (pool - (rho * z) * maxSorbed) - (affinity * SW) * 0.000014;
    return (Sqrt(Sqr(bS) + ((4.0 * SW) * 0.000014) * affinity * pool) + bS) / ((2.0 * SW) * 0.000014);
}

// The terms of one rate modifier that depend on its parameters and the temperature alone.
struct ModifierTerms {
    Term optimum;      // Wopt^s
    Term lnBreadth;    // ln m
    Term temperature;  // q^((T - 3) / 10)
};

// ln x, computed where it is first asked for, where a fault belongs, and kept for later askers.
template <class Num>
class LnOnce {
public:
    explicit LnOnce(Num x) : x_(x) {}
    Num operator()()
    {
        if (!known_) {
            ln_ = Ln(x_);
            known_ = true;
        }
        return ln_;
    }

private:
    Num x_;
    Num ln_{};
    bool known_ = false;
};

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2),
// with lnW giving ln W.
template <class Num, class Terms>
Num RateModifierOf(Num T, LnOnce<Num>& lnW, Num m, Num s, Num Wopt, Num q, const Terms& t, ModifierTerms terms)
{
    const Num moisture = PowerOfLn(t(terms.lnBreadth, [&] { return Ln(m); }),
                                   Sqr(PowerOfLn(lnW(), s) - t(terms.optimum, [&] { return Power(Wopt, s); })));
    const Num temperature = t(terms.temperature, [&] { return Exp(Ln(q) * (T - 3.0) / 10.0); });
    return temperature * moisture;
}

template <class Num, class Terms>
void SoilOrganicMatter(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    const Num Ppt = in.driver[dr::Ppt];
    const Num SW = in.state[st::SW];
    const Num CE = in.state[st::CE];
    const Num CS = in.state[st::CS];
    const Num CI = in.state[st::CI];
    const Num CH = in.state[st::CH];
    const Num NA = in.state[st::NA];
    const Num NH = in.state[st::NH];
    const Num Tm = e.Tm;
    auto& v = e.process;

    v[pr::NH4dep] = Ppt * p.NH4c;
    v[pr::NO3dep] = Ppt * p.NO3c;
    const Num aqNH4 = Dissolved(Num(in.state[st::NH4]), p.NH4max, p.etaNH4, SW, p.rho, p.z);
    v[pr::aqNH4] = aqNH4;
    const Num aqNO3 = Dissolved(Num(in.state[st::NO3]), p.NO3max, p.etaNO3, SW, p.rho, p.z);
    v[pr::aqNO3] = aqNO3;

    // Both rate modifiers need ln SW.
    LnOnce<Num> lnSW(SW);
    const Num rS = RateModifierOf(Tm, lnSW, p.ms, p.sk, p.SMopt, p.Q10, t,
                                  {SoilOptimumTerm, SoilLnBreadthTerm, SoilTemperatureTerm});
    v[pr::rS] = rS;
    v[pr::FCSE] = rS * p.kSE * CS;
    v[pr::FCEI] = rS * p.kEI * CE;
    v[pr::FCIE] = rS * p.kIE * CI;
    v[pr::RE] = (v[pr::FCSE] + v[pr::FCIE] + v[pr::FCEI]) * p.beta;
    v[pr::RH] = rS * p.kH * CH;
    v[pr::FNAI] = rS * p.kNA * NA;

    const Num need = CI / p.qI;
    if (need > NA) {
        v[pr::FCIH] = rS * p.kIH * NA * p.qI;
        v[pr::FNIANH4] = (need - NA) * rS * (p.VNH4 * aqNH4 / (p.kNH4 + aqNH4));
        v[pr::FNIANO3] = (need - NA) * rS * (p.VNO3 * aqNO3 / (p.kNO3 + aqNO3));
        v[pr::FNAH] = rS * p.kIH * NA;
    } else {
        v[pr::FCIH] = rS * p.kIH * CI;
        v[pr::FNIANH4] = 0.0;
        v[pr::FNIANO3] = 0.0;
        v[pr::FNAH] = rS * p.kIH * CI / p.qI;
    }
    v[pr::FNHI] = rS * p.kH * NH;

    v[pr::MTC] = CE + CI + CS + CH;
    v[pr::Anetmin] = v[pr::FNAI] - v[pr::FNIANH4] - v[pr::FNIANO3];
    v[pr::Tresp] = v[pr::RE] + v[pr::RH];
    v[pr::TNmin] = v[pr::FNAI] + v[pr::FNHI] - v[pr::FNIANH4] - v[pr::FNIANO3];
    v[pr::TotlN] = NA + NH;
    v[pr::TMCI] = CI + CH;

    v[pr::NH4leach] = 0.000014 * aqNH4 * v[pr::SD];
    v[pr::NO3leach] = 0.000014 * aqNO3 * v[pr::SD];

    const Num tU = t(UptakeTemperatureTerm, [&] { return Power(p.Q10up, (Tm - 3.0) / 10.0); });
    const Num wU = Power(v[pr::Aw], p.gammaup);
    v[pr::UPNH4] = tU * (wU * (p.NH4UPmax * aqNH4)) / (p.kUPNH4 + aqNH4);
    v[pr::UPNO3] = tU * (wU * (p.NO3UPmax * aqNO3)) / (p.kUPNO3 + aqNO3);

    v[pr::nitrif] = RateModifierOf(Tm, lnSW, p.msnit, p.sknit, p.SMoptnit, p.Q10nit, t,
                                   {NitrifOptimumTerm, NitrifLnBreadthTerm, NitrifTemperatureTerm}) *
                    (aqNH4 * p.nit);
}

// The values only the end-of-step pass sets start at 0; daily wood and root litter, from the annual
// amounts.
template <class Num, class Terms>
void LitterRates(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    auto& v = e.process;
    for (const int k : {pr::SM, pr::maxrad, pr::radnet, pr::Ps, pr::LlitC, pr::LlitN})
        v[k] = 0.0;
    v[pr::WlitC] = t(WoodLitterCTerm, [&] { return p.LWC / 365.25; });
    v[pr::RlitC] = t(RootLitterCTerm, [&] { return p.LRC / 365.25; });
    v[pr::WlitN] = t(WoodLitterNTerm, [&] { return p.LWN / 365.25; });
    v[pr::RlitN] = t(RootLitterNTerm, [&] { return p.LRN / 365.25; });
}

// Rates from the entry values; the end-of-step changes do not enter them.
template <class Num>
void RatesOfChange(const EntryValues<Num>& in, Evaluation<Num>& e)
{
    const auto& v = e.process;
    auto& r = e.rate;
    // SP, DD and LAI change only at step ends; a held state keeps rate 0.
    r[st::SP] = r[st::DD] = r[st::LAI] = 0.0;
    r[st::SW] = in.hold[st::SW] ? Num(0.0) : -v[pr::SD] - v[pr::ET];
    r[st::GW] = in.hold[st::GW] ? Num(0.0) : v[pr::SD] - v[pr::Q];
    r[st::CE] = in.hold[st::CE] ? Num(0.0) : v[pr::FCSE] + v[pr::FCIE] - v[pr::FCEI] - v[pr::RE];
    r[st::CS] = in.hold[st::CS] ? Num(0.0) : -v[pr::FCSE];
    r[st::CI] = in.hold[st::CI] ? Num(0.0) : v[pr::FCEI] - v[pr::FCIE] - v[pr::FCIH];
    r[st::CH] = in.hold[st::CH] ? Num(0.0) : v[pr::FCIH] - v[pr::RH];
    r[st::NA] = in.hold[st::NA] ? Num(0.0) : v[pr::FNIANH4] + v[pr::FNIANO3] - v[pr::FNAH] - v[pr::FNAI];
    r[st::NH] = in.hold[st::NH] ? Num(0.0) : v[pr::FNAH] - v[pr::FNHI];
    r[st::NH4] = in.hold[st::NH4] ? Num(0.0)
                                  : v[pr::FNAI] + v[pr::FNHI] - v[pr::FNIANH4] - v[pr::UPNH4] - v[pr::NH4leach] -
                                        v[pr::nitrif];
    r[st::NO3] =
        in.hold[st::NO3] ? Num(0.0) : v[pr::nitrif] - v[pr::FNIANO3] - v[pr::UPNO3] - v[pr::NO3leach];
}

// Everything that does not depend on the time or change a state.
template <class Num, class Terms>
void ComputeFlows(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    WaterAndEnergy(in, t, e);
    SoilOrganicMatter(in, t, e);
    LitterRates(in, t, e);
}

// The shares of litter carbon C with nitrogen N, by its C:N ratio; none without carbon.
TLitterShares SharesOf(Real C, Real N);

// The once-per-step changes, written straight into `states`, with the litter shares of the
// parameters when known.
void EndOfStepPass(const EntryValues<Real>& in, const LitterSharesOfParams& litterShares, double time,
                   Evaluation<Real>& e, statearray& states);

}  // namespace formulas
