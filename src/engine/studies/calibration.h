// Calibration: the values of some parameters (or initial states) within their ranges that make runs
// of the kernel fit field observations best, by DDS or SCE-UA and an optional BOBYQA polish; a trace
// of every run and the best values as a complete parameter file.
//
// The objective is a loss to minimise, 0 for a perfect fit: the weighted sum over its terms
// STAT:SYMBOL*WEIGHT of WEIGHT * (1 - STAT) for the efficiencies NSE, KGE, KGE' and R2, and
// WEIGHT * |STAT| for the errors RMSE, MAE and PBIAS. A run that fails, or that leaves a term's
// statistic not defined, has no objective: it is the worst of all.
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/kernel.h"
#include "engine/studies/optimise.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling/factors.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TCalibrationMethod { Dds, Sce };

// "dds", "sce": the names on the command line.
std::optional<TCalibrationMethod> CalibrationMethodFromName(std::string_view name);

// "STAT:SYMBOL" or "STAT:SYMBOL*WEIGHT".
struct TObjectiveTerm {
    std::string Statistic;  // a name of FitStatisticColumns
    std::string Symbol;     // an output symbol of the model
    double Weight = 1;

    // The fit statistic's metric name, "KGE:SW".
    std::string Name() const { return Statistic + ":" + Symbol; }
};

// Raises EStudyError naming the term when the statistic is not a fit statistic, the symbol no output
// of the model, or the weight not a number greater than 0.
TObjectiveTerm ParseObjectiveTerm(std::string_view text, const TModelTables& tables);

// The objective of a run's metrics (values in MetricNames order for the observations); nothing when
// a term's statistic has no value.
std::optional<double> ObjectiveValue(const std::vector<TObjectiveTerm>& terms, const std::vector<std::string>& metricNames,
                                     const std::vector<std::optional<double>>& metrics);

// One run of the search.
struct TTraceRow {
    long Run = 0;                                  // from 1, in the order the search asked for them
    std::vector<double> Values;                    // per factor
    std::optional<double> Objective;               // nothing: the worst
    std::vector<std::optional<double>> Statistics;  // per objective term
    TRunStatus Status = TRunStatus::Ok;
    std::string Message;
};

struct TCalibrationSettings {
    TCalibrationMethod Method = TCalibrationMethod::Dds;
    std::vector<TFactor> Factors;  // ranges, searched uniformly (in log space when Log)
    std::vector<TObjectiveTerm> Objective;
    long Budget = 0;               // runs at most, failed runs and the polish's included
    std::uint64_t Seed = 1;
    std::size_t Batch = DdsBatchSize;  // DDS's candidates per batch: with the seed, it fixes the path
    bool Polish = false;           // a fifth of the budget, and what the search leaves, goes to BOBYQA
    unsigned Jobs = 0;             // threads per batch; 0: every core. Never changes the results.
    double TimeLimit = 0;          // seconds per run; 0: none
    std::string KeepOutputs;       // a folder for every run's output file, run-<run>.out; empty: none
    const std::atomic<bool>* Stop = nullptr;  // once true, the runs under way end and the search stops
    // Runs done so far and the best objective among them, from the calling thread a few times a second.
    std::function<void(long runs, std::optional<double> best)> Progress;
    // The trace of an earlier search with the same settings, cut short: its rows are replayed, not
    // run again, so the search goes on where that one ended (the search is deterministic).
    std::vector<TTraceRow> Recorded;
    // Each row of the trace as the search records it, from the calling thread.
    std::function<void(const TTraceRow&)> Finished;
};

// Refuses, before any run, settings that cannot calibrate: no objective, a term given twice or about
// an output the observations do not hold or whose observations meet no output record of the run
// (tables' times); a factor that is no range of a state or parameter symbol, or given twice; a budget
// below 1. Raises EStudyError naming the fault.
void CheckCalibration(const TModelTables& tables, const TObservations& observations, const TCalibrationSettings& settings);

// What the factors set; raises EStudyError for a name that is no state, parameter or driver change,
// or a range a driver change cannot take.
std::vector<TSettable> FactorSymbols(const TModelTables& tables, const std::vector<TFactor>& factors);

// Raises EStudyError, the message beginning with `naming`, when the observations hold no value of the
// output `symbol` at an output time of the tables' run.
void CheckObservedWithinRun(const TModelTables& tables, const TObservations& observations, const std::string& symbol,
                            const std::string& naming);

// Raises EStudyError for no factor, a factor that is not a range or is given twice, or one that names
// no state, parameter or driver change.
void CheckCalibratedFactors(const TModelTables& tables, const std::vector<TFactor>& factors);


struct TCalibration {
    std::vector<TTraceRow> Trace;
    std::optional<std::size_t> Best;  // the first run with the lowest objective; nothing when none has one
    bool Interrupted = false;
};

// Searches with settings that CheckCalibration accepts for the site's tables.
TCalibration Calibrate(const TRunInputs& site, const TObservations& observations, const TCalibrationSettings& settings);

// The trace as CSV: run, the factors, objective, the objective's statistics, status, message; numbers
// written so that they read back unchanged, an empty cell where there is no value.
std::string TraceText(const TCalibrationSettings& settings, const TCalibration& calibration);
// Its header line and one row's line, each with its line end.
std::string TraceHeaderLine(const TCalibrationSettings& settings);
std::string TraceLine(const TTraceRow& row);

// The rows of a trace written for these settings, runs numbered from 1 on; raises EInputError naming
// the source, line and column of the first fault, or a header that is not these settings'.
std::vector<TTraceRow> ParseTrace(std::string_view text, const std::string& source, const TCalibrationSettings& settings);

// The site's parameter file with the states and parameters among the factors at the row's values
// (driver changes are in the trace and the summary: a parameter file holds no weather), by the
// parameter file writer: an existing file is replaced only once the new one is complete.
void WriteCalibratedParamFile(const TRunInputs& site, const TCalibrationSettings& settings, const TTraceRow& row,
                              const std::string& fileName);

// The best run for people: its number, objective, values and statistics, to six significant digits.
std::string CalibrationSummary(const TCalibrationSettings& settings, const TCalibration& calibration);
