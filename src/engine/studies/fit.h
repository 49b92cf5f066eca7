// How well a run fits field data: observations paired with the output records at the same times,
// and the usual goodness-of-fit statistics over those pairs.
#pragma once

#include "engine/files/observations.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// A statistic that is not defined for the pairs at hand (too few pairs, constant or zero-mean
// values) has no value.
struct TFitStatistics {
    int n = 0;
    std::optional<double> NSE;       // Nash & Sutcliffe (1970)
    std::optional<double> KGE;       // Gupta et al. (2009)
    std::optional<double> KGEPrime;  // Kling et al. (2012): variability as the ratio of coefficients of variation
    std::optional<double> RMSE;
    std::optional<double> MAE;
    std::optional<double> PBIAS;     // 100 * sum(s - o) / sum(o): positive when the model overestimates
    std::optional<double> R2;        // square of Pearson's r
};

TFitStatistics ComputeFitStatistics(std::span<const double> simulated, std::span<const double> observed);

// The statistics in a fixed order, for tables and files.
struct TFitStatisticInfo {
    const char* Name;
    std::optional<double> TFitStatistics::*Value;
    bool Efficiency;  // 1 for a perfect fit; otherwise an error, 0 for a perfect fit
};
std::span<const TFitStatisticInfo> FitStatisticColumns();

// The text a statistic without a value shows.
inline constexpr const char* NotDefinedText = "not defined";

// The pairs of one observed output.
struct TSeriesFit {
    TOutputColumn Column;
    std::vector<double> Times;
    std::vector<double> Simulated;
    std::vector<double> Observed;
    TFitStatistics Statistics;
};

struct TFitResult {
    std::vector<TSeriesFit> Series;   // in the observation file's column order
    int MatchedTimes = 0;             // observation times that met an output record
    int TimesOutsideRun = 0;          // before the first record or after the last
    int TimesBetweenRecords = 0;      // within the run but at no record's time
};

// How near an output record's time an observation must lie to be paired with it, in time units.
inline constexpr double FitTimeTolerance = 1e-9;

// Pairs observations with output records as the records come: an observation belongs to the
// record whose time is within FitTimeTolerance of its own; missing values are dropped pair by pair.
class TFitMatcher {
public:
    explicit TFitMatcher(const TObservations& observations);

    // record[c] is output column c (record[0] the time).
    void AddRecord(std::span<const double> record);

    TFitResult Result() const;

private:
    const TObservations& observations_;
    std::vector<std::size_t> byTime_;   // observation rows sorted by time
    std::vector<int> recordOf_;         // per observation row: the record it met, or -1
    std::vector<std::vector<double>> simulated_;  // per observation row, the record's values of the series
    int records_ = 0;
    double firstTime_ = 0;
    double lastTime_ = 0;
};

// Reads the output file named `outputFileName` (written for the model in tables) and pairs it with
// the observations.
TFitResult FitOutputFile(const TObservations& observations, const std::string& outputFileName,
                         const TModelTables& tables);

// The fit as a table for people: a row per observed output (symbol, n, then the statistics to six
// significant digits or "not defined"), then how many observation times met no record.
std::string FitTableText(const TFitResult& fit);

// The same as CSV (symbol,n,NSE,...,R2) with every number to full precision and an empty cell where
// a statistic is not defined, written whole or not at all.
std::string FitCsvText(const TFitResult& fit);
void WriteFitCsv(const TFitResult& fit, const std::string& fileName);
