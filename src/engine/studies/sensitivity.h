// Global sensitivity analysis of a design's results: Sobol' indices (Saltelli et al. 2010 for the
// first order, Jansen 1999 for the total, Saltelli 2002 for the second order) and the Morris (1991)
// statistics mu, mu* (Campolongo et al. 2007) and sigma, each with a bootstrap confidence interval.
#pragma once

#include "engine/studies/design.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TBootstrap {
    int Resamples = 1000;
    std::uint64_t Seed = 1;
};

// Every "Conf" value is the half-width of the 95% interval: 1.96 standard deviations of the
// estimates over bootstrap resamples of whole blocks (the column SALib calls *_conf).
struct TSobolIndices {
    std::vector<double> S1, S1Conf, ST, STConf;
    std::vector<std::vector<double>> S2, S2Conf;  // [i][j] meaningful for i < j; empty without second order

    friend bool operator==(const TSobolIndices&, const TSobolIndices&) = default;
};

struct TMorrisIndices {
    std::vector<double> Mu, MuStar, Sigma, MuStarConf;

    friend bool operator==(const TMorrisIndices&, const TMorrisIndices&) = default;
};

// outputs: the complete blocks one after another, each in the Saltelli row order (A, AB_1..AB_D,
// [BA_1..BA_D,] B). Raises EStudyError when fewer than two blocks are given or the output does
// not vary.
TSobolIndices SobolIndices(std::vector<double> outputs, std::size_t factorCount, bool secondOrder,
                           const TBootstrap& bootstrap);

// The elementary effects of one trajectory (D+1 rows of design values and their outputs), per
// factor, on the unit scale of the factors' ranges. Raises EStudyError when consecutive rows do not
// differ in exactly one factor by one Morris step, or a factor does not move exactly once.
std::vector<double> ElementaryEffects(const TRows& inputs, const std::vector<double>& outputs,
                                      const std::vector<TFactor>& factors, int levels);

// effects[t][i]: trajectory t, factor i. Raises EStudyError for fewer than two trajectories.
TMorrisIndices MorrisIndices(const std::vector<std::vector<double>>& effects, const TBootstrap& bootstrap);

// The indices of one metric at one site.
struct TMetricIndices {
    std::string Metric;
    std::string Site;        // empty for a design without sites
    int Blocks = 0;          // complete blocks analysed
    int DroppedBlocks = 0;   // blocks with a run that failed, lacks this metric or has no result
    std::string Problem;     // why there are no indices; empty when there are
    TSobolIndices Sobol;     // for sobol designs
    TMorrisIndices Morris;   // for morris designs
};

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
// EStudyError when the design has no method settings or not a sobol or morris one, a metric is
// unknown, a result names a run the design lacks, or the rows do not follow the method's layout.
TAnalysis Analyse(const TDesign& design, const TResults& results, const TAnalysisOptions& options);
