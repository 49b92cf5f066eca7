// Bayesian calibration of the model: the likelihood and prior, the summary of the draws, and a twin
// experiment whose true values the posterior must cover.
#include "engine/core/numtext.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/studies/bayes.h"
#include "engine/studies/sampling/random.h"
#include "studytest.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The order must match the factors in Settings(), because the twin experiment compares summaries
// with these values by position.
constexpr struct {
    const char* Symbol;
    double Value;
} Truth[] = {{"kW", 0.4}, {"mQ", 3.6}};
// Serves both as the noise put on the twin's observations and as the known sigma given to the
// likelihood, so the two must stay the same number.
constexpr double NoiseSd = 2;

// Soil water every week of a run.
class TWeeklySoilWater : public TRecordSink {
public:
    // The symbol is looked up once and its index kept for each record. The lookup is dereferenced
    // unchecked, so the tables must already hold the model's symbols.
    explicit TWeeklySoilWater(const TModelTables& tables) : soilWater_(FindSymbol(tables, "SW")->Index) {}
    void Open(const TModelTables&) override {}
    void Record(const TModelTables& tables, double time) override
    {
        // A time of 14 is kept and 15 is passed over. The exact test for zero works because a step
        // of 1 from a whole start gives whole times.
        if (std::fmod(time, 7) != 0)
            return;
        Times.push_back(time);
        Values.push_back(tables.States[soilWater_].Value);
    }
    std::vector<double> Times;
    std::vector<double> Values;

private:
    int soilWater_;
};

class BayesTest : public ::testing::Test {
protected:
    // The file names and times go into base before ReadRunInputs, which works from them. The
    // observations come last, since they need the inputs already read.
    BayesTest()
    {
        StartUp(base, "modelshell");
        base.StopTime = 182;
        base.TimeStep = 1;
        base.OutputStep = 1;
        base.ParamFileName = EXAMPLE_PARAMS;
        base.DriverFileName = EXAMPLE_DRIVERS;
        site = ReadRunInputs(base, true);
        // The true values go into a copy, so site keeps the values of its own file and the
        // calibration is not handed the answer.
        TModelTables tables = site.Tables;
        for (const auto& truth : Truth)
            SymbolValue(tables, *FindSymbol(tables, truth.Symbol)) = truth.Value;
        TWeeklySoilWater sink(tables);
        TDriverFile drivers;
        RunModel(tables, drivers, [&] { OpenDriverRecords(drivers, *site.Drivers); }, sink, nullptr);
        // A fixed seed gives the same observations in each test, so the bounds checked below do
        // not depend on chance from run to run.
        TRandom noise(20261215);
        std::string text = "Time,SW\n";
        for (std::size_t i = 0; i < sink.Times.size(); ++i)
            text += FormatShortest(sink.Times[i]) + "," + FormatShortest(sink.Values[i] + NoiseSd * noise.Normal()) + "\n";
        observations = ParseObservations(text, "twin.csv", site.Tables);
    }

    // An empty sigma asks for the noise to be integrated out of the likelihood instead of being
    // taken as known.
    TBayesSettings Settings(long budget, std::optional<double> sigma)
    {
        TBayesSettings settings;
        settings.Factors = {ParseFactor("kW=0.1:1:log"), ParseFactor("mQ=2:6")};
        settings.Series = {{"SW", sigma}};
        settings.Budget = budget;
        settings.Seed = 1;
        return settings;
    }

    TModelTables base;
    TRunInputs site;
    TObservations observations;
};

TEST_F(BayesTest, TheLikelihoodIsGaussianWithKnownOrIntegratedSigma)
{
    const TObservations two = ParseObservations("Time,SW,SP\n0,1,2\n", "two.csv", site.Tables);
    // Each pair is a count of observations and their sum of squared residuals, in the column order
    // of the file: SW has 10 and 40, SP has 5 and 3.
    const std::vector<TResidualSum> sums = {{10, 40}, {5, 3}};
    // With n = 10 and sigma = 2 this is -(n / 2) ln(2 pi sigma^2) - 40 / (2 sigma^2), so the
    // variance 4 gives the divisor 8.
    const double knownSw = -5 * std::log(2 * std::numbers::pi * 4) - 40.0 / 8;
    EXPECT_DOUBLE_EQ(*LogLikelihood({{"SW", 2.0}}, two, sums), knownSw);
    // Without a sigma what remains is -(n / 2) ln(sum), here -(5 / 2) ln 3, with constants
    // dropped.
    EXPECT_DOUBLE_EQ(*LogLikelihood({{"SP", std::nullopt}}, two, sums), -2.5 * std::log(3.0));
    // The series stand in the opposite order to the columns of the file, so the sums must be
    // matched by symbol and not by position.
    EXPECT_DOUBLE_EQ(*LogLikelihood({{"SP", std::nullopt}, {"SW", 2.0}}, two, sums), knownSw - 2.5 * std::log(3.0));
    // A perfect fit with unknown sigma would take the logarithm of 0, and a series without a
    // compared value says nothing: both give no likelihood.
    EXPECT_FALSE(LogLikelihood({{"SW", std::nullopt}}, two, {{10, 0}, {5, 3}}));
    EXPECT_FALSE(LogLikelihood({{"SW", 2.0}}, two, {{0, 0}, {5, 3}}));

    // Uniform on [2, 6]: 1/4; log-uniform on [0.1, 1] at 0.4: 1 / (0.4 ln 10).
    const std::vector<TFactor> factors = {ParseFactor("kW=0.1:1:log"), ParseFactor("mQ=2:6")};
    // A point holds places in the unit interval, not parameter values. The 0.5 means mQ = 4, but a
    // uniform prior has the same density anywhere in its range.
    const TPoint unit = {FactorUnit(factors[0], 0.4), 0.5};
    EXPECT_NEAR(LogPrior(factors, unit), -std::log(4.0) - std::log(0.4 * std::log(10.0)), 1e-12);
}

TEST_F(BayesTest, TheSummaryLeavesOutTheBurnInAndInterpolatesItsQuantiles)
{
    TBayesSettings settings = Settings(100, 2.0);
    settings.Factors = {ParseFactor("mQ=0:10")};
    settings.BurnIn = 0.5;
    TMcmcResult result;
    // Four generations of three chains: the first two left out, then 1..6 in tenths of the range.
    for (int g = 0; g < 4; ++g) {
        TMcmcGeneration generation;
        for (int c = 0; c < 3; ++c) {
            // Generation 2 holds 0.1 to 0.3 and generation 3 holds 0.4 to 0.6, which the range
            // 0:10 turns into 1 to 6. The 0.9 of the burn-in would become 9 and shift the mean if
            // it were counted.
            generation.Points.push_back({g < 2 ? 0.9 : (c + 1 + 3 * (g - 2)) / 10.0});
            generation.LogDensities.push_back(-1);
        }
        result.Generations.push_back(generation);
    }
    result.Proposed = {8};
    result.Accepted = {2};
    const std::vector<TParameterSummary> summary = SummarisePosterior(settings, result);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_DOUBLE_EQ(summary[0].Mean, 3.5);
    // The squared deviations of 1 to 6 from 3.5 add up to 17.5; divided by n - 1 = 5 they give a
    // variance of 3.5.
    EXPECT_NEAR(summary[0].Sd, std::sqrt(3.5), 1e-12);
    // Type 7 quantiles of 1..6: 1 + 5 p.
    const double expected[5] = {1.125, 2.25, 3.5, 4.75, 5.875};
    for (int q = 0; q < 5; ++q)
        EXPECT_NEAR(summary[0].Quantiles[q], expected[q], 1e-12) << q;
    EXPECT_FALSE(summary[0].Rhat);  // two draws a chain are too few
    EXPECT_DOUBLE_EQ(*summary[0].Acceptance, 0.25);
    const std::string draws = DrawsCsvText(settings, result);
    EXPECT_EQ(draws.substr(0, draws.find('\n')), "chain,generation,mQ,log_likelihood,log_posterior,burn_in");
    // Generation 1 is burn-in, generation 2 is not.
    const std::size_t burnt = draws.find("\n1,1,9,-1,");
    ASSERT_NE(burnt, std::string::npos);
    // The search starts one past the match to skip its own leading newline; the two characters
    // before the next newline are the burn_in field.
    EXPECT_EQ(draws.substr(draws.find('\n', burnt + 1) - 2, 2), ",1");
    const std::size_t kept = draws.find("\n3,2,");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_EQ(draws.substr(draws.find('\n', kept + 1) - 2, 2), ",0");

    // The draws after the burn-in as the draws file gives them back; one without a density is left out.
    result.Generations[3].LogDensities[1] = -std::numeric_limits<double>::infinity();
    const TPosteriorDraws posterior = PosteriorDraws(settings, result);
    EXPECT_EQ(posterior.Names, std::vector<std::string>{"mQ"});
    // Six draws follow the burn-in, and the one with value 5 has lost its density, so 1, 2, 3, 4
    // and 6 remain in this order.
    ASSERT_EQ(posterior.Rows.size(), 5u);
    EXPECT_NEAR(posterior.Rows[3][0], 4, 1e-12);
    EXPECT_NEAR(posterior.Rows[4][0], 6, 1e-12);
    TempDir dir;
    const std::string file = dir.File("draws.csv");
    WriteFileText(file, DrawsCsvText(settings, result));
    // The comparison is exact, so writing the draws may not round them, and the reader must leave
    // out the same rows: the burn-in and the draw without a density.
    EXPECT_EQ(ReadPosteriorDraws(file).Rows, posterior.Rows);
}

TEST_F(BayesTest, ATwinExperimentCoversTheTrueValues)
{
    // The same data are fitted once with the noise known and once with it integrated out; both
    // must cover the truth.
    for (const std::optional<double> sigma : {std::optional<double>(NoiseSd), std::optional<double>()}) {
        const TBayesSettings settings = Settings(4500, sigma);
        CheckBayes(site.Tables, observations, settings);
        const TMcmcResult result = SamplePosterior(site, observations, settings);
        EXPECT_EQ(result.Evaluations, 4500);
        const std::vector<TParameterSummary> summary = SummarisePosterior(settings, result);
        ASSERT_EQ(summary.size(), 2u);
        for (std::size_t j = 0; j < summary.size(); ++j) {
            // Quantiles 0 and 4 are the 2.5% and 97.5% points, so the true value must lie within
            // the central 95% of the draws.
            EXPECT_LT(summary[j].Quantiles[0], Truth[j].Value) << summary[j].Name;
            EXPECT_GT(summary[j].Quantiles[4], Truth[j].Value) << summary[j].Name;
            // An Rhat near 1 means that the chains agree with each other; without that the
            // quantiles would say little.
            EXPECT_LT(*summary[j].Rhat, 1.05) << summary[j].Name;
        }
    }
}

// Both runs use the same seed. Comparing the whole text covers the order of the draws and their
// densities as well as their values.
TEST_F(BayesTest, TheDrawsDoNotDependOnTheThreads)
{
    TBayesSettings settings = Settings(300, NoiseSd);
    settings.Jobs = 1;
    const std::string one = DrawsCsvText(settings, SamplePosterior(site, observations, settings));
    settings.Jobs = 2;
    EXPECT_EQ(DrawsCsvText(settings, SamplePosterior(site, observations, settings)), one);
}

TEST_F(BayesTest, SettingsThatCannotGiveAPosteriorAreRefused)
{
    // Each case has one fault and is otherwise valid, so its message can't come from another
    // check. A budget of 5 shows the limit: two generations of 3 chains need 6 runs.
    const struct {
        std::vector<std::string> params;
        std::vector<std::string> series;
        std::size_t chains;
        long budget;
        double burnIn;
        std::string message;
    } cases[] = {
        {{}, {"SW"}, 3, 100, 0.5, "No parameter to calibrate: give at least one --param."},
        {{"kW=0.1:1"}, {}, 3, 100, 0.5, "No series: give at least one --series SYMBOL of the observations."},
        {{"kW=0.1:1"}, {"SP"}, 3, 100, 0.5, "--series SP: twin.csv holds no observations of SP."},
        {{"kW=0.1:1"}, {"SW", "SW"}, 3, 100, 0.5, "Series SW is given twice."},
        {{"kW=0.1:1"}, {"SW"}, 2, 100, 0.5, "--chains: at least 3 chains."},
        {{"kW=0.1:1"}, {"SW"}, 3, 5, 0.5, "--budget: at least two generations of 3 runs."},
        {{"kW=0.1:1"}, {"SW"}, 3, 100, 1, "--burn-in: a share of the generations, at least 0 and below 1."},
    };
    for (const auto& c : cases) {
        TBayesSettings settings;
        for (const std::string& param : c.params)
            settings.Factors.push_back(ParseFactor(param));
        for (const std::string& symbol : c.series)
            settings.Series.push_back({symbol, std::nullopt});
        settings.Chains = c.chains;
        settings.Budget = c.budget;
        settings.BurnIn = c.burnIn;
        // CheckBayes alone is called, so the settings must be refused before sampling begins.
        EXPECT_EQ(StudyErrorOf([&] { CheckBayes(site.Tables, observations, settings); }), c.message);
    }
}

}  // namespace
