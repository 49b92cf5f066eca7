// Derivative-free minimisation within bounds: dynamically dimensioned search (Tolson & Shoemaker 2007),
// shuffled complex evolution (Duan et al. 1992, 1994) and a local polish by NLopt's BOBYQA. Every
// random draw and every decision happens on the calling thread, in a fixed order; the objective
// scores whole batches of points, so that it may spread them over threads without changing the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using TPoint = std::vector<double>;

// What is minimised.
class TBatchObjective {
public:
    virtual ~TBatchObjective() = default;
    // One value per point, in their order; +infinity for a point without a value (a failed run), which
    // every point with a value beats. Nothing once the search must end (the user interrupted it).
    virtual std::optional<std::vector<double>> Evaluate(const std::vector<TPoint>& points) = 0;
};

// The box searched: Lower[j] < Upper[j] for every dimension.
struct TBounds {
    TPoint Lower;
    TPoint Upper;
};

// DDS evaluates this many candidates at once, whatever the number of threads, so that the path
// depends on the seed and the batch only.
inline constexpr std::size_t DdsBatchSize = 4;

struct TSearchSettings {
    long Budget = 0;  // evaluations at most, failed ones included
    std::uint64_t Seed = 1;
    std::size_t DdsBatch = DdsBatchSize;  // DDS's candidates per batch; 1 is the paper's serial search
};

struct TSearchResult {
    TPoint Best;  // the first point evaluated with the lowest value
    double Value = std::numeric_limits<double>::infinity();
    long Evaluations = 0;
    bool Interrupted = false;
};

// DDS's perturbation: a normal step of this share of each range.
inline constexpr double DdsPerturbation = 0.2;
// SCE-UA's complexes, evolved side by side; with 2n + 1 points each for n dimensions.
inline constexpr std::size_t SceComplexes = 4;

// DDS from the best of max(5, 0.5% of the budget) uniform points, perturbing the best so far in each
// dimension with probability 1 - ln(i)/ln(budget) at evaluation i, reflected at the bounds; the
// best candidate of each batch replaces the best so far when it is not worse. Uses the whole budget.
TSearchResult SearchDds(TBatchObjective& objective, const TBounds& bounds, const TSearchSettings& settings);

// SCE-UA with the settings Duan et al. (1994) recommend (m = 2n + 1 points per complex, q = n + 1 per
// sub-complex, one offspring, 2n + 1 evolution steps per shuffle), the complexes' reflections,
// contractions and random points each evaluated as one batch. Ends when the budget is spent or the
// population has shrunk below 1e-6 of every range.
TSearchResult SearchSce(TBatchObjective& objective, const TBounds& bounds, const TSearchSettings& settings);

// Refines `start` with BOBYQA within the bounds, one evaluation at a time, for at most `budget`
// evaluations; gives the better of start and what it found, with Evaluations counting its own only.
TSearchResult Polish(TBatchObjective& objective, const TBounds& bounds, const TSearchResult& start, long budget);
