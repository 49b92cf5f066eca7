#include "engine/studies/sampling.h"

#include "engine/studies/sampling/random.h"

#include <boost/random/sobol.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

std::size_t FactorCount(const TSampleSettings& s) { return s.Factors.size(); }

std::vector<double> Values(const TSampleSettings& s, const std::vector<double>& units)
{
    std::vector<double> row(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
        row[i] = FactorValue(s.Factors[i], units[i]);
    return row;
}

TRows MonteCarlo(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    TRows rows;
    std::vector<double> units(FactorCount(s));
    for (int r = 0; r < s.N; ++r) {
        for (double& u : units)
            u = random.Unit();
        rows.push_back(Values(s, units));
    }
    return rows;
}

// McKay, Beckman and Conover (1979): each factor's range cut into N equal strata, one point at a
// uniform place in each, the strata of the factors paired by independent random permutations.
TRows LatinHypercube(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    const std::size_t n = static_cast<std::size_t>(s.N);
    std::vector<std::vector<double>> units(n, std::vector<double>(FactorCount(s)));
    std::vector<std::size_t> strata(n);
    for (std::size_t f = 0; f < FactorCount(s); ++f) {
        std::iota(strata.begin(), strata.end(), std::size_t{0});
        random.Shuffle(strata);
        for (std::size_t r = 0; r < n; ++r)
            units[r][f] = (static_cast<double>(strata[r]) + random.Unit()) / static_cast<double>(n);
    }
    TRows rows;
    for (const auto& u : units)
        rows.push_back(Values(s, u));
    return rows;
}

TRows Grid(const TSampleSettings& s)
{
    std::vector<std::vector<double>> levels;
    for (const TFactor& f : s.Factors) {
        if (!f.IsRange()) {
            levels.push_back(f.Values);
            continue;
        }
        std::vector<double> values;
        for (int l = 0; l < s.Levels; ++l)
            values.push_back(FactorValue(f, static_cast<double>(l) / (s.Levels - 1)));
        levels.push_back(values);
    }
    // An odometer over the level indices, the last factor turning fastest.
    std::vector<std::size_t> at(levels.size(), 0);
    TRows rows;
    for (;;) {
        std::vector<double> row(levels.size());
        for (std::size_t f = 0; f < levels.size(); ++f)
            row[f] = levels[f][at[f]];
        rows.push_back(row);
        std::size_t f = levels.size();
        while (f > 0 && ++at[f - 1] == levels[f - 1].size())
            at[--f] = 0;
        if (f == 0)
            return rows;
    }
}

// Saltelli et al. (2010): matrices A and B from one 2D-dimensional Sobol' sequence; AB_i is A with
// column i taken from B, BA_i is B with column i from A.
TRows Saltelli(const TSampleSettings& s)
{
    const std::size_t d = FactorCount(s);
    boost::random::sobol sequence(2 * d);
    // Skip to a power of two at least N, so that the points used start a balanced stretch of the
    // sequence (the origin, point 0, is never used).
    std::uint64_t skip = 1;
    while (skip < static_cast<std::uint64_t>(s.N))
        skip *= 2;
    sequence.seed(skip - 1);  // the next point drawn is number `skip`

    TRows rows;
    std::vector<double> a(d), b(d);
    for (int r = 0; r < s.N; ++r) {
        for (double& u : a)
            u = static_cast<double>(sequence() >> 11) * 0x1p-53;
        for (double& u : b)
            u = static_cast<double>(sequence() >> 11) * 0x1p-53;
        rows.push_back(Values(s, a));
        for (std::size_t i = 0; i < d; ++i) {
            std::vector<double> ab = a;
            ab[i] = b[i];
            rows.push_back(Values(s, ab));
        }
        if (s.SecondOrder) {
            for (std::size_t i = 0; i < d; ++i) {
                std::vector<double> ba = b;
                ba[i] = a[i];
                rows.push_back(Values(s, ba));
            }
        }
        rows.push_back(Values(s, b));
    }
    return rows;
}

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

TRows Morris(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    const int count = s.Candidates > 0 ? s.Candidates : s.N;
    std::vector<TRows> trajectories;
    for (int t = 0; t < count; ++t)
        trajectories.push_back(Units(MorrisTrajectory(random, FactorCount(s), s.Levels), s.Levels));
    std::vector<std::size_t> chosen(trajectories.size());
    std::iota(chosen.begin(), chosen.end(), std::size_t{0});
    if (s.Candidates > 0)
        chosen = SelectSpreadTrajectories(trajectories, static_cast<std::size_t>(s.N));
    TRows rows;
    for (const std::size_t t : chosen) {
        for (const std::vector<double>& units : trajectories[t])
            rows.push_back(Values(s, units));
    }
    return rows;
}

}  // namespace

TRows Sample(const TSampleSettings& settings)
{
    CheckSettings(settings);
    switch (settings.Method) {
    case TSampleMethod::MonteCarlo:
        return MonteCarlo(settings);
    case TSampleMethod::LatinHypercube:
        return LatinHypercube(settings);
    case TSampleMethod::Grid:
        return Grid(settings);
    case TSampleMethod::Sobol:
        return Saltelli(settings);
    case TSampleMethod::Morris:
        return Morris(settings);
    }
    return {};
}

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
