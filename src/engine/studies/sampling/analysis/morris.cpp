/*
 * Turns trajectories into Morris indices in two stages. ElementaryEffects checks one trajectory
 * and divides each output change by the signed step behind it; MorrisIndices takes such vectors
 * from several trajectories and summarises them factor by factor. Its bootstrap draws whole
 * trajectories, so the effects found in one trajectory stay together in each resample.
 */
#include "engine/studies/sampling/analysis/morris.h"

#include "engine/studies/sampling/random.h"

#include <cmath>
#include <string>

std::vector<double> ElementaryEffects(const TRows& inputs, const std::vector<double>& outputs,
                                      const std::vector<TFactor>& factors, int levels)
{
    // Steps on the unit scale are Delta = p / (2 (p-1)); written values carry rounding, so a step
    // is recognised within a small tolerance and divided by its exact size.
    const double delta = static_cast<double>(levels) / (2.0 * (levels - 1));
    constexpr double tolerance = 1e-6;
    const std::size_t d = factors.size();
    std::vector<double> effects(d, 0.0);
    std::vector<bool> moved(d, false);
    for (std::size_t r = 1; r <= d; ++r) {
        // The value d stands for "no factor found yet", since valid indices end at d - 1.
        std::size_t changed = d;
        double step = 0;
        for (std::size_t i = 0; i < d; ++i) {
            const double du = FactorUnit(factors[i], inputs[r][i]) - FactorUnit(factors[i], inputs[r - 1][i]);
            if (std::fabs(du) <= tolerance)
                continue;
            // Refuses a second moved factor in the same row as well as a change of the wrong size.
            // With 4 levels delta is 4 / 6 = 0.667, so a move of 0.333 is rejected.
            if (changed != d || std::fabs(std::fabs(du) - delta) > tolerance)
                throw EStudyError("row " + std::to_string(r + 1) +
                                  " of the trajectory does not move one factor by one Morris step from the row before.");
            changed = i;
            step = du > 0 ? delta : -delta;
        }
        // d steps that each move a factor not moved before cover all d factors, so no effect is
        // left at its initial 0 on return.
        if (changed == d || moved[changed])
            throw EStudyError("row " + std::to_string(r + 1) + " of the trajectory " +
                              (changed == d ? "moves no factor." : "moves " + factors[changed].Name + " again."));
        moved[changed] = true;
        effects[changed] = (outputs[r] - outputs[r - 1]) / step;
    }
    return effects;
}

TMorrisIndices MorrisIndices(const std::vector<std::vector<double>>& effects, const TBootstrap& bootstrap)
{
    const std::size_t n = effects.size();
    if (n < 2)
        throw EStudyError("too few complete trajectories to analyse (" + std::to_string(n) + ", at least 2 needed).");
    const std::size_t d = effects[0].size();
    const auto column = [&](std::size_t i, const std::vector<std::size_t>& picks, bool absolute) {
        std::vector<double> values;
        for (const std::size_t t : picks)
            values.push_back(absolute ? std::fabs(effects[t][i]) : effects[t][i]);
        return values;
    };
    TMorrisIndices indices;
    const std::vector<std::size_t> all = Identity(n);
    for (std::size_t i = 0; i < d; ++i) {
        // Mu keeps the signs and MuStar drops them: effects of 2 and -2 give a Mu of 0 but a
        // MuStar of 2.
        indices.Mu.push_back(Mean(column(i, all, false)));
        indices.MuStar.push_back(Mean(column(i, all, true)));
        indices.Sigma.push_back(StandardDeviation(column(i, all, false)));
    }
    std::vector<std::vector<double>> resampled(d);
    TRandom random(bootstrap.Seed);
    for (int k = 0; k < bootstrap.Resamples; ++k) {
        // One set of picks serves all factors of this round; a trajectory picked twice counts
        // twice in the mean.
        const std::vector<std::size_t> picks = Resample(random, n);
        for (std::size_t i = 0; i < d; ++i)
            resampled[i].push_back(Mean(column(i, picks, true)));
    }
    for (std::size_t i = 0; i < d; ++i)
        indices.MuStarConf.push_back(Confidence(resampled[i]));
    return indices;
}
