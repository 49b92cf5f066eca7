#include "core/startup.h"
#include "core/stypes.h"
#include "model/equations.h"

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace {

struct Setting {
    const char* symbol;
    double value;
};

// A temperate deciduous forest at 42.7 degrees N on day 121: a cool spring day with rain, snow left
// under the canopy, soil water between wilting point and field capacity, leaves growing, soil carbon
// in the thousands of g C m-2.
constexpr Setting Forest[] = {
    {"Tn", 2.3}, {"Tx", 12.6}, {"Ppt", 4.2}, {"Rad", 18.7}, {"Ca", 381.5},
    {"SP", 41.3}, {"SW", 128.4}, {"GW", 52.4}, {"CE", 1213.0}, {"CS", 2487.0}, {"CI", 4013.0}, {"CH", 8021.0},
    {"NA", 81.3}, {"NH", 402.7}, {"NH4", 2.07}, {"NO3", 0.83}, {"DD", 251.3}, {"LAI", 1.43},
    {"mQ", 0.26}, {"ar", 2.1}, {"F", 0.6}, {"alphaS", 0.6}, {"lat", 42.7}, {"kF", 0.5}, {"Sday", 91.0},
    {"kW", 0.1}, {"A1", 0.83}, {"A2", 0.0001}, {"A3", 2.1}, {"A4", 0.05}, {"gA", 2.2}, {"alphaC", 0.15},
    {"WW", 61.0}, {"WF", 182.0}, {"z", 520.0}, {"psiW", -1.5}, {"PsiF", -0.033}, {"kQ", 0.05}, {"Tcrit", 0.0},
    {"Q10", 2.5}, {"SMopt", 152.0}, {"sk", 0.8}, {"ms", 0.99}, {"kSE", 0.0021}, {"kEI", 0.0011}, {"kIE", 0.00053},
    {"kIH", 0.00031}, {"beta", 0.4}, {"kH", 5.2e-05}, {"kNA", 0.0012}, {"VNH4", 0.002}, {"kNH4", 50.0},
    {"VNO3", 0.001}, {"kNO3", 80.0}, {"qI", 40.0}, {"rho", 1310000.0}, {"NH4max", 5e-09}, {"etaNH4", 213.0},
    {"NO3max", 1e-09}, {"etaNO3", 487.0}, {"NH4UPmax", 0.1}, {"kUPNH4", 100.0}, {"gammaup", 0.5}, {"Q10up", 2.0},
    {"NO3UPmax", 0.08}, {"kUPNO3", 150.0}, {"nit", 0.0001}, {"msnit", 0.98}, {"sknit", 0.8}, {"SMoptnit", 143.0},
    {"Q10nit", 2.2}, {"LAIMin", 0.5}, {"LAIMax", 5.0}, {"DDSTart", 100.0}, {"DDend", 800.0}, {"tcritLAI", 8.0},
    {"Cdensity", 61.0}, {"CNLeaf", 41.0}, {"LWC", 120.0}, {"LWN", 0.6}, {"LRC", 250.0}, {"LRN", 3.0},
    {"NH4c", 0.0004}, {"NO3c", 0.0006}, {"LAIN", 1.8},
};
constexpr double Day = 30.0;

double& Lookup(TModelTables& t, std::string_view symbol)
{
    for (int i = 1; i <= t.ModelDef.DriverCount; ++i)
        if (t.Drivers[i].Symbol == symbol)
            return t.Drivers[i].Value;
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        if (t.States[i].Symbol == symbol)
            return t.States[i].Value;
    for (int i = 1; i <= t.ModelDef.ParamCount; ++i)
        if (t.Params[i].Symbol == symbol)
            return t.Params[i].Value;
    throw std::invalid_argument("no symbol");
}

void SetUpForest(TModelTables& t)
{
    StartUp(t, "modelshell");
    for (const Setting& s : Forest)
        Lookup(t, s.symbol) = s.value;
}

void BM_ComputeDerivatives(benchmark::State& state)
{
    TModelTables t;
    SetUpForest(t);
    statevector y;
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        y[i] = t.States[i].Value;
    statevector dydt;
    for (auto _ : state) {
        ComputeDerivatives(t, y, Day, dydt);
        benchmark::DoNotOptimize(dydt);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeDerivatives);

// Each pass starts from the same states: the step-end changes would otherwise melt the snow away.
void BM_ComputeProcessesEndOfStep(benchmark::State& state)
{
    TModelTables t;
    SetUpForest(t);
    std::array<double, MaxStates + 1> entry{};
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        entry[static_cast<std::size_t>(i)] = t.States[i].Value;
    for (auto _ : state) {
        for (int i = 1; i <= t.ModelDef.StateCount; ++i)
            t.States[i].Value = entry[static_cast<std::size_t>(i)];
        ComputeProcesses(t, t.States, Day, t.Processes, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComputeProcessesEndOfStep);

}  // namespace
