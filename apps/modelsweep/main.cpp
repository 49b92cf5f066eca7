// modelsweep: designs of many model runs and the sensitivity analysis of their results, over plain
// CSV files that other tools (SALib among them) read and write as well; and calibration to observations.
// Exit codes: 0 done, 1 could not go on, 2 wrong usage or unusable input.

#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/files/csv.h"
#include "engine/model/symbols.h"
#include "engine/run/setup.h"
#include "engine/studies/batch.h"
#include "engine/studies/bayes.h"
#include "engine/studies/calibration.h"
#include "engine/studies/design.h"
#include "engine/studies/journal.h"
#include "engine/studies/fit.h"
#include "engine/studies/kernel.h"
#include "engine/studies/report.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling.h"
#include "engine/studies/sensitivity.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Implements six subcommands: sampling a design, running it, merging results and analysing them,
// and for one site calibrating, sampling a posterior and predicting from its draws. main binds
// every option to a plain struct and passes the chosen one to its function. The functions check
// input first and throw EInputError (exit code 2), then compute, then write, returning 1 when the
// work cannot be completed. Long runs share the flag Interrupted, set by signals, and stream
// finished runs to a journal in the run, calibrate and mcmc commands, so that --resume can go on
// from there.
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// More resamples than this change no interval in a digit anyone reads, and take minutes.
constexpr int MaxBootstrap = 100'000;

// Zero in Levels means not given: Sample then puts the method's own default in its place. N and
// Candidates are passed on as they are, zero included, for CheckSettings to judge.
struct SampleOptions {
    std::string Method;
    std::vector<std::string> Params;
    int N = 0;
    int Levels = 0;
    int Candidates = 0;
    bool SecondOrder = false;
    std::string SitesFile;
    std::uint64_t Seed = 1;
    std::string Output;
};

// Rows and TimeLimit stay text until RunDesign parses them, where a bad value can be reported with
// the option's name. Empty Rows means the whole design, and an empty ObservedFile means no fit
// statistics.
struct RunOptions {
    std::string ParamFile;
    std::string DriverFile;
    std::string DesignFile;
    std::string Output;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::string DriverChangesFile;
    std::vector<std::string> Metrics;
    std::string ObservedFile;
    unsigned Jobs = 0;
    std::string Rows;
    std::string TimeLimit;
    std::string KeepOutputs;
    bool Resume = false;
    bool Quiet = false;
};

// The help texts in main repeat the defaults of Budget and Seed as literal numbers, so a change
// here needs the same change there. The default of Batch is the exception: its help is built from
// DdsBatchSize.
struct CalibrateOptions {
    std::string ParamFile;
    std::string DriverFile;
    std::string ObservedFile;
    std::vector<std::string> Params;
    std::vector<std::string> Objective;
    std::string Method = "dds";
    std::size_t Batch = DdsBatchSize;
    long Budget = 500;
    std::uint64_t Seed = 1;
    unsigned Jobs = 0;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::string DriverChangesFile;
    std::string TimeLimit;
    std::string KeepOutputs;
    bool Polish = false;
    std::string Output;
    std::string Trace;
    bool Resume = false;
    bool Quiet = false;
};

// Series and Sigmas are separate lists joined by symbol in SamplePosteriorOfSite: a series without
// an entry in Sigmas has an unknown error deviation. The defaults of Chains, Budget and BurnIn
// also appear as numbers in the help.
struct McmcOptions {
    std::string ParamFile;
    std::string DriverFile;
    std::string ObservedFile;
    std::vector<std::string> Params;
    std::vector<std::string> Series;
    std::vector<std::string> Sigmas;
    std::size_t Chains = McmcDefaultChains;
    long Budget = 3000;
    double BurnIn = 0.5;
    std::uint64_t Seed = 1;
    unsigned Jobs = 0;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::string DriverChangesFile;
    std::string TimeLimit;
    std::string Output;
    std::string Summary;
    bool Resume = false;
    bool Quiet = false;
};

// Draws is an upper bound, not a promise: a draws file with fewer usable rows gives fewer runs.
// There is no Resume here because the predictions keep no journal.
struct PredictOptions {
    std::string ParamFile;
    std::string DriverFile;
    std::string DrawsFile;
    std::string Series;
    std::size_t Draws = 200;
    bool Noise = false;
    std::string Sigma;
    std::string ObservedFile;
    std::uint64_t Seed = 1;
    unsigned Jobs = 0;
    TRunTimesText Times;
    std::vector<std::string> Holds;
    std::string DriverChangesFile;
    std::string TimeLimit;
    std::string Output;
    bool Quiet = false;
};

// An empty Output is allowed, unlike in the other commands: the table is then only printed. N and
// Levels are read only for a design whose making is described by options.
struct AnalyzeOptions {
    std::string DesignFile;
    std::vector<std::string> ResultsFiles;
    // How a design without "#" lines (one made by another tool) was made.
    std::string Method;
    int N = 0;
    int Levels = 0;
    bool SecondOrder = false;
    std::vector<std::string> Params;
    std::vector<std::string> Metrics;
    int Bootstrap = 1000;
    std::uint64_t Seed = 1;
    std::string Output;
};

// Turns the options into settings, checks them, makes the design in memory and writes it at the
// end, so any input error leaves the design file untouched. The model is started up only to know
// its symbols; nothing is simulated.
int Sample(const SampleOptions& options, bool seedGiven, const char* programFile)
{
    TSampleSettings settings;
    settings.Method = FindSampleMethod(options.Method);
    if (!settings.Method)
        throw EInputError("--method: '" + options.Method + "' is not one of " + SampleMethodNames(", ") + ".");
    // Whether --seed was given has to come from the parser: its default is 1, so the value alone
    // cannot tell an explicit --seed 1 from no option.
    if (seedGiven && !settings.Method->DrawsRandomNumbers)
        throw EInputError("--seed does not apply to " + options.Method + ": it draws no random numbers.");
    settings.N = options.N;
    // With --levels left out, options.Levels is 0 and the method's DefaultLevels is used; --levels
    // 6 gives 6. An explicit 0 counts as not given.
    settings.Levels = options.Levels != 0 ? options.Levels : settings.Method->DefaultLevels;
    settings.SecondOrder = options.SecondOrder;
    settings.Candidates = options.Candidates;
    settings.Seed = options.Seed;
    std::vector<TSite> sites;
    TModelTables tables;
    StartUp(tables, programFile);
    // Parsing, checking and reading the sites all throw Exception for bad input. Rethrown as
    // EInputError they reach main as exit code 2, instead of passing its handlers.
    try {
        for (const std::string& param : options.Params) {
            settings.Factors.push_back(ParseFactor(param));
            // A factor may name a change to a driver's records, such as Tx+. Only those get this
            // check of their values against the driver they change; for other names the lookup
            // gives nothing and the check is skipped.
            if (const auto target = DriverChangeOfName(tables, settings.Factors.back().Name))
                CheckFactorValues(tables, settings.Factors.back(), *target);
        }
        CheckSettings(settings);
        if (!options.SitesFile.empty())
            sites = ReadSites(options.SitesFile);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    GuardWrittenFiles({{"-o", "design file", options.Output}}, {{"sites file", options.SitesFile}});
    const TDesign design = MakeDesign(settings, sites);
    try {
        // Input has been accepted by now, so a failure to write is a failed job, exit code 1, and
        // not wrong usage.
        WriteDesign(options.Output, design);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    std::cout << design.Runs.size() << " runs written to " << options.Output << '\n';
    return 0;
}

constexpr const char* DriverChangesHelp =
    "CSV file of changes to the weather by month: a column month (1 to 12, a row each), then one\n"
    "column per change (Tx+ adds, Ppt* multiplies, Ca replaces); a record's month is its month in\n"
    "the model's calendar (the day of the year at time 0 is the parameter Sday)";

// Set by Ctrl+C: the runs under way end at their next step, finished rows are kept.
std::atomic<bool> Interrupted{false};
// A signal handler may touch an atomic only if it is lock-free: one built on a lock could deadlock
// when the signal arrives while the interrupted thread holds that lock.
static_assert(std::atomic<bool>::is_always_lock_free);

// Storing the flag is all that is done here, since printing, allocating or locking is not allowed
// in a signal handler. The runs poll the flag through the Stop pointers, and the commands look at
// it or at their result's own mark afterwards.
extern "C" void OnInterrupt(int) { Interrupted.store(true); }

// From now on Ctrl+C, SIGTERM and SIGHUP end the work between runs, keeping what finished.
void StopOnSignals()
{
    // Called only after the input is read. Until then the signals keep their default action and
    // end the program at once, which loses nothing because no run has started.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnInterrupt);
}

// The run's settings, held states and monthly driver changes, shared by every site.
TModelTables BaseTables(const TRunTimesText& times, const std::vector<std::string>& holds,
                        const std::string& driverChangesFile, const char* programFile)
{
    // StartUp comes first because the settings are applied to tables that must already know the
    // model's symbols. The result holds no site's parameters or weather: the callers read those
    // later, on top of these tables.
    TModelTables tables;
    StartUp(tables, programFile);
    TRunSettings settings;
    settings.Times = RunTimesOfTexts(times);
    settings.Holds = holds;
    settings.DriverChangesFile = driverChangesFile;
    // A returned text means the settings were accepted with a correction, which is worth a warning
    // but does not stop the work. It goes to standard error, apart from the results on standard
    // output.
    if (const auto correction = ApplyRunSettings(tables, settings))
        std::cerr << "Warning: " << *correction << '\n';
    if (tables.DriverChanges)
        std::cerr << "Driver changes: " << DriverChangesText(*tables.DriverChanges) << '\n';
    return tables;
}

// The design's rows FIRST to LAST (counted from 1), all of them without --rows.
std::pair<std::size_t, std::size_t> RowSlice(const std::string& text, std::size_t rowCount)
{
    // The result is a half-open range counted from 0, ready for a loop over design.Runs. Without
    // --rows a design of 10 rows gives {0, 10}; "3:5" gives {2, 5}, the three rows with indices 2,
    // 3 and 4.
    if (text.empty())
        return {0, rowCount};
    const std::size_t colon = text.find(':');
    const auto bound = [&text](const std::string& part) {
        // stol stops quietly at the first character it cannot use, so the count of characters used
        // must equal the length: "5x" uses 1 of 2 and is refused. Empty text and overflow throw;
        // npos then stands for a count that no length can equal, which leads to the same message.
        std::size_t used = 0;
        long value = 0;
        try {
            value = std::stol(part, &used);
        } catch (const std::exception&) {
            used = std::string::npos;
        }
        if (used != part.size() || value < 1)
            throw EInputError("--rows " + text + ": expected FIRST:LAST, whole numbers from 1.");
        return static_cast<std::size_t>(value);
    };
    if (colon == std::string::npos)
        throw EInputError("--rows " + text + ": expected FIRST:LAST, whole numbers from 1.");
    // Only the first colon splits the text. In "2:4:6" the second part is "4:6", of which stol
    // uses one character of three, so a second colon is refused as well.
    const std::size_t first = bound(text.substr(0, colon));
    const std::size_t last = bound(text.substr(colon + 1));
    // Both bounds are at least 1 here, so this leaves 1 <= first <= last <= rowCount. For a design
    // without rows any slice is refused.
    if (first > last || last > rowCount)
        throw EInputError("--rows " + text + ": the design has rows 1 to " + std::to_string(rowCount) + ".");
    return {first - 1, last};
}

// Runs done, runs per second, the time left and a note: a bar redrawn in place on a terminal, a line
// every few seconds otherwise.
class Progress {
public:
    // The terminal test is made on standard error, where the progress goes, so redirecting
    // standard output to a file does not change its form.
    Progress(std::size_t total, bool quiet) : total_(total), quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

    // done counts from the start of the whole job and must not exceed total_: both total_ - done
    // and Width - filled are unsigned and would wrap to huge numbers. The last call is exempt from
    // the waiting time and leaves out the time left.
    void Show(std::size_t done, bool last, const std::string& note = {})
    {
        if (quiet_)
            return;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // Only the line form is held back, to one line in five seconds; the bar is redrawn at each
        // call. As shown_ starts equal to start_, the first line also waits five seconds, and a
        // short job prints just its last one.
        if (!last && !terminal_ && now - shown_ < std::chrono::seconds(5))
            return;
        shown_ = now;
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::string text = std::to_string(done) + " of " + std::to_string(total_) + " runs, " +
                           FormatGeneral(rate, 3) + " runs/s";
        // The estimate assumes the mean rate so far. With 50 of 200 runs done after 25 s the rate
        // is 2 runs/s and the other 150 need 75 s; adding 0.5 before the cast rounds to the
        // nearest second. A rate of zero would divide by zero, so no estimate is shown then.
        if (!last && rate > 0)
            text += ", " + std::to_string(static_cast<long>(static_cast<double>(total_ - done) / rate + 0.5)) + " s left";
        if (!note.empty())
            text += ", " + note;
        if (terminal_) {
            constexpr std::size_t Width = 30;
            // Multiplying before the integer division keeps the fraction: 50 of 200 fills 50 * 30
            // / 200 = 7 of 30 places, where 50 / 200 would give 0. An empty job shows a full bar
            // and avoids dividing by zero.
            const std::size_t filled = total_ == 0 ? Width : done * Width / total_;
            // The carriage return goes back to the start of the line, and the escape sequence
            // clears what a longer earlier text left behind. The newline comes only with the last
            // call, so later messages start on their own line.
            std::cerr << "\r[" << std::string(filled, '#') << std::string(Width - filled, '.') << "] " << text
                      << "\033[K" << (last ? "\n" : "") << std::flush;
        } else {
            std::cerr << text << '\n';
        }
    }

private:
    std::size_t total_;
    bool quiet_;
    bool terminal_;
    // Members are initialised in the order they are declared, and shown_ copies start_: swapping
    // these two would read start_ before it has a value.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_ = start_;
};

// Checks everything that can be wrong before the first run, then runs the rows no earlier batch
// finished and joins old and new rows in design order. Single failed runs are part of the results
// and still give exit code 0; interruption, a failed write or one failure common to all runs gives
// 1.
int RunDesign(const RunOptions& options, const char* programFile)
{
    const TModelTables base = BaseTables(options.Times, options.Holds, options.DriverChangesFile, programFile);
    CheckJobs(options.Jobs, "--jobs");
    TBatchOptions batch;
    batch.Jobs = options.Jobs;
    batch.KeepOutputs = options.KeepOutputs;
    // An alias into batch: what is set through it below, metrics and observations included,
    // travels to RunBatch with batch.
    TKernelOptions& kernel = batch.Kernel;
    kernel.TimeLimit = CheckedTimeLimit(OptionNumber("--time-limit", options.TimeLimit), "--time-limit");
    kernel.Stop = &Interrupted;
    TDesign design;
    std::vector<TSettable> columns;
    std::optional<TObservations> observations;
    try {
        // The design comes first because its columns are resolved against the base tables with its
        // file name for the messages. Metrics and observations need only the base tables, so their
        // unknown symbols are found before any site is read.
        design = ReadDesign(options.DesignFile);
        columns = DesignColumns(base, design, options.DesignFile);
        for (const std::string& metric : options.Metrics)
            kernel.Metrics.push_back(ParseMetric(metric, base));
        if (!options.ObservedFile.empty())
            observations = ReadObservations(options.ObservedFile, base);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    // Points into the local optional, which must stay alive and unchanged until RunBatch has
    // returned. Null means that no fit statistics are computed.
    kernel.Observations = observations ? &*observations : nullptr;
    const auto [first, last] = RowSlice(options.Rows, design.Runs.size());
    // Runs before the journal is opened and before any output is written. The paths read include
    // those the design's own rows name, which is why the list is built from the design; the final
    // true marks the kept outputs as a folder.
    GuardWrittenFiles({{"-o", "results file", options.Output}, {"--keep-outputs", "output folder", options.KeepOutputs, true}},
                      BatchInputFiles(design, options.DesignFile, options.ParamFile, options.DriverFile,
                                      options.ObservedFile, options.DriverChangesFile));
    // Each observed output adds its statistics to the names, so --observed alone is enough. With
    // neither option the results would have no column to fill, and the batch is refused.
    const std::vector<std::string> metricNames = MetricNames(kernel.Metrics, kernel.Observations);
    if (metricNames.empty())
        throw EInputError("No metric: give at least one --metric, or --observed for the fit statistics.");
    try {
        CheckMetricNames(metricNames);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    // Constructed only once paths and metric names have passed their checks. With --resume it
    // offers the rows already finished through Finished(), keyed by run number.
    TResultsJournal journal(options.Output, metricNames, options.Resume);

    // The rows still to run: those of the slice that no earlier batch finished.
    std::vector<long> order;
    // Copied whole to keep the column names and whatever else describes the design; only the rows
    // are replaced by those still to run.
    TDesign todo = design;
    todo.Runs.clear();
    for (std::size_t i = first; i < last; ++i) {
        order.push_back(design.Runs[i].Run);
        if (!journal.Finished().contains(design.Runs[i].Run))
            todo.Runs.push_back(design.Runs[i]);
    }
    // A finished row outside the slice has no place in order and so could not be carried into the
    // merged results. Resuming with a different --rows or design is therefore refused, not
    // silently accepted.
    for (const auto& [run, row] : journal.Finished()) {
        if (std::find(order.begin(), order.end(), run) == order.end())
            throw EInputError("--resume: run " + std::to_string(run) + " of " + options.Output +
                              " is not a row this batch runs.");
    }
    const TBatchInputs sites = ReadBatchInputs(base, todo, 0, todo.Runs.size(), options.ParamFile, options.DriverFile,
                                             [](const std::string& message) { std::cerr << message << '\n'; });

    const std::size_t count = last - first;
    // Progress counts the whole slice. With 100 rows of which 40 were finished earlier, before is
    // 40 and the first new run shows as 41 of 100.
    const std::size_t before = count - todo.Runs.size();
    StopOnSignals();
    Progress progress(count, options.Quiet);
    batch.Progress = [&progress, before](std::size_t done) { progress.Show(before + done, false); };
    std::mutex journalFailureMutex;
    std::string journalFailure;
    // Called as each run ends, possibly from several threads at once, hence the lock around the
    // message. An exception must not leave the callback; setting Interrupted instead stops the
    // batch, since further runs could not be recorded. If several appends fail, the last message
    // stays.
    batch.Finished = [&](const TRunResult& result) {
        try {
            journal.Append(result);
        } catch (const Exception& e) {
            const std::lock_guard guard(journalFailureMutex);
            journalFailure = e.Message();
            Interrupted.store(true);
        }
    };
    // RunBatch returns when its runs have ended or been stopped; only then are its rows joined
    // with those recorded earlier. The entries follow order, and one without a value is a run that
    // did not finish.
    const std::vector<std::optional<TRunResult>> results = journal.Merged(order, RunBatch(todo, columns, sites, batch));
    const auto done = static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }));
    progress.Show(done, true);

    try {
        // Writes the complete results file from the merged rows. If this fails the journal still
        // holds them, so a resumed batch can write them without repeating the runs.
        journal.Complete(results);
    } catch (const Exception& e) {
        std::cerr << e.Message() << "\nThe finished rows are kept in " << journal.JournalFile()
                  << ": run again with --resume to write them.\n";
        return ExitFailed;
    }
    // Counts finished runs whose status is anything but Ok, timeouts among them. Rows without a
    // value are unfinished, not failed, and are left out.
    const auto failed = std::count_if(results.begin(), results.end(), [](const auto& r) { return r && r->Status != TRunStatus::Ok; });
    if (failed > 0)
        std::cerr << failed << " of " << done << " runs failed; see the status and message columns of "
                  << options.Output << ".\n";
    if (!journalFailure.empty())
        std::cerr << "Stopped: " << journalFailure << '\n';
    // Also taken when an append failed, because that sets the same flag: the reason is then
    // printed just before this message. The rows that did finish have been written by now.
    if (Interrupted.load()) {
        std::cerr << "Interrupted: " << done << " of " << count << " runs finished and written to " << options.Output
                  << "; --resume runs the other " << count - done << ".\n";
        return ExitFailed;
    }
    // Runs that all end in one and the same failure (a folder for kept outputs that fills up or
    // vanishes, a driver file that fails early) are the batch's failure, not the model's answer.
    const auto firstDone = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.has_value(); });
    // The conditions are ordered for short-circuiting: firstDone is dereferenced only when at
    // least one run failed, so it cannot be the end iterator. Five runs that all end in Error with
    // the same text give exit code 1; four such runs and one Ok give 0, and so do five timeouts,
    // since a timeout has another status.
    const bool oneFailure = failed > 0 && static_cast<std::size_t>(failed) == done &&
                            std::all_of(results.begin(), results.end(), [&firstDone](const auto& r) {
                                return !r || (r->Status == TRunStatus::Error && r->Message == (*firstDone)->Message);
                            });
    if (oneFailure) {
        std::cerr << "Every run failed: " << (*firstDone)->Message << '\n';
        return ExitFailed;
    }
    return 0;
}

// Starts the journal again with its header and the rows recorded before; the rows that follow, in
// any order, are appended as they finish.
template <class TRow>
std::function<void(const TRow&)> JournalRows(TJournal& journal, std::string header, const std::vector<TRow>& recorded,
                                             std::string (*line)(const TRow&))
{
    // Remembers which runs the rewritten journal already holds. A resumed search replays those and
    // reports them again as finished; without this set each resumption would append them a second
    // time.
    std::unordered_set<long> kept;
    for (const TRow& row : recorded) {
        header += line(row);
        kept.insert(row.Run);
    }
    // header has grown into the full text, header line and recorded rows, and is written in one
    // call. Rows then follow by appending.
    journal.Rewrite(header);
    // The journal is captured by reference, so it must outlive the returned function; both callers
    // declare it in the same scope as the search. The set is moved in and belongs to the function.
    return [&journal, kept = std::move(kept), line](const TRow& row) {
        if (!kept.contains(row.Run))
            journal.Append(line(row));
    };
}

// Reads and checks all input, prepares the journal, lets Calibrate search and then writes the
// trace and the best parameter file. The journal is removed only after both are written and the
// search ran to its end. Finding no usable run or being interrupted gives exit code 1.
int CalibrateSite(const CalibrateOptions& options, const char* programFile)
{
    TModelTables tables = BaseTables(options.Times, options.Holds, options.DriverChangesFile, programFile);
    TCalibrationSettings settings;
    const std::optional<TCalibrationMethod> method = CalibrationMethodFromName(options.Method);
    if (!method)
        throw EInputError("--method: '" + options.Method + "' is not one of dds, sce.");
    settings.Method = *method;
    settings.Budget = options.Budget;
    settings.Seed = options.Seed;
    settings.Batch = options.Batch;
    settings.Polish = options.Polish;
    CheckJobs(options.Jobs, "--jobs");
    settings.Jobs = options.Jobs;
    settings.TimeLimit = CheckedTimeLimit(OptionNumber("--time-limit", options.TimeLimit), "--time-limit");
    settings.KeepOutputs = options.KeepOutputs;
    TObservations observations;
    // Objective terms are parsed against the tables, and CheckCalibration comes last because it
    // judges factors, observations and objective together. Whatever any of them finds wrong is
    // turned into exit code 2.
    try {
        for (const std::string& param : options.Params)
            settings.Factors.push_back(ParseFactor(param));
        observations = ReadObservations(options.ObservedFile, tables);
        for (const std::string& term : options.Objective)
            settings.Objective.push_back(ParseObjectiveTerm(term, tables));
        CheckCalibration(tables, observations, settings);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    GuardWrittenFiles({{"-o", "parameter file", options.Output},
                       {"--trace", "trace file", options.Trace},
                       {"--keep-outputs", "output folder", options.KeepOutputs, true}},
                      {{"parameter file", options.ParamFile},
                       {"driver file", options.DriverFile},
                       {"observation file", options.ObservedFile},
                       {"driver changes file", options.DriverChangesFile}});
    const TRunInputs site = ReadSiteInputs(tables, options.ParamFile, options.DriverFile, {});

    // The trace is streamed to a journal beside BEST.par: a search ended any way goes on with --resume,
    // replaying the runs it recorded.
    TJournal journal(options.Output, options.Resume);
    // The recorded runs are parsed with the settings, so factors and objective must be complete by
    // now. An absent or empty journal is no error: the search then starts from the beginning.
    if (options.Resume && !journal.Found().empty())
        settings.Recorded = ParseTrace(journal.Found(), journal.FileName(), settings);
    // Must follow the assignment of Recorded: the journal is started afresh here, and only the
    // rows passed in are carried over. Set earlier, it would drop the runs to be replayed.
    settings.Finished = JournalRows(journal, TraceHeaderLine(settings), settings.Recorded, &TraceLine);

    StopOnSignals();
    settings.Stop = &Interrupted;
    Progress progress(static_cast<std::size_t>(options.Budget), options.Quiet);
    // Until some run has a value of the objective there is no best one; the note is then empty and
    // Show leaves it out with its comma.
    const auto bestNote = [](std::optional<double> best) {
        return best ? "best objective " + FormatGeneral(*best, 6) : std::string();
    };
    // The lambda refers to progress and bestNote on this stack frame, which is sound because
    // Calibrate calls it only while this function waits for the result.
    settings.Progress = [&](long runs, std::optional<double> best) {
        progress.Show(static_cast<std::size_t>(runs), false, bestNote(best));
    };
    const TCalibration calibration = Calibrate(site, observations, settings);
    // Best is an index into Trace, not an objective value, so the value is looked up there. The
    // count shown is the runs made, which can be below the budget.
    progress.Show(calibration.Trace.size(), true,
                  bestNote(calibration.Best ? calibration.Trace[*calibration.Best].Objective : std::nullopt));
    std::cout << CalibrationSummary(settings, calibration);

    try {
        // Both files are written before the journal is removed. If either write fails the function
        // returns with the journal in place, and --resume can produce the files without running
        // the model again.
        if (!options.Trace.empty())
            ReplaceFile(options.Trace, TraceText(settings, calibration));
        if (calibration.Best)
            WriteCalibratedParamFile(site, settings, calibration.Trace[*calibration.Best], options.Output);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    // After an interruption the journal has to stay: it is what --resume replays.
    if (!calibration.Interrupted)
        journal.Remove();
    // Reached when each run failed or gave no objective value. The trace, if asked for, is already
    // written and tells why; the parameter file is left as it was.
    if (!calibration.Best) {
        std::cerr << "No run has a value of the objective, so " << options.Output << " is not written"
                  << (options.Trace.empty() ? "." : "; see the status and message columns of " + options.Trace + ".")
                  << '\n';
        return ExitFailed;
    }
    if (calibration.Interrupted) {
        std::cerr << "Interrupted after " << calibration.Trace.size() << " runs: the best so far is written to "
                  << options.Output << "; --resume goes on with the search.\n";
        return ExitFailed;
    }
    return 0;
}

// Follows the same course as CalibrateSite: check, open the journal, compute, write, remove the
// journal. The difference is in the outcome: draws and summary are written even after an
// interruption, from the generations reached so far.
int SamplePosteriorOfSite(const McmcOptions& options, const char* programFile)
{
    TModelTables tables = BaseTables(options.Times, options.Holds, options.DriverChangesFile, programFile);
    TBayesSettings settings;
    settings.Chains = options.Chains;
    settings.Budget = options.Budget;
    settings.BurnIn = options.BurnIn;
    settings.Seed = options.Seed;
    CheckJobs(options.Jobs, "--jobs");
    settings.Jobs = options.Jobs;
    settings.TimeLimit = CheckedTimeLimit(OptionNumber("--time-limit", options.TimeLimit), "--time-limit");
    TObservations observations;
    try {
        for (const std::string& param : options.Params)
            settings.Factors.push_back(ParseFactor(param));
        // Series start with no deviation, meaning unknown, and the --sigma loop then fills in the
        // known ones by symbol. The series must therefore be listed first: --series ET --sigma
        // ET=0.5 makes one series with the known deviation 0.5.
        observations = ReadObservations(options.ObservedFile, tables);
        for (const std::string& symbol : options.Series)
            settings.Series.push_back({symbol, std::nullopt});
        for (const std::string& text : options.Sigmas) {
            const auto [symbol, sigma] = ParseSigma(text);
            SetKnownSigma(settings, symbol, sigma);
        }
        // Runs after the last sigma is set, so that it sees the final combination of chains,
        // budget, factors and series against the observations.
        CheckBayes(tables, observations, settings);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    GuardWrittenFiles({{"-o", "draws file", options.Output}, {"--summary", "summary file", options.Summary}},
                      {{"parameter file", options.ParamFile},
                       {"driver file", options.DriverFile},
                       {"observation file", options.ObservedFile},
                       {"driver changes file", options.DriverChangesFile}});
    const TRunInputs site = ReadSiteInputs(tables, options.ParamFile, options.DriverFile, {});

    // Every run is streamed to a journal beside DRAWS.csv: a sampling ended any way goes on with
    // --resume, replaying the runs it recorded.
    TJournal journal(options.Output, options.Resume);
    // As in the calibration, reading the recorded runs needs finished settings and has to come
    // before the journal is rewritten, or the runs to replay would be lost.
    if (options.Resume && !journal.Found().empty())
        settings.Recorded = ParseMcmcJournal(journal.Found(), journal.FileName(), settings);
    settings.Finished = JournalRows(journal, McmcJournalHeader(settings), settings.Recorded, &McmcJournalLine);

    StopOnSignals();
    settings.Stop = &Interrupted;
    Progress progress(static_cast<std::size_t>(options.Budget), options.Quiet);
    // The note maker is moved into the lambda and keeps state from one call to the next; mutable
    // is needed because a lambda's captures are otherwise constant. The closing call below uses
    // the plain function on the final result instead.
    settings.Progress = [&progress, notes = TMcmcProgressNotes(settings)](const TMcmcResult& result) mutable {
        progress.Show(static_cast<std::size_t>(result.Evaluations), false, notes(result));
    };
    const TMcmcResult result = SamplePosterior(site, observations, settings);
    progress.Show(static_cast<std::size_t>(result.Evaluations), true, McmcProgressNote(settings, result));
    // Made and printed before any file is written, so the table reaches standard output even when
    // the draws file cannot be created.
    const std::vector<TParameterSummary> summary = SummarisePosterior(settings, result);
    std::cout << SummaryTableText(summary);
    try {
        ReplaceFile(options.Output, DrawsCsvText(settings, result));
        if (!options.Summary.empty())
            ReplaceFile(options.Summary, SummaryCsvText(summary));
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    // The draws file is written already, but the journal is kept by returning before Remove. It
    // holds the runs themselves, which the draws file does not replace for --resume.
    if (result.Interrupted) {
        std::cerr << "Interrupted after " << result.Evaluations << " runs: the draws so far are written to "
                  << options.Output << "; --resume goes on with the sampling.\n";
        return ExitFailed;
    }
    journal.Remove();
    return 0;
}

// Runs a selection of the posterior draws and writes one band over them. As quantiles over part of
// the selection would be a different band, an interruption writes nothing, and there is no journal
// to go on from.
int PredictSite(const PredictOptions& options, const char* programFile)
{
    TModelTables tables = BaseTables(options.Times, options.Holds, options.DriverChangesFile, programFile);
    TPredictSettings settings;
    settings.Symbol = options.Series;
    settings.Draws = options.Draws;
    settings.Noise = options.Noise;
    settings.Seed = options.Seed;
    CheckJobs(options.Jobs, "--jobs");
    settings.Jobs = options.Jobs;
    settings.TimeLimit = CheckedTimeLimit(OptionNumber("--time-limit", options.TimeLimit), "--time-limit");
    std::optional<TObservations> observations;
    TPosteriorDraws draws;
    try {
        // Draws is unsigned, so this refuses only zero. It is thrown inside the try to be reported
        // like the other input errors, with exit code 2.
        if (options.Draws < 1)
            throw EStudyError("--draws: at least 1.");
        if (!options.Sigma.empty()) {
            const auto [symbol, sigma] = ParseSigma(options.Sigma);
            // Only one series is predicted, so a deviation for another symbol can only be a slip;
            // ignoring it would use the wrong noise without a word.
            if (symbol != options.Series)
                throw EStudyError("--sigma " + symbol + ": the predicted series is " + options.Series + ".");
            settings.Sigma = CheckedSigma("--sigma " + symbol, sigma);
        }
        if (!options.ObservedFile.empty())
            observations = ReadObservations(options.ObservedFile, tables);
        draws = ReadPosteriorDraws(options.DrawsFile);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    GuardWrittenFiles({{"-o", "band file", options.Output}},
                      {{"parameter file", options.ParamFile},
                       {"driver file", options.DriverFile},
                       {"draws file", options.DrawsFile},
                       {"observation file", options.ObservedFile},
                       {"driver changes file", options.DriverChangesFile}});
    const TRunInputs site = ReadSiteInputs(tables, options.ParamFile, options.DriverFile, {});

    StopOnSignals();
    settings.Stop = &Interrupted;
    // The total for the progress is the smaller of what the file offers and what is asked: 150
    // rows with the default of 200 give 150 runs, 6000 rows give 200.
    const std::size_t runs = std::min(draws.Rows.size(), options.Draws);
    Progress progress(runs, options.Quiet);
    settings.Progress = [&progress](std::size_t done) { progress.Show(done, false); };
    TBand band;
    try {
        // Some mismatches between draws, series and settings show up only here. EStudyError is
        // therefore treated as bad input; other exceptions pass through to main.
        band = PredictiveBand(site, draws, observations ? &*observations : nullptr, settings, options.DrawsFile);
    } catch (const EStudyError& e) {
        throw EInputError(e.Message());
    }
    progress.Show(runs, true);
    if (Interrupted.load()) {
        std::cerr << "Interrupted: no band is written.\n";
        return ExitFailed;
    }
    // Failed runs are left out of the band and lower band.Runs. With none left there are no
    // quantiles to write, and an existing output file is not replaced.
    if (band.Runs == 0) {
        std::cerr << "No run of the draws ended well: no band is written.\n";
        return ExitFailed;
    }
    try {
        ReplaceFile(options.Output, BandCsv(band));
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    std::cout << band.Runs << " of " << runs << " draws in the band written to " << options.Output << '\n';
    return 0;
}

struct MergeOptions {
    std::vector<std::string> ResultsFiles;
    std::string DesignFile;
    std::string Output;
};

// "1, 4-7, 9": runs as ranges.
// The efficiencies or the errors among the fit statistics: "NSE, KGE, KGE', R2".
std::string FitStatisticNames(bool efficiencies)
{
    // The names come from the table of statistics itself, so a statistic added there appears in
    // the help of --objective without a change here. Calling with true and then false splits the
    // table into two lists with no overlap.
    std::string names;
    for (const TFitStatisticInfo& column : FitStatisticColumns()) {
        if (column.Efficiency == efficiencies)
            names.append(names.empty() ? "" : ", ").append(column.Name);
    }
    return names;
}

// Expects ascending numbers. From each start i, j moves on while the next number is exactly one
// higher; a gap or a repeated number ends the range. For 1, 4, 5, 6, 7, 9 the starts are the
// indices 0, 1 and 5, and the middle range ends at index 4.
std::string RunRanges(const std::vector<long>& runs)
{
    std::string text;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t j = i;
        while (j + 1 < runs.size() && runs[j + 1] == runs[j] + 1)
            ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(runs[i]) + (j > i ? "-" + std::to_string(runs[j]) : "");
        i = j + 1;
    }
    return text;
}

// Joins the files, then compares the runs present with those expected. Runs foreign to the design
// are an input error and nothing is written; missing runs still let the joined file be written but
// end with exit code 1, so a script notices the gap.
int Merge(const MergeOptions& options)
{
    std::vector<TReadFile> inputs{{"design file", options.DesignFile}};
    for (const std::string& file : options.ResultsFiles)
        inputs.push_back({"results file", file});
    GuardWrittenFiles({{"-o", "results file", options.Output}}, inputs);
    TMergedResults merged;
    std::vector<long> expected;
    try {
        merged = MergeResults(options.ResultsFiles);
        if (!options.DesignFile.empty()) {
            for (const TDesignRun& row : ReadDesign(options.DesignFile).Runs)
                expected.push_back(row.Run);
        }
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    // The set differences and present.back() below need these numbers in ascending order, which is
    // the order the merged rows are taken to have; they are not sorted again here.
    std::vector<long> present;
    for (const TRunResult& row : merged.Results.Runs)
        present.push_back(row.Run);
    // Without a design the highest run number tells how many there should be. Runs 1, 2 and 5 make
    // the expected list 1 to 5, and 3-4 is reported missing; runs lost after the last one present
    // cannot be noticed this way.
    if (expected.empty() && !present.empty()) {
        for (long run = 1; run <= present.back(); ++run)
            expected.push_back(run);
    }
    // A design file may list its runs in any order, while set_difference gives meaningful results
    // only on sorted ranges.
    std::sort(expected.begin(), expected.end());
    std::vector<long> missing;
    std::set_difference(expected.begin(), expected.end(), present.begin(), present.end(), std::back_inserter(missing));
    std::vector<long> foreign;
    // Asked only with a design: otherwise the expected runs were made from those present, and
    // there is nothing to compare with.
    if (!options.DesignFile.empty())
        std::set_difference(present.begin(), present.end(), expected.begin(), expected.end(), std::back_inserter(foreign));
    if (!foreign.empty())
        throw EInputError("Runs " + RunRanges(foreign) + " are not rows of " + options.DesignFile + ".");
    // The writer is shared with the batch, where a run may be unfinished, and so takes optional
    // rows. Here each one has a value.
    std::vector<std::optional<TRunResult>> rows(merged.Results.Runs.begin(), merged.Results.Runs.end());
    try {
        ReplaceFile(options.Output, ResultsText(merged.Results.MetricNames, rows));
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    std::cout << present.size() << " runs written to " << options.Output << '\n';
    if (!merged.Repeated.empty())
        std::cerr << "Runs in more than one file, kept once: " << RunRanges(merged.Repeated) << ".\n";
    if (!missing.empty()) {
        std::cerr << "Missing runs: " << RunRanges(missing) << ".\n";
        return ExitFailed;
    }
    return 0;
}

// The settings of a design made elsewhere (no "#" lines), from analyze's options.
TSampleSettings SettingsOfPlainDesign(const AnalyzeOptions& options, const TDesign& design)
{
    // Rebuilds what the '#' lines would have told: method, factors in column order and number of
    // blocks. The steps depend on each other, since the block size needs the factors and the
    // second-order flag, and N needs the block size.
    TSampleSettings settings;
    settings.Method = FindSampleMethod(options.Method);
    // Some methods only make designs and have nothing to compute from the results, so being known
    // is not enough. The message lists just those with an analysis.
    if (!settings.Method || !settings.Method->Analysis)
        throw EInputError("--method: '" + options.Method + "' is not one of " +
                          SampleMethodNames(", ", [](const TSampleMethod& m) { return m.Analysis != nullptr; }) + ".");
    settings.SecondOrder = options.SecondOrder;
    settings.Levels = options.Levels;
    for (const std::string& param : options.Params)
        settings.Factors.push_back(ParseFactor(param));
    if (!settings.Method->Analysis->UsesRanges && settings.Factors.empty()) {
        // The indices use the outputs only: the columns' ranges do not matter.
        for (const std::string& name : design.Names)
            settings.Factors.push_back(ParseFactor(name + "=0:1"));
    }
    std::vector<std::string> names;
    for (const TFactor& factor : settings.Factors)
        names.push_back(factor.Name);
    // Compares names and order at once. The same names in another order would attach each range to
    // the wrong column, so that is refused too.
    if (names != design.Names)
        throw EInputError("--param: give NAME=LOW:HIGH for each column of " + options.DesignFile +
                          ", in its order: the elementary effects are measured on the ranges.");
    // A block is the set of rows belonging to one base row or trajectory. For Morris with four
    // parameters it has 5 rows: 50 rows give N = 10, while 52 rows give 52 / 5 = 10 and fail the
    // next test, as 10 * 5 is not 52.
    const long perBlock = BlockRowCount(settings);
    settings.N = options.N != 0 ? options.N : static_cast<int>(static_cast<long>(design.Runs.size()) / perBlock);
    if (static_cast<long>(design.Runs.size()) != settings.N * perBlock)
        throw EInputError(options.DesignFile + ": " + std::to_string(design.Runs.size()) + " rows are not " +
                          (options.N != 0 ? std::to_string(options.N) : std::string("whole")) + " blocks of " +
                          std::to_string(perBlock) + " rows.");
    CheckSettings(settings);
    return settings;
}

// Prints the indices of each metric and, with -o, also writes them. A metric that cannot be
// analysed does not hold up the others: its problem is reported, the rest is still printed and
// written, and the exit code becomes 1.
int Analyze(const AnalyzeOptions& options)
{
    if (options.Bootstrap < 2)
        throw EInputError("--bootstrap: at least 2 resamples.");
    if (options.Bootstrap > MaxBootstrap)
        throw EInputError("--bootstrap: at most " + std::to_string(MaxBootstrap) + " resamples.");
    TAnalysis analysis;
    try {
        std::vector<TReadFile> inputs{{"design file", options.DesignFile}};
        for (const std::string& file : options.ResultsFiles)
            inputs.push_back({"results file", file});
        GuardWrittenFiles({{"-o", "indices file", options.Output}}, inputs);
        TDesign design = ReadDesign(options.DesignFile);
        // There must be exactly one account of how the design was made. Options beside '#' lines
        // could contradict them, and without either the rows cannot be divided into blocks.
        if (design.Settings && !options.Method.empty())
            throw EInputError("--method: " + options.DesignFile +
                              " tells how it was made in its '#' lines; --method is for designs without them.");
        if (!design.Settings && options.Method.empty())
            throw EInputError(options.DesignFile + ": no '# method:' line tells how the design was made: give "
                              "--method sobol [--second-order], or --method morris --levels P and --param "
                              "NAME=LOW:HIGH for each column.");
        // From here on design.Settings has a value in both cases, and the analysis need not know
        // where it came from.
        if (!design.Settings)
            design.Settings = SettingsOfPlainDesign(options, design);
        // One file takes the same path as several slices, so the treatment of repeated runs is
        // that of the merge command.
        const TResults results = MergeResults(options.ResultsFiles).Results;
        TAnalysisOptions analysisOptions;
        analysisOptions.Metrics = options.Metrics;
        analysisOptions.Bootstrap = {options.Bootstrap, options.Seed};
        analysisOptions.DesignName = options.DesignFile;
        // Used in messages: a single file can be named, but a row of joined files cannot be traced
        // to one of them here.
        analysisOptions.ResultsName = options.ResultsFiles.size() == 1 ? options.ResultsFiles.front() : "the results";
        // Called before an item is worked on, with the number already finished, hence the + 1: the
        // first of three shows as "1 of 3". The site is added only when the design has sites.
        analysisOptions.Progress = [](std::size_t done, std::size_t total, const TMetricIndices& next) {
            std::cerr << "Analysing " << next.Metric << (next.Site.empty() ? "" : " at site " + next.Site) << " ("
                      << done + 1 << " of " << total << ")\n";
        };
        analysis = Analyse(design, results, analysisOptions);
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }

    std::cout << IndicesTable(analysis);
    int exitCode = 0;
    // All items are looked at before returning, so each problem is reported at once and not one
    // per attempt.
    for (const TMetricIndices& item : analysis.Items) {
        if (!item.Problem.empty()) {
            std::cerr << item.Metric << (item.Site.empty() ? "" : " at site " + item.Site)
                      << ": no indices: " << item.Problem << '\n';
            exitCode = ExitFailed;
        }
    }
    if (options.Output.empty())
        return exitCode;
    try {
        WriteIndices(options.Output, analysis);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    return exitCode;
}

}  // namespace

// Declares every subcommand with its own options struct, parses once and then calls the one
// function that was asked for. No work happens during parsing, so help and usage errors have no
// side effects.
int main(int argc, char** argv)
{
    CLI::App app{"Designs many runs of the model, runs them and analyses their results: samples the\n"
                 "parameters (Monte Carlo, Latin hypercube, grid, Saltelli's design for Sobol' indices,\n"
                 "Morris trajectories) into a design file, runs the model once per design row on every\n"
                 "core, and computes Sobol' indices or Morris statistics from a design and its results;\n"
                 "calibrates parameters to observations by DDS or SCE-UA.\n\n"
                 "Example, Morris screening of four parameters of the example site over ten years:\n"
                 "  modelsweep sample --method morris --param WF=250:350 --param WW=64:96 \\\n"
                 "      --param kW=0.2:0.8 --param Tcrit=0:2 --n 10 -o design.csv\n"
                 "  modelsweep run site.par site.drr design.csv --stop 3650 --metric ET:sum --metric SW:mean -o results.csv\n"
                 "  modelsweep analyze design.csv results.csv -o indices.csv"};
    // Requires exactly one subcommand. The dispatch at the end relies on it: when none of the
    // first six was parsed, it must be analyze.
    app.require_subcommand(1);

    // The parser stores references to these fields and fills them in parse(), so each struct must
    // live in main until then and must not be moved.
    SampleOptions sample;
    CLI::App* sampleCommand = app.add_subcommand("sample", "Write a design: one row of parameter values per run");
    sampleCommand->add_option("--method", sample.Method, SampleMethodNames(" or "))->required();
    // The pair take_all and expected(1) recurs for the repeatable options: one value per
    // occurrence, all occurrences kept. Without the limit a vector option would also take the
    // words after it, positional file names included.
    sampleCommand
        ->add_option("--param", sample.Params,
                     "NAME=LOW:HIGH, or NAME=LOW:HIGH:log to sample uniformly in log space (LOW > 0), or for\n"
                     "grid NAME=V1,V2,... ; repeat for each parameter. NAME is a state or parameter symbol, or\n"
                     "a change to a driver's records: Tx+ adds, Ppt* multiplies, a driver's symbol (Ca) replaces")
        ->required()
        ->take_all()
        ->expected(1);
    sampleCommand->add_option("--n", sample.N,
                              "mc, lhs: runs; sobol: base rows, N(D+2) runs or N(2D+2) with --second-order;\n"
                              "morris: trajectories of D+1 runs");
    sampleCommand->add_option("--levels", sample.Levels,
                              "grid: levels of every range; morris: grid levels p, even (default 4)");
    sampleCommand->add_option("--candidates", sample.Candidates,
                              "morris: choose the N most spread trajectories out of this many");
    sampleCommand->add_flag("--second-order", sample.SecondOrder, "sobol: also the runs for second-order indices");
    sampleCommand->add_option("--sites", sample.SitesFile,
                              "CSV file with columns site,par,drr: the whole sample for every site,\n"
                              "site after site");
    // The handle is kept so that the dispatch can ask how often the option occurred, which Sample
    // needs to refuse a seed that would have no effect.
    CLI::Option* seedOption =
        sampleCommand->add_option("--seed", sample.Seed, "Seed of the random numbers (mc, lhs, morris; default 1)");
    sampleCommand->add_option("-o,--output", sample.Output, "Design file (CSV), created or replaced")->required();

    RunOptions run;
    CLI::App* runCommand = app.add_subcommand(
        "run", "Run the model once per design row on every core; write the metrics of every run to RESULTS");
    runCommand->add_option("PARFILE", run.ParamFile, "Parameter file (.par) of rows without a par column")->required();
    runCommand->add_option("DRIVERFILE", run.DriverFile, "Driver file (.drr) of rows without a drr column")->required();
    runCommand->add_option("DESIGN", run.DesignFile,
                           "Design file: run, then one state or parameter symbol or driver change per column")
        ->required();
    runCommand->add_option("-o,--output", run.Output, "Results file (CSV): run,status,message,seconds, then the metrics")
        ->required();
    // The four times are bound as text here and in the other commands, and BaseTables converts
    // them all in one place. A malformed time is therefore reported by that conversion, not by the
    // parser.
    runCommand->add_option("--start", run.Times.Start, "Start time (default 0)");
    runCommand->add_option("--stop", run.Times.Stop, "Stop time (default 2)");
    runCommand->add_option("--step", run.Times.Step, "Simulation time step (default 1)");
    runCommand->add_option("--output-step", run.Times.OutputStep, "Output time step (default 1)");
    runCommand->add_option("--hold", run.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    runCommand->add_option("--driver-changes", run.DriverChangesFile, DriverChangesHelp);
    runCommand
        ->add_option("--metric", run.Metrics,
                     "SYMBOL:STAT or SYMBOL:STAT@FROM:TO, STAT one of mean, sum, min, max, sd (sample), final,\n"
                     "over the output records (those from FROM to TO); repeat for more")
        ->take_all()
        ->expected(1);
    runCommand->add_option("--observed", run.ObservedFile,
                           "Observation file (as modelrun's): adds the fit statistics NSE:SYMBOL, KGE:SYMBOL, ...\n"
                           "of every observed output");
    runCommand->add_option("--jobs", run.Jobs, "Runs at once (default: every core)");
    runCommand->add_option("--rows", run.Rows, "Run only the design rows FIRST:LAST, counted from 1");
    runCommand->add_option("--time-limit", run.TimeLimit, "Seconds a run may take before it ends as timeout");
    runCommand->add_option("--keep-outputs", run.KeepOutputs, "Also write every run's output file here, as run-RUN.out");
    runCommand->add_flag("--resume", run.Resume,
                         "Keep the rows an earlier batch finished (in RESULTS or its journal) and run only the rest");
    runCommand->add_flag("--quiet", run.Quiet, "No progress on standard error");

    CalibrateOptions calibrate;
    CLI::App* calibrateCommand = app.add_subcommand(
        "calibrate", "Search the parameter values that fit the observations best; write them to a parameter file");
    calibrateCommand->add_option("PARFILE", calibrate.ParamFile, "Parameter file (.par) with the values not calibrated")
        ->required();
    calibrateCommand->add_option("DRIVERFILE", calibrate.DriverFile, "Driver file (.drr)")->required();
    calibrateCommand->add_option("--observed", calibrate.ObservedFile, "Observation file (as modelrun's)")->required();
    calibrateCommand
        ->add_option("--param", calibrate.Params,
                     "NAME=LOW:HIGH, or NAME=LOW:HIGH:log to search in log space (LOW > 0): a state or\n"
                     "parameter symbol, or a driver change (Tx+, Ppt*, Ca), and its range; repeat for each")
        ->required()
        ->take_all()
        ->expected(1);
    // By the formula in the help, NSE = 0.8 with weight 1 adds 0.2 to the sum, and PBIAS = -5 with
    // weight 0.1 adds 0.5. Weights matter when mixing the two kinds, as errors carry the units of
    // their statistic and efficiencies do not.
    calibrateCommand
        ->add_option("--objective", calibrate.Objective,
                     "STAT:SYMBOL or STAT:SYMBOL*WEIGHT for an observed output, STAT one of " +
                         FitStatisticNames(true) + "\n(maximised) or " + FitStatisticNames(false) +
                         " (minimised); repeat for more. The search minimises the sum\n"
                     "of WEIGHT*(1-STAT) over the first kind and WEIGHT*|STAT| over the second (default weight 1)")
        ->required()
        ->take_all()
        ->expected(1);
    // Bound as text and translated in CalibrateSite, which has to be extended, with this help,
    // when a method is added.
    calibrateCommand->add_option("--method", calibrate.Method,
                                 "dds (dynamically dimensioned search, the default) or sce (shuffled complex evolution)");
    calibrateCommand->add_option("--budget", calibrate.Budget, "Runs at most, failed runs included (default 500)");
    calibrateCommand->add_option("--batch", calibrate.Batch,
                                 "dds: candidates drawn around the best so far before it is updated, run at once\n"
                                 "(default " + std::to_string(DdsBatchSize) + "; 1 is the paper's serial search)");
    calibrateCommand->add_option("--seed", calibrate.Seed, "Seed of the search's random numbers (default 1)");
    calibrateCommand->add_option("--jobs", calibrate.Jobs, "Runs at once (default: every core); never changes the result");
    calibrateCommand->add_option("--start", calibrate.Times.Start, "Start time (default 0)");
    calibrateCommand->add_option("--stop", calibrate.Times.Stop, "Stop time (default 2)");
    calibrateCommand->add_option("--step", calibrate.Times.Step, "Simulation time step (default 1)");
    calibrateCommand->add_option("--output-step", calibrate.Times.OutputStep, "Output time step (default 1)");
    calibrateCommand
        ->add_option("--hold", calibrate.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    calibrateCommand->add_option("--driver-changes", calibrate.DriverChangesFile, DriverChangesHelp);
    calibrateCommand->add_option("--time-limit", calibrate.TimeLimit, "Seconds a run may take before it ends as timeout");
    calibrateCommand->add_option("--keep-outputs", calibrate.KeepOutputs,
                                 "Also write every run's output file here, as run-RUN.out");
    // The refinement is paid from the same budget: of the default 500 runs, the last 100 go to it
    // and 400 to the search.
    calibrateCommand->add_flag("--polish", calibrate.Polish,
                               "Refine the best values with BOBYQA (NLopt) in the last fifth of the budget");
    calibrateCommand->add_option("-o,--output", calibrate.Output,
                                 "Parameter file with the best values and everything else from PARFILE, created or replaced")
        ->required();
    calibrateCommand->add_option("--trace", calibrate.Trace,
                                 "CSV file with a row per run: run, the parameters, objective, its statistics, status, message");
    calibrateCommand->add_flag("--resume", calibrate.Resume,
                               "Go on with a search that ended early: the runs its journal (BEST.par.journal) recorded\n"
                               "are replayed, not run again, giving the same trace and BEST.par");
    calibrateCommand->add_flag("--quiet", calibrate.Quiet, "No progress on standard error");

    McmcOptions mcmc;
    CLI::App* mcmcCommand = app.add_subcommand(
        "mcmc", "Sample the posterior of parameters given observations (DREAM(ZS)); write the draws and a summary");
    mcmcCommand->add_option("PARFILE", mcmc.ParamFile, "Parameter file (.par) with the values not sampled")->required();
    mcmcCommand->add_option("DRIVERFILE", mcmc.DriverFile, "Driver file (.drr)")->required();
    mcmcCommand->add_option("--observed", mcmc.ObservedFile, "Observation file (as modelrun's)")->required();
    mcmcCommand
        ->add_option("--param", mcmc.Params,
                     "NAME=LOW:HIGH (uniform prior) or NAME=LOW:HIGH:log (log-uniform, LOW > 0): a state or\n"
                     "parameter symbol, or a driver change, and its prior range; repeat for each")
        ->required()
        ->take_all()
        ->expected(1);
    mcmcCommand
        ->add_option("--series", mcmc.Series,
                     "An observed output in the likelihood (independent Gaussian errors); repeat for more")
        ->required()
        ->take_all()
        ->expected(1);
    // Takes the symbol along with the value, as several series can be given and only some may have
    // a known deviation.
    mcmcCommand
        ->add_option("--sigma", mcmc.Sigmas,
                     "SYMBOL=VALUE: the known standard deviation of a series' errors; without it the deviation\n"
                     "is unknown and integrated out under p(sigma) ~ 1/sigma")
        ->take_all()
        ->expected(1);
    mcmcCommand->add_option("--chains", mcmc.Chains, "Chains, at least 3 (default 3)");
    mcmcCommand->add_option("--budget", mcmc.Budget, "Runs at most, failed runs included (default 3000)");
    // Bound as a fraction, not a percentage: 0.5 leaves the first half of the generations out of
    // the summary.
    mcmcCommand->add_option("--burn-in", mcmc.BurnIn, "Share of the generations left out of the summary (default 0.5)");
    mcmcCommand->add_option("--seed", mcmc.Seed, "Seed of the sampler's random numbers (default 1)");
    mcmcCommand->add_option("--jobs", mcmc.Jobs, "Runs at once (default: every core); never changes the draws");
    mcmcCommand->add_option("--start", mcmc.Times.Start, "Start time (default 0)");
    mcmcCommand->add_option("--stop", mcmc.Times.Stop, "Stop time (default 2)");
    mcmcCommand->add_option("--step", mcmc.Times.Step, "Simulation time step (default 1)");
    mcmcCommand->add_option("--output-step", mcmc.Times.OutputStep, "Output time step (default 1)");
    mcmcCommand->add_option("--hold", mcmc.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    mcmcCommand->add_option("--driver-changes", mcmc.DriverChangesFile, DriverChangesHelp);
    mcmcCommand->add_option("--time-limit", mcmc.TimeLimit, "Seconds a run may take before it ends as timeout");
    mcmcCommand
        ->add_option("-o,--output", mcmc.Output,
                     "Draws (CSV): chain, generation, the parameters, log_likelihood, log_posterior, burn_in")
        ->required();
    mcmcCommand->add_option("--summary", mcmc.Summary,
                            "Summary (CSV): mean, sd, quantiles, split R-hat, effective sample size, acceptance");
    mcmcCommand->add_flag("--resume", mcmc.Resume,
                          "Go on with a sampling that ended early: the runs its journal (DRAWS.csv.journal)\n"
                          "recorded are replayed, not run again, giving the same draws");
    mcmcCommand->add_flag("--quiet", mcmc.Quiet, "No progress on standard error");

    PredictOptions predict;
    CLI::App* predictCommand = app.add_subcommand(
        "predict", "Run posterior draws of mcmc and write the band of an output: median, 25-75% and 2.5-97.5%");
    predictCommand->add_option("PARFILE", predict.ParamFile, "Parameter file (.par), as for mcmc")->required();
    predictCommand->add_option("DRIVERFILE", predict.DriverFile, "Driver file (.drr)")->required();
    predictCommand->add_option("DRAWS", predict.DrawsFile, "Draws file written by modelsweep mcmc")->required();
    predictCommand->add_option("--series", predict.Series, "The output symbol whose band is written")->required();
    predictCommand->add_option("--draws", predict.Draws,
                               "Draws run, evenly spaced over those after the burn-in (default 200; all when fewer)");
    predictCommand->add_flag("--noise", predict.Noise,
                             "Add the observation error to each run: the posterior predictive band");
    // Shares its form with the option of mcmc but occurs once, since a prediction has a single
    // series.
    predictCommand->add_option("--sigma", predict.Sigma,
                               "SYMBOL=VALUE: the error's known standard deviation; without it, --observed gives each\n"
                               "draw's deviation from its residuals");
    predictCommand->add_option("--observed", predict.ObservedFile, "Observation file (as modelrun's), for --noise");
    predictCommand->add_option("--seed", predict.Seed, "Seed of the noise (default 1)");
    predictCommand->add_option("--jobs", predict.Jobs, "Runs at once (default: every core); never changes the band");
    predictCommand->add_option("--start", predict.Times.Start, "Start time (default 0)");
    predictCommand->add_option("--stop", predict.Times.Stop, "Stop time (default 2)");
    predictCommand->add_option("--step", predict.Times.Step, "Simulation time step (default 1)");
    predictCommand->add_option("--output-step", predict.Times.OutputStep, "Output time step (default 1)");
    predictCommand->add_option("--hold", predict.Holds, "Hold the state variable with this symbol constant; repeat for more")
        ->take_all()
        ->expected(1);
    predictCommand->add_option("--driver-changes", predict.DriverChangesFile, DriverChangesHelp);
    predictCommand->add_option("--time-limit", predict.TimeLimit, "Seconds a run may take before it ends as timeout");
    predictCommand->add_option("-o,--output", predict.Output, "Band (CSV): time,q2.5,q25,median,q75,q97.5")->required();
    predictCommand->add_flag("--quiet", predict.Quiet, "No progress on standard error");

    MergeOptions merge;
    CLI::App* mergeCommand =
        app.add_subcommand("merge", "Join results files of one design (slices, or a batch and its resumption)");
    // A positional vector without expected(1), so that it takes all the file names that follow, as
    // a shell pattern such as part*.csv produces them.
    mergeCommand->add_option("RESULTS", merge.ResultsFiles, "Results files, each with the same metric columns")
        ->required();
    mergeCommand->add_option("--design", merge.DesignFile,
                             "The design file: every row of it must be present (default: runs 1 to the last)");
    mergeCommand->add_option("-o,--output", merge.Output, "Results file (CSV), rows in run order, created or replaced")
        ->required();

    AnalyzeOptions analyze;
    CLI::App* analyzeCommand =
        app.add_subcommand("analyze", "Sobol' indices or Morris statistics of a sobol or morris design's results");
    analyzeCommand->add_option("DESIGN", analyze.DesignFile, "Design file written by sample")->required();
    // Must be declared after DESIGN: positionals are filled in order, so the first file name is
    // the design and all further ones are results.
    analyzeCommand
        ->add_option("RESULTS", analyze.ResultsFiles,
                     "Results files: run,status,message,seconds, then one column per metric; several\n"
                     "(slices of the design) are joined as merge joins them")
        ->required();
    analyzeCommand->add_option("--method", analyze.Method,
                               "For a design without '#' lines (made by another tool, SALib's among them): sobol\n"
                               "or morris");
    analyzeCommand->add_option("--n", analyze.N, "With --method: the base rows or trajectories (default: from the rows)");
    analyzeCommand->add_flag("--second-order", analyze.SecondOrder, "With --method sobol: the design has the BA rows");
    analyzeCommand->add_option("--levels", analyze.Levels, "With --method morris: the grid levels p");
    analyzeCommand
        ->add_option("--param", analyze.Params,
                     "With --method morris: NAME=LOW:HIGH for each column, in its order; repeat for each")
        ->take_all()
        ->expected(1);
    analyzeCommand->add_option("--metric", analyze.Metrics, "Analyse this metric; repeat for more (default: all)")
        ->take_all()
        ->expected(1);
    analyzeCommand->add_option("--bootstrap", analyze.Bootstrap, "Bootstrap resamples for the 95% intervals (default 1000)");
    analyzeCommand->add_option("--seed", analyze.Seed, "Seed of the bootstrap (default 1)");
    analyzeCommand->add_option("-o,--output", analyze.Output,
                               "Indices file (CSV) with SALib's column names; second-order indices go to\n"
                               "the same name with _S2 before the extension");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ExitUsage;
    }
    const char* programFile = argc > 0 ? argv[0] : "modelsweep";
    try {
        // The functions return the exit code themselves for failures they can describe. The
        // handlers below are for exceptions that end a command early.
        if (sampleCommand->parsed())
            return Sample(sample, seedOption->count() > 0, programFile);
        if (runCommand->parsed())
            return RunDesign(run, programFile);
        if (calibrateCommand->parsed())
            return CalibrateSite(calibrate, programFile);
        if (mcmcCommand->parsed())
            return SamplePosteriorOfSite(mcmc, programFile);
        if (predictCommand->parsed())
            return PredictSite(predict, programFile);
        if (mergeCommand->parsed())
            return Merge(merge);
        return Analyze(analyze);
    } catch (const EInputError& e) {
        // Bad input found after parsing ends with the same code as a parse error, so scripts can
        // tell wrong calls from failed work.
        std::cerr << e.Message() << '\n';
        return ExitUsage;
    } catch (const std::bad_alloc&) {
        // What finished is in the journal.
        std::cerr << "Out of memory.\n";
        return ExitFailed;
    } catch (const std::system_error& e) {
        // Covers refusals by the operating system that the commands do not handle themselves, such
        // as a thread that cannot be started or a failed file system operation. These are no fault
        // of the arguments, hence exit code 1.
        std::cerr << "The system refused: " << e.what() << '\n';
        return ExitFailed;
    }
}
