// How the observations are made: the run's soil water gets normal noise with a standard deviation of
// 3 mm, its snow pack a relative error of 10% (no snow is observed as none), both rounded to 0.1 mm.
#include "observations.h"

#include "examplerandom.h"

#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/files/csv.h"
#include "engine/files/fileio.h"
#include "engine/model/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// These replace the values read from the parameter file and are also named in the output's first
// line.
constexpr struct {
    const char* Symbol;
    double Value;
} TrueParameters[] = {{"kW", 0.4}, {"mQ", 3.6}, {"ar", 1.2}};

constexpr int SampleInterval = 14;

double OneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace

// Runs the model into a temporary output file, reads that back record by record, and keeps every
// fourteenth day with noise added.
void WriteExampleObservations(const std::string& paramFile, const std::string& driverFile, const std::string& fileName)
{
    TModelTables tables;
    StartUp(tables, "makeobservations");
    const TModelDef& def = tables.ModelDef;
    if (!ReadParamFile(tables, paramFile, def.ParamCount, tables.Params, def.StateCount, tables.States, {}))
        throw EInOutError(paramFile + ": not a parameter file of this model");
    std::string text = "# Example site: soil water and snow pack every " + std::to_string(SampleInterval) +
                       " days, from a run with";
    for (const auto& parameter : TrueParameters) {
        // Must follow ReadParamFile, which fills the table being changed here, and precede the
        // run.
        SymbolValue(tables, FindSymbol(tables, parameter.Symbol).value()) = parameter.Value;
        text += std::string(" ") + parameter.Symbol + "=" + FormatShortest(parameter.Value);
    }
    text += " plus measurement noise.\nTime,SW,SP\n";

    tables.StartTime = 0;
    // Ten years of weather reach day 3653 (3652.5 rounded up), so the run stays within the driver
    // file.
    tables.StopTime = 3652;
    tables.TimeStep = 1;
    tables.OutputStep = 1;
    tables.DriverFileName = driverFile;
    tables.OutputFileName = fileName + ".run.out";
    // The callback turns an error message from the run into an exception, so no observations are
    // written from it.
    RunSimulation(tables, nullptr, [](const std::string& message) { throw EInOutError(message); });

    const int soilWater = FindSymbol(tables, "SW").value().Index;
    const int snowPack = FindSymbol(tables, "SP").value().Index;
    ExampleRandom random(20261215);
    TOutputFile output;
    OpenOutputFile(output, tables, tables.OutputFileName, def.StateCount, tables.States, def.ProcessCount,
                   tables.Processes, false);
    double time = 0;
    while (ReadOutputRecord(output, def, time, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                            tables.Processes)) {
        // Days 0, 14, 28 and so on pass; the last is 3640.
        if (std::fmod(time, SampleInterval) != 0)
            continue;
        const double sw = OneDecimal(tables.States[soilWater].Value + 3.0 * random.Normal());
        // A snow pack of 50 with a deviate of -1.2 gives 50 * 0.88 = 44. The deviate is drawn even
        // without snow, so each sample uses two and the soil water noise does not depend on the
        // snow.
        const double sp = OneDecimal(std::max(0.0, tables.States[snowPack].Value * (1.0 + 0.1 * random.Normal())));
        text += FormatShortest(time) + "," + FormatShortest(sw) + "," + FormatShortest(sp) + "\n";
    }
    CloseOutputFile(output);
    std::filesystem::remove(tables.OutputFileName);
    // The text is complete by now, so a failed run leaves an existing file as it was.
    ReplaceFile(fileName, text);
}
