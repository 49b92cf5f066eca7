#include "engine/studies/sampling/morris.h"

#include "engine/studies/sampling/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

namespace {

// Campolongo's selection keeps a distance for every pair of candidates.
constexpr int MaxCandidates = 5000;

// Morris (1991): the grid {0, 1/(p-1), ..., 1} with step Delta = p / (2 (p-1)), i.e. p/2 levels. A
// base point in {0, ..., 1 - Delta}, each factor going up or down by Delta once, in random order.
// Kept as level numbers so that the steps are exact.
std::vector<std::vector<int>> MorrisTrajectory(TRandom& random, std::size_t d, int levels)
{
    const int step = levels / 2;
    std::vector<int> base(d);
    for (int& b : base)
        b = static_cast<int>(random.Below(static_cast<std::uint64_t>(step)));
    std::vector<bool> up(d);
    for (std::size_t i = 0; i < d; ++i)
        up[i] = random.Coin();
    std::vector<std::size_t> order(d);
    std::iota(order.begin(), order.end(), std::size_t{0});
    random.Shuffle(order);

    std::vector<std::vector<int>> trajectory;
    std::vector<int> point(d);
    for (std::size_t i = 0; i < d; ++i)
        point[i] = up[i] ? base[i] : base[i] + step;
    trajectory.push_back(point);
    for (const std::size_t i : order) {
        point[i] += up[i] ? step : -step;
        trajectory.push_back(point);
    }
    return trajectory;
}

TRows Units(const std::vector<std::vector<int>>& trajectory, int levels)
{
    TRows units;
    for (const std::vector<int>& point : trajectory) {
        std::vector<double> row;
        for (const int l : point)
            row.push_back(static_cast<double>(l) / (levels - 1));
        units.push_back(row);
    }
    return units;
}

}  // namespace

TRows SampleMorris(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    const int count = s.Candidates > 0 ? s.Candidates : s.N;
    std::vector<TRows> trajectories;
    for (int t = 0; t < count; ++t)
        trajectories.push_back(Units(MorrisTrajectory(random, s.Factors.size(), s.Levels), s.Levels));
    std::vector<std::size_t> chosen(trajectories.size());
    std::iota(chosen.begin(), chosen.end(), std::size_t{0});
    if (s.Candidates > 0)
        chosen = SelectSpreadTrajectories(trajectories, static_cast<std::size_t>(s.N));
    TRows rows;
    for (const std::size_t t : chosen) {
        for (const std::vector<double>& units : trajectories[t])
            rows.push_back(FactorValues(s, units));
    }
    return rows;
}

void CheckMorris(const TSampleSettings& s)
{
    if (s.Levels < 2 || s.Levels % 2 != 0)
        throw EStudyError("--levels: morris needs an even number of levels, at least 2.");
    if (s.Candidates != 0 && s.Candidates <= s.N)
        throw EStudyError("--candidates: choose the " + std::to_string(s.N) + " trajectories out of more than " +
                          std::to_string(s.N) + ".");
    if (s.Candidates > MaxCandidates)
        throw EStudyError("--candidates: at most " + std::to_string(MaxCandidates) +
                          " (the selection compares every pair of candidate trajectories).");
}

int MorrisBlockRows(const TSampleSettings& s) { return static_cast<int>(s.Factors.size()) + 1; }

double TrajectoryDistance(const TRows& a, const TRows& b)
{
    double sum = 0;
    for (const std::vector<double>& p : a) {
        for (const std::vector<double>& q : b) {
            double squares = 0;
            for (std::size_t z = 0; z < p.size(); ++z)
                squares += (p[z] - q[z]) * (p[z] - q[z]);
            sum += std::sqrt(squares);
        }
    }
    return sum;
}

// Campolongo et al. choose the subset of largest spread; trying every subset is combinatorial, so
// the candidates are dropped one at a time, each time the one whose loss keeps the largest spread:
// the one with the smallest sum of squared distances to those still left.
std::vector<std::size_t> SelectSpreadTrajectories(const std::vector<TRows>& candidates, std::size_t count)
{
    const std::size_t m = candidates.size();
    std::vector<std::vector<double>> squared(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = i + 1; j < m; ++j) {
            const double d = TrajectoryDistance(candidates[i], candidates[j]);
            squared[i][j] = squared[j][i] = d * d;
        }
    }
    std::vector<double> spread(m, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        spread[i] = std::accumulate(squared[i].begin(), squared[i].end(), 0.0);
    std::vector<std::size_t> left(m);
    std::iota(left.begin(), left.end(), std::size_t{0});
    while (left.size() > count) {
        const auto weakest = std::min_element(left.begin(), left.end(),
                                              [&spread](std::size_t x, std::size_t y) { return spread[x] < spread[y]; });
        const std::size_t gone = *weakest;
        left.erase(weakest);
        for (const std::size_t i : left)
            spread[i] -= squared[i][gone];
    }
    return left;
}
