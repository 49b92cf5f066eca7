// A century of daily output of the example site, written once per program run by a real run of the
// model, for benchmarks of the windows that show output.
#pragma once

#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "scratch.h"
#include "weather.h"

#include <stdexcept>
#include <string>

namespace century {

constexpr int Years = 100;
constexpr double Days = 36525;
// Records from day 0 to day 36,525.
constexpr int Records = 36526;

inline TModelTables ModelTables()
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    return tables;
}

// The output file's name; 36,526 daily records of 76 columns.
inline const std::string& Output()
{
    static const TScratchFile weather(".drr", [](const std::string& name) { WriteExampleWeather(name, Years); });
    static const TScratchFile output(".out", [](const std::string& name) {
        TModelTables tables = ModelTables();
        const TModelDef& def = tables.ModelDef;
        if (!ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States, {}))
            throw std::runtime_error("cannot read the example parameters");
        tables.StopTime = Days;
        tables.OutputStep = 1;
        tables.DriverFileName = weather.Name();
        tables.OutputFileName = name;
        RunSimulation(tables, nullptr, {});
    });
    return output.Name();
}

}  // namespace century
