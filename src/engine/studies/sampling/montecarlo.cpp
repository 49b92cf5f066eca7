/*
 * Draws one unit number per factor for each row, all from a single seeded generator, and maps them
 * through FactorValues.
 */
#include "engine/studies/sampling/montecarlo.h"

#include "engine/studies/sampling/random.h"

TRows SampleMonteCarlo(const TSampleSettings& s)
{
    TRandom random(s.Seed);
    TRows rows;
    std::vector<double> units(s.Factors.size());
    for (int r = 0; r < s.N; ++r) {
        for (double& u : units)
            u = random.Unit();
        rows.push_back(FactorValues(s, units));
    }
    return rows;
}
