// The example site's tables on a late-spring day with snow still lying: realistic inputs for the
// benchmarks of the model.
#pragma once

#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/model/symbols.h"

#include <stdexcept>
#include <string>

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
    const struct {
        const char* symbol;
        double value;
    } day[] = {
        {"Tn", 8},     // C
        {"Tx", 21},    // C
        {"Ppt", 3},    // mm day-1
        {"Rad", 22},   // MJ m-2 day-1
        {"Ca", 385},   // ppmV
        {"SP", 12},    // mm
        {"DD", 350},   // degree days
        {"LAI", 3},    // m2 m-2
    };
    for (const auto& setting : day) {
        const auto ref = FindSymbol(tables, setting.symbol);
        if (!ref)
            throw std::runtime_error(std::string("no symbol ") + setting.symbol);
        SymbolValue(tables, *ref) = setting.value;
    }
    return tables;
}

inline constexpr double ExampleSpringTime = 140;
