// Saltelli's design for Sobol' indices.
#pragma once

#include "engine/studies/sampling/factors.h"

// Saltelli et al. (2010): per base row A, AB_1..AB_D, [BA_1..BA_D,] B, where AB_i is A with column i
// from B, A and B from one 2D-dimensional Sobol' sequence.
TRows SampleSaltelli(const TSampleSettings& settings);
// Refuses more factors than the sequence has dimensions for.
void CheckSaltelli(const TSampleSettings& settings);
// The rows of one base row's block: D+2, or 2D+2 with second order.
int SaltelliBlockRows(const TSampleSettings& settings);
