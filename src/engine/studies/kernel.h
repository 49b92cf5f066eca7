// Many runs of the model from inputs read once: the run of one design row, safe to call from many
// threads at once over the same site.
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/run/setup.h"
#include "engine/studies/metrics.h"
#include "engine/studies/results.h"

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TKernelOptions {
    std::vector<TMetricDefinition> Metrics;
    const TObservations* Observations = nullptr;
    double TimeLimit = 0;                      // seconds per run, checked between steps; 0: none
    const std::atomic<bool>* Stop = nullptr;   // once true, runs end between steps and give no result
    bool ResidualSums = false;                 // with Observations: the result's residual sums as well
};

// Runs the model on a fresh copy of the site's tables with the overrides, computing the metrics
// from every output record (values in MetricNames order), and writes the output file as modelrun
// would when outputFile is not empty. Records are bit-identical to modelrun's with the same
// settings and overrides; `records`, when given, receives each record's numbers in the output
// file's column order, record after record (those written before a failure, when the run fails).
// A failure becomes the result's status (error, or timeout past the time limit) and message;
// nothing when options.Stop ended the run. Run is left 0.
std::optional<TRunResult> RunKernel(const TRunInputs& site, std::span<const TOverride> overrides,
                                    const TKernelOptions& options, const std::string& outputFile,
                                    std::vector<double>* records = nullptr);
