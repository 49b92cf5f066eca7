// A century of daily output of the example site, written once per program run by a real run of the
// model, for benchmarks of the windows that show output.
#pragma once

#include "engine/core/run.h"
#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "weather.h"

#include <filesystem>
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

// prefix keeps the scratch files of different benchmark programs apart.
inline std::string Output(const std::string& prefix)
{
    const auto scratch = [&prefix](const std::string& name) {
        return (std::filesystem::temp_directory_path() / (prefix + "_" + name)).string();
    };
    TModelTables tables = ModelTables();
    const TModelDef& def = tables.ModelDef;
    if (!ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States, {}))
        throw std::runtime_error("cannot read the example parameters");
    tables.StopTime = Days;
    tables.OutputStep = 1;
    tables.DriverFileName = scratch("century.drr");
    WriteExampleWeather(tables.DriverFileName, Years);
    tables.OutputFileName = scratch("century.out");
    RunSimulation(tables, nullptr, {});
    return tables.OutputFileName;
}

}  // namespace century
