/*
 * Measures how well simulated output agrees with field observations. TFitMatcher takes output
 * records one at a time, in time order, and pairs them with observation rows of nearly the same
 * time; its Result then gathers the pairs per series and passes them to ComputeFitStatistics.
 * FitOutputFile runs this sequence over an output file, and the text functions lay out the result
 * as a table or CSV. A statistic the data cannot support stays without a value instead of becoming
 * infinite or NaN, and one table of statistics sets the column order everywhere.
 */
#include "engine/studies/fit.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"
#include "engine/files/fileio.h"
#include "engine/files/outputrecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Needs at least one value, or the division gives NaN; StatisticsOf calls it only with two or
// more.
double Mean(std::span<const double> values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Population standard deviation; only its ratios are used, so the divisor does not matter.
double StandardDeviation(std::span<const double> values, double mean)
{
    double sum = 0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

// The order is the column order of both the printed table and the CSV. The flag is true where a
// perfect fit gives 1 and false where it gives 0. The names are also what a calibration objective
// is written with, so renaming one changes which objectives are accepted.
constexpr std::array<TFitStatisticInfo, 7> StatisticColumns{{
    {"NSE", &TFitStatistics::NSE, true},
    {"KGE", &TFitStatistics::KGE, true},
    {"KGE'", &TFitStatistics::KGEPrime, true},
    {"RMSE", &TFitStatistics::RMSE, false},
    {"MAE", &TFitStatistics::MAE, false},
    {"PBIAS", &TFitStatistics::PBIAS, false},
    {"R2", &TFitStatistics::R2, true},
}};

}  // namespace

std::span<const TFitStatisticInfo> FitStatisticColumns() { return StatisticColumns; }

namespace {

// Works from the statistics that need least to those that need most and returns at the first
// condition that fails, leaving the later ones without a value. The order of the steps therefore
// decides what is still reported for poor data.
TFitStatistics StatisticsOf(std::span<const double> simulated, std::span<const double> observed)
{
    TFitStatistics result;
    const std::size_t n = std::min(simulated.size(), observed.size());
    result.n = static_cast<int>(n);
    if (n == 0)
        return result;
    simulated = simulated.first(n);
    observed = observed.first(n);

    double squares = 0, absolutes = 0, differences = 0, observedSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Simulated minus observed, so with a positive observed sum a positive PBIAS means the
        // model is too high. Simulated 1, 2, 4 against observed 1, 3, 2 gives errors 0, -1, 2:
        // RMSE is sqrt(5/3), about 1.29, MAE is 1 and PBIAS is 100 * 1 / 6, about 16.7.
        const double error = simulated[i] - observed[i];
        squares += error * error;
        absolutes += std::fabs(error);
        differences += error;
        observedSum += observed[i];
    }
    result.RMSE = std::sqrt(squares / static_cast<double>(n));
    result.MAE = absolutes / static_cast<double>(n);
    if (observedSum != 0)
        result.PBIAS = 100 * differences / observedSum;
    if (n < 2)
        return result;

    const double meanS = Mean(simulated), meanO = Mean(observed);
    const double sdS = StandardDeviation(simulated, meanS), sdO = StandardDeviation(observed, meanO);
    // Constant observations make the divisors of NSE and of the correlation zero.
    if (sdO == 0)
        return result;
    double deviations = 0;
    for (double o : observed)
        deviations += (o - meanO) * (o - meanO);
    // For observed 1, 3, 2 the squared deviations from the mean sum to 2, so squared errors
    // summing to 5 give 1 - 5 / 2 = -1.5, worse than predicting the observed mean.
    result.NSE = 1 - squares / deviations;
    // A constant simulation still has an NSE but no correlation, so R2 and both KGE forms stay
    // empty.
    if (sdS == 0)
        return result;

    double covariance = 0;
    for (std::size_t i = 0; i < n; ++i)
        covariance += (simulated[i] - meanS) * (observed[i] - meanO);
    // The covariance must use the same divisor n as StandardDeviation; with n - 1 in only one of
    // them, r would not reach 1 for a perfect fit.
    const double r = covariance / static_cast<double>(n) / (sdS * sdO);
    result.R2 = r * r;
    if (meanO == 0)
        return result;
    // A simulation of exactly twice the observations has r = 1, alpha = 2 and beta = 2, so KGE is
    // 1 - sqrt(2), about -0.41. KGE' compares spread relative to the mean, so there gamma is 1 and
    // the result is 0.
    const double beta = meanS / meanO;
    const double alpha = sdS / sdO;
    result.KGE = 1 - std::sqrt((r - 1) * (r - 1) + (alpha - 1) * (alpha - 1) + (beta - 1) * (beta - 1));
    if (meanS != 0) {
        const double gamma = (sdS / meanS) / (sdO / meanO);
        result.KGEPrime = 1 - std::sqrt((r - 1) * (r - 1) + (gamma - 1) * (gamma - 1) + (beta - 1) * (beta - 1));
    }
    return result;
}

// Values whose squares, summed over any number of pairs, neither overflow nor underflow.
constexpr int SafeExponent = 480;

}  // namespace

TFitStatistics ComputeFitStatistics(std::span<const double> simulated, std::span<const double> observed)
{
    const std::size_t n = std::min(simulated.size(), observed.size());
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i)
        largest = std::max({largest, std::fabs(simulated[i]), std::fabs(observed[i])});
    int exponent = 0;
    // frexp gives the exponent for which largest is a fraction in [0.5, 1) times that power of
    // two. A largest value of 2^600 gives 601, and scaling brings it to 0.5, whose square is
    // harmless where 2^1200 would overflow.
    std::frexp(largest, &exponent);
    if (largest == 0 || std::abs(exponent) < SafeExponent)
        return StatisticsOf(simulated, observed);
    // Scaled by a power of two, which is exact, the efficiencies keep their value and the errors
    // scale back.
    std::vector<double> s(n), o(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = std::ldexp(simulated[i], -exponent);
        o[i] = std::ldexp(observed[i], -exponent);
    }
    TFitStatistics result = StatisticsOf(s, o);
    // Only RMSE and MAE carry the unit of the data and need scaling back; the other statistics are
    // ratios in which the factor cancels.
    for (std::optional<double> TFitStatistics::*error : {&TFitStatistics::RMSE, &TFitStatistics::MAE}) {
        if (result.*error)
            result.*error = std::ldexp(*(result.*error), exponent);
    }
    // An error beyond the largest double is not defined.
    for (const TFitStatisticInfo& column : StatisticColumns) {
        std::optional<double>& value = result.*column.Value;
        if (value && !std::isfinite(*value))
            value.reset();
    }
    return result;
}

TFitMatcher::TFitMatcher(const TObservations& observations)
    : observations_(observations),
      byTime_(observations.Times.size()),
      recordOf_(observations.Times.size(), -1),
      simulated_(observations.Times.size())
{
    // Row numbers are sorted instead of the observations themselves, because the times and each
    // series' values share the same row index.
    std::iota(byTime_.begin(), byTime_.end(), std::size_t{0});
    std::sort(byTime_.begin(), byTime_.end(),
              [&](std::size_t a, std::size_t b) { return observations.Times[a] < observations.Times[b]; });
}

void TFitMatcher::AddRecord(std::span<const double> record)
{
    const double time = record[0];
    // The first and last times bound the run in Result, which holds only if records arrive in
    // ascending time.
    if (records_ == 0)
        firstTime_ = time;
    lastTime_ = time;
    const int recordNumber = records_++;

    const auto& times = observations_.Times;
    // Finds the earliest observation row not more than the tolerance before this record; the loop
    // below ends once rows lie more than the tolerance after it.
    auto row = std::lower_bound(byTime_.begin(), byTime_.end(), time - FitTimeTolerance,
                                [&](std::size_t r, double t) { return times[r] < t; });
    for (; row != byTime_.end() && times[*row] <= time + FitTimeTolerance; ++row) {
        // A row keeps the first record that met it, and the break below lets a record fill one row
        // at most. Two observation rows with the same time therefore need two records.
        if (recordOf_[*row] >= 0)
            continue;
        recordOf_[*row] = recordNumber;
        // One value per series, in the order of Series, which is why Result can pick them by the
        // series' index k. The numbers are copied out, so the caller may reuse its record buffer.
        for (const TObservedSeries& series : observations_.Series)
            simulated_[*row].push_back(record[static_cast<std::size_t>(series.Column.Index)]);
        break;
    }
}

TFitResult TFitMatcher::Result() const
{
    TFitResult result;
    const auto& times = observations_.Times;
    for (std::size_t row : byTime_) {
        // Each observation row falls in exactly one of the three counts, so they add up to the
        // number of observation times. With no records at all, every row counts as outside the
        // run.
        if (recordOf_[row] >= 0)
            ++result.MatchedTimes;
        else if (records_ == 0 || times[row] < firstTime_ - FitTimeTolerance || times[row] > lastTime_ + FitTimeTolerance)
            ++result.TimesOutsideRun;
        else
            ++result.TimesBetweenRecords;
    }
    for (std::size_t k = 0; k < observations_.Series.size(); ++k) {
        const TObservedSeries& series = observations_.Series[k];
        TSeriesFit fit{series.Column, {}, {}, {}, {}};
        for (std::size_t row : byTime_) {
            // The match is tested first because an unmatched row has no simulated values to index.
            // Series may have gaps, so a series' n can be smaller than MatchedTimes.
            if (recordOf_[row] < 0 || !series.Values[row])
                continue;
            fit.Times.push_back(times[row]);
            fit.Simulated.push_back(simulated_[row][k]);
            fit.Observed.push_back(*series.Values[row]);
        }
        fit.Statistics = ComputeFitStatistics(fit.Simulated, fit.Observed);
        result.Series.push_back(std::move(fit));
    }
    return result;
}

TFitResult FitOutputFile(const TObservations& observations, const std::string& outputFileName,
                         const TModelTables& tables)
{
    const TModelDef& def = tables.ModelDef;
    TOutputFile file;
    OpenOutputFile(file, tables, outputFileName, def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                   false);

    TFitMatcher matcher(observations);
    // One buffer serves the whole file and must span every output column, since AddRecord indexes
    // it by the series' column number.
    std::vector<double> record(static_cast<std::size_t>(OutputColumnCount(def)));
    while (ReadOutputValues(file, record))
        matcher.AddRecord(record);
    CloseOutputFile(file);
    return matcher.Result();
}

std::string FitTableText(const TFitResult& fit)
{
    // The widths 12, 8 and 13 are repeated in the rows below and must be changed together to keep
    // the columns aligned.
    std::string text = PadCutLeft("symbol", 12) + PadCutRight("n", 8);
    for (const TFitStatisticInfo& column : FitStatisticColumns())
        text += PadCutRight(column.Name, 13);
    text += '\n';
    for (const TSeriesFit& series : fit.Series) {
        text += PadCutLeft(series.Column.Symbol, 12) + PadCutRight(std::to_string(series.Statistics.n), 8);
        for (const TFitStatisticInfo& column : FitStatisticColumns()) {
            const std::optional<double>& value = series.Statistics.*column.Value;
            text += PadCutRight(value ? FormatGeneral(*value, 6) : NotDefinedText, 13);
        }
        text += '\n';
    }
    text += std::to_string(fit.MatchedTimes) + " observation times met an output record, " +
            std::to_string(fit.TimesBetweenRecords) + " fell between records, " +
            std::to_string(fit.TimesOutsideRun) + " outside the run.\n";
    return text;
}

std::string FitCsvText(const TFitResult& fit)
{
    std::string text = "symbol,n";
    for (const TFitStatisticInfo& column : FitStatisticColumns())
        text += std::string(",") + column.Name;
    text += '\n';
    for (const TSeriesFit& series : fit.Series) {
        text += series.Column.Symbol + "," + std::to_string(series.Statistics.n);
        for (const TFitStatisticInfo& column : FitStatisticColumns()) {
            text += ",";
            text += CsvNumber(series.Statistics.*column.Value);
        }
        text += '\n';
    }
    return text;
}

void WriteFitCsv(const TFitResult& fit, const std::string& fileName) { ReplaceFile(fileName, FitCsvText(fit)); }
