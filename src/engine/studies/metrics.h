// Metrics of a run, computed from its output records as they come: a statistic of one output
// column ("SW:mean", "ET:sum@365:730") and, against observations, the fit statistics of every
// observed output ("NSE:SW", "PBIAS:SW").
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/observations.h"
#include "engine/studies/fit.h"
#include "engine/studies/results.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TMetricStat { Mean, Sum, Min, Max, Sd, Final };

struct TMetricStatName {
    const char* Name;  // as a metric spells it after the symbol
    TMetricStat Stat;
};
// Every statistic of a metric, in the order the messages and the study window list them.
std::span<const TMetricStatName> MetricStatistics();

// "SYMBOL:STAT" or "SYMBOL:STAT@FROM:TO": a statistic of one output column over the records whose
// time lies in [FROM, TO] (every record without a window).
struct TMetricDefinition {
    std::string Name;  // as the user wrote it; the results file's column
    int Column = 0;    // in the output record, 0 being the time
    TMetricStat Stat = TMetricStat::Mean;
    std::optional<double> From;
    std::optional<double> To;
};

// Raises EStudyError naming the metric when the symbol is no output column of the model in tables,
// the statistic is not one of mean, sum, min, max, sd, final, or the window does not read.
TMetricDefinition ParseMetric(std::string_view text, const TModelTables& tables);

// The metrics of one run. sd is the sample standard deviation (n - 1); a statistic over no record
// (sd: fewer than two) has no value.
class TMetricsAccumulator {
public:
    // observations may be null; otherwise they must outlive the accumulator.
    TMetricsAccumulator(const std::vector<TMetricDefinition>& definitions, const TObservations* observations);

    void AddRecord(std::span<const double> record);

    // One value per name of MetricNames, in that order.
    std::vector<std::optional<double>> Values() const;

    // Per observed output, in the observation file's order: its pairs and the sum of their squared
    // residuals (none without observations).
    std::vector<TResidualSum> ResidualSums() const;

private:
    struct TRunning {
        long n = 0;
        double Sum = 0;
        double Mean = 0;  // Welford's running mean and sum of squared deviations
        double M2 = 0;
        double Min = 0;
        double Max = 0;
        double Last = 0;
    };

    const std::vector<TMetricDefinition>& definitions_;
    std::vector<TRunning> running_;
    std::optional<TFitMatcher> matcher_;
};

// The results file's metric columns: the definitions' names, then, per observed output in the
// observation file's order, "STATISTIC:SYMBOL" for every fit statistic.
std::vector<std::string> MetricNames(const std::vector<TMetricDefinition>& definitions, const TObservations* observations);

// Raises EStudyError when a metric's name comes twice (a metric given twice, or a --metric that
// names a fit statistic of the observations): its results could not be read back.
void CheckMetricNames(const std::vector<std::string>& names);
