// Latin hypercube sampling.
#pragma once

#include "engine/studies/sampling/factors.h"

// McKay, Beckman and Conover (1979): N rows, one in every one of N equal strata of each factor.
TRows SampleLatinHypercube(const TSampleSettings& settings);
