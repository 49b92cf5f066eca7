/*
 * Basic statistics over vectors of doubles, plus the index lists that say which blocks an estimate
 * uses. An estimator runs once on Identity for the reported value and again on many Resample
 * lists; Confidence then turns the spread of those results into a half-width.
 */
#include "engine/studies/sampling/analysis/bootstrap.h"

#include "engine/studies/sampling/random.h"

#include <cmath>
#include <numeric>

namespace {

// The 0.975 quantile of the standard normal distribution.
constexpr double Z975 = 1.959963984540054;

}  // namespace

double Mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double StandardDeviation(const std::vector<double>& values)
{
    const double mean = Mean(values);
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double Confidence(const std::vector<double>& resampled)
{
    // With fewer than two estimates the n - 1 divisor would be zero or wrap around, so the
    // half-width is given as 0.
    return resampled.size() < 2 ? 0.0 : Z975 * StandardDeviation(resampled);
}

std::vector<std::size_t> Resample(TRandom& random, std::size_t n)
{
    std::vector<std::size_t> picks(n);
    for (std::size_t& p : picks)
        p = static_cast<std::size_t>(random.Below(n));
    return picks;
}

std::vector<std::size_t> Identity(std::size_t n)
{
    std::vector<std::size_t> picks(n);
    std::iota(picks.begin(), picks.end(), std::size_t{0});
    return picks;
}
