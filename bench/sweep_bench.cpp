// Many-run studies: ten-year daily runs of the example site through the run kernel, against one
// in-process run that writes no output.
#include "engine/run/run.h"
#include "engine/model/symbols.h"
#include "engine/studies/batch.h"
#include "engine/studies/bayes.h"
#include "engine/studies/design.h"
#include "engine/studies/kernel.h"
#include "engine/studies/sampling.h"
#include "examplesite.h"
#include "scratch.h"
#include "weather.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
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
    tables.ParamFileName = EXAMPLE_PARAMS;
    tables.DriverFileName = TenYearDrivers();
    return tables;
}

const TRunInputs& TenYearSite()
{
    static const TRunInputs site = ReadRunInputs(TenYearTables(), true);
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
    return {{*SettableSymbol(tables, "kW"), 0.2 + 0.3 * i / StudyRuns}};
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

#if defined(__x86_64__)
// The same run after code built for AVX left the upper halves of the vector registers in use, as
// the windowing toolkit does on the desktop's thread: the run clears them and costs the same.
void BM_TenYearRun_AfterAvxCode(benchmark::State& state)
{
    if (!__builtin_cpu_supports("avx")) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    TModelTables site = TenYearSite().Tables;
    site.OutputStep = TenYearDays;
    const TScratchFile output(".out");
    site.OutputFileName = output.Name();
    for (auto _ : state) {
        __asm__ volatile("vcmpeqps %%ymm15, %%ymm15, %%ymm15" ::: "xmm15");
        TModelTables tables = site;
        RunSimulation(tables, nullptr, {});
        benchmark::DoNotOptimize(tables.PresentTime);
    }
}
BENCHMARK(BM_TenYearRun_AfterAvxCode)->Unit(benchmark::kMillisecond);
#endif

// One run of a study: every daily record feeds three metrics.
void BM_TenYearRun_KernelThreeMetrics(benchmark::State& state)
{
    const TRunInputs& site = TenYearSite();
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
    const TRunInputs& site = TenYearSite();
    const TKernelOptions options = ThreeMetrics(site.Tables);
    for (auto _ : state) {
        std::vector<std::optional<TRunResult>> results(StudyRuns);
        ParallelFor(StudyRuns, 2, [&](std::size_t i) {
            results[i] = RunKernel(site, Row(site.Tables, static_cast<int>(i)), options, {});
            return true;
        });
        benchmark::DoNotOptimize(results);
    }
    state.counters["per_run"] =
        benchmark::Counter(StudyRuns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Study1000Runs_TwoThreads)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

// Posterior sampling of two parameters against fortnightly soil water, three chains as by default.
TBayesSettings McmcSettings()
{
    TBayesSettings settings;
    settings.Factors = {ParseFactor("kW=0.1:1:log"), ParseFactor("mQ=2:6")};
    settings.Series = {{"SW", 3.0}};
    settings.Budget = StudyRuns;
    settings.Jobs = 2;
    return settings;
}

const TObservations& McmcObservations()
{
    static const TObservations observations = [] {
        std::string text = "Time,SW\n";
        for (int day = 14; day <= TenYearDays; day += 14)
            text += std::to_string(day) + ",250\n";
        return ParseObservations(text, "bench.csv", TenYearSite().Tables);
    }();
    return observations;
}

// 1000 ten-year runs of the sampler on two threads, to set against BM_Study1000Runs_TwoThreads and,
// on the very parameter values the sampler ran, BM_McmcRunsAsStudy_TwoThreads.
void BM_Mcmc1000Runs_TwoThreads(benchmark::State& state)
{
    const TBayesSettings settings = McmcSettings();
    long runs = 0;
    for (auto _ : state)
        runs = SamplePosterior(TenYearSite(), McmcObservations(), settings).Evaluations;
    state.counters["per_run"] =
        benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mcmc1000Runs_TwoThreads)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

// The runs of BM_Mcmc1000Runs_TwoThreads (their parameter values recorded by an untimed sampling
// first) as modelsweep run makes a study of them: the sampler's own cost is the difference.
void BM_McmcRunsAsStudy_TwoThreads(benchmark::State& state)
{
    const TRunInputs& site = TenYearSite();
    TBayesSettings settings = McmcSettings();
    std::vector<std::vector<double>> values;
    settings.Finished = [&values](const TRecordedRun& run) { values.push_back(run.Values); };
    SamplePosterior(site, McmcObservations(), settings);
    std::vector<TSettable> symbols;
    for (const TFactor& factor : settings.Factors)
        symbols.push_back(*SettableSymbol(site.Tables, factor.Name));
    TKernelOptions options;
    options.Observations = &McmcObservations();
    for (auto _ : state) {
        std::vector<std::optional<TRunResult>> results(values.size());
        ParallelFor(values.size(), 2, [&](std::size_t i) {
            std::vector<TOverride> overrides;
            for (std::size_t j = 0; j < symbols.size(); ++j)
                overrides.push_back({symbols[j], values[i][j]});
            results[i] = RunKernel(site, overrides, options, {});
            return true;
        });
        benchmark::DoNotOptimize(results);
    }
    state.counters["per_run"] = benchmark::Counter(static_cast<double>(values.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_McmcRunsAsStudy_TwoThreads)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

// Sobol' indices of every parameter (each within 20% of its example value, or +-1 where that is 0)
// with N = 1024: 70,656 ten-year runs on two threads, about ten minutes. Counts the failed runs too.
void BM_SobolStudyOfEveryParameter_N1024(benchmark::State& state)
{
    const TRunInputs& site = TenYearSite();
    const TModelTables& tables = site.Tables;
    TSampleSettings settings;
    settings.Method = FindSampleMethod("sobol");
    settings.N = 1024;
    for (int i = 1; i <= tables.ModelDef.ParamCount; ++i) {
        const std::string& symbol = tables.Params[i].Symbol;
        const double value = tables.Params[i].Value;
        const double half = value == 0 ? 1 : 0.2 * std::fabs(value);
        // A breadth above 1 stops the integrator: those ranges end at the example value.
        const bool breadth = symbol == "ms" || symbol == "msnit";
        settings.Factors.push_back({symbol, value - half, breadth ? value : value + half, false, {}});
    }
    const TDesign design = MakeDesign(settings, {});
    const std::vector<TSettable> columns = DesignColumns(tables, design, "design");
    TBatchInputs sites;
    sites.Last = design.Runs.size();
    sites.Inputs = {site};
    sites.InputsOf.assign(design.Runs.size(), 0);
    TBatchOptions options;
    options.Kernel = ThreeMetrics(tables);
    options.Jobs = 2;
    std::size_t failed = 0;
    for (auto _ : state) {
        const auto results = RunBatch(design, columns, sites, options);
        failed = static_cast<std::size_t>(
            std::count_if(results.begin(), results.end(), [](const auto& r) { return !r || r->Status != TRunStatus::Ok; }));
    }
    state.counters["runs"] = static_cast<double>(design.Runs.size());
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["per_run"] = benchmark::Counter(static_cast<double>(design.Runs.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SobolStudyOfEveryParameter_N1024)->Unit(benchmark::kSecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1);

}  // namespace
