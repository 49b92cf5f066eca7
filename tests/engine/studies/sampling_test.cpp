/*
 * Checks the sampling methods by the structure their designs must have rather than by stored
 * samples. Most tests build settings from factor texts, call Sample and inspect the rows, often
 * after mapping values back to their unit position in the factor's range with FactorUnit, which
 * makes linear and log ranges comparable. Random tests use fixed seeds, so their statistical
 * tolerances either hold on every run or fail on every run. The last two tests feed unusable
 * factors and settings and compare the error text.
 */
#include "engine/studies/sampling.h"
#include "engine/studies/sampling/morris.h"
#include "engine/studies/sampling/random.h"

#include "engine/studies/studytest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace {

// Which of n equal strata of the factor's range the value falls in.
int Stratum(const TFactor& f, double value, int n)
{
    // A value at the upper end has unit position 1, and 1 * n would name a stratum past the last.
    // With n = 16 the minimum turns 16 into 15.
    return std::min(n - 1, static_cast<int>(std::floor(FactorUnit(f, value) * n)));
}

TEST(Random, EngineAndUnitDistributionAreTheStandardOnes)
{
    // The standard fixes the 10000th output of a default-seeded mt19937_64.
    TRandom random(5489u);
    // Only the last of the 10000 draws is kept, since that is the one the standard fixes.
    double unit = 0;
    for (int i = 0; i < 10000; ++i)
        unit = random.Unit();
    // The shift keeps the top 53 of 64 bits, as many as a double's significand holds, and the
    // factor 2^-53 scales them into [0, 1). Both steps are exact, so equality can be asked.
    EXPECT_EQ(unit, static_cast<double>(9981545732273789042ull >> 11) * 0x1p-53);
}

TEST(Random, BelowCoversItsRangeEvenly)
{
    TRandom random(7);
    std::vector<int> counts(6, 0);
    for (int i = 0; i < 60000; ++i)
        ++counts[random.Below(6)];
    // Each count has a mean of 10000 and a standard deviation of about 91 (the root of 60000 * 1/6
    // * 5/6), so 400 is more than four deviations.
    for (const int c : counts)
        EXPECT_NEAR(c, 10000, 400);
}

// Whatever a method's descriptor says of it holds for its sampler: the rows it counts, in whole
// blocks, within the ranges; a seed changes the sample exactly when the method draws random numbers.
TEST(Sampling, EveryMethodSamplesAsItsDescriptorSays)
{
    for (const TSampleMethod& method : SampleMethods()) {
        // Compares addresses: the lookup must return the table's own entry, not an equal copy.
        ASSERT_EQ(FindSampleMethod(method.Name), &method);
        // The settings follow the descriptor, since a count or level number given to a method that
        // doesn't use it is refused. A method that uses levels but has no default gets 3.
        TSampleSettings s = StudySettings(method.Name, {"a=0:1", "b=1:1000:log", "c=-5:5"}, method.UsesN ? 3 : 0,
                                          !method.UsesLevels ? 0 : method.DefaultLevels != 0 ? method.DefaultLevels : 3);
        const TRows rows = Sample(s);
        EXPECT_EQ(static_cast<long>(rows.size()), SampleRowCount(s)) << method.Name;
        // A partial block could not be analysed, so the row count must be a multiple of the block
        // size.
        EXPECT_EQ(rows.size() % static_cast<std::size_t>(BlockRowCount(s)), 0u) << method.Name;
        for (const std::vector<double>& row : rows) {
            for (std::size_t f = 0; f < s.Factors.size(); ++f) {
                EXPECT_GE(row[f], s.Factors[f].Low) << method.Name;
                EXPECT_LE(row[f], s.Factors[f].High) << method.Name;
            }
        }
        s.Seed = 2;
        // Comparing with the flag tests both directions: a random method must change with the
        // seed, and a deterministic one must return identical rows.
        EXPECT_EQ(Sample(s) != rows, method.DrawsRandomNumbers) << method.Name;
    }
}

TEST(Sampling, LatinHypercubeHasOnePointInEveryStratumOfEveryFactor)
{
    const TSampleSettings s =
        StudySettings("lhs", {"a=0:1", "b=-5:20", "c=0.001:1000:log"}, 97);
    const TRows rows = Sample(s);
    ASSERT_EQ(rows.size(), 97u);
    for (std::size_t f = 0; f < s.Factors.size(); ++f) {
        std::vector<int> strata;
        for (const auto& row : rows)
            strata.push_back(Stratum(s.Factors[f], row[f], 97));
        std::sort(strata.begin(), strata.end());
        // With 97 rows, sorted strata equal to 0..96 mean that each stratum is hit exactly once. A
        // stratum hit twice would leave another one empty.
        std::vector<int> each(97);
        std::iota(each.begin(), each.end(), 0);
        EXPECT_EQ(strata, each) << s.Factors[f].Name;
    }
}

TEST(Sampling, ASeedReproducesItsDesignExactlyAndAnotherSeedDoesNot)
{
    const TSampleSettings cases[] = {
        StudySettings("mc", {"a=0:1", "b=1:2:log"}, 20),
        StudySettings("lhs", {"a=0:1", "b=1:2:log"}, 20),
        StudySettings("morris", {"a=0:1", "b=1:2:log", "c=-1:1"}, 6, 4),
    };
    // Taken by value, so the seed can be changed without touching the table.
    for (TSampleSettings s : cases) {
        s.Seed = 42;
        const TRows first = Sample(s);
        EXPECT_EQ(Sample(s), first) << s.Method->Name;
        s.Seed = 43;
        EXPECT_NE(Sample(s), first) << s.Method->Name;
    }
}

TEST(Sampling, GridIsTheFullFactorialWithTheFirstFactorSlowest)
{
    // The second row shows which factor moves first. For a=0:1 and b=10:20 at 3 levels it is (0,
    // 15): a stays put while b takes its next level. Listed values replace the levels for their
    // factor, so a=1,2,5 with b at 2 levels and the single value c=7 gives 3 * 2 * 1 = 6 rows.
    struct Case {
        std::vector<std::string> params;
        int levels;
        std::size_t rows;
        std::vector<double> second;  // the second row
        std::vector<double> last;
    } cases[] = {
        {{"a=0:1"}, 5, 5, {0.25}, {1}},
        {{"a=0:1", "b=10:20"}, 3, 9, {0, 15}, {1, 20}},
        {{"a=1,2,5", "b=0:1", "c=7"}, 2, 6, {1, 1, 7}, {5, 1, 7}},
        {{"a=1,2", "b=3,4,5"}, 0, 6, {1, 4}, {2, 5}},
    };
    for (const Case& c : cases) {
        // The count is 0 because a grid's size follows from its levels and listed values alone.
        const TSampleSettings s = StudySettings("grid", c.params, 0, c.levels);
        const TRows rows = Sample(s);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(static_cast<long>(rows.size()), SampleRowCount(s));
        EXPECT_EQ(rows[1], c.second) << c.params[0];
        EXPECT_EQ(rows.back(), c.last) << c.params[0];
    }
}

TEST(Sampling, LogRangesAreUniformInLogSpaceAndKeepTheirEnds)
{
    // Five levels over four decades fall one decade apart: 0.01, 0.1, 1, 10 and 100.
    const TRows grid = Sample(StudySettings("grid", {"k=0.01:100:log"}, 0, 5));
    ASSERT_EQ(grid.size(), 5u);
    // The ends are compared exactly, since a rounding error from the logarithm and back could put
    // a value outside its range. The inner levels get a small tolerance.
    EXPECT_EQ(grid[0][0], 0.01);
    EXPECT_NEAR(grid[1][0], 0.1, 1e-15);
    EXPECT_NEAR(grid[2][0], 1, 1e-15);
    EXPECT_NEAR(grid[3][0], 10, 1e-13);
    EXPECT_EQ(grid[4][0], 100);

    // A quarter of the log range below 0.1, half below 1.
    const TRows mc = Sample(StudySettings("mc", {"k=0.01:100:log"}, 4000));
    int belowTenth = 0, belowOne = 0;
    for (const auto& row : mc) {
        ASSERT_GE(row[0], 0.01);
        ASSERT_LE(row[0], 100);
        belowTenth += row[0] < 0.1;
        belowOne += row[0] < 1;
    }
    // The binomial standard deviations are about 27 for the quarter and 32 for the half, so both
    // tolerances are a little over three deviations.
    EXPECT_NEAR(belowTenth, 1000, 90);
    EXPECT_NEAR(belowOne, 2000, 110);
}

TEST(Sampling, SaltelliRowsFollowTheirLayoutAndSpreadLikeASobolNet)
{
    for (const bool secondOrder : {false, true}) {
        TSampleSettings s = StudySettings("sobol", {"a=0:1", "b=0:8", "c=1:100:log"}, 16);
        s.SecondOrder = secondOrder;
        const TRows rows = Sample(s);
        // A block holds A, then one AB row per factor, then with second order one BA row per
        // factor, and B last. For three factors that is 5 or 8 rows, hence 80 or 128 in all.
        const std::size_t d = 3, stride = secondOrder ? 2 * d + 2 : d + 2;
        ASSERT_EQ(rows.size(), 16 * stride);
        // The first d columns collect the strata of the A points and the next d those of the B
        // points, because A and B together form one net in 2d dimensions.
        std::vector<std::vector<int>> strata(2 * d);
        for (std::size_t first = 0; first < rows.size(); first += stride) {
            const auto& a = rows[first];
            const auto& b = rows[first + stride - 1];
            for (std::size_t i = 0; i < d; ++i) {
                // AB_i is A with factor i taken from B, and BA_i is B with factor i taken from A.
                // The rows are copied values, so exact equality is expected.
                std::vector<double> ab = a, ba = b;
                ab[i] = b[i];
                ba[i] = a[i];
                EXPECT_EQ(rows[first + 1 + i], ab);
                if (secondOrder) {
                    EXPECT_EQ(rows[first + 1 + d + i], ba);
                }
                strata[i].push_back(Stratum(s.Factors[i], a[i], 16));
                strata[d + i].push_back(Stratum(s.Factors[i], b[i], 16));
            }
        }
        // 16 consecutive points from a multiple of 16 put one point in each sixteenth of every dimension.
        for (auto& column : strata) {
            std::sort(column.begin(), column.end());
            std::vector<int> each(16);
            std::iota(each.begin(), each.end(), 0);
            EXPECT_EQ(column, each);
        }
    }
}

TEST(Sampling, MorrisTrajectoriesMoveEveryFactorOnceByOneStepOnTheGrid)
{
    for (const int candidates : {0, 30}) {
        TSampleSettings s = StudySettings("morris", {"a=0:3", "b=-1:1", "c=1:1000:log", "d=5:6"}, 10, 4);
        // Run once with no candidates and once with 30 to choose the 10 trajectories from. The
        // chosen ones must keep the same structure.
        s.Candidates = candidates;
        const TRows rows = Sample(s);
        ASSERT_EQ(rows.size(), 10u * 5u);
        for (std::size_t first = 0; first < rows.size(); first += 5) {
            std::vector<int> moves(4, 0);
            for (std::size_t r = first; r < first + 5; ++r) {
                for (std::size_t i = 0; i < 4; ++i) {
                    // Four levels lie at unit positions 0, 1/3, 2/3 and 1, so multiplying by 3
                    // must give a whole number, also for the log factor.
                    const double level = FactorUnit(s.Factors[i], rows[r][i]) * 3;
                    EXPECT_NEAR(level, std::round(level), 1e-12);
                    // The first row of a trajectory has no predecessor within it, and the row
                    // before belongs to another trajectory. A factor that did not move keeps
                    // exactly its old value.
                    if (r == first || rows[r][i] == rows[r - 1][i])
                        continue;
                    ++moves[i];
                    // p = 4: Delta = 2/3 of the range, two grid levels
                    EXPECT_NEAR(std::fabs(FactorUnit(s.Factors[i], rows[r][i]) -
                                          FactorUnit(s.Factors[i], rows[r - 1][i])),
                                2.0 / 3.0, 1e-12);
                }
            }
            EXPECT_EQ(moves, std::vector<int>(4, 1));
        }
    }
}

TEST(Sampling, SpreadSelectionAvoidsRepeatedTrajectories)
{
    const TRows t1{{0, 0}, {1, 0}, {1, 1}};
    const TRows t2{{0, 1}, {0, 0}, {1, 0}};
    const TRows t3{{1, 1}, {0, 1}, {0, 0}};
    // The first trajectory appears four times, while the other two appear once each, at indices 2
    // and 4. Choosing three without a repeat therefore leaves only one possible set of
    // trajectories, whichever copy of the first is taken.
    const std::vector<TRows> candidates{t1, t1, t2, t1, t3, t1};
    const std::vector<std::size_t> chosen = SelectSpreadTrajectories(candidates, 3);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(std::count_if(chosen.begin(), chosen.end(), [&](std::size_t i) { return candidates[i] == t1; }), 1);
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), 2u), chosen.end());
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), 4u), chosen.end());
    // The distance adds up all nine point pairs: three are 0, four are 1 and two are the diagonal.
    // A trajectory's distance to itself is thus not zero, so the distance alone does not give a
    // repeat away.
    EXPECT_DOUBLE_EQ(TrajectoryDistance(t1, t1), 4 * 1 + 2 * std::sqrt(2.0));
}

TEST(Sampling, BadRangesAndNamesAreRefusedWithTheirReason)
{
    // In the case of -1e308:1e308 both ends are finite, but the width of 2e308 exceeds the largest
    // double, about 1.8e308.
    const struct {
        const char* factorText;
        const char* message;
    } cases[] = {
        {"a", "'a': expected NAME=LOW:HIGH"},
        {"=0:1", "A parameter needs a name before '='."},
        {"a b=0:1", "'a b' is not a usable name"},
        {"a,b=0:1", "'a,b' is not a usable name"},
        {"run=0:1", "'run' names a design's own column"},
        {"drr=0:1", "'drr' names a design's own column"},
        {"a=1:1", "a: LOW must be less than HIGH."},
        {"a=2:1", "a: LOW must be less than HIGH."},
        {"a=x:1", "a: 'x' is not a valid floating point value"},
        {"a=0:", "a: '' is not a valid floating point value"},
        {"a=0:1:ln", "a: expected 'log' after LOW:HIGH, not 'ln'."},
        {"a=0:1:log", "a: a log range needs LOW greater than 0."},
        {"a=-1:1:log", "a: a log range needs LOW greater than 0."},
        {"a=0:1:log:2", "a: expected LOW:HIGH or LOW:HIGH:log"},
        {"a=-1e308:1e308", "a: the range is too wide to sample."},
        {"a=1,,2", "a: '' is not a valid floating point value"},
    };
    for (const auto& c : cases) {
        const std::string message = StudyErrorOf([&] { ParseFactor(c.factorText); });
        // Only a part of the message has to match, so a case need not spell out any text around
        // it.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.factorText << ": " << message;
    }
}

TEST(Sampling, SettingsThatMakeNoDesignAreRefused)
{
    // This becomes a function pointer, and default arguments do not pass through one. That is why
    // each call below gives both the count and the levels, with 0 where none is meant.
    const auto with = StudySettings;
    TSampleSettings secondOrderMc = with("mc", {"a=0:1"}, 5, 0);
    secondOrderMc.SecondOrder = true;
    TSampleSettings fewCandidates = with("morris", {"a=0:1"}, 5, 4);
    // As many candidates as trajectories would leave nothing to choose, so 5 out of 5 is refused.
    fewCandidates.Candidates = 5;
    // Each entry breaks one rule. The three-factor grid with 1000 levels would have 10^9 rows, ten
    // times the limit.
    const struct {
        TSampleSettings settings;
        const char* message;
    } cases[] = {
        {with("mc", {}, 5, 0), "No parameter to sample"},
        {with("mc", {"a=0:1", "a=1:2"}, 5, 0), "Parameter a is given twice."},
        {with("mc", {"a=0:1"}, 0, 0), "--n: mc needs at least 1."},
        {with("sobol", {"a=0:1"}, 1, 0), "--n: sobol needs at least 2."},
        {with("lhs", {"a=1,2"}, 5, 0), "a: listed values suit only the grid method"},
        {with("lhs", {"a=0:1"}, 5, 3), "--levels applies only to grid and morris."},
        {with("grid", {"a=0:1"}, 5, 3), "--n does not apply to grid"},
        {with("grid", {"a=0:1"}, 0, 1), "--levels: a grid over the range of a needs at least 2 levels."},
        {with("grid", {"a=0:1", "b=0:1", "c=0:1"}, 0, 1000), "The grid would have more than 100000000 rows."},
        {with("morris", {"a=0:1"}, 5, 5), "--levels: morris needs an even number of levels"},
        {secondOrderMc, "--second-order applies only to sobol."},
        {fewCandidates, "--candidates: choose the 5 trajectories out of more than 5."},
    };
    for (const auto& c : cases) {
        const std::string message = StudyErrorOf([&] { Sample(c.settings); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
