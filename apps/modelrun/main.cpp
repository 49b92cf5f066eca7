// modelrun: runs the built-in model from the command line, for scripted and batch work.
// Exit codes: 0 success, 1 the run failed, 2 wrong usage or unusable input.

#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/core/stypes.h"
#include "engine/model/symbols.h"
#include "engine/run/setup.h"
#include "engine/studies/fit.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Takes one model run from the command line to an exit code. main binds the arguments to one
// Options object and hands it to Run, which builds a request, prepares it, checks the paths to be
// written and only then simulates. Standard output carries the end time and, with observations,
// the fit table; warnings and errors go to standard error. Input errors leave Run as EInputError
// and become exit code 2 in main, while a failed simulation or fit is caught inside Run and
// returns 1.
constexpr int ExitRunFailed = 1;
constexpr int ExitUsage = 2;

struct Options {
    std::string ParamFile;
    std::string DriverFile;
    std::string OutputFile;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::vector<std::string> Sets;
    std::string DriverChangesFile;
    std::string ObservedFile;
    std::string FitCsvFile;
};

int Run(const Options& options, const char* programFile)
{
    TRunRequest request;
    request.ParamFile = options.ParamFile;
    request.DriverFile = options.DriverFile;
    request.OutputFile = options.OutputFile;
    request.Settings.Times = RunTimesOfTexts(options.Times);
    request.Settings.Holds = options.Holds;
    for (const std::string& assignment : options.Sets)
        request.Settings.Sets.push_back(ParseAssignment(assignment));
    request.Settings.DriverChangesFile = options.DriverChangesFile;
    request.ObservedFile = options.ObservedFile;
    const auto showError = [](const std::string& message) { std::cerr << message << '\n'; };
    TPreparedRun prepared = PrepareRun(request, programFile, showError);
    // Has to come before RunSimulation, which writes the output file. The first list holds the
    // paths to be written, each with the option that names it (empty for the positional OUTFILE),
    // the second the paths that are read.
    GuardWrittenFiles({{"", "output file", options.OutputFile}, {"--fit-csv", "fit table", options.FitCsvFile}},
                      {{"parameter file", options.ParamFile},
                       {"driver file", options.DriverFile},
                       {"observation file", options.ObservedFile},
                       {"driver changes file", options.DriverChangesFile}});
    if (prepared.Warning)
        std::cerr << "Warning: " << *prepared.Warning << '\n';

    TModelTables& tables = prepared.Inputs.Tables;
    ApplyOverrides(tables, prepared.Overrides);
    // Reported after ApplyOverrides, so the text describes the tables as the simulation will get
    // them.
    if (tables.DriverChanges)
        std::cerr << "Driver changes: " << DriverChangesText(*tables.DriverChanges) << '\n';
    try {
        RunSimulation(tables, nullptr, showError);
    } catch (const std::exception& e) {
        std::cerr << RunFailureText(e) << '\n';
        return ExitRunFailed;
    }
    std::cout << FormatShortest(tables.PresentTime) << '\n';
    if (!prepared.Observations)
        return 0;
    // The fit is computed from the output file just written, so it can only follow a finished run.
    // The end time is already printed by now: a failure here, writing the CSV included, still
    // exits with 1 after that line.
    try {
        const TFitResult fit = FitOutputFile(*prepared.Observations, options.OutputFile, tables);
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
    // expected(1) lets each --hold take just one value, so a file name after it is not swallowed
    // as a second symbol; take_all keeps the values of every repetition. --set needs the same
    // pair.
    app.add_option("--hold", options.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    app.add_option("--set", options.Sets,
                   "Set a state or parameter: SYMBOL=VALUE; or change a driver's records: Tx+=2 adds 2,\n"
                   "Ppt*=1.1 multiplies by 1.1, Ca=550 replaces by 550; repeat for more")
        ->take_all()
        ->expected(1);
    app.add_option("--driver-changes", options.DriverChangesFile,
                   "CSV file of changes to the weather by month: a column month (1 to 12, a row each), then one\n"
                   "column per change, named as --set names it; a record's month is its month in the model's\n"
                   "calendar (the day of the year at time 0 is the parameter Sday)");
    auto* observed = app.add_option("--observed", options.ObservedFile,
                                    "Observation file (CSV: Time, then one column per output symbol); after the run "
                                    "a table of fit statistics is printed (PBIAS > 0: the model overestimates)");
    // needs() makes --fit-csv without --observed a parse error, hence exit code 2.
    app.add_option("--fit-csv", options.FitCsvFile, "Write the fit statistics to this CSV file as well")
        ->needs(observed);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit() prints the message; the library's own code is dropped in favour of the documented
        // 2.
        app.exit(e);
        return ExitUsage;
    }
    try {
        return Run(options, argc > 0 ? argv[0] : "modelrun");
    } catch (const EInputError& e) {
        std::cerr << e.Message() << '\n';
        return ExitUsage;
    }
}
