// The model's two entry points on a realistic day.
#include "engine/core/stypes.h"
#include "examplesite.h"
#include "engine/model/equations.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_ComputeDerivatives(benchmark::State& state)
{
    TModelTables t = ExampleSpringDay();
    statevector y;
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        y[i] = t.States[i].Value;
    statevector dydt;
    for (auto _ : state) {
        ComputeDerivatives(t, y, ExampleSpringTime, dydt);
        benchmark::DoNotOptimize(dydt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeDerivatives);

// Each pass starts from the same states: the step-end changes would otherwise melt the snow away.
void BM_ComputeProcessesEndOfStep(benchmark::State& state)
{
    TModelTables t = ExampleSpringDay();
    std::array<double, MaxStates + 1> entry{};
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        entry[static_cast<std::size_t>(i)] = t.States[i].Value;
    for (auto _ : state) {
        for (int i = 1; i <= t.ModelDef.StateCount; ++i)
            t.States[i].Value = entry[static_cast<std::size_t>(i)];
        ComputeProcesses(t, t.States, ExampleSpringTime, t.Processes, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeProcessesEndOfStep);

}  // namespace
