// modelrun: runs the built-in model from the command line, for scripted and batch work.
// Exit codes: 0 success, 1 the run failed, 2 wrong usage or unusable input.

#include "engine/core/numtext.h"
#include "engine/core/run.h"
#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/fit.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int ExitRunFailed = 1;
constexpr int ExitUsage = 2;

// A message for the user; ends the program with exit code 2.
struct UsageError {
    std::string Message;
};

double Number(const std::string& option, const std::string& text)
{
    try {
        return StrToFloat(text);
    } catch (const EConvertError& e) {
        throw UsageError{option + ": " + e.Message()};
    }
}

// The Value of the state or parameter with this symbol.
double& ValueOfSymbol(TModelTables& tables, const std::string& symbol)
{
    const auto ref = FindSymbol(tables, symbol);
    if (!ref || (ref->Kind != TSymbolKind::State && ref->Kind != TSymbolKind::Param))
        throw UsageError{"Unknown state or parameter symbol '" + symbol + "'."};
    return SymbolValue(tables, *ref);
}

void HoldState(TModelTables& tables, const std::string& symbol)
{
    const auto ref = FindSymbol(tables, symbol);
    if (!ref || ref->Kind != TSymbolKind::State)
        throw UsageError{"Unknown state variable symbol '" + symbol + "'."};
    tables.States[ref->Index].HoldConstant = true;
}

constexpr const char* FolderNotFile = "It is a folder, not a file.";

bool IsFolder(const std::string& name)
{
    std::error_code ignored;
    return std::filesystem::is_directory(name, ignored);
}

// A file's failure names the file: "site.drr: Invalid numeric input".
std::string Described(const std::exception& failure)
{
    const auto* fileError = dynamic_cast<const EFileError*>(&failure);
    if (fileError && !fileError->FileName().empty())
        return fileError->FileName() + ": " + fileError->Message();
    return failure.what();
}

void ReadParameters(TModelTables& tables, const std::string& fileName)
{
    if (IsFolder(fileName))
        throw UsageError{"Cannot read parameter file " + fileName + ": " + FolderNotFile};
    if (!std::filesystem::exists(fileName))
        throw UsageError{"Cannot read parameter file " + fileName + ": File not found"};
    std::string rejection;
    const bool read = ReadParamFile(tables, fileName, tables.ModelDef.ParamCount, tables.Params,
                                    tables.ModelDef.StateCount, tables.States,
                                    [&rejection](const std::string& message) { rejection = message; });
    if (!read)
        throw UsageError{rejection};
}

struct Options {
    std::string ParamFile;
    std::string DriverFile;
    std::string OutputFile;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::vector<std::string> Sets;
    std::string ObservedFile;
    std::string FitCsvFile;
};

int Run(const Options& options, const char* programFile)
{
    TModelTables tables;
    StartUp(tables, programFile);
    tables.ParamFileName = options.ParamFile;
    tables.DriverFileName = options.DriverFile;
    tables.OutputFileName = options.OutputFile;
    try {
        SetRunTimes(tables, options.Times);
        CheckRunSettings(tables);
    } catch (const Exception& e) {
        throw UsageError{e.Message()};
    }

    try {
        ReadParameters(tables, options.ParamFile);
    } catch (const EInOutError& e) {
        throw UsageError{"Cannot read parameter file " + options.ParamFile + ": " + e.Message()};
    }
    for (const std::string& assignment : options.Sets) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            throw UsageError{"--set " + assignment + ": expected SYMBOL=VALUE."};
        ValueOfSymbol(tables, assignment.substr(0, equals)) =
            Number("--set " + assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    for (const std::string& symbol : options.Holds)
        HoldState(tables, symbol);
    std::optional<TObservations> observations;
    if (!options.ObservedFile.empty()) {
        try {
            observations = ReadObservations(options.ObservedFile, tables);
        } catch (const EInOutError& e) {
            throw UsageError{e.Message()};
        }
    }

    if (IsFolder(options.DriverFile))
        throw UsageError{"Cannot read driver file " + options.DriverFile + ": " + FolderNotFile};
    if (!std::filesystem::exists(options.DriverFile))
        throw UsageError{"Cannot read driver file " + options.DriverFile + ". File does not exist."};
    if (IsFolder(options.OutputFile))
        throw UsageError{"Cannot write output file " + options.OutputFile + ": " + FolderNotFile};
    if (const auto correction = CorrectOutputStep(tables))
        std::cerr << "Warning: " << *correction << '\n';

    const auto showError = [](const std::string& message) { std::cerr << message << '\n'; };
    try {
        CheckRunInputs(tables, showError);
    } catch (const std::exception& e) {
        throw UsageError{Described(e)};
    }
    try {
        RunSimulation(tables, nullptr, showError);
    } catch (const std::exception& e) {
        std::cerr << Described(e) << '\n';
        return ExitRunFailed;
    }
    std::cout << FormatShortest(tables.PresentTime) << '\n';
    if (!observations)
        return 0;
    try {
        const TFitResult fit = FitOutputFile(*observations, options.OutputFile, tables);
        std::cout << FitTableText(fit);
        if (!options.FitCsvFile.empty())
            WriteFitCsv(fit, options.FitCsvFile);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitRunFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Runs the built-in forest ecosystem model \"Water\" from a parameter file and a driver file,\n"
                 "writing every output step to the output file. Prints the end time on success."};
    Options options;
    app.add_option("PARFILE", options.ParamFile, "Parameter file (.par): initial states and parameters")->required();
    app.add_option("DRIVERFILE", options.DriverFile, "Driver file (.drr): daily weather records")->required();
    app.add_option("OUTFILE", options.OutputFile, "Output file (.out), created or replaced")->required();
    app.add_option("--start", options.Times.Start, "Start time (default 0)");
    app.add_option("--stop", options.Times.Stop, "Stop time (default 2)");
    app.add_option("--step", options.Times.Step, "Simulation time step (default 1)");
    app.add_option("--output-step", options.Times.OutputStep, "Output time step (default 1)");
    app.add_option("--hold", options.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    app.add_option("--set", options.Sets, "Set a state or parameter: SYMBOL=VALUE; repeat for more")
        ->take_all()
        ->expected(1);
    auto* observed = app.add_option("--observed", options.ObservedFile,
                                    "Observation file (CSV: Time, then one column per output symbol); after the run "
                                    "a table of fit statistics is printed (PBIAS > 0: the model overestimates)");
    app.add_option("--fit-csv", options.FitCsvFile, "Write the fit statistics to this CSV file as well")
        ->needs(observed);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ExitUsage;
    }
    try {
        return Run(options, argc > 0 ? argv[0] : "modelrun");
    } catch (const UsageError& e) {
        std::cerr << e.Message << '\n';
        return ExitUsage;
    }
}
