// Results files: one line per run of a design, in any order.
//
//   run,status,message,seconds,ET,runoff
//   1,ok,,0.52,412.5,88.1
//   2,error,"Step size too small in routine ODEIntegrator",0.07,,
//
// status is ok, error or timeout; a metric cell that is empty or "nan" is a missing value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TRunStatus { Ok, Error, Timeout };

// A run's residuals against one observed output.
struct TResidualSum {
    int n = 0;
    double SumOfSquares = 0;

    friend bool operator==(const TResidualSum&, const TResidualSum&) = default;
};

struct TRunResult {
    long Run = 0;
    TRunStatus Status = TRunStatus::Ok;
    std::string Message;
    double Seconds = 0;
    std::vector<std::optional<double>> Metrics;  // one per metric column; nullopt when missing
    std::vector<TResidualSum> Residuals;         // per observed output, when the kernel was asked for them
};

struct TResults {
    std::vector<std::string> MetricNames;
    std::vector<TRunResult> Runs;
};

// "ok", "error", "timeout": the status column's texts.
std::string_view StatusName(TRunStatus status);

// The results file of the runs given (rows without a result are left out), numbers written so
// that they read back unchanged.
std::string ResultsText(const std::vector<std::string>& metricNames, const std::vector<std::optional<TRunResult>>& results);

// Its header line and one run's line, each with its line end.
std::string ResultsHeaderLine(const std::vector<std::string>& metricNames);
std::string ResultLine(const TRunResult& result);

// Raises ECsvError naming the line and column of the first fault; nothing is returned then.
TResults ReadResults(const std::string& fileName);
// The same for a results file's contents, `source` naming it in messages.
TResults ParseResults(std::string_view text, const std::string& source);

// Several results files of one design (slices of it, or a batch and its resumption) joined, rows in
// run order. Every file must have the same metric columns; a run in more than one file must hold the
// same row, apart from its seconds, and is kept once (the first file's), its number in Repeated.
// Raises ECsvError naming the file of the first fault.
struct TMergedResults {
    TResults Results;
    std::vector<long> Repeated;
};
TMergedResults MergeResults(const std::vector<std::string>& fileNames);
