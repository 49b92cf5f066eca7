// A design's runs on worker threads: the one scheduler that modelsweep, the Python module, calibration
// and the study window share, so that a row's result never depends on which of them ran it.
#pragma once

#include "engine/core/stypes.h"
#include "engine/model/symbols.h"
#include "engine/run/setup.h"
#include "engine/studies/design.h"
#include "engine/studies/kernel.h"
#include "engine/studies/results.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Calls task(i) once for every i below count on `jobs` threads (0: every core), and returns once all
// have run or a task returned false (then indices not yet started are skipped). While it waits, the
// calling thread calls progress(tasks done) every 50 ms and once at the end, when progress is set.
void ParallelFor(std::size_t count, unsigned jobs, const std::function<bool(std::size_t)>& task,
                 const std::function<void(std::size_t)>& progress = {});

// The threads ParallelFor uses for `jobs` (0: every core) and `count` tasks: at least one. Where the
// system cannot start as many, it goes on with those it could start.
unsigned JobCount(unsigned jobs, std::size_t count);

// Raises EInputError, naming the option, for more jobs than any machine of ours has cores for.
void CheckJobs(unsigned jobs, const std::string& option);

// What the design's columns set; raises EInputError naming a column that is no state, parameter or
// driver change, or the run and column of a value a driver change cannot take.
std::vector<TSettable> DesignColumns(const TModelTables& tables, const TDesign& design, const std::string& designName);

// Raises EStudyError naming the factor when the range or the levels of a driver change hold a value
// it cannot take (a factor on precipitation below 0).
void CheckFactorValues(const TModelTables& tables, const TFactor& factor, const TSettable& target);

// Every file a batch of the design reads, for the guard of the files it writes: the design, parameter,
// driver, observation and driver changes files (empty names skipped by the guard) and the files its
// rows name.
std::vector<TReadFile> BatchInputFiles(const TDesign& design, const std::string& designFile, const std::string& paramFile,
                                   const std::string& driverFile, const std::string& observedFile,
                                   const std::string& driverChangesFile);

// The inputs of rows [First, Last) of a design: every distinct pair of parameter and driver files
// read once, InputsOf giving each row's (index from First).
struct TBatchInputs {
    std::size_t First = 0;
    std::size_t Last = 0;
    std::vector<TRunInputs> Inputs;
    std::vector<std::size_t> InputsOf;
};

// `count` rows all run on one site read before.
TBatchInputs OneSiteInputs(const TRunInputs& site, std::size_t count);

// One site's files read with base's settings, every driver record kept. Raises EInputError naming
// the file that cannot give a run at base's start time, as the run would; warnings about the files
// (as modelrun gives them) go to showWarning, if set.
TRunInputs ReadSiteInputs(const TModelTables& base, const std::string& paramFile, const std::string& driverFile,
                          const std::function<void(const std::string&)>& showWarning);

// Rows without their own files use paramFile and driverFile; base holds the run's settings. Raises
// EInputError naming the file that cannot give a run at base's start time, as the run would; warnings
// about the files (as modelrun gives them) go to showWarning, if set.
TBatchInputs ReadBatchInputs(const TModelTables& base, const TDesign& design, std::size_t first, std::size_t last,
                           const std::string& paramFile, const std::string& driverFile,
                           const std::function<void(const std::string&)>& showWarning);

// One output column of a run, kept whole: its value at every record.
struct TRunSeries {
    std::vector<double> Times;
    std::vector<double> Values;
};

struct TBatchOptions {
    TKernelOptions Kernel;
    unsigned Jobs = 0;               // 0: every core
    std::string KeepOutputs;         // a folder for run-<id>.out files, each whole or absent; empty: none
    std::function<void(std::size_t)> Progress;
    std::function<void(const TRunResult&)> Finished;  // each row's result as it ends, from its worker thread
    std::atomic<std::size_t>* Failures = nullptr;  // counts the runs that end in error or timeout, as they end
    int SeriesColumn = -1;                         // output column (0: time) kept whole for Series
    std::vector<TRunSeries>* Series = nullptr;     // with SeriesColumn: each row's series, in row order
};

// Runs the sites' rows of the design; results in row order, nullopt for rows that a stop left unrun.
std::vector<std::optional<TRunResult>> RunBatch(const TDesign& design, const std::vector<TSettable>& columns,
                                                const TBatchInputs& sites, const TBatchOptions& options);
