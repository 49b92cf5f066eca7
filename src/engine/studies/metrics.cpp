/*
 * Turns metric texts into definitions and computes their values from a run's output records
 * without storing the records. ParseMetric resolves a text to a column, a statistic and an
 * optional time window; TMetricsAccumulator then folds each record into one set of running totals
 * per definition and passes it on to a fit matcher when there are observations. Values reads those
 * totals out after the records have been added. MetricNames builds the matching column names
 * separately, so the two must walk definitions, series and fit statistics in the same order.
 */
#include "engine/studies/metrics.h"

#include "engine/core/numtext.h"
#include "engine/files/outputrecord.h"
#include "engine/studies/sampling/factors.h"

#include <algorithm>
#include <cmath>

namespace {

// ParseMetric compares against these spellings exactly, case included, and takes its error text
// from the same table.
constexpr TMetricStatName StatNames[] = {{"mean", TMetricStat::Mean}, {"sum", TMetricStat::Sum}, {"min", TMetricStat::Min},
                                   {"max", TMetricStat::Max},   {"sd", TMetricStat::Sd},   {"final", TMetricStat::Final}};

std::string StatisticNames()
{
    std::string names;
    for (const TMetricStatName& s : StatNames)
        names.append(names.empty() ? "" : ", ").append(s.Name);
    return names;
}

// Rethrows a conversion failure as EStudyError, so that the message names the whole metric and not
// just the bad number.
double WindowTime(std::string_view metric, std::string_view text)
{
    try {
        return StrToFloat(std::string(text));
    } catch (const EConvertError&) {
        throw EStudyError("Metric '" + std::string(metric) + "': '" + std::string(text) + "' is not a time.");
    }
}

}  // namespace

std::span<const TMetricStatName> MetricStatistics() { return StatNames; }

// For "ET:sum@365:730" the first '@' leaves the body "ET:sum" and the window "365:730", which
// gives From 365 and To 730. Without '@' both limits stay empty and no record is filtered out.
TMetricDefinition ParseMetric(std::string_view text, const TModelTables& tables)
{
    const std::string name(text);
    TMetricDefinition definition;
    definition.Name = name;
    std::string_view body = text;
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
        body = text.substr(0, at);
        const std::string_view window = text.substr(at + 1);
        const std::size_t colon = window.find(':');
        if (colon == std::string_view::npos)
            throw EStudyError("Metric '" + name + "': the window is FROM:TO.");
        definition.From = WindowTime(text, window.substr(0, colon));
        definition.To = WindowTime(text, window.substr(colon + 1));
        // Equal limits pass and select a single time. The negated comparison also turns away a NaN
        // limit, which "From > To" would let through.
        if (!(*definition.From <= *definition.To))
            throw EStudyError("Metric '" + name + "': the window's FROM is after its TO.");
    }
    // Splitting at the last colon lets a symbol contain colons itself; a statistic cannot.
    const std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos)
        throw EStudyError("Metric '" + name + "': expected SYMBOL:STAT, STAT one of " + StatisticNames() + ".");
    const std::string_view symbol = body.substr(0, colon);
    const std::string_view stat = body.substr(colon + 1);
    const auto known = std::find_if(std::begin(StatNames), std::end(StatNames),
                                    [stat](const TMetricStatName& s) { return stat == s.Name; });
    if (known == std::end(StatNames))
        throw EStudyError("Metric '" + name + "': '" + std::string(stat) +
                          "' is not one of " + StatisticNames() + ".");
    definition.Stat = known->Stat;
    const std::vector<TOutputColumn> columns = OutputColumns(tables);
    // The search starts after column 0, the time, so time cannot be chosen as a metric.
    const auto column = std::find_if(columns.begin() + 1, columns.end(),
                                     [symbol](const TOutputColumn& c) { return c.Symbol == symbol; });
    if (column == columns.end())
        throw EStudyError("Metric '" + name + "': '" + std::string(symbol) + "' is no output symbol of the model.");
    definition.Column = column->Index;
    return definition;
}

// The definitions are kept by reference, so the caller's vector must outlive the accumulator and
// keep its size: running_ is matched to it by index.
TMetricsAccumulator::TMetricsAccumulator(const std::vector<TMetricDefinition>& definitions, const TObservations* observations)
    : definitions_(definitions), running_(definitions.size())
{
    if (observations)
        matcher_.emplace(*observations);
}

void TMetricsAccumulator::AddRecord(std::span<const double> record)
{
    const double time = record[0];
    for (std::size_t k = 0; k < definitions_.size(); ++k) {
        const TMetricDefinition& definition = definitions_[k];
        // Both limits are inclusive.
        if ((definition.From && time < *definition.From) || (definition.To && time > *definition.To))
            continue;
        const double x = record[static_cast<std::size_t>(definition.Column)];
        TRunning& r = running_[k];
        // Min and Max start at 0, so the first record has to seed them; otherwise a series of
        // positive values would report a minimum of 0.
        if (r.n == 0) {
            r.Min = x;
            r.Max = x;
        }
        ++r.n;
        r.Sum += x;
        // The deviation is taken before the mean moves and multiplied by the one after it. For 2
        // then 4: delta 2, Mean 3, M2 = 2 * (4 - 3) = 2, hence sd = sqrt(2 / 1) = 1.41.
        const double delta = x - r.Mean;
        r.Mean += delta / static_cast<double>(r.n);
        r.M2 += delta * (x - r.Mean);
        r.Min = std::min(r.Min, x);
        r.Max = std::max(r.Max, x);
        r.Last = x;
    }
    // The metrics' windows don't apply here: the matcher gets every record.
    if (matcher_)
        matcher_->AddRecord(record);
}

std::vector<TResidualSum> TMetricsAccumulator::ResidualSums() const
{
    std::vector<TResidualSum> sums;
    if (!matcher_)
        return sums;
    for (const TSeriesFit& series : matcher_->Result().Series) {
        TResidualSum sum;
        sum.n = static_cast<int>(series.Simulated.size());
        for (std::size_t i = 0; i < series.Simulated.size(); ++i)
            sum.SumOfSquares += (series.Simulated[i] - series.Observed[i]) * (series.Simulated[i] - series.Observed[i]);
        sums.push_back(sum);
    }
    return sums;
}

std::vector<std::optional<double>> TMetricsAccumulator::Values() const
{
    std::vector<std::optional<double>> values;
    for (std::size_t k = 0; k < definitions_.size(); ++k) {
        const TRunning& r = running_[k];
        if (r.n == 0) {
            // An empty entry keeps the later values aligned with their names.
            values.emplace_back();
            continue;
        }
        switch (definitions_[k].Stat) {
        case TMetricStat::Mean: values.emplace_back(r.Sum / static_cast<double>(r.n)); break;
        case TMetricStat::Sum: values.emplace_back(r.Sum); break;
        case TMetricStat::Min: values.emplace_back(r.Min); break;
        case TMetricStat::Max: values.emplace_back(r.Max); break;
        case TMetricStat::Final: values.emplace_back(r.Last); break;
        case TMetricStat::Sd:
            if (r.n < 2)
                values.emplace_back();
            else
                values.emplace_back(std::sqrt(r.M2 / static_cast<double>(r.n - 1)));
            break;
        }
    }
    if (matcher_) {
        for (const TSeriesFit& series : matcher_->Result().Series)
            for (const TFitStatisticInfo& column : FitStatisticColumns())
                values.push_back(series.Statistics.*column.Value);
    }
    return values;
}

void CheckMetricNames(const std::vector<std::string>& names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Looks only at the names before i, so the error comes at the second occurrence.
        if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
            names.begin() + static_cast<std::ptrdiff_t>(i))
            throw EStudyError("The metric " + names[i] + " is asked for twice.");
    }
}

std::vector<std::string> MetricNames(const std::vector<TMetricDefinition>& definitions, const TObservations* observations)
{
    std::vector<std::string> names;
    for (const TMetricDefinition& definition : definitions)
        names.push_back(definition.Name);
    if (observations) {
        // Fit statistics put the statistic first, as in "NSE:SW", the reverse of a metric's
        // "SW:mean".
        for (const TObservedSeries& series : observations->Series)
            for (const TFitStatisticInfo& column : FitStatisticColumns())
                names.push_back(std::string(column.Name) + ":" + series.Column.Symbol);
    }
    return names;
}
