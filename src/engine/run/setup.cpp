/*
 * Turns a run request into checked tables, overrides and inputs, reporting unusable input as
 * EInputError. PrepareRun starts from a fresh model, PrepareRunOf from inputs read earlier; both
 * apply the times first, then resolve overrides, hold states, read driver changes and
 * observations, and end with the drivers at the start time. The overrides are returned beside the
 * tables, not in them: only a temporary copy receives them, for that last check. GuardWrittenFiles
 * stands apart and compares outputs with each other by device and inode, so that two names for one
 * file are caught.
 */
#include "engine/run/setup.h"

#include "engine/core/numtext.h"
#include "engine/run/startup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* FolderNotFile = "It is a folder, not a file.";

// The error_code overload keeps a failed lookup from throwing; a path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& name)
{
    std::error_code ignored;
    return std::filesystem::is_directory(name, ignored);
}

// Follows links, so a link whose target is gone counts as absent, as does a path that cannot be
// examined.
bool Exists(const std::string& name)
{
    std::error_code ignored;
    return std::filesystem::exists(name, ignored);
}

// The reader can fail in two ways, by raising EInOutError or by returning false after handing its
// message to the callback; both become an EInputError naming the file.
void ReadParameters(TModelTables& tables)
{
    const std::string& fileName = tables.ParamFileName;
    // Opening a folder for reading can succeed on POSIX systems and fail only at the first read,
    // and Exists is true for a folder, so it needs its own test.
    if (IsFolder(fileName))
        throw EInputError("Cannot read parameter file " + fileName + ": " + FolderNotFile);
    if (!Exists(fileName))
        throw EInputError("Cannot read parameter file " + fileName + ": File not found");
    std::string rejection;
    const TModelDef& def = tables.ModelDef;
    bool read = false;
    try {
        read = ReadParamFile(tables, fileName, def.ParamCount, tables.Params, def.StateCount, tables.States,
                             [&rejection](const std::string& message) { rejection = message; });
    } catch (const EInOutError& e) {
        throw EInputError("Cannot read parameter file " + fileName + ": " + e.Message());
    }
    if (!read)
        throw EInputError(fileName + ": " + rejection);
}

// Tests only that the name exists and is no folder. Whether the file opens and its records read
// shows later, in DriverRecordsOf or CheckInputDrivers.
void CheckDriverFileReadable(const std::string& fileName)
{
    if (IsFolder(fileName))
        throw EInputError("Cannot read driver file " + fileName + ": " + FolderNotFile);
    if (!Exists(fileName))
        throw EInputError("Cannot read driver file " + fileName + ". File does not exist.");
}

std::optional<TObservations> ObservationsOf(const std::string& fileName, const TModelTables& tables)
{
    if (fileName.empty())
        return std::nullopt;
    // Only EInOutError is turned into EInputError here; any other exception passes through
    // unchanged.
    try {
        return ReadObservations(fileName, tables);
    } catch (const EInOutError& e) {
        throw EInputError(e.Message());
    }
}

// Where a file is: its device and inode, or, for a file not yet made, its folder's and its name.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;
    // Comparing Name too keeps an existing folder apart from a new file inside it: both carry the
    // folder's device and inode, but the folder's Name is empty and the file's is, say, "a.csv".
    bool operator==(const TFileIdentity&) const = default;
};

std::string FolderOf(const std::string& name)
{
    // A bare name such as "out.csv" has an empty parent, which stat would refuse; "." stands for
    // the current folder instead.
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    return parent.empty() ? "." : parent.string();
}

std::optional<TFileIdentity> IdentityOf(const std::string& name)
{
    struct stat status {};
    // stat follows links, so symbolic and hard links to one file give one identity. Name stays
    // empty here, since the inode alone decides.
    if (::stat(name.c_str(), &status) == 0)
        return TFileIdentity{status.st_dev, status.st_ino, {}};
    // For a file not yet made, "out.csv" and "./out.csv" meet in the same folder inode and the
    // same last name. Without even a folder there is no identity.
    if (::stat(FolderOf(name).c_str(), &status) == 0)
        return TFileIdentity{status.st_dev, status.st_ino, std::filesystem::path(name).filename().string()};
    return std::nullopt;
}

// Whether a new file can be made in the folder: a probe is made and removed at once.
std::optional<std::string> FolderRefusal(const std::string& folder)
{
    // The process id keeps programs that probe the same folder at the same time from meeting in
    // one file name.
    const std::string probe =
        (std::filesystem::path(folder) / (".modelshell-probe-" + std::to_string(::getpid()))).string();
    // O_EXCL makes the call fail rather than open a file that is already there, so the unlink
    // below removes only a file made here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file with the probe's name already exists; that is not taken as a refusal, and the
        // file is left in place.
        if (errno == EEXIST)
            return std::nullopt;
        return std::string(std::strerror(errno));
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

std::string Naming(const TWrittenFile& file)
{
    // Option "--out", Kind "results file" and Name "r.csv" give "--out: Cannot write results file
    // r.csv: "; without an option the text starts at "Cannot".
    return (file.Option.empty() ? std::string() : file.Option + ": ") + "Cannot write " + file.Kind + " " + file.Name +
           ": ";
}

void GuardOne(const TWrittenFile& file)
{
    const std::string naming = Naming(file);
    if (file.Folder) {
        // Tested before create_directories so that a file in the way gets this plain message
        // instead of the system's.
        if (Exists(file.Name) && !IsFolder(file.Name))
            throw EInputError(naming + "It is a file, not a folder.");
        std::error_code error;
        // Missing parents are made as well, and a folder that already exists is no error. The
        // probe comes afterwards because it needs the folder to be there.
        std::filesystem::create_directories(file.Name, error);
        if (error)
            throw EInputError(naming + error.message() + ".");
        if (const auto refusal = FolderRefusal(file.Name))
            throw EInputError(naming + "The folder cannot be written: " + *refusal + ".");
        return;
    }
    if (IsFolder(file.Name))
        throw EInputError(naming + FolderNotFile);
    const std::string folder = FolderOf(file.Name);
    // Unlike a Folder output, a single file never has its folder created: the parent must already
    // exist.
    if (!IsFolder(folder))
        throw EInputError(naming + "There is no folder " + folder + ".");
    if (const auto refusal = FolderRefusal(folder))
        throw EInputError(naming + "The folder " + folder + " cannot be written: " + *refusal + ".");
}

// The output step is corrected, and its warning returned, once every time is set.
std::optional<std::string> ApplyRunTimes(TModelTables& tables, const TRunTimes& times)
{
    tables.StartTime = times.Start.value_or(tables.StartTime);
    tables.StopTime = times.Stop.value_or(tables.StopTime);
    tables.TimeStep = times.Step.value_or(tables.TimeStep);
    tables.OutputStep = times.OutputStep.value_or(tables.OutputStep);
    // Written as a negation so that NaN is refused too. Only a step given in the request is blamed
    // on --step; the tables' own value is left to CheckRunSettings.
    if (times.Step && !(tables.TimeStep > 0))
        throw EInputError("--step: the time step must be greater than 0.");
    try {
        // Has to come before CorrectOutputStep, which judges the output step against the time step
        // and run length and does not correct those.
        CheckRunSettings(tables);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    // The windows run such times as they always have; a program asked for them by name would write
    // one record and a misleading warning.
    if (tables.StopTime < tables.StartTime)
        throw EInputError("--stop: the stop time " + FormatShortest(tables.StopTime) + " is before the start time " +
                          FormatShortest(tables.StartTime) + ".");
    try {
        return CorrectOutputStep(tables);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
}

// The tables as the run will start: the records up to the start time are read with the run's own
// driver changes, so that a change that breaks one of them is refused before the run as every
// other driver that cannot start it.
TModelTables WithOverrides(TModelTables tables, std::span<const TOverride> overrides)
{
    // The parameter is taken by value, so the overrides land in a copy and the caller's tables
    // keep their own values.
    ApplyOverrides(tables, overrides);
    return tables;
}

// A run without changes has no changes at all: its drivers are read exactly as before.
void ReadDriverChanges(TModelTables& tables, const std::string& fileName)
{
    // An empty name leaves changes already in the tables as they are; it does not clear them.
    if (fileName.empty())
        return;
    try {
        TDriverChanges changes = ReadMonthlyDriverChanges(tables, fileName);
        // A table that changes nothing becomes a null pointer, the same state as no table at all.
        // Otherwise the changes are shared as const, so copies of the tables can point to one set.
        tables.DriverChanges = changes.Any() ? std::make_shared<const TDriverChanges>(std::move(changes)) : nullptr;
    } catch (const Exception& e) {
        throw EInputError("--driver-changes: " + e.Message());
    }
}

// Only ever sets HoldConstant, so a repeated symbol does no harm and states held before stay held.
// An unknown symbol raises after the ones before it have been held.
void HoldStates(TModelTables& tables, const std::vector<std::string>& holds)
{
    for (const std::string& symbol : holds) {
        const auto ref = HoldableState(tables, symbol);
        if (!ref)
            throw EInputError("Unknown state variable symbol '" + symbol + "'.");
        tables.States[ref->Index].HoldConstant = true;
    }
}

std::shared_ptr<const TDriverRecords> DriverRecordsOf(const TModelTables& tables)
{
    std::shared_ptr<const TDriverRecords> records;
    try {
        records = std::make_shared<const TDriverRecords>(
            ReadDriverFileRecords(tables.DriverFileName, tables.ModelDef.DriverCount));
    } catch (const std::exception& e) {
        throw EInputError(RunFailureText(e));
    }
    // Whatever a run's start, records that end before the first cannot give its drivers.
    if (records->RecordCount() == 0)
        throw EInputError(RunFailureText(
            records->Failure ? *records->Failure : EFileError(tables.DriverFileName, "The driver file holds no records.")));
    // Records that carry a Failure but hold at least one record are returned; whether they reach
    // the start time is for CheckInputDrivers to find out.
    return records;
}

}  // namespace

std::string RunFailureText(const std::exception& failure)
{
    // The pointer form of dynamic_cast gives null for other exception types, which then fall back
    // to what().
    const auto* fileError = dynamic_cast<const EFileError*>(&failure);
    if (fileError && !fileError->FileName().empty())
        return fileError->FileName() + ": " + fileError->Message();
    return failure.what();
}

std::optional<double> OptionNumber(const std::string& option, const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    try {
        return StrToFloat(text);
    } catch (const EConvertError& e) {
        throw EInputError(option + ": " + e.Message());
    }
}

std::optional<TSettable> SettableSymbol(const TModelTables& tables, std::string_view name)
{
    // Driver changes are looked up first, so a name that also matched a symbol would be taken as
    // the change.
    if (const auto change = DriverChangeOfName(tables, name))
        return change;
    const auto ref = FindSymbol(tables, name);
    // A symbol of another kind is found but gives nothing, the same answer as an unknown name.
    if (!ref || (ref->Kind != TSymbolKind::State && ref->Kind != TSymbolKind::Param))
        return std::nullopt;
    return TSettable{*ref};
}

std::optional<TSymbolRef> HoldableState(const TModelTables& tables, std::string_view name)
{
    const auto ref = FindSymbol(tables, name);
    if (!ref || ref->Kind != TSymbolKind::State)
        return std::nullopt;
    return ref;
}

TRunTimes RunTimesOfTexts(const TRunTimesText& texts)
{
    // A braced list is evaluated left to right, so with several bad texts the first in this order
    // is the one reported.
    return {OptionNumber("--start", texts.Start), OptionNumber("--stop", texts.Stop), OptionNumber("--step", texts.Step),
            OptionNumber("--output-step", texts.OutputStep)};
}

TAssignment ParseAssignment(const std::string& text)
{
    // Splits at the first '=', so "A=1=2" gives the symbol "A" and the value text "1=2". The
    // symbol is not looked up here, as there are no tables; OverridesOf does that.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw EInputError("--set " + text + ": expected SYMBOL=VALUE.");
    const std::string symbol = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    try {
        return {symbol, StrToFloat(value)};
    } catch (const EConvertError& e) {
        throw EInputError("--set " + symbol + ": " + e.Message());
    }
}

// Does not touch settings.Sets, which callers resolve with OverridesOf. The steps work on tables
// directly, so a failure in a later one leaves the earlier ones applied.
std::optional<std::string> ApplyRunSettings(TModelTables& tables, const TRunSettings& settings)
{
    std::optional<std::string> correction = ApplyRunTimes(tables, settings.Times);
    HoldStates(tables, settings.Holds);
    ReadDriverChanges(tables, settings.DriverChangesFile);
    return correction;
}

// Keeps the order and any repeats of the assignments; ApplyOverrides relies on that order to let
// the last value win.
std::vector<TOverride> OverridesOf(const TModelTables& tables, const std::vector<TAssignment>& sets)
{
    std::vector<TOverride> overrides;
    for (const TAssignment& set : sets) {
        const auto target = SettableSymbol(tables, set.Symbol);
        if (!target)
            throw EInputError(LooksLikeDriverChange(set.Symbol) ? UnknownDriverText(tables, set.Symbol)
                                                                : "Unknown state or parameter symbol '" + set.Symbol + "'.");
        // Refuses NaN and infinities for every kind of target, before the driver change's own
        // limits are asked.
        if (!std::isfinite(set.Value))
            throw EInputError("--set " + set.Symbol + ": " + FormatShortest(set.Value) + " is not a finite number.");
        if (target->ChangesDriver()) {
            if (const auto refusal = DriverChangeRefusal(tables, *target, set.Value))
                throw EInputError("--set " + *refusal);
        }
        overrides.push_back({*target, set.Value});
    }
    return overrides;
}

void ApplyOverrides(TModelTables& tables, std::span<const TOverride> overrides)
{
    // Driver changes are gathered before being applied, because adding each at once would combine
    // two values for the same change. The pointers refer into overrides, which outlives them.
    std::vector<const TOverride*> changes;
    for (const TOverride& o : overrides) {
        if (!o.Target.ChangesDriver()) {
            SymbolValue(tables, o.Target.Symbol) = o.Value;
            continue;
        }
        const auto same = std::find_if(changes.begin(), changes.end(),
                                       [&o](const TOverride* earlier) { return earlier->Target == o.Target; });
        // The later value takes the earlier one's place in the list: A=1, B=2, A=3 becomes A=3,
        // B=2.
        if (same != changes.end())
            *same = &o;
        else
            changes.push_back(&o);
    }
    if (changes.empty())
        return;
    // Works on a copy, since the tables' set is const and may be shared with other runs.
    TDriverChanges changed = tables.DriverChanges ? *tables.DriverChanges : NoDriverChanges(tables);
    for (const TOverride* o : changes)
        AddDriverChange(changed, o->Target, o->Value);
    // Keeps the rule of ReadDriverChanges: a set that changes nothing is stored as null.
    tables.DriverChanges = changed.Any() ? std::make_shared<const TDriverChanges>(std::move(changed)) : nullptr;
}

double CheckedTimeLimit(std::optional<double> seconds, const std::string& option)
{
    // 0 is the answer for no limit; it cannot be confused with a given limit, which must be above
    // 0.
    if (!seconds)
        return 0;
    // A deadline is the clock's now plus the limit: both must fit the clock's count.
    const double largest =
        std::chrono::duration<double>(std::chrono::steady_clock::duration::max()).count() / 4;
    // Where the clock counts nanoseconds in 64 bits, its maximum is about 9.22e9 seconds, so the
    // limit is 2305843009. Rounding down keeps the bound within range and the message a whole
    // number.
    const double limit = std::floor(largest);
    // Both comparisons are negated so that NaN, for which each is false, is refused; infinity
    // fails the second.
    if (!(*seconds > 0) || !(*seconds <= limit))
        throw EInputError(option + ": seconds, a number greater than 0 and at most " + FormatShortest(limit) + ".");
    return *seconds;
}

TRunInputs ReadRunInputs(TModelTables tables, bool keepDrivers)
{
    ReadParameters(tables);
    CheckDriverFileReadable(tables.DriverFileName);
    // Must be read before tables is moved into the result. A null pointer tells CheckInputDrivers
    // to go to the file.
    std::shared_ptr<const TDriverRecords> records = keepDrivers ? DriverRecordsOf(tables) : nullptr;
    return {std::move(tables), std::move(records)};
}

void CheckInputDrivers(const TModelTables& tables, const TRunInputs& inputs, const TMessageSink& showWarning)
{
    try {
        // Kept records are checked in memory. The file path needs a callable sink, so an empty
        // showWarning is replaced by one that does nothing; calling an empty std::function would
        // throw.
        if (inputs.Drivers)
            CheckRunInputs(tables, *inputs.Drivers);
        else
            CheckRunInputs(tables, showWarning ? showWarning : [](const std::string&) {});
    } catch (const std::exception& e) {
        throw EInputError(RunFailureText(e));
    }
}

TPreparedRun PrepareRun(const TRunRequest& request, std::string_view programFile, const TMessageSink& showWarning)
{
    TModelTables tables;
    StartUp(tables, programFile);
    tables.ParamFileName = request.ParamFile;
    tables.DriverFileName = request.DriverFile;
    tables.OutputFileName = request.OutputFile;
    TPreparedRun prepared;
    // The times first: they are checked before any file is opened.
    prepared.Warning = ApplyRunTimes(tables, request.Settings.Times);
    ReadParameters(tables);
    prepared.Overrides = OverridesOf(tables, request.Settings.Sets);
    // ReadParameters fills the same States, so the holds are set after it.
    HoldStates(tables, request.Settings.Holds);
    ReadDriverChanges(tables, request.Settings.DriverChangesFile);
    prepared.Observations = ObservationsOf(request.ObservedFile, tables);
    CheckDriverFileReadable(request.DriverFile);
    prepared.Inputs.Tables = std::move(tables);
    // Inputs.Drivers is still null here, so the check reads the driver file. From the move above
    // on, the tables are to be used only through prepared.Inputs.
    CheckInputDrivers(WithOverrides(prepared.Inputs.Tables, prepared.Overrides), prepared.Inputs, showWarning);
    return prepared;
}

TPreparedRun PrepareRunOf(const TRunInputs& inputs, const TRunSettings& settings, const std::string& observedFile)
{
    TPreparedRun prepared;
    // Copies the tables, so one set of inputs can serve many requests, while the driver records
    // stay shared through their pointer. The parameter file is not read again.
    prepared.Inputs = inputs;
    TModelTables& tables = prepared.Inputs.Tables;
    prepared.Warning = ApplyRunTimes(tables, settings.Times);
    prepared.Overrides = OverridesOf(tables, settings.Sets);
    HoldStates(tables, settings.Holds);
    ReadDriverChanges(tables, settings.DriverChangesFile);
    prepared.Observations = ObservationsOf(observedFile, tables);
    CheckInputDrivers(WithOverrides(tables, prepared.Overrides), prepared.Inputs, {});
    return prepared;
}

void GuardWrittenFiles(const std::vector<TWrittenFile>& outputs, const std::vector<TReadFile>& inputs)
{
    std::vector<std::pair<TFileIdentity, const TWrittenFile*>> written;
    for (const TWrittenFile& file : outputs) {
        if (file.Name.empty())
            continue;
        // Taken before GuardOne, which may create the folder and so change what the name resolves
        // to.
        const std::optional<TFileIdentity> identity = IdentityOf(file.Name);
        for (const TReadFile& input : inputs) {
            if (!input.Name.empty() && SameFile(file.Name, input.Name))
                throw EInputError(Naming(file) + "It is the " + input.Kind + ".");
        }
        // Looks only at outputs accepted earlier in the list, so the message blames the later of
        // two that coincide and names the earlier one.
        for (const auto& [other, otherFile] : written) {
            if (identity && *identity == other)
                throw EInputError(Naming(file) + "It is also the " + otherFile->Kind +
                                  (otherFile->Option.empty() ? "" : " (" + otherFile->Option + ")") + ".");
        }
        GuardOne(file);
        if (identity)
            written.emplace_back(*identity, &file);
    }
}
