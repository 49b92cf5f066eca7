// Global sensitivity analysis of a design's results: every metric at every site analysed by its
// method's analysis (Sobol' indices, Morris statistics), each index with a bootstrap confidence
// interval.
#pragma once

#include "engine/studies/design.h"
#include "engine/studies/indices.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling.h"

#include <functional>
#include <string>
#include <vector>

struct TAnalysis {
    TSampleSettings Settings;
    bool HasSite = false;
    std::vector<TMetricIndices> Items;  // metric by metric, the sites of each in design order
};

struct TAnalysisOptions {
    std::vector<std::string> Metrics;  // empty: every metric of the results
    TBootstrap Bootstrap;
    std::string DesignName = "design";    // file names for the messages
    std::string ResultsName = "results";
    // Told before each metric and site is analysed: how many are done of how many.
    std::function<void(std::size_t done, std::size_t total, const TMetricIndices& next)> Progress;
};

// Joins the results to the design's runs and analyses every metric at every site. Raises
// EStudyError when the design has no method settings or one without an analysis, a metric is
// unknown, a result names a run the design lacks, or the rows do not follow the method's layout.
TAnalysis Analyse(const TDesign& design, const TResults& results, const TAnalysisOptions& options);
