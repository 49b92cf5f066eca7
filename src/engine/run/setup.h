// The one run set-up every program shares (the desktop's studies, modelrun, modelsweep, the Python
// module): a run request becomes prepared run inputs with every check that can be made before a run, and
// every file a program writes is guarded before any work. The same request gives the same answer
// and the same message at every door: EInputError (exit 2, Python InputError) before the run, the
// run's own failure (exit 1, Python RunError) during it.
#pragma once

#include "engine/run/run.h"
#include "engine/run/driverchanges.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Files or settings that cannot give a run. The message names the option or the file.
class EInputError : public Exception {
    using Exception::Exception;
};

// A run's failure for the user; a file's failure names the file: "site.drr: Invalid numeric input".
std::string RunFailureText(const std::exception& failure);

// ---- Names ----

// What a run may be given values for (states, parameters and changes to the drivers) and hold
// (states): the one rule for overrides, holds, design columns and calibrated factors.
std::optional<TSettable> SettableSymbol(const TModelTables& tables, std::string_view name);
std::optional<TSymbolRef> HoldableState(const TModelTables& tables, std::string_view name);

// ---- Settings ----

// A run's times; nothing keeps the tables' value.
struct TRunTimes {
    std::optional<double> Start;
    std::optional<double> Stop;
    std::optional<double> Step;
    std::optional<double> OutputStep;
};

// A run's times as the command-line programs take them; an empty text keeps the tables' value.
struct TRunTimesText {
    std::string Start;
    std::string Stop;
    std::string Step;
    std::string OutputStep;
};

// An option's number given as text; nothing for an empty text. Raises EInputError naming the option.
std::optional<double> OptionNumber(const std::string& option, const std::string& text);

// The times given as texts on a command line; raises EInputError naming the option ("--stop: ...").
TRunTimes RunTimesOfTexts(const TRunTimesText& texts);

// "SYMBOL=VALUE", as --set gives it.
struct TAssignment {
    std::string Symbol;
    double Value = 0;
};

// Raises EInputError for a text without '=' or a value that is not a number.
TAssignment ParseAssignment(const std::string& text);

struct TRunSettings {
    TRunTimes Times;
    std::vector<std::string> Holds;
    std::vector<TAssignment> Sets;
    std::string DriverChangesFile;  // the monthly changes to the weather; empty: none
};

// A value for one run, as --set or a design row gives it: a state's or parameter's, or a change to
// a driver.
struct TOverride {
    TSettable Target;
    double Value = 0;
};

// Sets the times into tables, holds the states and reads the monthly driver changes; raises
// EInputError for times that cannot give a run (a time step not above 0, a stop before the start,
// times beyond the model's time arithmetic), an unknown hold or an unusable table of changes.
// Returns the warning about an output step that had to be corrected.
std::optional<std::string> ApplyRunSettings(TModelTables& tables, const TRunSettings& settings);

// The overrides of the assignments; raises EInputError for a name that is no state, parameter or
// driver change, or a value it cannot take.
std::vector<TOverride> OverridesOf(const TModelTables& tables, const std::vector<TAssignment>& sets);

// Gives a run its overrides: states and parameters are set in the tables, driver changes join the
// tables' monthly ones (a later value for the same change replaces an earlier one).
void ApplyOverrides(TModelTables& tables, std::span<const TOverride> overrides);

// A per-run time limit in seconds: nothing for none; raises EInputError, naming the option, for one
// that is not above 0, not finite or beyond what the run's clock can count.
double CheckedTimeLimit(std::optional<double> seconds, const std::string& option);

// ---- A run's inputs: what it reads from a site's parameter and driver files ----

// What a run reads from a site's files, shared read-only by every run: the tables with the run's
// settings, the parameter file's values and the held states, and the driver file's records (null
// when the run reads the file itself).
struct TRunInputs {
    TModelTables Tables;
    std::shared_ptr<const TDriverRecords> Drivers;  // shared by every run and copy
};

// Reads the parameter file tables.ParamFileName into tables and, with keepDrivers, every record of
// tables.DriverFileName; checks that the driver file can be read at all. Raises EInputError naming
// the file.
TRunInputs ReadRunInputs(TModelTables tables, bool keepDrivers);

// Raises EInputError, as the run would raise it, when the inputs' drivers cannot give the drivers at
// the tables' start time (read from the kept records, or from the file when there are none).
// showWarning shows the driver reader's message about a missing file.
void CheckInputDrivers(const TModelTables& tables, const TRunInputs& inputs, const TMessageSink& showWarning);

// ---- A whole request ----

struct TRunRequest {
    std::string ParamFile;
    std::string DriverFile;
    std::string OutputFile;  // the run's own output file, when it writes one: never an input
    TRunSettings Settings;
    std::string ObservedFile;  // empty: none
};

struct TPreparedRun {
    TRunInputs Inputs;  // its tables carry the request's times and holds
    std::vector<TOverride> Overrides;
    std::optional<TObservations> Observations;
    std::optional<std::string> Warning;  // an output step corrected
};

// A fresh model (programFile as StartUp takes it) set up and checked for one run that reads its
// driver file itself, in the order modelrun has always checked: times, parameter file, overrides,
// holds, observations, driver file and its drivers at the start time.
TPreparedRun PrepareRun(const TRunRequest& request, std::string_view programFile, const TMessageSink& showWarning);

// The same for inputs read before: its tables with the settings, checked against its records.
TPreparedRun PrepareRunOf(const TRunInputs& inputs, const TRunSettings& settings, const std::string& observedFile);

// ---- Files written ----

// A file a command writes (Folder: a folder it writes files into), with the option that names it and
// what it holds ("results file").
struct TWrittenFile {
    std::string Option;
    std::string Kind;
    std::string Name;
    bool Folder = false;
};

// A file a command reads, with what it is ("parameter file").
struct TReadFile {
    std::string Kind;
    std::string Name;
};

// Refuses, before any work and touching nothing but a probe file, every written file (empty names
// skipped) that is one of the inputs or another output under any name or link, that is a folder (or,
// for a Folder, a file), or whose folder does not exist or cannot be written. A Folder that does not
// exist yet is created. Raises EInputError naming the option and the file.
void GuardWrittenFiles(const std::vector<TWrittenFile>& outputs, const std::vector<TReadFile>& inputs);
