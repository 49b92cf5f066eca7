// The uncertainty band of 1000 ten-year daily runs of the example site: what happens between the
// last run finishing and the band on the screen.
#include "engine/core/runstate.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/studies/band.h"
#include "engine/studies/batch.h"
#include "engine/studies/design.h"
#include "engine/studies/metrics.h"
#include "ui/display/display.h"
#include "support/fakedialogs.h"
#include "weather.h"

#include <QApplication>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Runs = 1000;
constexpr int TenYears = 10;
constexpr double TenYearDays = 3652;

TModelTables TenYearTables()
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    tables.StopTime = TenYearDays;
    tables.OutputStep = 1;
    return tables;
}

// The runs of a Monte Carlo study over drainage and field capacity keeping soil water whole, made
// once per program run by the engine's scheduler (some seconds on every core).
struct TTenYearRuns {
    std::vector<std::optional<TRunResult>> Results;
    std::vector<TRunSeries> Series;
};

const TTenYearRuns& TenYearRuns()
{
    static const TTenYearRuns runs = [] {
        const TModelTables base = TenYearTables();
        const std::string drivers = (std::filesystem::temp_directory_path() / "uibench_tenyears.drr").string();
        WriteExampleWeather(drivers, TenYears);
        TSampleSettings settings;
        settings.Method = FindSampleMethod("mc");
        settings.N = Runs;
        settings.Seed = 1;
        settings.Factors = {ParseFactor("kW=0.3:0.5"), ParseFactor("WF=250:350")};
        const TDesign design = MakeDesign(settings, {});
        const TBatchInputs sites = ReadBatchInputs(base, design, 0, design.Runs.size(), EXAMPLE_PARAMS, drivers, {});
        TTenYearRuns made;
        TBatchOptions options;
        options.SeriesColumn = ParseMetric("SW:mean", base).Column;
        options.Series = &made.Series;
        made.Results = RunBatch(design, DesignColumns(base, design, "design"), sites, options);
        return made;
    }();
    return runs;
}

// The quantiles at every day, then the band drawn in the output display's chart.
void BandOfTenYearRuns(benchmark::State& state, bool draw)
{
    const TTenYearRuns& runs = TenYearRuns();
    TModelTables tables = TenYearTables();
    TFakeDialogs dialogs;
    TFmDisplayData display(tables, dialogs, [] {});
    display.resize(900, 620);
    // The band alone, without an output file in the table, as the study window shows it.
    DisplayClosed(tables);
    display.show();
    const int column = ParseMetric("SW:mean", tables).Column;
    TBand band;
    for (auto _ : state) {
        band = MakeBand(runs.Results, runs.Series);
        if (draw) {
            display.ShowBand(band, column);
            display.ChOutput->replot();
        }
    }
    if (band.Runs != Runs || band.Time.size() != static_cast<std::size_t>(TenYearDays) + 1)
        state.SkipWithError("the band does not span every run and day");
    state.counters["runs"] = static_cast<double>(band.Runs);
    state.counters["days"] = static_cast<double>(band.Time.size());
}

void BM_BandQuantilesThousandTenYearRuns(benchmark::State& state) { BandOfTenYearRuns(state, false); }
BENCHMARK(BM_BandQuantilesThousandTenYearRuns)->Unit(benchmark::kMillisecond);

void BM_BandDrawnThousandTenYearRuns(benchmark::State& state) { BandOfTenYearRuns(state, true); }
BENCHMARK(BM_BandDrawnThousandTenYearRuns)->Unit(benchmark::kMillisecond);

}  // namespace
