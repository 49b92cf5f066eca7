// The built-in model "Water": its catalogue and its process equations.
#pragma once

#include "core/stypes.h"

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);

// The integrator's derivative routine: fills dydt[1..StateCount] with the rates of change for the
// state values y, using the drivers and parameters of `tables`. Touches no shared table.
void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt);
