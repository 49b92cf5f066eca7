// The model's two entry points on a realistic day, in the prepared forms a run uses, and the cost of
// preparing them.
#include "engine/core/stypes.h"
#include "examplesite.h"
#include "engine/model/evaluation.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_ComputeDerivatives(benchmark::State& state)
{
    TModelTables t = ExampleSpringDay();
    const TPreparedModel model(t);
    statevector y;
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        y[i] = t.States[i].Value;
    statevector dydt;
    for (auto _ : state) {
        ComputeDerivatives(model, t, y, ExampleSpringTime, dydt);
        benchmark::DoNotOptimize(dydt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeDerivatives);

// The same within an integrator call, as the run evaluates it.
void BM_ComputeDerivatives_PreparedStep(benchmark::State& state)
{
    TModelTables t = ExampleSpringDay();
    const TPreparedModel model(t);
    const TPreparedStep step(model, t);
    statevector y;
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        y[i] = t.States[i].Value;
    statevector dydt;
    for (auto _ : state) {
        ComputeDerivatives(step, y, ExampleSpringTime, dydt);
        benchmark::DoNotOptimize(dydt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeDerivatives_PreparedStep);

// Each pass starts from the same states: the step-end changes would otherwise melt the snow away.
void BM_ComputeProcessesEndOfStep(benchmark::State& state)
{
    TModelTables t = ExampleSpringDay();
    const TPreparedModel model(t);
    std::array<double, MaxStates + 1> entry{};
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        entry[static_cast<std::size_t>(i)] = t.States[i].Value;
    for (auto _ : state) {
        for (int i = 1; i <= t.ModelDef.StateCount; ++i)
            t.States[i].Value = entry[static_cast<std::size_t>(i)];
        ComputeProcesses(model, t, t.States, ExampleSpringTime, t.Processes, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeProcessesEndOfStep);

// Once per run, and once per call of the forms without a prepared model.
void BM_PrepareModel(benchmark::State& state)
{
    const TModelTables t = ExampleSpringDay();
    for (auto _ : state) {
        const TPreparedModel model(t);
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK(BM_PrepareModel);

// Once per integrator call.
void BM_PrepareStep(benchmark::State& state)
{
    const TModelTables t = ExampleSpringDay();
    const TPreparedModel model(t);
    for (auto _ : state) {
        const TPreparedStep step(model, t);
        benchmark::DoNotOptimize(step);
    }
}
BENCHMARK(BM_PrepareStep);

}  // namespace
