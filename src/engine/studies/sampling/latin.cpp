#include "engine/studies/sampling/latin.h"

#include "engine/studies/sampling/random.h"

#include <numeric>

// Each factor's range cut into N equal strata, one point at a uniform place in each, the strata of
// the factors paired by independent random permutations.
TRows SampleLatinHypercube(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    const std::size_t n = static_cast<std::size_t>(s.N);
    std::vector<std::vector<double>> units(n, std::vector<double>(s.Factors.size()));
    std::vector<std::size_t> strata(n);
    for (std::size_t f = 0; f < s.Factors.size(); ++f) {
        std::iota(strata.begin(), strata.end(), std::size_t{0});
        random.Shuffle(strata);
        for (std::size_t r = 0; r < n; ++r)
            units[r][f] = (static_cast<double>(strata[r]) + random.Unit()) / static_cast<double>(n);
    }
    TRows rows;
    for (const auto& u : units)
        rows.push_back(FactorValues(s, u));
    return rows;
}
