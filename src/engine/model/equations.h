// The built-in model "Water": its catalogue and its process equations.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);

// Every parameter value, by its symbol, grouped by the owning process. The catalogue says which
// entry of Params fills which field.
struct TModelParams {
    Real mQ, ar, F, alphaS, lat, kF, Sday;           // snow melt
    Real kW;                                        // soil drainage
    Real A1, A2, A3, A4, gA, alphaC;                // evapotranspiration
    Real WW, WF, z;                                 // available water (mm)
    Real psiW, PsiF;                                // soil deficit (MPa)
    Real kQ;                                        // discharge
    Real Tcrit;                                     // snow (C)
    Real Q10, SMopt, sk, ms;                        // rate modifier
    Real kSE, kEI, kIE, kIH, beta, kH, kNA;         // carbon flows, respiration, mineralisation
    Real VNH4, kNH4;                                // ammonium immobilisation
    Real VNO3, kNO3, qI;                            // nitrate immobilisation
    Real rho, NH4max, etaNH4;                       // ammonium in solution
    Real NO3max, etaNO3;                            // nitrate in solution
    Real NH4UPmax, kUPNH4, gammaup, Q10up;          // ammonium uptake
    Real NO3UPmax, kUPNO3;                          // nitrate uptake
    Real nit, msnit, sknit, SMoptnit, Q10nit;       // nitrification
    Real LAIMin, LAIMax, DDSTart, DDend, tcritLAI, Cdensity, CNLeaf;  // leaf litter
    Real LWC, LWN;                                  // wood litter (per year)
    Real LRC, LRN;                                  // root litter (per year)
    Real NH4c;                                      // ammonium deposition
    Real NO3c;                                      // nitrate deposition
    Real LAIN;                                      // photosynthesis
};

// The model made ready for many evaluations: every parameter value taken from the tables once,
// each found through its owning process (ParamOffset). A run builds one at its start; build a new
// one whenever a parameter value or a process's ParamCount changes.
class TPreparedModel {
public:
    explicit TPreparedModel(const TModelTables& tables);
    const TModelParams& Params() const { return params_; }

private:
    TModelParams params_;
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

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2).
// W, Wopt, m and q must be positive.
double RateModifier(double T, double W, double m, double s, double Wopt, double q);
