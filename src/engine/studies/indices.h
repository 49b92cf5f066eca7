// The sensitivity indices of one metric at one site, as an analysis of a design's results leaves them.
#pragma once

#include "engine/studies/sampling/analysis/morris.h"
#include "engine/studies/sampling/analysis/sobol.h"

#include <string>

struct TMetricIndices {
    std::string Metric;
    std::string Site;        // empty for a design without sites
    int Blocks = 0;          // complete blocks analysed
    int DroppedBlocks = 0;   // blocks with a run that failed, lacks this metric or has no result
    std::string Problem;     // why there are no indices; empty when there are
    TSobolIndices Sobol;     // for sobol designs
    TMorrisIndices Morris;   // for morris designs
};
