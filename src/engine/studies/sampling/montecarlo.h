// Uniform Monte Carlo sampling.
#pragma once

#include "engine/studies/sampling/factors.h"

// N rows, each factor drawn uniformly and independently from the seed.
TRows SampleMonteCarlo(const TSampleSettings& settings);
