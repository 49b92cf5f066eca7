// The built-in model "Water": its catalogue and its process equations.
#pragma once

#include "core/stypes.h"

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);
