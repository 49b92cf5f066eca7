// The samples of a study: Monte Carlo, Latin hypercube, full factorial grid, the Saltelli design for
// Sobol' indices and Morris trajectories, each from a seed and the same on every machine.
#pragma once

#include "engine/studies/sampling/factors.h"

#include <cstddef>
#include <vector>

// Rows of values, one column per factor.
using TRows = std::vector<std::vector<double>>;

// The sample the settings describe, in the method's row order:
// mc, lhs: N rows; grid: every combination of levels, the first factor varying slowest;
// sobol: per base row A, AB_1..AB_D, [BA_1..BA_D,] B (AB_i is A with column i from B);
// morris: D+1 rows per trajectory, each row changing one factor by one step.
// Raises EStudyError for settings that CheckSettings refuses.
TRows Sample(const TSampleSettings& settings);

// Campolongo et al. (2007): the sum over all row pairs of the Euclidean distance between two
// trajectories, in unit coordinates.
double TrajectoryDistance(const TRows& a, const TRows& b);

// Indices, ascending, of `count` of the candidates (unit coordinates) with a large total spread
// (the root of the sum of squared distances over all pairs).
std::vector<std::size_t> SelectSpreadTrajectories(const std::vector<TRows>& candidates, std::size_t count);
