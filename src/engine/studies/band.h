// The spread of one output series over the runs of an uncertainty study: at every record time, the
// median and the 5-95% and 25-75% ranges of the runs.
#pragma once

#include "engine/studies/batch.h"
#include "engine/studies/results.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TBand {
    std::vector<double> Time;
    std::vector<double> Q05, Q25, Median, Q75, Q95;
    std::size_t Runs = 0;  // runs that went into it
};

// The p-quantile (0 <= p <= 1) of the values, linear between order statistics (Hyndman and Fan's
// type 7, the default of R and numpy). Reorders the values; there must be at least one.
double Quantile(std::span<double> values, double p);

// Over the rows that ran to their end, series[i] kept by the run of results[i]: failed and unrun
// rows are left out. No such row gives an empty band.
TBand MakeBand(const std::vector<std::optional<TRunResult>>& results, const std::vector<TRunSeries>& series);

// time,q05,q25,median,q75,q95: one line per record time, numbers in round-trip form.
std::string BandCsv(const TBand& band);
