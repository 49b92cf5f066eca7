#include "engine/studies/optimise.h"

#include "engine/core/rounded.h"
#include "engine/studies/sampling/random.h"

#include <nlopt.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// SCE-UA's population has converged once it spans less than this share of every range.
constexpr double SceConvergedSpread = 1e-6;
// BOBYQA's first trust region and the steps at which it stops, as shares of each range.
constexpr double PolishInitialStep = 0.1;
constexpr double PolishStepTolerance = 1e-6;

// Counts evaluations against the budget and keeps the first point with the lowest value.
class TSearch {
public:
    TSearch(TBatchObjective& objective, long budget) : objective_(objective), budget_(budget) {}

    long Left() const { return std::max(0L, budget_ - result_.Evaluations); }
    bool Ended() const { return result_.Interrupted || Left() == 0; }

    // The values of the points, of which only the first Left() are kept and evaluated; nothing when
    // the objective was interrupted.
    std::optional<std::vector<double>> Score(std::vector<TPoint>& points)
    {
        if (static_cast<long>(points.size()) > Left())
            points.resize(static_cast<std::size_t>(Left()));
        if (points.empty())
            return std::vector<double>{};
        std::optional<std::vector<double>> values = objective_.Evaluate(points);
        if (!values) {
            result_.Interrupted = true;
            return std::nullopt;
        }
        result_.Evaluations += static_cast<long>(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            double& value = (*values)[i];
            if (!(value < Infinity))
                value = Infinity;  // NaN too: no value is the worst
            Offer(points[i], value);
        }
        return values;
    }

    // A point known from elsewhere, not counted.
    void Offer(const TPoint& point, double value)
    {
        if (result_.Best.empty() || value < result_.Value) {
            result_.Best = point;
            result_.Value = value;
        }
    }

    const TSearchResult& Result() const { return result_; }

private:
    TBatchObjective& objective_;
    long budget_;
    TSearchResult result_;
};

std::size_t Dimension(const TBounds& bounds) { return bounds.Lower.size(); }

double UniformIn(double low, double high, TRandom& random) { return low + random.Unit() * (high - low); }

TPoint UniformPoint(const TPoint& lower, const TPoint& upper, TRandom& random)
{
    TPoint point(lower.size());
    for (std::size_t j = 0; j < point.size(); ++j)
        point[j] = UniformIn(lower[j], upper[j], random);
    return point;
}

bool Within(const TPoint& point, const TBounds& bounds)
{
    for (std::size_t j = 0; j < point.size(); ++j) {
        if (!(point[j] >= bounds.Lower[j] && point[j] <= bounds.Upper[j]))
            return false;
    }
    return true;
}

std::size_t FirstLowest(const std::vector<double>& values)
{
    return static_cast<std::size_t>(std::min_element(values.begin(), values.end()) - values.begin());
}

// ---- DDS ----

// A normal step from x, reflected at the bound it crosses; a reflection that overshoots the other
// bound lands on the bound crossed.
double DdsStep(double x, double low, double high, TRandom& random)
{
    double y = x + DdsPerturbation * (high - low) * random.Normal();
    if (y < low) {
        y = low + (low - y);
        if (y > high)
            y = low;
    } else if (y > high) {
        y = high - (y - high);
        if (y < low)
            y = high;
    }
    return y;
}

TPoint DdsCandidate(const TPoint& best, const TBounds& bounds, double probability, TRandom& random)
{
    TPoint candidate = best;
    bool perturbed = false;
    for (std::size_t j = 0; j < best.size(); ++j) {
        if (random.Unit() < probability) {
            candidate[j] = DdsStep(best[j], bounds.Lower[j], bounds.Upper[j], random);
            perturbed = true;
        }
    }
    if (!perturbed) {
        const auto j = static_cast<std::size_t>(random.Below(best.size()));
        candidate[j] = DdsStep(best[j], bounds.Lower[j], bounds.Upper[j], random);
    }
    return candidate;
}

// ---- SCE-UA ----

struct TMember {
    TPoint Point;
    double Value = Infinity;
};

void SortByValue(std::vector<TMember>& members)
{
    std::stable_sort(members.begin(), members.end(),
                     [](const TMember& a, const TMember& b) { return a.Value < b.Value; });
}

// q distinct members of a sorted complex of m, member i (from 0) drawn with the trapezoidal
// probability 2(m - i)/(m(m + 1)); the indices in ascending order, so the last is the worst.
std::vector<std::size_t> SubComplex(std::size_t m, std::size_t q, TRandom& random)
{
    std::vector<bool> taken(m, false);
    std::vector<std::size_t> chosen;
    while (chosen.size() < q) {
        double total = 0;
        for (std::size_t i = 0; i < m; ++i)
            total += taken[i] ? 0.0 : static_cast<double>(m - i);
        double draw = random.Unit() * total;
        std::size_t pick = m;
        for (std::size_t i = 0; i < m; ++i) {
            if (taken[i])
                continue;
            pick = i;
            const auto weight = static_cast<double>(m - i);
            if (draw < weight)
                break;
            draw -= weight;
        }
        taken[pick] = true;
        chosen.push_back(pick);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// A uniform point in the smallest box that holds the complex.
TPoint PointInComplexBox(const std::vector<TMember>& complex, TRandom& random)
{
    TPoint low = complex.front().Point;
    TPoint high = low;
    for (const TMember& member : complex) {
        for (std::size_t j = 0; j < low.size(); ++j) {
            low[j] = std::min(low[j], member.Point[j]);
            high[j] = std::max(high[j], member.Point[j]);
        }
    }
    return UniformPoint(low, high, random);
}

// One competitive complex evolution step's offspring of a complex: the worst member of its
// sub-complex and the centroid of the others.
struct TOffspring {
    std::size_t Complex = 0;
    std::size_t Worst = 0;
    TPoint Centroid;
};

// Replaces the worst member by the candidate where `accept` says so; returns the offspring not replaced.
std::vector<TOffspring> Settle(std::vector<std::vector<TMember>>& complexes, const std::vector<TOffspring>& offspring,
                               const std::vector<TPoint>& candidates, const std::vector<double>& values, bool always)
{
    std::vector<TOffspring> pending;
    for (std::size_t i = 0; i < values.size(); ++i) {
        TMember& worst = complexes[offspring[i].Complex][offspring[i].Worst];
        if (always || values[i] < worst.Value)
            worst = {candidates[i], values[i]};
        else
            pending.push_back(offspring[i]);
    }
    return pending;
}

// One evolution step of every complex at once: reflection (a random point in the complex's box when
// it leaves the bounds), then contraction for those not improved, then a random point for those
// still not improved. False once the budget or the user ended the search.
bool EvolveComplexes(std::vector<std::vector<TMember>>& complexes, std::size_t q, const TBounds& bounds,
                     TSearch& search, TRandom& random)
{
    std::vector<TOffspring> offspring;
    std::vector<TPoint> candidates;
    for (std::size_t k = 0; k < complexes.size(); ++k) {
        const std::vector<TMember>& complex = complexes[k];
        const std::vector<std::size_t> members = SubComplex(complex.size(), q, random);
        TOffspring child{k, members.back(), TPoint(Dimension(bounds), 0.0)};
        for (std::size_t i = 0; i + 1 < members.size(); ++i)
            for (std::size_t j = 0; j < child.Centroid.size(); ++j)
                child.Centroid[j] += complex[members[i]].Point[j];
        for (double& c : child.Centroid)
            c /= static_cast<double>(members.size() - 1);
        TPoint reflection(child.Centroid.size());
        for (std::size_t j = 0; j < reflection.size(); ++j)
            reflection[j] = 2 * child.Centroid[j] - complex[child.Worst].Point[j];
        candidates.push_back(Within(reflection, bounds) ? reflection : PointInComplexBox(complex, random));
        offspring.push_back(std::move(child));
    }
    std::optional<std::vector<double>> values = search.Score(candidates);
    if (!values)
        return false;
    std::vector<TOffspring> pending = Settle(complexes, offspring, candidates, *values, false);
    if (values->size() < offspring.size())
        return false;

    candidates.clear();
    for (const TOffspring& child : pending) {
        const TPoint& worst = complexes[child.Complex][child.Worst].Point;
        TPoint contraction(worst.size());
        for (std::size_t j = 0; j < worst.size(); ++j)
            contraction[j] = (child.Centroid[j] + worst[j]) / 2;
        candidates.push_back(std::move(contraction));
    }
    values = search.Score(candidates);
    if (!values)
        return false;
    const std::size_t contracted = pending.size();
    pending = Settle(complexes, pending, candidates, *values, false);
    if (values->size() < contracted)
        return false;

    candidates.clear();
    for (const TOffspring& child : pending)
        candidates.push_back(PointInComplexBox(complexes[child.Complex], random));
    values = search.Score(candidates);
    if (!values)
        return false;
    Settle(complexes, pending, candidates, *values, true);
    for (std::vector<TMember>& complex : complexes)
        SortByValue(complex);
    return values->size() == pending.size();
}

bool Converged(const std::vector<TMember>& population, const TBounds& bounds)
{
    for (std::size_t j = 0; j < Dimension(bounds); ++j) {
        const auto [low, high] = std::minmax_element(
            population.begin(), population.end(),
            [j](const TMember& a, const TMember& b) { return a.Point[j] < b.Point[j]; });
        if (high->Point[j] - low->Point[j] >= SceConvergedSpread * (bounds.Upper[j] - bounds.Lower[j]))
            return false;
    }
    return true;
}

// ---- Polish ----

struct TPolishData {
    TSearch* Search;
    double Penalty;
};

double PolishValue(unsigned n, const double* x, double*, void* data)
{
    auto* polish = static_cast<TPolishData*>(data);
    std::vector<TPoint> points{TPoint(x, x + n)};
    const std::optional<std::vector<double>> values = polish->Search->Score(points);
    if (!values || values->empty())
        throw nlopt::forced_stop();
    const double value = values->front();
    return value < Infinity ? value : polish->Penalty;
}

}  // namespace

TSearchResult SearchDds(TBatchObjective& objective, const TBounds& bounds, const TSearchSettings& settings)
{
    TRandom random(settings.Seed);
    TSearch search(objective, settings.Budget);
    const long initial = std::max(5L, std::lround(0.005 * static_cast<double>(settings.Budget)));
    std::vector<TPoint> points(static_cast<std::size_t>(initial));
    for (TPoint& point : points)
        point = UniformPoint(bounds.Lower, bounds.Upper, random);
    if (!search.Score(points))
        return search.Result();
    TPoint best = search.Result().Best;
    double bestValue = search.Result().Value;
    const double logBudget = rounded::Log(static_cast<double>(settings.Budget));
    while (!search.Ended()) {
        std::vector<TPoint> candidates(static_cast<std::size_t>(std::min<long>(static_cast<long>(settings.DdsBatch), search.Left())));
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            const auto evaluation = static_cast<double>(search.Result().Evaluations + static_cast<long>(c) + 1);
            const double probability = logBudget > 0 ? 1 - rounded::Log(evaluation) / logBudget : 0;
            candidates[c] = DdsCandidate(best, bounds, probability, random);
        }
        const std::optional<std::vector<double>> values = search.Score(candidates);
        if (!values)
            break;
        const std::size_t k = FirstLowest(*values);
        if ((*values)[k] <= bestValue) {
            best = candidates[k];
            bestValue = (*values)[k];
        }
    }
    return search.Result();
}

TSearchResult SearchSce(TBatchObjective& objective, const TBounds& bounds, const TSearchSettings& settings)
{
    const std::size_t n = Dimension(bounds);
    const std::size_t m = 2 * n + 1;
    const std::size_t q = n + 1;
    const std::size_t steps = 2 * n + 1;
    TRandom random(settings.Seed);
    TSearch search(objective, settings.Budget);

    std::vector<TPoint> points(SceComplexes * m);
    for (TPoint& point : points)
        point = UniformPoint(bounds.Lower, bounds.Upper, random);
    const std::optional<std::vector<double>> values = search.Score(points);
    if (!values || values->size() < SceComplexes * m)
        return search.Result();
    std::vector<TMember> population;
    for (std::size_t i = 0; i < points.size(); ++i)
        population.push_back({points[i], (*values)[i]});
    SortByValue(population);

    bool going = true;
    while (going && !Converged(population, bounds)) {
        // Member i of the sorted population goes to complex i mod p: every complex gets good and bad points.
        std::vector<std::vector<TMember>> complexes(SceComplexes);
        for (std::size_t i = 0; i < population.size(); ++i)
            complexes[i % SceComplexes].push_back(population[i]);
        for (std::size_t step = 0; going && step < steps; ++step)
            going = EvolveComplexes(complexes, q, bounds, search, random);
        population.clear();
        for (const std::vector<TMember>& complex : complexes)
            population.insert(population.end(), complex.begin(), complex.end());
        SortByValue(population);
    }
    return search.Result();
}

TSearchResult Polish(TBatchObjective& objective, const TBounds& bounds, const TSearchResult& start, long budget)
{
    TSearch search(objective, budget);
    search.Offer(start.Best, start.Value);
    // Nothing to refine from a point without a value.
    const std::size_t n = Dimension(bounds);
    if (!(start.Value < Infinity) || budget < 1)
        return search.Result();
    nlopt::opt optimiser(nlopt::LN_BOBYQA, static_cast<unsigned>(n));
    optimiser.set_lower_bounds(bounds.Lower);
    optimiser.set_upper_bounds(bounds.Upper);
    std::vector<double> step(n), tolerance(n);
    for (std::size_t j = 0; j < n; ++j) {
        step[j] = PolishInitialStep * (bounds.Upper[j] - bounds.Lower[j]);
        tolerance[j] = PolishStepTolerance * (bounds.Upper[j] - bounds.Lower[j]);
    }
    optimiser.set_initial_step(step);
    optimiser.set_xtol_abs(tolerance);
    optimiser.set_maxeval(static_cast<int>(std::min<long>(budget, std::numeric_limits<int>::max())));
    // A failed run must not wreck the quadratic model with an infinite value: it gets a finite value
    // far worse than the start's instead.
    TPolishData data{&search, start.Value + 1e3 * (1 + std::fabs(start.Value))};
    optimiser.set_min_objective(PolishValue, &data);
    TPoint x = start.Best;
    double value = 0;
    try {
        optimiser.optimize(x, value);
    } catch (const nlopt::forced_stop&) {
        // out of budget or interrupted: the best point so far stands
    } catch (const nlopt::roundoff_limited&) {
        // no further progress possible in floating point: the best point so far stands
    }
    return search.Result();
}
