// The Morris (1991) statistics mu, mu* (Campolongo et al. 2007) and sigma of a design's trajectories,
// with a bootstrap confidence interval for mu*.
#pragma once

#include "engine/studies/sampling/analysis/bootstrap.h"
#include "engine/studies/sampling/factors.h"

#include <vector>

// MuStarConf is the half-width of the 95% interval of mu* over bootstrap resamples of whole
// trajectories (SALib's mu_star_conf).
struct TMorrisIndices {
    std::vector<double> Mu, MuStar, Sigma, MuStarConf;

    friend bool operator==(const TMorrisIndices&, const TMorrisIndices&) = default;
};

// The elementary effects of one trajectory (D+1 rows of design values and their outputs), per
// factor, on the unit scale of the factors' ranges. Raises EStudyError when consecutive rows do not
// differ in exactly one factor by one Morris step, or a factor does not move exactly once.
std::vector<double> ElementaryEffects(const TRows& inputs, const std::vector<double>& outputs,
                                      const std::vector<TFactor>& factors, int levels);

// effects[t][i]: trajectory t, factor i. Raises EStudyError for fewer than two trajectories.
TMorrisIndices MorrisIndices(const std::vector<std::vector<double>>& effects, const TBootstrap& bootstrap);
