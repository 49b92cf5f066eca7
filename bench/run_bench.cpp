// Whole runs of the example site, and one daily integrator step of the model.
#include "engine/run/run.h"
#include "engine/core/stypes.h"
#include "examplesite.h"
#include "engine/model/evaluation.h"
#include "engine/numerics/integrator.h"
#include "scratch.h"
#include "weather.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int CenturyYears = 100;
constexpr double CenturyDays = 36525;

// A century of the example site's weather, written once per program run.
const std::string& CenturyDrivers()
{
    static const TScratchFile file(".drr", [](const std::string& name) { WriteExampleWeather(name, CenturyYears); });
    return file.Name();
}

// One run of a hundred years in daily steps; outputStep 1 writes every day, CenturyDays only the
// records at the start and the end, which leaves the cost of integrating alone.
void RunCentury(benchmark::State& state, double outputStep)
{
    const TModelTables site = ExampleSite();
    const std::string drivers = CenturyDrivers();
    const TScratchFile output(".out");
    for (auto _ : state) {
        TModelTables tables = site;
        tables.StopTime = CenturyDays;
        tables.OutputStep = outputStep;
        tables.DriverFileName = drivers;
        tables.OutputFileName = output.Name();
        RunSimulation(tables, nullptr, {});
        benchmark::DoNotOptimize(tables.PresentTime);
    }
    // Shown as seconds per simulated year and per daily step.
    const auto perUnit = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_year"] = benchmark::Counter(CenturyYears, perUnit);
    state.counters["per_step"] = benchmark::Counter(CenturyDays, perUnit);
}

void BM_RunCentury_DailyOutput(benchmark::State& state) { RunCentury(state, 1); }
BENCHMARK(BM_RunCentury_DailyOutput)->Unit(benchmark::kMillisecond);

void BM_RunCentury_TwoRecords(benchmark::State& state) { RunCentury(state, CenturyDays); }
BENCHMARK(BM_RunCentury_TwoRecords)->Unit(benchmark::kMillisecond);

// One daily step of the built-in model from a spring day of the example site, as the run takes it.
void BM_ModelDailyStep(benchmark::State& state)
{
    const TModelTables tables = ExampleSpringDay();
    const TPreparedModel model(tables);
    int64_t evaluations = 0;
    statevector start;
    for (int i = 1; i <= tables.ModelDef.StateCount; ++i)
        start[i] = tables.States[i].Value;
    for (auto _ : state) {
        const TPreparedStep step(model, tables);
        const auto derivatives = [&step, &evaluations](const statevector& y, double time, statevector& dydt) {
            ++evaluations;
            ComputeDerivatives(step, y, time, dydt);
        };
        statevector y = start;
        int32_t good = 0;
        int32_t bad = 0;
        ODEIntegrator(y, tables.ModelDef.StateCount, ExampleSpringTime, ExampleSpringTime + 1, tables.Tolerance, 1, 0.001, good, bad, derivatives);
        benchmark::DoNotOptimize(y);
    }
    state.counters["evaluations_per_step"] =
        static_cast<double>(evaluations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ModelDailyStep)->Unit(benchmark::kMicrosecond);

}  // namespace
