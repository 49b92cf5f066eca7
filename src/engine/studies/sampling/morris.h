// Morris trajectories, optionally the most spread of many candidates.
#pragma once

#include "engine/studies/sampling/factors.h"

#include <cstddef>
#include <vector>

// Morris (1991): D+1 rows per trajectory, each row changing one factor by one step of the grid of
// `Levels` levels; with Candidates, the N of that many trajectories that SelectSpreadTrajectories keeps.
TRows SampleMorris(const TSampleSettings& settings);
// Refuses an odd number of levels and a choice of candidates that is none or too costly.
void CheckMorris(const TSampleSettings& settings);
// The rows of one trajectory: D+1.
int MorrisBlockRows(const TSampleSettings& settings);

// Campolongo et al. (2007): the sum over all row pairs of the Euclidean distance between two
// trajectories, in unit coordinates.
double TrajectoryDistance(const TRows& a, const TRows& b);

// Indices, ascending, of `count` of the candidates (unit coordinates) with a large total spread
// (the root of the sum of squared distances over all pairs).
std::vector<std::size_t> SelectSpreadTrajectories(const std::vector<TRows>& candidates, std::size_t count);
