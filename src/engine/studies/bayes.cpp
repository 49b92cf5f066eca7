/*
 * Estimates model parameters by Markov chain sampling and turns the draws into summaries, CSV text
 * and predictive bands. SamplePosterior lets the sampler propose points in the unit box, which a
 * scorer turns into parameter values, runs on worker threads and rates by their likelihood. The
 * generations that result stay in unit coordinates, and the functions that report them map each
 * point back with FactorValue and share one rule for the burn-in. Runs can be written to a
 * journal; once parsed and put in the settings' Recorded, they are replayed in place of new runs
 * if the sampler asks for the same values.
 */
#include "engine/studies/bayes.h"

#include "engine/core/numtext.h"
#include "engine/core/rounded.h"
#include "engine/files/csv.h"
#include "engine/files/outputrecord.h"
#include "engine/studies/band.h"
#include "engine/studies/batch.h"
#include "engine/studies/calibration.h"
#include "engine/studies/kernel.h"
#include "engine/studies/sampling/analysis/bootstrap.h"
#include "engine/studies/sampling/random.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// The score of a point whose run failed or has no finite likelihood: as a negative log likelihood
// it means a likelihood of zero.
constexpr double Infinity = std::numeric_limits<double>::infinity();
// The order matters: the headings of the summary's CSV and table name these five levels in this
// sequence.
constexpr double QuantileLevels[5] = {0.025, 0.25, 0.5, 0.75, 0.975};

// Each series' place among the observed outputs.
std::vector<std::size_t> SeriesPlaces(const std::vector<TErrorModel>& series, const TObservations& observations)
{
    std::vector<std::size_t> places;
    for (const TErrorModel& error : series) {
        const auto found = std::find_if(observations.Series.begin(), observations.Series.end(),
                                        [&error](const TObservedSeries& s) { return s.Column.Symbol == error.Symbol; });
        // A symbol that is not observed gets the place one past the last series, which
        // LogLikelihood turns into no value when it finds no residual sum there.
        places.push_back(static_cast<std::size_t>(found - observations.Series.begin()));
    }
    return places;
}

// Scores points of the unit box by -log likelihood, each as one run on a worker thread taking the
// next point as it finishes, as modelsweep runs a design. Runs the sampler recorded before are
// replayed, not run.
class TPosteriorScorer : public TPointScorer {
public:
    // The site, observations and settings are kept by reference, and recorded_ points into
    // settings.Recorded, so all of them must outlive the scorer unchanged.
    TPosteriorScorer(const TRunInputs& site, const TObservations& observations, const TBayesSettings& settings)
        : site_(site), observations_(observations), settings_(settings),
          symbols_(FactorSymbols(site.Tables, settings.Factors))
    {
        kernel_.Observations = &observations;
        // Makes each run hand back, per observed series, the count and the sum of squares that
        // LogLikelihood works from.
        kernel_.ResidualSums = true;
        kernel_.Stop = settings.Stop;
        kernel_.TimeLimit = settings.TimeLimit;
        for (const TRecordedRun& run : settings.Recorded)
            recorded_.emplace(run.Run, &run);
        // No more threads than chains are started: 8 jobs and 3 chains give 3 threads. They start
        // in the constructor's body, when the members they use are ready.
        const unsigned threads = JobCount(settings.Jobs, settings.Chains);
        for (unsigned j = 0; j < threads; ++j) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                // Out of threads or of memory for their stacks: the ones started do the work.
                if (workers_.empty())
                    throw;
                break;
            }
        }
    }

    ~TPosteriorScorer() override
    {
        {
            // The flag is set under the mutex, so that a worker that has just tested it and is
            // about to sleep cannot miss the wake-up. Waiting points are dropped, while runs in
            // progress end before the threads are joined.
            const std::lock_guard lock(mutex_);
            closing_ = true;
            waiting_.clear();
        }
        taken_.notify_all();
    }

    // Tickets count from 0 and run numbers from 1; Next takes the 1 off again. A recorded run goes
    // straight to replayed_ and never reaches a worker.
    void Start(std::size_t ticket, const TPoint& point) override
    {
        TTask task{static_cast<long>(ticket) + 1, FactorValues(settings_.Factors, point), std::nullopt};
        if (const auto recorded = recorded_.find(task.Run); recorded != recorded_.end()) {
            replayed_.push_back(Replayed(*recorded->second, task.Values));
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(task));
        }
        taken_.notify_one();
    }

    // Gives the ticket and score of one ended run, replayed ones first and new ones in the order
    // they end. The caller must have a started point still to collect, or the wait does not end.
    // No value means that a run was stopped, and the sampler gets no score for it.
    std::optional<std::pair<std::size_t, double>> Next() override
    {
        TRecordedRun run;
        if (!replayed_.empty()) {
            run = std::move(replayed_.front());
            replayed_.pop_front();
        } else {
            TTask task;
            {
                std::unique_lock lock(mutex_);
                ended_.wait(lock, [this] { return !done_.empty(); });
                task = std::move(done_.front());
                done_.pop_front();
            }
            if (!task.Result)
                return std::nullopt;
            run = {task.Run, std::move(task.Values), std::nullopt};
            // The likelihood is worked out here on the caller's thread, not by the workers. A run
            // that did not end Ok keeps an empty LogLikelihood.
            if (task.Result->Status == TRunStatus::Ok)
                run.LogLikelihood = LogLikelihood(settings_.Series, observations_, task.Result->Residuals);
            if (run.LogLikelihood && !std::isfinite(*run.LogLikelihood))
                run.LogLikelihood.reset();
            // Only new runs are reported; a replayed one takes the other branch, so it is not
            // reported a second time.
            if (settings_.Finished)
                settings_.Finished(run);
        }
        // Run 7 with a log likelihood of -12.5 gives ticket 6 and score 12.5, so a lower score is
        // a better fit.
        return std::pair(static_cast<std::size_t>(run.Run - 1), run.LogLikelihood ? -*run.LogLikelihood : Infinity);
    }

private:
    // A point on its way from waiting_ through a worker to done_. Result stays empty until the
    // kernel has returned, and also afterwards if the run was stopped.
    struct TTask {
        long Run = 0;
        std::vector<double> Values;
        std::optional<TRunResult> Result;
    };

    // Each worker loops here until the scorer closes. The mutex is held only to take a task and to
    // hand it back, so the model runs themselves go on side by side.
    void Work()
    {
        for (;;) {
            TTask task;
            {
                std::unique_lock lock(mutex_);
                taken_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
                // Tested before the queue is touched, because the wait also ends on closing, when
                // the queue is empty.
                if (closing_)
                    return;
                task = std::move(waiting_.front());
                waiting_.pop_front();
            }
            std::vector<TOverride> overrides(symbols_.size());
            for (std::size_t j = 0; j < symbols_.size(); ++j)
                overrides[j] = {symbols_[j], task.Values[j]};
            task.Result = RunKernel(site_, overrides, kernel_, "");
            {
                const std::lock_guard lock(mutex_);
                done_.push_back(std::move(task));
            }
            ended_.notify_one();
        }
    }

    // A recorded run stands for this one only when the sampler asks for the very values it holds.
    static TRecordedRun Replayed(const TRecordedRun& recorded, const std::vector<double>& values)
    {
        // The values are compared exactly, without a tolerance, so the journal has to give back
        // the very numbers the sampler arrives at again. One that differs would put a wrong
        // likelihood into the chain.
        if (recorded.Values != values)
            throw EInputError("--resume: run " + std::to_string(recorded.Run) +
                              " of the journal was not asked for by this sampler: its settings, seed or files differ.");
        return recorded;
    }

    const TRunInputs& site_;
    const TObservations& observations_;
    const TBayesSettings& settings_;
    std::vector<TSettable> symbols_;
    TKernelOptions kernel_;
    std::unordered_map<long, const TRecordedRun*> recorded_;
    // Used only by Start and Next on the sampler's thread, so it needs no lock.
    std::deque<TRecordedRun> replayed_;
    // Guards closing_, waiting_ and done_, which the workers and the sampler's thread share.
    std::mutex mutex_;
    std::condition_variable taken_;  // a point waits, or the scorer closes
    std::condition_variable ended_;  // a run ended
    bool closing_ = false;
    std::deque<TTask> waiting_;
    std::deque<TTask> done_;
    // Last, so that they are joined before anything they use goes.
    std::vector<std::jthread> workers_;
};

std::string Padded(const std::string& text, std::size_t width)
{
    // Pads on the left, for columns aligned to the right. The comparison comes first because the
    // unsigned difference would wrap for a text wider than the column; such a text is returned as
    // it is.
    std::string padded(width > text.size() ? width - text.size() : 0, ' ');
    return padded.append(text);
}

}  // namespace

// Splits at the first equals sign: "A=0.5" gives the symbol A and 0.5. The sign and size of the
// number are not tested here but in CheckedSigma.
std::pair<std::string, double> ParseSigma(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw EStudyError("--sigma " + text + ": expected SYMBOL=VALUE.");
    const std::string symbol = text.substr(0, equals);
    double sigma = 0;
    try {
        sigma = StrToFloat(text.substr(equals + 1));
    } catch (const EConvertError& e) {
        throw EStudyError("--sigma " + symbol + ": " + e.Message());
    }
    return {symbol, sigma};
}

double CheckedSigma(const std::string& naming, double sigma)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well.
    if (!(sigma > 0) || !std::isfinite(sigma))
        throw EStudyError(naming + ": the standard deviation must be a number above 0.");
    return sigma;
}

// The series must be in the settings already. Setting Sigma moves the series from the
// unknown-error branch of LogLikelihood to the known-error one.
void SetKnownSigma(TBayesSettings& settings, const std::string& symbol, double sigma)
{
    const auto series = std::find_if(settings.Series.begin(), settings.Series.end(),
                                     [&symbol](const TErrorModel& error) { return error.Symbol == symbol; });
    if (series == settings.Series.end())
        throw EStudyError("--sigma " + symbol + ": " + symbol + " is not among the --series.");
    series->Sigma = CheckedSigma("--sigma " + symbol, sigma);
}

// Sums the log likelihoods of the series, taking errors as independent and normal. One series
// without residuals, or without a usable sum, leaves the whole point without a value.
std::optional<double> LogLikelihood(const std::vector<TErrorModel>& series, const TObservations& observations,
                                    const std::vector<TResidualSum>& sums)
{
    const std::vector<std::size_t> places = SeriesPlaces(series, observations);
    double sum = 0;
    for (std::size_t s = 0; s < series.size(); ++s) {
        if (places[s] >= sums.size() || sums[places[s]].n == 0)
            return std::nullopt;
        // Held as a double, so that -n / 2 below keeps its half for an odd count.
        const double n = sums[places[s]].n;
        const double squares = sums[places[s]].SumOfSquares;
        if (const std::optional<double> sigma = series[s].Sigma) {
            // The full normal density: 4 residuals with squares summing to 2 and a sigma of 1 give
            // -2 ln(2 pi) - 1, about -4.68.
            sum += -n / 2 * rounded::Log(2 * std::numbers::pi * *sigma * *sigma) - squares / (2 * *sigma * *sigma);
        } else {
            // A sum of 0 would make the logarithm infinite, and this one point would then beat all
            // others; NaN is refused by the same test.
            if (!(squares > 0))
                return std::nullopt;
            // With sigma unknown, this is the normal likelihood integrated over sigma under a
            // prior of 1/sigma, constants left out. Four residuals with squares summing to 2 give
            // -2 ln 2, about -1.39.
            sum += -n / 2 * rounded::Log(squares);
        }
    }
    return sum;
}

// The log density of the prior in the parameters' own units. The scorer leaves it out, as the
// sampler works in the unit box; it is added only where the draws are written.
double LogPrior(const std::vector<TFactor>& factors, const TPoint& unit)
{
    double sum = 0;
    for (std::size_t j = 0; j < factors.size(); ++j) {
        const TFactor& factor = factors[j];
        // A log factor has the density 1 / (x ln(High/Low)): between 1 and 100, x = 10 gives -ln
        // 10 - ln(ln 100), about -3.83. A plain range from 2 to 6 gives -ln 4, about -1.39,
        // wherever the point lies.
        if (factor.Log)
            sum -= rounded::Log(FactorValue(factor, unit[j])) + rounded::Log(rounded::Log(factor.High / factor.Low));
        else
            sum -= rounded::Log(factor.High - factor.Low);
    }
    return sum;
}

void CheckBayes(const TModelTables& tables, const TObservations& observations, const TBayesSettings& settings)
{
    CheckCalibratedFactors(tables, settings.Factors);
    if (settings.Series.empty())
        throw EStudyError("No series: give at least one --series SYMBOL of the observations.");
    for (std::size_t i = 0; i < settings.Series.size(); ++i) {
        const std::string& symbol = settings.Series[i].Symbol;
        // A series given twice would count its residuals twice in the likelihood and make the
        // posterior too narrow.
        for (std::size_t k = 0; k < i; ++k) {
            if (settings.Series[k].Symbol == symbol)
                throw EStudyError("Series " + symbol + " is given twice.");
        }
        CheckObservedWithinRun(tables, observations, symbol, "--series " + symbol);
    }
    if (settings.Chains < McmcDefaultChains)
        throw EStudyError("--chains: at least " + std::to_string(McmcDefaultChains) + " chains.");
    // The first generation always counts as burn-in, so a second is needed for any draw to be
    // left.
    if (settings.Budget < 2 * static_cast<long>(settings.Chains))
        throw EStudyError("--budget: at least two generations of " + std::to_string(settings.Chains) + " runs.");
    // The negated form also refuses NaN. A share of 1 would leave no draws.
    if (!(settings.BurnIn >= 0 && settings.BurnIn < 1))
        throw EStudyError("--burn-in: a share of the generations, at least 0 and below 1.");
}

TMcmcResult SamplePosterior(const TRunInputs& site, const TObservations& observations, const TBayesSettings& settings)
{
    // The scorer lives for this call only: on return, or when an exception passes through, its
    // destructor closes the queue and joins the workers.
    TPosteriorScorer scorer(site, observations, settings);
    TMcmcSettings mcmc;
    // One axis of the unit box for each factor, in the order of settings.Factors; the code that
    // reads the points relies on the same order.
    mcmc.Dimension = settings.Factors.size();
    mcmc.Chains = settings.Chains;
    mcmc.Budget = settings.Budget;
    mcmc.Seed = settings.Seed;
    return SampleDreamZs(scorer, mcmc, settings.Progress);
}

// Rounds the share up and keeps it between one generation and all of them. A share of 0.5 of 5
// generations burns 3, a share of 0 of 10 burns 1, and with no generations the answer is 0.
std::size_t BurnInGenerations(const TBayesSettings& settings, std::size_t generations)
{
    const auto burnt = static_cast<std::size_t>(std::ceil(settings.BurnIn * static_cast<double>(generations)));
    return std::min(generations, std::max<std::size_t>(1, burnt));
}

// One row per factor over the generations after the burn-in, or no rows if none are left. Draws
// without a finite density are not filtered out here, unlike in PosteriorDraws.
std::vector<TParameterSummary> SummarisePosterior(const TBayesSettings& settings, const TMcmcResult& result)
{
    std::vector<TParameterSummary> summary;
    const std::size_t first = BurnInGenerations(settings, result.Generations.size());
    if (first >= result.Generations.size())
        return summary;
    for (std::size_t j = 0; j < settings.Factors.size(); ++j) {
        // The values are kept twice: by chain in the order drawn, for R-hat and the effective
        // sample size, and pooled in all, which Quantile reorders.
        std::vector<std::vector<double>> chains(settings.Chains);
        std::vector<double> all;
        for (std::size_t g = first; g < result.Generations.size(); ++g) {
            for (std::size_t c = 0; c < settings.Chains; ++c) {
                const double value = FactorValue(settings.Factors[j], result.Generations[g].Points[c][j]);
                chains[c].push_back(value);
                all.push_back(value);
            }
        }
        TParameterSummary row;
        row.Name = settings.Factors[j].Name;
        row.Mean = Mean(all);
        row.Sd = all.size() > 1 ? StandardDeviation(all) : 0.0;
        for (std::size_t q = 0; q < std::size(QuantileLevels); ++q)
            row.Quantiles[q] = Quantile(all, QuantileLevels[q]);
        // Split R-hat halves each chain, and four draws are the fewest that leave two in each half
        // for a variance. Below that both fields stay empty.
        if (chains.front().size() >= 4) {
            row.Rhat = SplitRhat(chains);
            row.Ess = EffectiveSampleSize(chains);
        }
        // A factor without a proposal keeps an empty acceptance, which avoids a division by zero.
        if (result.Proposed[j] > 0)
            row.Acceptance = static_cast<double>(result.Accepted[j]) / static_cast<double>(result.Proposed[j]);
        summary.push_back(std::move(row));
    }
    return summary;
}

// Needs at least one generation, as the count less one is unsigned and would wrap at zero. The
// first generation is number 0.
std::string McmcProgressNote(const TBayesSettings& settings, const TMcmcResult& result)
{
    long proposed = 0;
    long accepted = 0;
    for (std::size_t j = 0; j < result.Proposed.size(); ++j) {
        proposed += result.Proposed[j];
        accepted += result.Accepted[j];
    }
    std::string note = "generation " + std::to_string(result.Generations.size() - 1);
    if (proposed > 0)
        note += ", acceptance " + FormatGeneral(static_cast<double>(accepted) / static_cast<double>(proposed), 3);
    std::optional<double> largest;
    // The largest R-hat belongs to the parameter whose chains agree least. Finding it summarises
    // all the draws again, so the cost of a note grows with the run.
    for (const TParameterSummary& row : SummarisePosterior(settings, result))
        if (row.Rhat && (!largest || *row.Rhat > *largest))
            largest = row.Rhat;
    if (largest)
        note += ", largest R-hat " + FormatGeneral(*largest, 4);
    return note;
}

const std::string& TMcmcProgressNotes::operator()(const TMcmcResult& result)
{
    const auto now = std::chrono::steady_clock::now();
    // The note is made anew at most once a second, because it goes over all draws; calls in
    // between get the last one. The returned reference is to a member whose text a later call
    // replaces.
    if (now - noted_ >= std::chrono::seconds(1)) {
        note_ = McmcProgressNote(settings_, result);
        noted_ = now;
    }
    return note_;
}

// One line per chain and generation, the burn-in included but flagged. Chains count from 1 and
// generations from 0, and the parameters are written as values, not as unit coordinates.
std::string DrawsCsvText(const TBayesSettings& settings, const TMcmcResult& result)
{
    std::string text = "chain,generation";
    for (const TFactor& factor : settings.Factors)
        text.append(",").append(CsvField(factor.Name));
    text += ",log_likelihood,log_posterior,burn_in\n";
    const std::size_t burnt = BurnInGenerations(settings, result.Generations.size());
    for (std::size_t g = 0; g < result.Generations.size(); ++g) {
        const TMcmcGeneration& generation = result.Generations[g];
        for (std::size_t c = 0; c < generation.Points.size(); ++c) {
            text.append(std::to_string(c + 1)).append(",").append(std::to_string(g));
            for (std::size_t j = 0; j < settings.Factors.size(); ++j)
                text.append(",").append(CsvNumber(FactorValue(settings.Factors[j], generation.Points[c][j])));
            const double logLikelihood = generation.LogDensities[c];
            // A point without a finite likelihood is still written, with no value for the
            // likelihood and the posterior. ReadPosteriorDraws knows such a row by its missing
            // likelihood.
            const bool valued = std::isfinite(logLikelihood);
            text.append(",").append(CsvNumber(valued ? std::optional(logLikelihood) : std::nullopt));
            const std::optional<double> logPosterior =
                valued ? std::optional(logLikelihood + LogPrior(settings.Factors, generation.Points[c])) : std::nullopt;
            text.append(",").append(CsvNumber(logPosterior));
            // With 5 generations and a burn-in share of 0.5, generations 0 to 2 get a 1 and the
            // rest a 0.
            text += g < burnt ? ",1\n" : ",0\n";
        }
    }
    return text;
}

std::string SummaryCsvText(const std::vector<TParameterSummary>& summary)
{
    std::string text = "parameter,mean,sd,q2.5,q25,q50,q75,q97.5,rhat,ess,acceptance\n";
    for (const TParameterSummary& row : summary) {
        text.append(CsvField(row.Name)).append(",").append(CsvNumber(row.Mean)).append(",").append(CsvNumber(row.Sd));
        for (const double quantile : row.Quantiles)
            text.append(",").append(CsvNumber(quantile));
        // The order in this list has to follow the last three headings.
        for (const std::optional<double> value : {row.Rhat, row.Ess, row.Acceptance})
            text.append(",").append(CsvNumber(value));
        text.append("\n");
    }
    return text;
}

std::string SummaryTableText(const std::vector<TParameterSummary>& summary)
{
    const std::vector<std::string> headings = {"parameter", "mean", "sd",   "2.5%", "25%",       "50%",
                                               "75%",       "97.5%", "R-hat", "ESS", "acceptance"};
    std::vector<std::vector<std::string>> rows;
    const auto number = [](std::optional<double> value, int digits) {
        return value ? FormatGeneral(*value, digits) : std::string("-");
    };
    for (const TParameterSummary& row : summary) {
        // Each row must hold one cell for every heading, in the same order, because the widths
        // below are looked up by the heading's index.
        std::vector<std::string> cells = {row.Name, number(row.Mean, 6), number(row.Sd, 6)};
        for (const double quantile : row.Quantiles)
            cells.push_back(number(quantile, 6));
        cells.push_back(number(row.Rhat, 4));
        cells.push_back(row.Ess ? std::to_string(static_cast<long>(std::lround(*row.Ess))) : "-");
        cells.push_back(number(row.Acceptance, 3));
        rows.push_back(std::move(cells));
    }
    // The widths are settled over all rows before a line is written; the heading sets the least
    // width of its column.
    std::vector<std::size_t> widths;
    for (std::size_t k = 0; k < headings.size(); ++k) {
        std::size_t width = headings[k].size();
        for (const auto& row : rows)
            width = std::max(width, row[k].size());
        widths.push_back(width);
    }
    std::string text;
    const auto line = [&](const std::vector<std::string>& cells) {
        // The first column is filled up on the right and the others on the left, so that names
        // line up at their start and numbers at their end.
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (k == 0)
                text.append(cells[k]).append(widths[k] - cells[k].size(), ' ');
            else
                text.append("  ").append(Padded(cells[k], widths[k]));
        text += "\n";
    };
    line(headings);
    for (const auto& row : rows)
        line(row);
    return text;
}

TPosteriorDraws ReadPosteriorDraws(const std::string& fileName)
{
    const TCsvTable table = TCsvTable::Read(fileName);
    const std::vector<std::string>& header = table.Header().Fields;
    const std::size_t count = header.size();
    // Five fixed columns and at least one parameter make six. The size is tested first, so that
    // the indices counted from the end cannot wrap.
    if (count < 6 || header[0] != "chain" || header[1] != "generation" || header[count - 3] != "log_likelihood" ||
        header[count - 2] != "log_posterior" || header[count - 1] != "burn_in")
        table.Fail(table.Header().Line, "not a draws file of modelsweep mcmc (chain,generation, the parameters, "
                                        "log_likelihood,log_posterior,burn_in).");
    TPosteriorDraws draws;
    draws.Names.assign(header.begin() + 2, header.end() - 3);
    for (const TCsvRecord& record : table.Records()) {
        // Leaves out the rows DrawsCsvText flagged as burn-in and those without a likelihood, so
        // the rows kept are those PosteriorDraws would choose from the result itself.
        if (record.Fields[count - 1] == "1" || IsMissingCell(record.Fields[count - 3]))
            continue;
        std::vector<double> values;
        // The parameters stand between the two leading and the three closing columns, in the order
        // of Names.
        for (std::size_t j = 2; j < count - 3; ++j)
            values.push_back(table.Number(record, j));
        draws.Rows.push_back(std::move(values));
    }
    if (draws.Rows.empty())
        throw EStudyError(fileName + ": no draw after the burn-in.");
    return draws;
}

// Takes the draws straight from the sampler's result instead of a file. With none left the rows
// are empty, where ReadPosteriorDraws raises an error.
TPosteriorDraws PosteriorDraws(const TBayesSettings& settings, const TMcmcResult& result)
{
    TPosteriorDraws draws;
    for (const TFactor& factor : settings.Factors)
        draws.Names.push_back(factor.Name);
    for (std::size_t g = BurnInGenerations(settings, result.Generations.size()); g < result.Generations.size(); ++g) {
        const TMcmcGeneration& generation = result.Generations[g];
        for (std::size_t c = 0; c < generation.Points.size(); ++c) {
            if (!std::isfinite(generation.LogDensities[c]))
                continue;
            std::vector<double> values;
            for (std::size_t j = 0; j < settings.Factors.size(); ++j)
                values.push_back(FactorValue(settings.Factors[j], generation.Points[c][j]));
            draws.Rows.push_back(std::move(values));
        }
    }
    return draws;
}

// Runs the model again for a selection of draws, adds observation error to each series if asked,
// and takes the band over the runs that ended Ok.
TBand PredictiveBand(const TRunInputs& site, const TPosteriorDraws& draws, const TObservations* observations,
                     const TPredictSettings& settings, const std::string& drawsName)
{
    const std::vector<TOutputColumn> outputs = OutputColumns(site.Tables);
    const auto output = std::find_if(outputs.begin(), outputs.end(),
                                     [&settings](const TOutputColumn& column) { return column.Symbol == settings.Symbol; });
    if (output == outputs.end())
        throw EStudyError("--series: '" + settings.Symbol + "' is no output symbol of the model.");
    // A given sigma is used as it is. Without one, each run gets a sigma drawn from its own
    // residuals, which is why observations of the symbol are then required.
    const bool drawSigma = settings.Noise && !settings.Sigma;
    std::size_t place = 0;
    if (drawSigma) {
        const auto observed = observations ? std::find_if(observations->Series.begin(), observations->Series.end(),
                                                          [&settings](const TObservedSeries& s) {
                                                              return s.Column.Symbol == settings.Symbol;
                                                          })
                                           : std::vector<TObservedSeries>::const_iterator();
        if (!observations || observed == observations->Series.end())
            throw EStudyError("--noise: the error of " + settings.Symbol + " needs --sigma " + settings.Symbol +
                              "=VALUE or --observed with observations of " + settings.Symbol + ".");
        place = static_cast<std::size_t>(observed - observations->Series.begin());
    }
    TDesign design;
    design.Names = draws.Names;
    const std::size_t total = draws.Rows.size();
    // At least one draw, and no more than there are, so the indices below are all different;
    // without any draws the count is 0.
    const std::size_t count = std::min(total, std::max<std::size_t>(1, settings.Draws));
    for (std::size_t k = 0; k < count; ++k) {
        TDesignRun run;
        run.Run = static_cast<long>(k) + 1;
        // Spreads the picks evenly over the draws: 4 out of 10 take rows 0, 2, 5 and 7.
        // Multiplying before dividing matters, as a step of 10 / 4 = 2 would never reach the last
        // rows.
        run.Values = draws.Rows[k * total / count];
        design.Runs.push_back(std::move(run));
    }
    std::vector<TSettable> columns;
    // Errors about the columns are raised again as EStudyError, the type this function uses for
    // its own checks.
    try {
        columns = DesignColumns(site.Tables, design, drawsName);
    } catch (const Exception& e) {
        throw EStudyError(e.Message());
    }
    const TBatchInputs sites = OneSiteInputs(site, count);
    TBatchOptions options;
    options.Jobs = settings.Jobs;
    options.Kernel.TimeLimit = settings.TimeLimit;
    options.Kernel.Stop = settings.Stop;
    // The residual sums are asked for only when a sigma has to be drawn from them.
    if (drawSigma) {
        options.Kernel.Observations = observations;
        options.Kernel.ResidualSums = true;
    }
    options.Progress = settings.Progress;
    std::vector<TRunSeries> series;
    options.SeriesColumn = output->Index;
    options.Series = &series;
    const std::vector<std::optional<TRunResult>> results = RunBatch(design, columns, sites, options);
    if (settings.Noise) {
        // Drawn on this thread in row order: the band depends on the seed only.
        TRandom random(settings.Seed);
        for (std::size_t k = 0; k < count; ++k) {
            // A run without an Ok result takes no random numbers. It has no part in the band
            // either, as MakeBand leaves it out.
            if (!results[k] || results[k]->Status != TRunStatus::Ok)
                continue;
            double sigma = settings.Sigma.value_or(0);
            if (drawSigma) {
                const TResidualSum& sum = results[k]->Residuals[place];
                // A sum of n squared standard normals is a chi-squared draw with n degrees of
                // freedom, and sigma squared is the sum of squares divided by it. This matches
                // LogLikelihood's treatment of an unknown sigma. A sum of squares of 8 and a draw
                // of 4 give a sigma of about 1.41.
                double chiSquared = 0;
                for (int i = 0; i < sum.n; ++i) {
                    const double normal = random.Normal();
                    chiSquared += normal * normal;
                }
                // Without residuals sigma is 0, and the run's series stays as the model gave it.
                sigma = sum.n > 0 && chiSquared > 0 ? std::sqrt(sum.SumOfSquares / chiSquared) : 0;
            }
            // One sigma holds for the whole run, but every record gets an error of its own.
            for (double& value : series[k].Values)
                value += sigma * random.Normal();
        }
    }
    // The outer level 0.025 makes the outer range 2.5-97.5%.
    return MakeBand(results, series, 0.025);
}

// A comment line and a column line that together identify the sampler, for example "# modelsweep
// mcmc: chains 3, seed 1, series A=0.5 B". Known sigmas are part of it because they change the
// likelihood. Budget and burn-in are not, so a journal is not refused when those differ.
std::string McmcJournalHeader(const TBayesSettings& settings)
{
    std::string text = "# modelsweep mcmc: chains ";
    text.append(std::to_string(settings.Chains)).append(", seed ").append(std::to_string(settings.Seed));
    text.append(", series");
    for (const TErrorModel& series : settings.Series) {
        text.append(" ").append(series.Symbol);
        if (series.Sigma)
            text.append("=").append(FormatShortest(*series.Sigma));
    }
    text.append("\nrun");
    for (const TFactor& factor : settings.Factors)
        text.append(",").append(CsvField(FactorText(factor)));
    return text.append(",log_likelihood\n");
}

// The fields follow the header's order: the run number, one value per factor, then the log
// likelihood. ParseMcmcJournal takes an empty last field for a run without one.
std::string McmcJournalLine(const TRecordedRun& run)
{
    std::string text = std::to_string(run.Run);
    for (const double value : run.Values)
        text.append(",").append(CsvNumber(value));
    text.append(",").append(CsvNumber(run.LogLikelihood));
    return text.append("\n");
}

std::vector<TRecordedRun> ParseMcmcJournal(std::string_view text, const std::string& source,
                                           const TBayesSettings& settings)
{
    try {
        const TCsvTable table = TCsvTable::Parse(text, source);
        // The expected header goes through the same parser as the journal, so that quoting and
        // splitting treat both alike and the fields can be compared directly.
        const TCsvTable expected = TCsvTable::Parse(McmcJournalHeader(settings), source);
        const bool sameComments = table.Comments().size() == 1 &&
                                  table.Comments()[0].Fields == expected.Comments()[0].Fields;
        if (!sameComments || table.Header().Fields != expected.Header().Fields)
            table.Fail(table.Header().Line, "not the journal of this sampler's parameters, series, chains and seed.");
        const std::size_t factors = settings.Factors.size();
        std::vector<TRecordedRun> runs;
        std::unordered_set<long> seen;
        for (const TCsvRecord& record : table.Records()) {
            TRecordedRun run;
            run.Run = table.RunNumber(record, 0);
            // The scorer looks recorded runs up by number and would keep only the first of two, so
            // a repeated number is refused here.
            if (!seen.insert(run.Run).second)
                table.Fail(record, 0, "run " + std::to_string(run.Run) + " appears twice.");
            for (std::size_t j = 0; j < factors; ++j)
                run.Values.push_back(table.Number(record, 1 + j));
            // An empty field leaves LogLikelihood unset, and on replay the run scores infinity, as
            // it did when it was new.
            if (!record.Fields[1 + factors].empty())
                run.LogLikelihood = table.Number(record, 1 + factors);
            runs.push_back(std::move(run));
        }
        return runs;
    } catch (const ECsvError& e) {
        throw EInputError(e.Message());
    }
}
