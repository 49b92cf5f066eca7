/*
 * Calibration of a site's factors: a search over the unit box looks for the factor values with the
 * smallest weighted loss of fit statistics. Calibrate hands the search a TCalibrationObjective,
 * whose Evaluate turns points into model runs, runs them as a batch and appends each outcome to
 * the TCalibration's trace, from which the best run is tracked. The trace's text form doubles as a
 * journal: ParseTrace reads it back, and its rows then stand in for the first runs of a repeated
 * search. Calibrate does not check its settings itself, so ParseObjectiveTerm and CheckCalibration
 * belong before it.
 */
#include "engine/studies/calibration.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"
#include "engine/files/fileio.h"
#include "engine/run/setup.h"
#include "engine/studies/batch.h"
#include "engine/studies/fit.h"
#include "engine/studies/metrics.h"
#include "engine/studies/optimise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What the search is told for a run without an objective, so that such a run ranks below any
// finite loss.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// The share of the budget that --polish keeps for BOBYQA.
constexpr long PolishShareDivisor = 5;

// Tells ObjectiveValue which way to turn a statistic into a loss; an unknown name gives false.
bool IsEfficiency(std::string_view statistic)
{
    const auto statistics = FitStatisticColumns();
    return std::any_of(statistics.begin(), statistics.end(), [statistic](const TFitStatisticInfo& column) {
        return column.Efficiency && statistic == column.Name;
    });
}

std::string StatisticNames()
{
    std::string names;
    for (const TFitStatisticInfo& column : FitStatisticColumns())
        names.append(names.empty() ? "" : ", ").append(column.Name);
    return names;
}

// Whether a run of the tables' times has an output record at `time`.
bool AtRecordTime(const TModelTables& tables, double time)
{
    const double start = tables.StartTime;
    if (time < start - FitTimeTolerance || time > tables.StopTime + FitTimeTolerance)
        return false;
    // Rounds to the nearest output step and measures the distance to it. With a start of 0 and a
    // step of 0.5, time 2.6 is 5.2 steps, rounds to 5 and is compared with 2.5, so it counts only
    // if the tolerance covers 0.1.
    const double steps = std::round((time - start) / tables.OutputStep);
    return std::fabs(start + steps * tables.OutputStep - time) <= FitTimeTolerance;
}


// Scores points of the unit box, factor j's value being FactorValue of coordinate j: runs them as
// one batch on the settings' threads and keeps the trace.
class TCalibrationObjective : public TBatchObjective {
public:
    // Resolves the factors before any run, so a bad factor name throws here. The site, the
    // settings, the observations and the calibration are held by reference or pointer and must
    // outlive the object.
    TCalibrationObjective(const TRunInputs& site, const TObservations& observations, const TCalibrationSettings& settings,
                          TCalibration& calibration)
        : site_(site), settings_(settings), calibration_(calibration),
          symbols_(FactorSymbols(site.Tables, settings.Factors)), metricNames_(MetricNames({}, &observations))
    {
        kernel_.Observations = &observations;
        kernel_.Stop = settings.Stop;
        kernel_.TimeLimit = settings.TimeLimit;
    }

    // Returns one loss per point, in the points' order, or nothing when the batch was cut short.
    // The trace grows only after RunBatch has returned, so run numbers and the best run stay fixed
    // while the batch is under way.
    std::optional<std::vector<double>> Evaluate(const std::vector<TPoint>& points) override
    {
        // The batch as a design of its own, numbered on from the trace, run as modelsweep runs a
        // design; rows an earlier search recorded are replayed instead.
        TDesign design;
        for (const TFactor& factor : settings_.Factors)
            design.Names.push_back(factor.Name);
        std::vector<std::optional<TTraceRow>> rows(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            TDesignRun run;
            // Runs count from 1 across the whole search: with 20 rows in the trace, the first
            // point of this batch is run 21.
            run.Run = static_cast<long>(calibration_.Trace.size() + i) + 1;
            run.Values = FactorValues(settings_.Factors, points[i]);
            // Recorded rows cover the first runs, so a batch can be part replay, part new. With 25
            // recorded rows and a batch of 10 starting at run 21, runs 21 to 25 are replayed and
            // 26 to 30 go into the design.
            if (static_cast<std::size_t>(run.Run) <= settings_.Recorded.size())
                rows[i] = Replayed(settings_.Recorded[static_cast<std::size_t>(run.Run) - 1], run.Values);
            else
                design.Runs.push_back(std::move(run));
        }
        const std::size_t count = design.Runs.size();
        const TBatchInputs sites = OneSiteInputs(site_, count);
        TBatchOptions options;
        options.Kernel = kernel_;
        options.Jobs = settings_.Jobs;
        options.KeepOutputs = settings_.KeepOutputs;
        options.Progress = [&](std::size_t done) { ShowProgress(done); };
        const std::vector<std::optional<TRunResult>> results = RunBatch(design, symbols_, sites, options);
        // The results hold only the runs that were not replayed, so they need an index of their
        // own, which moves on only when a result is taken.
        for (std::size_t i = 0, next = 0; i < points.size(); ++i) {
            if (rows[i])
                continue;
            // A missing result means the batch was stopped. Later results are dropped even if they
            // exist, because the trace must stay a gapless sequence for a later replay.
            if (!results[next])
                break;
            rows[i] = RowOf(design.Runs[next].Values, *results[next]);
            ++next;
        }
        std::vector<double> values;
        // Recording stops at the first gap: if the third of four runs is missing, only the first
        // two enter the trace. Recording in point order, not in order of completion, also keeps
        // the run numbers repeatable.
        for (std::size_t i = 0; i < points.size() && rows[i]; ++i)
            values.push_back(Record(std::move(*rows[i])));
        // The runs recorded above stay in the trace, but the search gets no partial batch.
        if (values.size() < points.size())
            return std::nullopt;
        return values;
    }

    // Reports the recorded runs plus those done in the running batch. The best value is that of
    // the recorded runs only, and is empty until one of them has an objective.
    void ShowProgress(std::size_t runningBatchDone) const
    {
        if (!settings_.Progress)
            return;
        std::optional<double> best;
        if (calibration_.Best)
            best = calibration_.Trace[*calibration_.Best].Objective;
        settings_.Progress(static_cast<long>(calibration_.Trace.size() + runningBatchDone), best);
    }

private:
    // Builds the trace row of a fresh run, all but its number, which Record gives it.
    TTraceRow RowOf(const std::vector<double>& values, const TRunResult& result) const
    {
        TTraceRow row;
        row.Values = values;
        row.Status = result.Status;
        row.Message = result.Message;
        for (const TObjectiveTerm& term : settings_.Objective) {
            // The position is used without a check, so each objective term must be among the
            // metric names. CheckCalibration's demand that its symbol be observed belongs to this.
            const auto at = std::find(metricNames_.begin(), metricNames_.end(), term.Name());
            row.Statistics.push_back(result.Metrics[static_cast<std::size_t>(at - metricNames_.begin())]);
        }
        // A failed or timed-out run gets no objective, even if some of its statistics have values.
        if (result.Status == TRunStatus::Ok)
            row.Objective = ObjectiveValue(settings_.Objective, metricNames_, result.Metrics);
        return row;
    }

    // A recorded row stands for this run only when the search asks for the very values it holds.
    static TTraceRow Replayed(const TTraceRow& recorded, const std::vector<double>& values)
    {
        // The comparison is exact, with no tolerance: it relies on the search proposing the same
        // points again and on the journal's numbers reading back as the same doubles.
        if (recorded.Values != values)
            throw EInputError("--resume: run " + std::to_string(recorded.Run) +
                              " of the journal was not asked for by this search: its settings, seed or files differ.");
        return recorded;
    }

    // Appends a row to the trace and returns its loss for the search. Replayed rows come through
    // here too, so Finished is called for them as well as for new runs.
    double Record(TTraceRow row)
    {
        row.Run = static_cast<long>(calibration_.Trace.size()) + 1;
        // Infinity goes to the search only; the row keeps its empty objective.
        const double value = row.Objective.value_or(Infinity);
        // The strict comparison leaves the earliest run as the best among equals. The index is the
        // trace's size because the row is appended further down, so the two steps must stay in
        // this order.
        if (row.Objective && (!calibration_.Best || value < *calibration_.Trace[*calibration_.Best].Objective))
            calibration_.Best = calibration_.Trace.size();
        // Has to come before the row is moved into the trace, which leaves it without its
        // contents.
        if (settings_.Finished)
            settings_.Finished(row);
        calibration_.Trace.push_back(std::move(row));
        return value;
    }

    const TRunInputs& site_;
    const TCalibrationSettings& settings_;
    TCalibration& calibration_;
    // One per factor, in the factors' order, which is also the order of the design's columns.
    std::vector<TSettable> symbols_;
    // In the order of a run's metrics, so that a position found here indexes them.
    std::vector<std::string> metricNames_;
    TKernelOptions kernel_;
};

}  // namespace

// Resolves each factor's name against the model and checks its values, throwing at the first
// fault. The result keeps the factors' order, on which the batch runs and WriteCalibratedParamFile
// rely.
std::vector<TSettable> FactorSymbols(const TModelTables& tables, const std::vector<TFactor>& factors)
{
    std::vector<TSettable> symbols;
    for (const TFactor& factor : factors) {
        const auto target = SettableSymbol(tables, factor.Name);
        if (!target)
            throw EStudyError("--param " + factor.Name + ": " +
                              (LooksLikeDriverChange(factor.Name)
                                   ? UnknownDriverText(tables, factor.Name)
                                   : "'" + factor.Name + "' is no state or parameter symbol of the model."));
        CheckFactorValues(tables, factor, *target);
        symbols.push_back(*target);
    }
    return symbols;
}

void CheckObservedWithinRun(const TModelTables& tables, const TObservations& observations, const std::string& symbol,
                            const std::string& naming)
{
    const auto series = std::find_if(observations.Series.begin(), observations.Series.end(),
                                     [&symbol](const TObservedSeries& s) { return s.Column.Symbol == symbol; });
    if (series == observations.Series.end())
        throw EStudyError(naming + ": " + observations.Source + " holds no observations of " + symbol + ".");
    for (std::size_t i = 0; i < observations.Times.size(); ++i) {
        // One observation that has a value and meets an output record is enough; the others may
        // lie outside the run.
        if (series->Values[i] && AtRecordTime(tables, observations.Times[i]))
            return;
    }
    throw EStudyError(naming + ": no observation of " + symbol + " in " + observations.Source +
                      " falls on an output time of the run (" + FormatShortest(tables.StartTime) + " to " +
                      FormatShortest(tables.StopTime) + " every " + FormatShortest(tables.OutputStep) + ").");
}

void CheckCalibratedFactors(const TModelTables& tables, const std::vector<TFactor>& factors)
{
    if (factors.empty())
        throw EStudyError("No parameter to calibrate: give at least one --param.");
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const TFactor& factor = factors[i];
        // The search moves each factor through a continuous coordinate from 0 to 1, which listed
        // values do not offer.
        if (!factor.IsRange())
            throw EStudyError("--param " + factor.Name + ": calibration needs a range LOW:HIGH, not listed values.");
        for (std::size_t k = 0; k < i; ++k) {
            if (factors[k].Name == factor.Name)
                throw EStudyError("Parameter " + factor.Name + " is given twice.");
        }
    }
    // Called for its exceptions alone: it refuses unknown names and unsuitable values. The symbols
    // are resolved again when the objective is built.
    FactorSymbols(tables, factors);
}

std::optional<TCalibrationMethod> CalibrationMethodFromName(std::string_view name)
{
    if (name == "dds")
        return TCalibrationMethod::Dds;
    if (name == "sce")
        return TCalibrationMethod::Sce;
    return std::nullopt;
}

// Splits at the first colon, then at the first star after it: "STAT:SYMBOL*0.5" gives the
// statistic STAT, the symbol SYMBOL and the weight 0.5. Without a star the term keeps its default
// weight.
TObjectiveTerm ParseObjectiveTerm(std::string_view text, const TModelTables& tables)
{
    const std::string quoted = "Objective '" + std::string(text) + "': ";
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        throw EStudyError(quoted + "expected STAT:SYMBOL or STAT:SYMBOL*WEIGHT.");
    TObjectiveTerm term;
    term.Statistic = std::string(text.substr(0, colon));
    const auto statistics = FitStatisticColumns();
    if (std::none_of(statistics.begin(), statistics.end(),
                     [&term](const TFitStatisticInfo& column) { return term.Statistic == column.Name; }))
        throw EStudyError(quoted + "'" + term.Statistic + "' is not one of " + StatisticNames() + ".");
    std::string_view rest = text.substr(colon + 1);
    const std::size_t star = rest.find('*');
    if (star != std::string_view::npos) {
        const std::string weight(rest.substr(star + 1));
        try {
            term.Weight = StrToFloat(weight);
        } catch (const EConvertError&) {
            // Zero sends text that is no number into the same error as a weight out of range.
            term.Weight = 0;
        }
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(term.Weight > 0) || !std::isfinite(term.Weight))
            throw EStudyError(quoted + "the weight '" + weight + "' is not a number greater than 0.");
        rest = rest.substr(0, star);
    }
    term.Symbol = std::string(rest);
    const std::vector<TOutputColumn> columns = OutputColumns(tables);
    // The first output column is passed over, so its symbol is refused as an objective.
    if (std::none_of(columns.begin() + 1, columns.end(),
                     [&term](const TOutputColumn& column) { return column.Symbol == term.Symbol; }))
        throw EStudyError(quoted + "'" + term.Symbol + "' is no output symbol of the model.");
    return term;
}

// Adds up the weighted losses of the terms; smaller is better and 0 is a perfect fit. A single
// missing statistic leaves the whole objective without a value, so a run cannot win by having
// fewer terms counted.
std::optional<double> ObjectiveValue(const std::vector<TObjectiveTerm>& terms, const std::vector<std::string>& metricNames,
                                     const std::vector<std::optional<double>>& metrics)
{
    double loss = 0;
    for (const TObjectiveTerm& term : terms) {
        const auto at = std::find(metricNames.begin(), metricNames.end(), term.Name());
        if (at == metricNames.end())
            return std::nullopt;
        const std::optional<double>& value = metrics[static_cast<std::size_t>(at - metricNames.begin())];
        if (!value)
            return std::nullopt;
        // An efficiency is best at 1, other statistics at 0 whatever their sign. An efficiency of
        // 0.8 with weight 2 and another statistic of -3 with weight 1 give 2 * 0.2 + 3 = 3.4.
        loss += term.Weight * (IsEfficiency(term.Statistic) ? 1 - *value : std::fabs(*value));
    }
    // A loss beyond the largest double is no value: it counts as the worst.
    if (!std::isfinite(loss))
        return std::nullopt;
    return loss;
}

void CheckCalibration(const TModelTables& tables, const TObservations& observations, const TCalibrationSettings& settings)
{
    if (settings.Objective.empty())
        throw EStudyError("No objective: give at least one --objective STAT:SYMBOL.");
    for (std::size_t i = 0; i < settings.Objective.size(); ++i) {
        const TObjectiveTerm& term = settings.Objective[i];
        for (std::size_t k = 0; k < i; ++k) {
            if (settings.Objective[k].Name() == term.Name())
                throw EStudyError("Objective '" + term.Name() + "' is given twice.");
        }
        CheckObservedWithinRun(tables, observations, term.Symbol, "Objective '" + term.Name() + "'");
    }
    CheckCalibratedFactors(tables, settings.Factors);
    if (settings.Batch < 1)
        throw EStudyError("--batch: at least 1 candidate.");
    // Only a size other than the default is refused, since a default given explicitly looks the
    // same as none given.
    if (settings.Batch != DdsBatchSize && settings.Method != TCalibrationMethod::Dds)
        throw EStudyError("--batch applies to dds only.");
    if (settings.Budget < 1)
        throw EStudyError("--budget: at least 1 run.");
}

TCalibration Calibrate(const TRunInputs& site, const TObservations& observations, const TCalibrationSettings& settings)
{
    TCalibration calibration;
    // The objective writes the trace and the best run straight into the calibration returned
    // below; the search's own result serves only the polishing.
    TCalibrationObjective objective(site, observations, settings, calibration);
    const TBounds unitBox{TPoint(settings.Factors.size(), 0.0), TPoint(settings.Factors.size(), 1.0)};
    TSearchSettings search;
    search.Seed = settings.Seed;
    search.DdsBatch = settings.Batch;
    // A budget of 1000 with polishing leaves 1000 - 200 = 800 runs to the search. The division is
    // whole, so a budget below 5 goes to the search entirely.
    search.Budget = settings.Polish ? settings.Budget - settings.Budget / PolishShareDivisor : settings.Budget;
    const TSearchResult found = settings.Method == TCalibrationMethod::Dds ? SearchDds(objective, unitBox, search)
                                                                           : SearchSce(objective, unitBox, search);
    // Polishing gets whatever the search did not use, not just the share kept for it: if the
    // search ends after 650 of its 800 runs, 350 of the 1000 are left.
    if (settings.Polish && !found.Interrupted)
        Polish(objective, unitBox, found, settings.Budget - found.Evaluations);
    // Read from the stop flag rather than from the search's result, so that a stop during the
    // polishing counts too.
    calibration.Interrupted = settings.Stop && settings.Stop->load();
    // A last report with the final trace, because those made during a batch show the best run from
    // before it.
    objective.ShowProgress(0);
    return calibration;
}

// The column order is shared with TraceLine and with the offsets in ParseTrace, so the three must
// change together. Two factors and one term give run, two factor columns, objective, one
// statistic, status and message, columns 0 to 6.
std::string TraceHeaderLine(const TCalibrationSettings& settings)
{
    std::string text = "run";
    for (const TFactor& factor : settings.Factors)
        text.append(",").append(CsvField(factor.Name));
    text.append(",objective");
    for (const TObjectiveTerm& term : settings.Objective)
        text.append(",").append(CsvField(term.Name()));
    text.append(",status,message\n");
    return text;
}

std::string TraceLine(const TTraceRow& row)
{
    std::string text = std::to_string(row.Run);
    for (const double value : row.Values)
        text.append(",").append(CsvNumber(value));
    text.append(",").append(CsvNumber(row.Objective));
    for (const std::optional<double>& statistic : row.Statistics)
        text.append(",").append(CsvNumber(statistic));
    text.append(",").append(StatusName(row.Status)).append(",").append(CsvMessage(row.Message)).append("\n");
    return text;
}

std::string TraceText(const TCalibrationSettings& settings, const TCalibration& calibration)
{
    std::string text = TraceHeaderLine(settings);
    for (const TTraceRow& row : calibration.Trace)
        text += TraceLine(row);
    return text;
}

// Reads a trace back as rows for the settings' Recorded. The settings fix the expected columns, so
// a trace of other factors or objective terms is refused at its header.
std::vector<TTraceRow> ParseTrace(std::string_view text, const std::string& source, const TCalibrationSettings& settings)
{
    try {
        const TCsvTable table = TCsvTable::Parse(text, source);
        // The expected header goes through the same CSV reader, so names are compared as fields,
        // however they are quoted.
        const TCsvTable expected = TCsvTable::Parse(TraceHeaderLine(settings), source);
        if (table.Header().Fields != expected.Header().Fields)
            table.Fail(table.Header().Line, "not the trace of this search's parameters and objective.");
        const std::size_t factors = settings.Factors.size();
        const std::size_t terms = settings.Objective.size();
        // An empty cell is a missing value, not a fault; the factor values, in contrast, must be
        // numbers.
        const auto optionalNumber = [&table](const TCsvRecord& r, std::size_t c) {
            return r.Fields[c].empty() ? std::nullopt : std::optional<double>(table.Number(r, c));
        };
        std::vector<TTraceRow> rows;
        for (const TCsvRecord& r : table.Records()) {
            TTraceRow row;
            row.Run = table.RunNumber(r, 0);
            // Runs must count 1, 2, 3 without a gap, because Evaluate finds the row of a run by
            // its position.
            if (row.Run != static_cast<long>(rows.size()) + 1)
                table.Fail(r, 0, "expected run " + std::to_string(rows.size() + 1) + ".");
            for (std::size_t j = 0; j < factors; ++j)
                row.Values.push_back(table.Number(r, 1 + j));
            row.Objective = optionalNumber(r, 1 + factors);
            for (std::size_t k = 0; k < terms; ++k)
                row.Statistics.push_back(optionalNumber(r, 2 + factors + k));
            const std::string& status = r.Fields[2 + factors + terms];
            if (status == StatusName(TRunStatus::Ok))
                row.Status = TRunStatus::Ok;
            else if (status == StatusName(TRunStatus::Timeout))
                row.Status = TRunStatus::Timeout;
            else if (status == StatusName(TRunStatus::Error))
                row.Status = TRunStatus::Error;
            else
                table.Fail(r, 2 + factors + terms, "'" + status + "' is not a status (ok, error or timeout).");
            row.Message = r.Fields[3 + factors + terms];
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const ECsvError& e) {
        // Callers see one kind of error for a bad journal, with the CSV reader's message kept.
        throw EInputError(e.Message());
    }
}

// Writes the site's parameters and states with the row's factor values put in. The row must hold
// one value per factor, in the settings' order.
void WriteCalibratedParamFile(const TRunInputs& site, const TCalibrationSettings& settings, const TTraceRow& row,
                              const std::string& fileName)
{
    // A copy, so that the site's own tables stay as they were.
    TModelTables tables = site.Tables;
    const std::vector<TSettable> symbols = FactorSymbols(tables, settings.Factors);
    for (std::size_t j = 0; j < symbols.size(); ++j) {
        // A factor that changes a driver has no parameter or state to set, so its value does not
        // reach the file.
        if (!symbols[j].ChangesDriver())
            SymbolValue(tables, symbols[j].Symbol) = row.Values[j];
    }
    const TModelDef& def = tables.ModelDef;
    WriteParamFile(tables, fileName, def.ParamCount, tables.Params, def.StateCount, tables.States);
}

std::string CalibrationSummary(const TCalibrationSettings& settings, const TCalibration& calibration)
{
    const std::string runs = std::to_string(calibration.Trace.size());
    if (!calibration.Best)
        return "None of " + runs + " runs has a value of the objective.\n";
    // Record marks only a run with an objective as the best, so the objective can be read below
    // without a check.
    const TTraceRow& best = calibration.Trace[*calibration.Best];
    std::vector<std::pair<std::string, std::string>> lines;
    for (std::size_t j = 0; j < settings.Factors.size(); ++j)
        lines.emplace_back(settings.Factors[j].Name, FormatGeneral(best.Values[j], 6));
    for (std::size_t k = 0; k < settings.Objective.size(); ++k)
        lines.emplace_back(settings.Objective[k].Name(),
                           best.Statistics[k] ? FormatGeneral(*best.Statistics[k], 6) : NotDefinedText);
    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, line.first.size());
    std::string text = "Best of " + runs + " runs: run " + std::to_string(best.Run) + ", objective " +
                       FormatGeneral(*best.Objective, 6) + "\n";
    // Pads each name to the longest plus two spaces: with a width of 8, a name of 3 letters is
    // followed by 7 spaces.
    for (const auto& [name, value] : lines)
        text += "  " + name + std::string(width - name.size() + 2, ' ') + value + "\n";
    return text;
}
