// The spread of one output series over the runs of an uncertainty study or over posterior draws: at
// every record time, the median, the 25-75% range and an outer range (5-95% or 2.5-97.5%) of the runs.
#pragma once

#include "engine/studies/batch.h"
#include "engine/studies/results.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TBand {
    double Outer = 0.05;  // the level of Lower; Upper's is 1 - Outer
    std::vector<double> Time;
    std::vector<double> Lower, Q25, Median, Q75, Upper;
    std::size_t Runs = 0;  // runs that went into it
};

// The p-quantile (0 <= p <= 1) of the values, linear between order statistics (Hyndman and Fan's
// type 7, the default of R and numpy). Reorders the values; there must be at least one.
double Quantile(std::span<double> values, double p);

// Over the rows that ran to their end, series[i] kept by the run of results[i]: failed and unrun
// rows are left out. No such row gives an empty band.
TBand MakeBand(const std::vector<std::optional<TRunResult>>& results, const std::vector<TRunSeries>& series,
               double outer = 0.05);

// A level as a percentage in the band's column names: 0.05 as "05", 0.975 as "97.5".
std::string BandLevelText(double level);

// time,q05,q25,median,q75,q95 (q2.5 and q97.5 for the outer level 0.025): one line per record time,
// numbers in round-trip form.
std::string BandCsv(const TBand& band);
