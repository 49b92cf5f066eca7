// Many-run studies: ten-year daily runs of the example site through the run kernel, against one
// in-process run that writes no output.
#include "engine/core/run.h"
#include "engine/model/symbols.h"
#include "engine/studies/kernel.h"
#include "examplesite.h"
#include "scratch.h"
#include "weather.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int TenYears = 10;
constexpr double TenYearDays = 3650;
constexpr int StudyRuns = 1000;

// Ten years of the example site's weather, written once per program run.
const std::string& TenYearDrivers()
{
    static const TScratchFile file(".drr", [](const std::string& name) { WriteExampleWeather(name, TenYears); });
    return file.Name();
}

TModelTables TenYearTables()
{
    TModelTables tables = ExampleSite();
    tables.StopTime = TenYearDays;
    tables.TimeStep = 1;
    tables.OutputStep = 1;
    tables.DriverFileName = TenYearDrivers();
    return tables;
}

const TSiteInputs& TenYearSite()
{
    static const TSiteInputs site = ReadSiteInputs(TenYearTables(), EXAMPLE_PARAMS);
    return site;
}

TKernelOptions ThreeMetrics(const TModelTables& tables)
{
    TKernelOptions options;
    for (const char* metric : {"ET:sum", "SW:mean", "LAI:max"})
        options.Metrics.push_back(ParseMetric(metric, tables));
    return options;
}

// Row i of a study varying one parameter, so that no two runs are alike.
std::vector<TOverride> Row(const TModelTables& tables, int i)
{
    return {{*FindSymbol(tables, "kW"), 0.2 + 0.3 * i / StudyRuns}};
}

// The baseline: one run whose output file holds only its first and last record.
void BM_TenYearRun_NoOutput(benchmark::State& state)
{
    TModelTables site = TenYearSite().Tables;
    site.OutputStep = TenYearDays;
    const TScratchFile output(".out");
    site.OutputFileName = output.Name();
    for (auto _ : state) {
        TModelTables tables = site;
        RunSimulation(tables, nullptr, {});
        benchmark::DoNotOptimize(tables.PresentTime);
    }
}
BENCHMARK(BM_TenYearRun_NoOutput)->Unit(benchmark::kMillisecond);

// One run of a study: every daily record feeds three metrics.
void BM_TenYearRun_KernelThreeMetrics(benchmark::State& state)
{
    const TSiteInputs& site = TenYearSite();
    const TKernelOptions options = ThreeMetrics(site.Tables);
    int i = 0;
    for (auto _ : state) {
        const auto result = RunKernel(site, Row(site.Tables, i++ % StudyRuns), options, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TenYearRun_KernelThreeMetrics)->Unit(benchmark::kMillisecond);

// The study as modelsweep run makes it: 1000 runs, two threads taking the next row as they finish.
void BM_Study1000Runs_TwoThreads(benchmark::State& state)
{
    const TSiteInputs& site = TenYearSite();
    const TKernelOptions options = ThreeMetrics(site.Tables);
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::optional<TRunResult>> results(StudyRuns);
        {
            std::vector<std::jthread> workers;
            for (int j = 0; j < 2; ++j)
                workers.emplace_back([&] {
                    for (int i = next++; i < StudyRuns; i = next++)
                        results[static_cast<std::size_t>(i)] = RunKernel(site, Row(site.Tables, i), options, {});
                });
        }
        benchmark::DoNotOptimize(results);
    }
    state.counters["per_run"] =
        benchmark::Counter(StudyRuns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Study1000Runs_TwoThreads)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

}  // namespace
