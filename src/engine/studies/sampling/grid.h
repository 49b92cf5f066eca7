// Full factorial grids.
#pragma once

#include "engine/studies/sampling/factors.h"

// Every combination of levels, the first factor varying slowest: a range gives `Levels` evenly
// spaced values from LOW to HIGH (in log space when log), listed values themselves.
TRows SampleGrid(const TSampleSettings& settings);
// Refuses a range with fewer than two levels and a grid too large to write.
void CheckGrid(const TSampleSettings& settings);
// The product of the factors' levels.
long GridRows(const TSampleSettings& settings);
