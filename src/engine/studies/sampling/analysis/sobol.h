// Sobol' indices of a Saltelli design's outputs: first order (Saltelli et al. 2010), total (Jansen
// 1999) and second order (Saltelli 2002), each with a bootstrap confidence interval.
#pragma once

#include "engine/studies/sampling/analysis/bootstrap.h"
#include "engine/studies/sampling/factors.h"

#include <cstddef>
#include <vector>

// Every "Conf" value is the half-width of the 95% interval: 1.96 standard deviations of the
// estimates over bootstrap resamples of whole blocks (the column SALib calls *_conf).
struct TSobolIndices {
    std::vector<double> S1, S1Conf, ST, STConf;
    std::vector<std::vector<double>> S2, S2Conf;  // [i][j] meaningful for i < j; empty without second order

    friend bool operator==(const TSobolIndices&, const TSobolIndices&) = default;
};

// outputs: the complete blocks one after another, each in the Saltelli row order (A, AB_1..AB_D,
// [BA_1..BA_D,] B). Raises EStudyError when fewer than two blocks are given or the output does
// not vary.
TSobolIndices SobolIndices(std::vector<double> outputs, std::size_t factorCount, bool secondOrder,
                           const TBootstrap& bootstrap);

// Whether the rows of one block follow Saltelli's layout: AB_i is A with column i of B, BA_i is B
// with column i of A.
bool FollowsSaltelliLayout(const TRows& block, bool secondOrder);
