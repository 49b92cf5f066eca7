// Bayesian calibration of a site: the posterior of its factors (uniform priors on their ranges,
// log-uniform with :log) given observations with independent Gaussian errors, sampled by DREAM(ZS)
// with the chains' runs on every core.
#pragma once

#include "engine/files/observations.h"
#include "engine/run/setup.h"
#include "engine/studies/band.h"
#include "engine/studies/mcmc.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling/factors.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The errors of one observed output: a known standard deviation, or unknown and integrated out
// under p(sigma) ~ 1/sigma.
struct TErrorModel {
    std::string Symbol;
    std::optional<double> Sigma;
};

// One run of the sampler: its factor values and its log-likelihood (none for a failed run).
struct TRecordedRun {
    long Run = 0;
    std::vector<double> Values;
    std::optional<double> LogLikelihood;
};

struct TBayesSettings {
    std::vector<TFactor> Factors;
    std::vector<TErrorModel> Series;
    std::size_t Chains = McmcDefaultChains;
    long Budget = 3000;     // runs at most, failed ones included
    double BurnIn = 0.5;    // the share of the generations left out of the summary
    std::uint64_t Seed = 1;
    unsigned Jobs = 0;
    double TimeLimit = 0;
    const std::atomic<bool>* Stop = nullptr;
    std::function<void(const TMcmcResult&)> Progress;  // after each generation
    // The runs of an earlier sampling with the same settings, cut short: replayed, not run again, so
    // that the sampler goes on where that one ended (it is deterministic).
    std::vector<TRecordedRun> Recorded;
    // Each run as the sampler records it, from the calling thread.
    std::function<void(const TRecordedRun&)> Finished;
};

// The journal of a sampling: a header line naming the factors and the error models, then a line per
// run (run, the factor values, log_likelihood) in the order the runs ended.
std::string McmcJournalHeader(const TBayesSettings& settings);
std::string McmcJournalLine(const TRecordedRun& run);
// Raises EInputError naming the source, line and column of the first fault, or a header that is not
// these settings'.
std::vector<TRecordedRun> ParseMcmcJournal(std::string_view text, const std::string& source,
                                           const TBayesSettings& settings);

// "SYMBOL=VALUE" of --sigma: a standard deviation above 0.
std::pair<std::string, double> ParseSigma(const std::string& text);

// The deviation; raises EStudyError, the message beginning with `naming`, for one not above 0.
double CheckedSigma(const std::string& naming, double sigma);

// Makes the error of a series among the settings' a known deviation; raises EStudyError for a
// deviation not above 0 or a symbol that is not among the series.
void SetKnownSigma(TBayesSettings& settings, const std::string& symbol, double sigma);

// The log-likelihood of a run's residual sums (per observed output, in the observation file's
// order) for the settings' series: the sum over them of -n/2 ln(2 pi sigma^2) - SSR / (2 sigma^2)
// with sigma known, -n/2 ln(SSR) without. Nothing where a series has no pair or, without sigma,
// fits exactly.
std::optional<double> LogLikelihood(const std::vector<TErrorModel>& series, const TObservations& observations,
                                    const std::vector<TResidualSum>& sums);

// The logarithm of the prior density at a point of the unit box, in the factors' own units.
double LogPrior(const std::vector<TFactor>& factors, const TPoint& unit);

// Raises EStudyError for settings that cannot give a posterior: no factor, a factor that is no
// settable name or not a range, a series that the observations do not hold or that meets no output
// record of the run, a chain count below 3, a budget below two generations, a burn-in outside [0, 1).
void CheckBayes(const TModelTables& tables, const TObservations& observations, const TBayesSettings& settings);

TMcmcResult SamplePosterior(const TRunInputs& site, const TObservations& observations, const TBayesSettings& settings);

// The generations the summary leaves out: the first BurnIn share, at least one (the starting states).
std::size_t BurnInGenerations(const TBayesSettings& settings, std::size_t generations);

struct TParameterSummary {
    std::string Name;
    double Mean = 0;
    double Sd = 0;
    double Quantiles[5] = {};  // 2.5, 25, 50, 75 and 97.5%
    std::optional<double> Rhat;
    std::optional<double> Ess;
    std::optional<double> Acceptance;  // of the proposals that moved this factor
};

// The factors after the burn-in; none when no draw is left.
std::vector<TParameterSummary> SummarisePosterior(const TBayesSettings& settings, const TMcmcResult& result);

// The sampler's state for a progress line: the generation, the acceptance rate so far and the
// largest R-hat of the draws after the burn-in.
std::string McmcProgressNote(const TBayesSettings& settings, const TMcmcResult& result);

// The same note for each generation, made again at most once a second: it costs a summary of every
// draw. The settings must outlive it.
class TMcmcProgressNotes {
public:
    explicit TMcmcProgressNotes(const TBayesSettings& settings) : settings_(settings) {}
    const std::string& operator()(const TMcmcResult& result);

private:
    const TBayesSettings& settings_;
    std::chrono::steady_clock::time_point noted_{};
    std::string note_;
};

// chain,generation, the factors, log_likelihood, log_posterior, burn_in (1 or 0); a draw without
// density (a chain that never left a failed start) has empty cells.
std::string DrawsCsvText(const TBayesSettings& settings, const TMcmcResult& result);

// The draws after the burn-in of a draws file, with a density: the factors' names and values.
struct TPosteriorDraws {
    std::vector<std::string> Names;
    std::vector<std::vector<double>> Rows;
};

// Raises EStudyError naming the file, line and column of a file that is not a draws file.
TPosteriorDraws ReadPosteriorDraws(const std::string& fileName);

// The same draws of a sampling, as its draws file holds them.
TPosteriorDraws PosteriorDraws(const TBayesSettings& settings, const TMcmcResult& result);

struct TPredictSettings {
    std::string Symbol;          // the output predicted
    std::size_t Draws = 200;     // posterior draws run, evenly spaced over the file's; all when fewer
    bool Noise = false;          // add the observation error: the posterior predictive band
    std::optional<double> Sigma; // the error's known deviation; otherwise drawn per draw given its residuals
    std::uint64_t Seed = 1;
    unsigned Jobs = 0;
    double TimeLimit = 0;
    const std::atomic<bool>* Stop = nullptr;
    std::function<void(std::size_t)> Progress;
};

// The median, 25-75% and 2.5-97.5% band of the output over the draws' runs. With Noise, each run's
// values get normal errors: sigma known, or drawn from its posterior given the run's residuals
// against the observations (SSR / sigma^2 ~ chi-squared with n degrees of freedom). Raises
// EStudyError for an output that is no output column, draws whose names are not settable, or noise
// of unknown sigma without observations of the output.
TBand PredictiveBand(const TRunInputs& site, const TPosteriorDraws& draws, const TObservations* observations,
                     const TPredictSettings& settings, const std::string& drawsName);

// parameter,mean,sd,q2.5,q25,q50,q75,q97.5,rhat,ess,acceptance, every number to full precision.
std::string SummaryCsvText(const std::vector<TParameterSummary>& summary);

// The same for people: six significant digits in aligned columns.
std::string SummaryTableText(const std::vector<TParameterSummary>& summary);
