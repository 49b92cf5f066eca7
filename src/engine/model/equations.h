// The built-in model "Water": its catalogue and its process equations.
#pragma once

#include "engine/core/stypes.h"

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);

// The whole model. Computes every process value and rate of change from the drivers and parameters
// of `tables` and the values and HoldConstant flags of `states` (a held state gets rate 0), and
// writes the Value fields of `processes` 1 to ProcessCount only once everything has succeeded, so a
// floating-point fault (EZeroDivide, EInvalidOp, EOverflow) leaves `processes` as it was. With
// EndOfStep true it also applies the once-per-step changes to `states` (snow, rain and melt, degree
// days, leaf area, litter); those made before a failing formula stay applied.
void ComputeProcesses(const TModelTables& tables, statearray& states, double time, processtable& processes,
                      bool EndOfStep);

// The integrator's derivative routine: fills dydt[1..StateCount] with the rates of change for the
// state values y, using the drivers and parameters of `tables` and the HoldConstant flags of its
// States. Touches no shared table, does not depend on `time` and allocates nothing.
void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt);

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2).
// W, Wopt, m and q must be positive.
double RateModifier(double T, double W, double m, double s, double Wopt, double q);
