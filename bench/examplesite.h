// The example site's tables on a late-spring day with snow still lying: realistic inputs for the
// benchmarks of the model.
#pragma once

#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"

#include <stdexcept>

inline TModelTables ExampleSite()
{
    TModelTables tables;
    StartUp(tables, "modelbench");
    const TModelDef& def = tables.ModelDef;
    if (!ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States, {}))
        throw std::runtime_error("cannot read the example parameters");
    return tables;
}

// Day 140 of the example site: mild, wet, leaves growing, some snow left under the canopy.
inline TModelTables ExampleSpringDay()
{
    TModelTables tables = ExampleSite();
    tables.Drivers[1].Value = 8;    // Tn (C)
    tables.Drivers[2].Value = 21;   // Tx (C)
    tables.Drivers[3].Value = 3;    // Ppt (mm day-1)
    tables.Drivers[4].Value = 22;   // Rad (MJ m-2 day-1)
    tables.Drivers[5].Value = 385;  // Ca (ppmV)
    tables.States[1].Value = 12;    // SP (mm)
    tables.States[12].Value = 350;  // DD
    tables.States[13].Value = 3;    // LAI
    return tables;
}

inline constexpr double ExampleSpringTime = 140;
