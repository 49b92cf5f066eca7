/*
 * Reduces the series of many runs to quantile curves over time and writes them as CSV. MakeBand
 * picks the usable runs and, for each time point, gathers their values in a scratch vector that
 * Quantile may reorder; BandCsv prints the result.
 */
#include "engine/studies/band.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"

#include <algorithm>
#include <cmath>

// Needs at least one value and p from 0 to 1, and reorders values. For 1, 2, 3, 4 and p 0.25, h is
// 0.75, low 1 and high 2, giving 1.75.
double Quantile(std::span<double> values, double p)
{
    const double h = static_cast<double>(values.size() - 1) * p;
    const auto below = static_cast<std::size_t>(std::floor(h));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below), values.end());
    const double low = values[below];
    if (below + 1 >= values.size())
        return low;
    // After nth_element everything past `below` is at least `low`: the next order statistic is their least.
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(below) + 1, values.end());
    return low + (h - static_cast<double>(below)) * (high - low);
}

TBand MakeBand(const std::vector<std::optional<TRunResult>>& results, const std::vector<TRunSeries>& series,
               double outer)
{
    std::vector<const TRunSeries*> complete;
    for (std::size_t i = 0; i < results.size() && i < series.size(); ++i)
        if (results[i] && results[i]->Status == TRunStatus::Ok && !series[i].Values.empty())
            complete.push_back(&series[i]);
    TBand band;
    band.Outer = outer;
    if (complete.empty())
        return band;
    // The first usable run supplies the time axis for all, so the others must have values at the
    // same points.
    band.Time = complete.front()->Times;
    band.Runs = complete.size();
    const std::size_t points = band.Time.size();
    for (std::vector<double>* column : {&band.Lower, &band.Q25, &band.Median, &band.Q75, &band.Upper})
        column->resize(points);
    std::vector<double> values(complete.size());
    for (std::size_t t = 0; t < points; ++t) {
        for (std::size_t r = 0; r < complete.size(); ++r)
            values[r] = complete[r]->Values[t];
        // Each call reorders values but loses none, so the next can reuse them.
        band.Lower[t] = Quantile(values, outer);
        band.Q25[t] = Quantile(values, 0.25);
        band.Median[t] = Quantile(values, 0.5);
        band.Q75[t] = Quantile(values, 0.75);
        band.Upper[t] = Quantile(values, 1 - outer);
    }
    return band;
}

std::string BandLevelText(double level)
{
    // Rounds the percentage to four decimals, so that 1 - 0.95, slightly off in binary, still
    // gives 5.
    const double percent = std::round(level * 1e6) / 1e4;
    // Pads whole percentages below 10: 0.05 gives "05", 0.025 gives "2.5".
    std::string text = percent < 10 && percent == std::trunc(percent) ? "0" : "";
    return text.append(FormatShortest(percent));
}

std::string BandCsv(const TBand& band)
{
    std::string text = "time,q";
    text.append(BandLevelText(band.Outer)).append(",q25,median,q75,q").append(BandLevelText(1 - band.Outer)).append("\n");
    for (std::size_t t = 0; t < band.Time.size(); ++t) {
        for (const double value : {band.Time[t], band.Lower[t], band.Q25[t], band.Median[t], band.Q75[t], band.Upper[t]})
            text.append(CsvNumber(value)).append(",");
        // Turns the row's last comma into the line end.
        text.back() = '\n';
    }
    return text;
}
