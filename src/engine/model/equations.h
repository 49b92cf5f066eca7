// The built-in model "Water": its catalogue and its process equations.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <array>
#include <optional>

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);

// Every parameter value, by its symbol, grouped by the owning process. The catalogue says which
// entry of Params fills which field. Num is Real, or UncheckedReal for the unchecked evaluation.
template <class Num>
struct TModelParamsOf {
    Num mQ, ar, F, alphaS, lat, kF, Sday;            // snow melt
    Num kW;                                         // soil drainage
    Num A1, A2, A3, A4, gA, alphaC;                 // evapotranspiration
    Num WW, WF, z;                                  // available water (mm)
    Num psiW, PsiF;                                 // soil deficit (MPa)
    Num kQ;                                         // discharge
    Num Tcrit;                                      // snow (C)
    Num Q10, SMopt, sk, ms;                         // rate modifier
    Num kSE, kEI, kIE, kIH, beta, kH, kNA;          // carbon flows, respiration, mineralisation
    Num VNH4, kNH4;                                 // ammonium immobilisation
    Num VNO3, kNO3, qI;                             // nitrate immobilisation
    Num rho, NH4max, etaNH4;                        // ammonium in solution
    Num NO3max, etaNO3;                             // nitrate in solution
    Num NH4UPmax, kUPNH4, gammaup, Q10up;           // ammonium uptake
    Num NO3UPmax, kUPNO3;                           // nitrate uptake
    Num nit, msnit, sknit, SMoptnit, Q10nit;        // nitrification
    Num LAIMin, LAIMax, DDSTart, DDend, tcritLAI, Cdensity, CNLeaf;  // leaf litter
    Num LWC, LWN;                                   // wood litter (per year)
    Num LRC, LRN;                                   // root litter (per year)
    Num NH4c;                                       // ammonium deposition
    Num NO3c;                                       // nitrate deposition
    Num LAIN;                                       // photosynthesis
};
using TModelParams = TModelParamsOf<Real>;

// The shares of a litter's carbon that go to the extractives and the acid-soluble pool.
struct TLitterShares {
    double Extractives = 0;
    double AcidSoluble = 0;
};

// The model made ready for many evaluations: every parameter value taken from the tables once,
// each found through its owning process (ParamOffset). A run builds one at its start; build a new
// one whenever a parameter value or a process's ParamCount changes.
class TPreparedModel {
public:
    explicit TPreparedModel(const TModelTables& tables);
    const TModelParams& Params() const { return params_; }
    // The same values for the unchecked evaluation.
    const TModelParamsOf<UncheckedReal>& UncheckedParams() const { return uncheckedParams_; }
    bool ParamsFinite() const { return paramsFinite_; }
    // Those of wood and root litter, which depend on parameters alone; none when computing them
    // faults, so that the end-of-step pass computes them and faults where it always has.
    const std::optional<std::array<TLitterShares, 2>>& LitterShares() const { return litterShares_; }

private:
    TModelParams params_;
    TModelParamsOf<UncheckedReal> uncheckedParams_;
    bool paramsFinite_ = true;
    std::optional<std::array<TLitterShares, 2>> litterShares_;
};

// The whole model. Computes every process value and rate of change from the drivers of `tables`,
// the parameters of `model` and the values and HoldConstant flags of `states` (a held state gets
// rate 0), and writes the Value fields of `processes` 1 to ProcessCount only once everything has
// succeeded, so a floating-point fault (EZeroDivide, EInvalidOp, EOverflow) leaves `processes` as
// it was. With EndOfStep true it also applies the once-per-step changes to `states` (snow, rain and
// melt, degree days, leaf area, litter); those made before a failing formula stay applied.
void ComputeProcesses(const TPreparedModel& model, const TModelTables& tables, statearray& states, double time,
                      processtable& processes, bool EndOfStep);
// The same with the parameters of `tables`, for a single evaluation.
void ComputeProcesses(const TModelTables& tables, statearray& states, double time, processtable& processes,
                      bool EndOfStep);

// The integrator's derivative routine: fills dydt[1..StateCount] with the rates of change for the
// state values y, using the drivers and the HoldConstant flags of the States of `tables` and the
// parameters of `model`. Touches no shared table, does not depend on `time` and allocates nothing.
void ComputeDerivatives(const TPreparedModel& model, const TModelTables& tables, const statevector& y, double time,
                        statevector& dydt);
// The same with the parameters of `tables`, for a single evaluation.
void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt);

// Terms of an evaluation that depend on the drivers and parameters alone.
inline constexpr int StepTermCount = 21;

// The model over one time step of a run, where drivers, parameters and HoldConstant flags stay as
// they are while the states move: the terms that depend on them alone are computed once, here, and
// each evaluation computes the rest unchecked, running the checked form again when a fault flag is
// raised (fpmath.h). Takes the drivers and flags of `tables` as they are now; must not outlive `model`.
class TPreparedStep {
public:
    TPreparedStep(const TPreparedModel& model, const TModelTables& tables);

    // Preparing computes the rates at the step's first states, which an integrator asks for first:
    // when y holds exactly those states and that evaluation went unchecked, fills dydt with the
    // rates ComputeDerivatives would give and returns true.
    bool RatesAtStart(const statevector& y, statevector& dydt) const;

private:
    friend void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double time,
                                   statevector& dydt);
    friend void ComputeProcesses(const TPreparedStep& step, statearray& states, double time,
                                 processtable& processes, bool EndOfStep);

    const TPreparedModel& model_;
    std::array<double, MaxDrivers + 1> drivers_;
    std::array<bool, MaxStates + 1> hold_;
    std::array<double, StepTermCount> terms_{};
    bool termsSound_ = false;  // computed from finite inputs, no fault flag raised: evaluations may go unchecked
    statevector start_;        // the states it was prepared with
    statevector startRates_;   // their rates, if startRatesKnown_
    bool startRatesKnown_ = false;
};

// ComputeDerivatives and ComputeProcesses with the prepared model and the step's drivers: the same
// values to the last bit, and the same faults. The derivatives take the HoldConstant flags of the
// step, the processes those of `states`.
void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double time, statevector& dydt);
void ComputeProcesses(const TPreparedStep& step, statearray& states, double time, processtable& processes,
                      bool EndOfStep);

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2).
// W, Wopt, m and q must be positive.
double RateModifier(double T, double W, double m, double s, double Wopt, double q);
