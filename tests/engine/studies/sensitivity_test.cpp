/*
 * Checks the Sobol and Morris analyses against functions whose indices are known in closed form.
 * The usual path is settings to MakeDesign, then the local Evaluate, which runs models over the
 * design in memory, then Analyse, whose items hold the indices for one metric at one site. Other
 * tests drop or damage runs, change the bootstrap seed, or pass designs and results that do not
 * fit together. Where two computations should agree to the last bit, the tests compare exactly;
 * against analytic values they use tolerances.
 */
#include "engine/studies/report.h"
#include "engine/studies/sensitivity.h"

#include "engine/studies/studytest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <string>

namespace {

using TModel = std::function<double(const std::vector<double>&)>;

// Kept as text because factor ranges are parsed from text. These digits read back as the double
// nearest to pi.
const std::string Pi = "3.141592653589793";

// Ishigami and Homma (1990) with a = 7, b = 0.1.
double Ishigami(const std::vector<double>& x)
{
    // The second input enters on its own, so its first-order and total indices are equal. The
    // third acts only through its product with the sine of the first: its first-order index is 0
    // but its total index is not.
    return std::sin(x[0]) + 7 * std::sin(x[1]) * std::sin(x[1]) + 0.1 * std::pow(x[2], 4) * std::sin(x[0]);
}

double Sum(const std::vector<double>& x) { return std::accumulate(x.begin(), x.end(), 0.0); }

TSampleSettings IshigamiSettings(int n, bool secondOrder)
{
    TSampleSettings s = StudySettings("sobol", {"x1=-" + Pi + ":" + Pi, "x2=-" + Pi + ":" + Pi,
                                                        "x3=-" + Pi + ":" + Pi},
                                 n);
    s.SecondOrder = secondOrder;
    return s;
}

// Every run of the design evaluated: one metric "y" per model, all ok.
TResults Evaluate(const TDesign& design, const std::vector<TModel>& models)
{
    TResults results;
    // Two names are available, so at most two models can be passed.
    const char* names[] = {"y", "y2"};
    for (std::size_t m = 0; m < models.size(); ++m)
        results.MetricNames.push_back(names[m]);
    for (const TDesignRun& run : design.Runs) {
        TRunResult result;
        // The run number ties a result to its design run, which is what lets the analysis notice
        // missing and foreign runs.
        result.Run = run.Run;
        for (const TModel& model : models)
            result.Metrics.push_back(model(run.Values));
        results.Runs.push_back(result);
    }
    return results;
}

TAnalysisOptions Options(int resamples, std::uint64_t seed = 1)
{
    TAnalysisOptions options;
    options.Bootstrap = {resamples, seed};
    return options;
}

TEST(Sensitivity, IshigamiIndicesMatchTheirAnalyticValues)
{
    // Without second order a block has 5 rows for three factors, so 4096 blocks make 20480 runs.
    const TDesign design = MakeDesign(IshigamiSettings(4096, false), {});
    const TAnalysis analysis = Analyse(design, Evaluate(design, {Ishigami}), Options(1000));
    ASSERT_EQ(analysis.Items.size(), 1u);
    const TMetricIndices& item = analysis.Items[0];
    ASSERT_EQ(item.Problem, "");
    EXPECT_EQ(item.Blocks, 4096);
    EXPECT_EQ(item.DroppedBlocks, 0);
    // The three first-order indices add up to 0.7563, and the missing 0.2437 is the interaction of
    // x1 and x3. It appears in the total index of both: 0.3139 + 0.2437 = 0.5576 for x1 and 0 +
    // 0.2437 for x3.
    const double s1[] = {0.3139, 0.4424, 0.0};
    const double st[] = {0.5576, 0.4424, 0.2437};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(item.Sobol.S1[i], s1[i], 0.03) << "S1 of x" << i + 1;
        EXPECT_NEAR(item.Sobol.ST[i], st[i], 0.03) << "ST of x" << i + 1;
        // The interval's half-width must cover the actual error, while the limits below keep it
        // from passing merely by being wide.
        EXPECT_LE(std::fabs(item.Sobol.S1[i] - s1[i]), item.Sobol.S1Conf[i]) << "S1 of x" << i + 1;
        EXPECT_LE(std::fabs(item.Sobol.ST[i] - st[i]), item.Sobol.STConf[i]) << "ST of x" << i + 1;
        EXPECT_LT(item.Sobol.S1Conf[i], 0.1);
        EXPECT_LT(item.Sobol.STConf[i], 0.1);
    }
}

TEST(Sensitivity, IndicesAreTheSameForOutputsOfAnyMagnitude)
{
    // Outputs scaled by a power of two give the same indices, also where their products overflow.
    const TDesign design = MakeDesign(IshigamiSettings(256, true), {});
    const TAnalysis plain = Analyse(design, Evaluate(design, {Ishigami}), Options(50));
    // Products of two outputs near 2^900 would reach 2^1800, beyond a double's limit of 2^1024,
    // and near 2^-900 they would underflow to zero. The outputs themselves still fit.
    for (const int exponent : {-900, 900}) {
        // ldexp changes only the exponent and keeps the significant digits, which is why the
        // indices can be compared for equality instead of closeness.
        const TModel scaled = [exponent](const std::vector<double>& x) { return std::ldexp(Ishigami(x), exponent); };
        const TAnalysis analysis = Analyse(design, Evaluate(design, {scaled}), Options(50));
        ASSERT_EQ(analysis.Items[0].Problem, "") << exponent;
        EXPECT_EQ(analysis.Items[0].Sobol.S1, plain.Items[0].Sobol.S1) << exponent;
        EXPECT_EQ(analysis.Items[0].Sobol.ST, plain.Items[0].Sobol.ST) << exponent;
        EXPECT_EQ(analysis.Items[0].Sobol.S2, plain.Items[0].Sobol.S2) << exponent;
        EXPECT_EQ(analysis.Items[0].Sobol.S1Conf, plain.Items[0].Sobol.S1Conf) << exponent;
    }
}

TEST(Sensitivity, IshigamiSecondOrderIndicesShowOnlyTheX1X3Interaction)
{
    const TDesign design = MakeDesign(IshigamiSettings(2048, true), {});
    const TAnalysis analysis = Analyse(design, Evaluate(design, {Ishigami}), Options(100));
    const TSobolIndices& s = analysis.Items[0].Sobol;
    // V13 / V = b^2 pi^8 (1/18 - 1/50) / V
    const double pi4 = std::pow(std::numbers::pi, 4);
    // The total variance is the sum of three parts: x1 alone, x2 alone (7^2 / 8) and the
    // interaction of x1 and x3.
    const double v = 0.5 * (1 + 0.1 * pi4 / 5) * (1 + 0.1 * pi4 / 5) + 49.0 / 8 + 0.01 * pi4 * pi4 * (1.0 / 18 - 1.0 / 50);
    EXPECT_NEAR(s.S2[0][2], 0.01 * pi4 * pi4 * (1.0 / 18 - 1.0 / 50) / v, 0.05);
    EXPECT_NEAR(s.S2[0][1], 0, 0.05);
    EXPECT_NEAR(s.S2[1][2], 0, 0.05);
    EXPECT_NEAR(s.S1[1], 0.4424, 0.03);
}

TEST(Sensitivity, BlocksWithAFailedOrMissingRunAreLeftOut)
{
    const TDesign design = MakeDesign(IshigamiSettings(256, false), {});
    TResults results = Evaluate(design, {Ishigami});
    // Index divided by 5 gives the block: 3 / 5 = 0, 12 / 5 and 13 / 5 = 2, 30 / 5 = 6.
    const std::size_t stride = 5;
    results.Runs[3].Status = TRunStatus::Error;   // block 0
    results.Runs[12].Metrics[0] = std::nullopt;   // block 2
    results.Runs[13].Status = TRunStatus::Timeout;  // block 2 again
    // Erased last, because removing an element shifts the later ones and would break the match
    // between index and run.
    results.Runs.erase(results.Runs.begin() + 30);  // block 6: no result
    const TAnalysis analysis = Analyse(design, results, Options(50));
    const TMetricIndices& item = analysis.Items[0];
    // Four runs are spoilt, but two share block 2, so three blocks are lost and 256 - 3 = 253
    // remain.
    EXPECT_EQ(item.Blocks, 253);
    EXPECT_EQ(item.DroppedBlocks, 3);

    // The expected indices come from the outputs of the untouched blocks alone, in design order
    // and with the same bootstrap settings. Equality shows that a dropped block leaves no trace,
    // not even in the resampling.
    std::vector<double> complete;
    for (std::size_t r = 0; r < design.Runs.size(); ++r) {
        const std::size_t block = r / stride;
        if (block != 0 && block != 2 && block != 6)
            complete.push_back(Ishigami(design.Runs[r].Values));
    }
    EXPECT_EQ(item.Sobol, SobolIndices(complete, 3, false, {50, 1}));
}

TEST(Sensitivity, MorrisOnALinearFunctionGivesCoefficientTimesRange)
{
    // 2a - 3b + 0.5c + 4 ln k: per unit of each range 2, -12, 10 and 4 ln 100.
    const TModel linear = [](const std::vector<double>& x) {
        return 2 * x[0] - 3 * x[1] + 0.5 * x[2] + 4 * std::log(x[3]);
    };
    // Each effect is the coefficient times the width of the range: -3 * 4 = -12 for b and 0.5 * 20
    // = 10 for c. The log factor is linear in its unit position, with the width ln 100.
    const double mu[] = {2, -12, 10, 4 * std::log(100.0)};
    for (const int candidates : {0, 40}) {
        TSampleSettings s = StudySettings("morris", {"a=0:1", "b=-2:2", "c=10:30", "k=1:100:log"}, 12, 6);
        s.Candidates = candidates;
        const TDesign design = MakeDesign(s, {});
        const TAnalysis analysis = Analyse(design, Evaluate(design, {linear}), Options(100));
        const TMorrisIndices& m = analysis.Items[0].Morris;
        ASSERT_EQ(analysis.Items[0].Problem, "");
        for (std::size_t i = 0; i < 4; ++i) {
            // A linear function has the same effect wherever a trajectory starts, so the spread
            // and the interval are zero up to rounding. MuStar averages absolute effects, which
            // turns -12 into 12.
            EXPECT_NEAR(m.Mu[i], mu[i], 1e-9) << i;
            EXPECT_NEAR(m.MuStar[i], std::fabs(mu[i]), 1e-9) << i;
            EXPECT_NEAR(m.Sigma[i], 0, 1e-9) << i;
            EXPECT_NEAR(m.MuStarConf[i], 0, 1e-9) << i;
        }
    }
}

TEST(Sensitivity, MorrisStatisticsOfKnownEffects)
{
    // Two trajectories with effects 1 and 3 for the first factor, -2 and 2 for the second.
    const TMorrisIndices m = MorrisIndices({{1, -2}, {3, 2}}, {200, 5});
    // The second factor's effects cancel in the mean, (-2 + 2) / 2 = 0, but not in the mean of
    // absolute values, (2 + 2) / 2 = 2.
    EXPECT_EQ(m.Mu, (std::vector<double>{2, 0}));
    EXPECT_EQ(m.MuStar, (std::vector<double>{2, 2}));
    // The standard deviation divides by n - 1, here 1: the squared deviations are 1 + 1 = 2 for
    // the first factor and 4 + 4 = 8 for the second.
    EXPECT_DOUBLE_EQ(m.Sigma[0], std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(m.Sigma[1], std::sqrt(8.0));
    // Resamples of the effects 1 and 3 have means of 1, 2 or 3, so the interval cannot be narrow.
    EXPECT_GT(m.MuStarConf[0], 0.5);
    EXPECT_EQ(m.MuStarConf[1], 0);  // |effects| are both 2: every resample agrees
}

TEST(Sensitivity, TheBootstrapSeedReproducesIntervals)
{
    const TDesign design = MakeDesign(IshigamiSettings(64, false), {});
    const TResults results = Evaluate(design, {Ishigami});
    const TSobolIndices first = Analyse(design, results, Options(100, 9)).Items[0].Sobol;
    EXPECT_EQ(Analyse(design, results, Options(100, 9)).Items[0].Sobol, first);
    const TSobolIndices other = Analyse(design, results, Options(100, 10)).Items[0].Sobol;
    // The indices come from the full data, so the bootstrap seed moves only the intervals.
    EXPECT_EQ(other.S1, first.S1);
    EXPECT_NE(other.S1Conf, first.S1Conf);
}

TEST(Sensitivity, EachSiteAndMetricIsAnalysedOnItsOwn)
{
    // The sample is repeated for each site, 128 * 5 = 640 runs apiece, with all runs of the first
    // site before those of the second.
    const TDesign design = MakeDesign(IshigamiSettings(128, false), {{"s1", "a.par", "a.drr"}, {"s2", "b.par", "b.drr"}});
    const TModel constant = [](const std::vector<double>&) { return 4.0; };
    TResults results = Evaluate(design, {Ishigami, constant});
    // The second site's first metric depends on x2 alone.
    for (std::size_t r = design.Runs.size() / 2; r < design.Runs.size(); ++r)
        results.Runs[r].Metrics[0] = design.Runs[r].Values[1];
    TAnalysisOptions options = Options(20);
    std::vector<std::string> told;
    // The callback comes before each item is analysed, so done starts at 0 and ends one below the
    // total. Items run through the sites within a metric, then on to the next metric.
    options.Progress = [&told](std::size_t done, std::size_t total, const TMetricIndices& next) {
        told.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + next.Metric + " " + next.Site);
    };
    const TAnalysis analysis = Analyse(design, results, options);
    EXPECT_EQ(told, (std::vector<std::string>{"0/4 y s1", "1/4 y s2", "2/4 y2 s1", "3/4 y2 s2"}));
    ASSERT_EQ(analysis.Items.size(), 4u);
    EXPECT_NEAR(analysis.Items[0].Sobol.S1[1], 0.4424, 0.1);
    EXPECT_NEAR(analysis.Items[1].Sobol.S1[1], 1, 0.05);
    // Changing x1 leaves this output exactly as it was, so all the differences behind the index
    // are zero and no tolerance is needed.
    EXPECT_EQ(analysis.Items[1].Sobol.ST[0], 0);
    EXPECT_EQ(analysis.Items[2].Problem, "the output does not vary: no indices.");
    EXPECT_EQ(analysis.Items[3].Problem, "the output does not vary: no indices.");

    const std::string csv = IndicesCsv(analysis);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "metric,site,name,S1,S1_conf,ST,ST_conf");
    // One header line, then three factors for each of the two items that have indices. The
    // constant metric's items add no rows.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 2 * 3);
    EXPECT_NE(csv.find("\ny,s2,x1,0,0,0,0\n"), std::string::npos) << csv;
}

TEST(Sensitivity, DesignsAndResultsThatCannotBeAnalysedAreRefused)
{
    // 8 blocks of 5 rows make runs 1 to 40. The designs below are copies of this one, each damaged
    // in one way.
    const TDesign sobol = MakeDesign(IshigamiSettings(8, false), {});
    const TResults sobolResults = Evaluate(sobol, {Ishigami});
    TDesign handWritten = sobol;
    handWritten.Settings.reset();
    TDesign shuffled = sobol;
    // Indices 6 and 7 are the AB_1 and AB_2 rows of the second block, which begins at index 5, or
    // run 6. Swapping their values breaks the layout but leaves the row count right.
    std::swap(shuffled.Runs[6].Values, shuffled.Runs[7].Values);
    TDesign shortened = sobol;
    shortened.Runs.pop_back();
    TResults stranger = sobolResults;
    stranger.Runs.push_back({99, TRunStatus::Ok, "", 0, {1.0}, {}});
    const TDesign lhs = MakeDesign(StudySettings("lhs", {"a=0:1"}, 4), {});
    const TDesign morris = MakeDesign(StudySettings("morris", {"a=0:1", "b=0:1"}, 3, 4), {});
    TDesign bent = morris;
    // A trajectory of two factors has three rows, so index 4 is the second row of the one starting
    // at run 4. The value 0.5 is not on the four-level grid, so no step of 2/3 can lead to it.
    bent.Runs[4].Values[0] = 0.5;
    TAnalysisOptions unknownMetric = Options(10);
    unknownMetric.Metrics = {"ET"};

    // The designs and results are held by reference. Results computed inside the braces live as
    // long as the array, because a temporary bound to a reference member in such an initialisation
    // has its lifetime extended.
    const struct {
        const TDesign& design;
        const TResults& results;
        TAnalysisOptions options;
        const char* message;
    } cases[] = {
        {handWritten, sobolResults, Options(10), "design: no '# method:' line tells how the design was made."},
        {lhs, Evaluate(lhs, {Sum}), Options(10), "design: a lhs design has no sensitivity indices"},
        {sobol, sobolResults, unknownMetric, "results: no metric column 'ET'."},
        {sobol, stranger, Options(10), "results: run 99 is not in design."},
        {shortened, sobolResults, Options(10), "results: run 40 is not in design."},
        {shortened, Evaluate(shortened, {Ishigami}), Options(10), "design: 39 runs where the settings make 40."},
        {shuffled, sobolResults, Options(10),
         "design: run 6 begins a block whose rows do not follow the Saltelli layout (A, AB_1..AB_D, B)."},
        {bent, Evaluate(bent, {Sum}), Options(10),
         "design: the trajectory from run 4: row 2 of the trajectory does not move one factor by one Morris step"},
    };
    for (const auto& c : cases) {
        // The shortened design appears twice: with the full results, run 40 is foreign to it,
        // while with its own 39 results the mismatch with the settings is what gets reported.
        const std::string message = StudyErrorOf([&] { Analyse(c.design, c.results, c.options); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
