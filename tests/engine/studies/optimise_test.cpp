// The calibration's optimisers on standard test functions with known minima.
#include "engine/studies/optimise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Adds one term per pair of neighbouring coordinates. Both squares in a term vanish only when x[i]
// is 1 and x[i + 1] equals its square, so the minimum is 0 at (1, ..., 1). At (0, 0) the value is
// 1.
double Rosenbrock(const TPoint& x)
{
    double sum = 0;
    // Comparing i + 1 with the size, instead of i with size() - 1, keeps an empty point from
    // wrapping the unsigned subtraction.
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        sum += 100 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1 - x[i]) * (1 - x[i]);
    return sum;
}

// At the origin the sum is 0 and each cosine is 1, so the value is 0 - 1 + 1 = 0, the global
// minimum.
double Griewank(const TPoint& x)
{
    double sum = 0;
    double product = 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += x[i] * x[i] / 4000;
        // Axes count from 1 under the root. With i alone the first axis would divide by zero.
        product *= std::cos(x[i] / std::sqrt(static_cast<double>(i + 1)));
    }
    return sum - product + 1;
}

// A function as a batch objective that counts its calls and keeps the batch sizes.
class TFunctionObjective : public TBatchObjective {
public:
    // A negative interruptAfter, the default, means no limit. Zero would refuse the first batch
    // that holds a point.
    explicit TFunctionObjective(std::function<double(const TPoint&)> function, long interruptAfter = -1)
        : function_(std::move(function)), interruptAfter_(interruptAfter)
    {
    }

    std::optional<std::vector<double>> Evaluate(const std::vector<TPoint>& points) override
    {
        // The batch is refused as a whole before any of its points is evaluated or counted. With a
        // limit of 100 and 95 points done, a batch of 10 would reach 105, so the count stays at
        // 95.
        if (interruptAfter_ >= 0 && Evaluations + static_cast<long>(points.size()) > interruptAfter_)
            return std::nullopt;
        std::vector<double> values;
        for (const TPoint& point : points) {
            EXPECT_EQ(point.size(), Dimension);
            values.push_back(function_(point));
        }
        Evaluations += static_cast<long>(points.size());
        BatchSizes.push_back(points.size());
        return values;
    }

    // Must be set before the first evaluation, because Evaluate checks each point against it.
    // Search does this, while a test that calls an optimiser directly has to do it itself.
    std::size_t Dimension = 0;
    long Evaluations = 0;
    std::vector<std::size_t> BatchSizes;

private:
    std::function<double(const TPoint&)> function_;
    long interruptAfter_;
};

TBounds Box(std::size_t n, double low, double high) { return {TPoint(n, low), TPoint(n, high)}; }

enum class TMethod { Dds, Sce };

TSearchResult Search(TMethod method, TFunctionObjective& objective, const TBounds& bounds, long budget, std::uint64_t seed)
{
    objective.Dimension = bounds.Lower.size();
    // The batch size, the third setting, is left at its default here.
    const TSearchSettings settings{budget, seed};
    return method == TMethod::Dds ? SearchDds(objective, bounds, settings) : SearchSce(objective, bounds, settings);
}

// Budgets and tolerances: what each method reached on ten seeds, with a margin. Griewank has a local
// minimum about every 2 pi along each axis: a value below 0.3 lies in the global minimum's basin or
// one next to it. DDS, made for many dimensions and small budgets, closes in on Rosenbrock's curved
// valley only slowly; the polish finishes the job (below).
TEST(Optimise, MethodsFindTheMinimaOfRosenbrockAndGriewankWithinTheirBudget)
{
    const struct {
        const char* name;
        TMethod method;
        std::function<double(const TPoint&)> function;
        TBounds bounds;
        TPoint minimum;
        long budget;
        double valueTolerance;
        double pointTolerance;
    } cases[] = {
        {"DDS Rosenbrock 2-D", TMethod::Dds, Rosenbrock, Box(2, -2, 2), {1, 1}, 2000, 0.5, 1},
        {"SCE Rosenbrock 2-D", TMethod::Sce, Rosenbrock, Box(2, -2, 2), {1, 1}, 2000, 1e-10, 1e-4},
        {"SCE Rosenbrock 4-D", TMethod::Sce, Rosenbrock, Box(4, -2, 2), {1, 1, 1, 1}, 6000, 1e-10, 1e-4},
        {"DDS Griewank 10-D", TMethod::Dds, Griewank, Box(10, -600, 600), TPoint(10, 0), 10000, 0.3, 20},
        {"SCE Griewank 2-D", TMethod::Sce, Griewank, Box(2, -600, 600), TPoint(2, 0), 2000, 0.03, 10},
    };
    for (const auto& c : cases) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            const std::string label = std::string(c.name) + ", seed " + std::to_string(seed);
            TFunctionObjective objective(c.function);
            const TSearchResult result = Search(c.method, objective, c.bounds, c.budget, seed);
            EXPECT_LE(result.Evaluations, c.budget) << label;
            // The search keeps its own count and the objective counts independently, so a batch
            // that was reported twice or not at all would show up here.
            EXPECT_EQ(result.Evaluations, objective.Evaluations) << label;
            EXPECT_FALSE(result.Interrupted) << label;
            EXPECT_LT(result.Value, c.valueTolerance) << label;
            // Evaluating Best again shows that the reported value belongs to the reported point
            // and not to another one of the search.
            EXPECT_DOUBLE_EQ(result.Value, c.function(result.Best)) << label;
            for (std::size_t j = 0; j < c.minimum.size(); ++j)
                EXPECT_NEAR(result.Best[j], c.minimum[j], c.pointTolerance) << label << ", x" << j;
        }
    }
}

TEST(Optimise, PolishRefinesARoughPointToTheMinimum)
{
    TFunctionObjective objective(Rosenbrock);
    const TBounds bounds = Box(3, -2, 2);
    const TSearchResult rough = Search(TMethod::Dds, objective, bounds, 300, 1);
    // If the search had already reached the minimum, the polish would have nothing to improve and
    // the checks below would prove little.
    ASSERT_GT(rough.Value, 1e-6);
    // Only the batch sizes start afresh. The evaluation count runs on from the search, which is
    // why the search's share is subtracted below.
    objective.BatchSizes.clear();
    const TSearchResult polished = Polish(objective, bounds, rough, 400);
    EXPECT_LE(polished.Evaluations, 400);
    EXPECT_EQ(polished.Evaluations, objective.Evaluations - rough.Evaluations);
    // The expected vector takes its length from the recorded one, so this asks that each batch
    // held a single point without fixing how many there were.
    EXPECT_EQ(objective.BatchSizes, std::vector<std::size_t>(objective.BatchSizes.size(), 1));
    EXPECT_LT(polished.Value, 1e-8);
    for (const double x : polished.Best)
        EXPECT_NEAR(x, 1, 1e-3);
}

TEST(Optimise, DdsSpendsItsWholeBudgetInBatchesOfTheSizeAsked)
{
    // The default size is tried along with 1 and 3. The odd 3 on the budget makes it no round
    // multiple.
    for (const std::size_t batch : {DdsBatchSize, std::size_t(1), std::size_t(3)}) {
        TFunctionObjective objective(Rosenbrock);
        objective.Dimension = 2;
        const TSearchSettings settings{2000 + 3, 1, batch};
        SearchDds(objective, Box(2, -2, 2), settings);
        // max(5, 0.5% of the budget) initial points, then batches of the size and what is left.
        ASSERT_EQ(objective.Evaluations, 2003);
        // 0.5% of 2003 is 10.015, which gives 10 initial points and beats the minimum of 5.
        EXPECT_EQ(objective.BatchSizes.front(), 10u);
        // 1993 evaluations remain. Batches of 3 make 664 full ones and a last one of 1, while
        // batches of 1 leave no remainder, so the last is then a full batch.
        const std::size_t last = (2003 - 10) % batch;
        EXPECT_EQ(objective.BatchSizes.back(), last == 0 ? batch : last) << batch;
        for (std::size_t i = 1; i + 1 < objective.BatchSizes.size(); ++i)
            ASSERT_EQ(objective.BatchSizes[i], batch) << batch << " " << i;
    }
}

TEST(Optimise, TheSameSeedGivesTheSamePathAndAnotherSeedAnother)
{
    for (const TMethod method : {TMethod::Dds, TMethod::Sce}) {
        // Each run gets its own objective, so that the recorded batch sizes of two runs can be
        // compared.
        TFunctionObjective first(Griewank), again(Griewank), other(Griewank);
        const TSearchResult a = Search(method, first, Box(3, -600, 600), 500, 7);
        const TSearchResult b = Search(method, again, Box(3, -600, 600), 500, 7);
        const TSearchResult c = Search(method, other, Box(3, -600, 600), 500, 8);
        EXPECT_EQ(a.Best, b.Best);
        // Equal best points could hide different routes, so the sequence of batch sizes has to
        // agree too.
        EXPECT_EQ(first.BatchSizes, again.BatchSizes);
        EXPECT_NE(a.Best, c.Best);
    }
}

TEST(Optimise, PointsWithoutAValueAreTheWorstAndTheSearchGoesOn)
{
    // No value left of x0 = 0.5: a third of the box, where a search from anywhere may step.
    const auto failsOnTheLeft = [](const TPoint& x) {
        // Infinity stands for a point without a value. The minimum at (1, 1) lies on the side that
        // has values, so it can still be found.
        return x[0] < 0.5 ? std::numeric_limits<double>::infinity() : Rosenbrock(x);
    };
    for (const TMethod method : {TMethod::Dds, TMethod::Sce}) {
        TFunctionObjective objective(failsOnTheLeft);
        const TSearchResult result = Search(method, objective, Box(2, -1, 2), 2000, 2);
        EXPECT_LT(result.Value, 0.5);
        EXPECT_GE(result.Best[0], 0.5);
    }
    // Here no point has a value, and NaN is used in place of infinity to show that both are
    // handled alike.
    TFunctionObjective nothing([](const TPoint&) { return std::nan(""); });
    const TSearchResult none = Search(TMethod::Dds, nothing, Box(2, -1, 2), 50, 1);
    EXPECT_EQ(none.Evaluations, 50);
    // The value comes back as infinity rather than NaN, and Best still holds a point of full
    // dimension, so a caller can index it.
    EXPECT_EQ(none.Value, std::numeric_limits<double>::infinity());
    EXPECT_EQ(none.Best.size(), 2u);
    // A start without a value gives the polish nothing to refine, so it returns without a single
    // evaluation.
    EXPECT_EQ(Polish(nothing, Box(2, -1, 2), none, 50).Evaluations, 0);
}

TEST(Optimise, AnInterruptedSearchEndsWithTheBestSoFar)
{
    for (const TMethod method : {TMethod::Dds, TMethod::Sce}) {
        TFunctionObjective objective(Rosenbrock, 100);
        const TSearchResult result = Search(method, objective, Box(2, -2, 2), 1000, 1);
        EXPECT_TRUE(result.Interrupted);
        EXPECT_EQ(result.Evaluations, objective.Evaluations);
        EXPECT_LE(result.Evaluations, 100);
        // A refused batch is not counted, so the total may stop short of 100. The lower limit
        // shows that the work done before the refusal is kept.
        EXPECT_GT(result.Evaluations, 50);
        EXPECT_EQ(result.Value, Rosenbrock(result.Best));
    }
}

}  // namespace
