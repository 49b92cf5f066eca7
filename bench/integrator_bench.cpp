// The integrator's own cost over one daily step, measured with stand-in derivative routines so
// that it can be told apart from the model's: a synthetic 13-state model of realistic cost, the
// same model evaluated once, and trivial rates that leave only the integrator's arithmetic.

#include "engine/numerics/integrator.h"

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t StateCount = 13;
constexpr int32_t ProcessCount = 44;

// A smooth, non-stiff pool model with the real model's shape: 44 fluxes, each a first-order loss
// of one pool damped by another, with a temperature factor and a saturation term, all in checked
// arithmetic with exp and log.
class SyntheticModel {
public:
    SyntheticModel()
    {
        for (int32_t j = 1; j <= ProcessCount; ++j) {
            rate_[j] = 0.005 + 0.01 * (j % 9);
            damping_[j] = 0.0005 + 0.0002 * (j % 5);
        }
        for (int32_t i = 1; i <= StateCount; ++i)
            input_[i] = 0.5 + 0.25 * i;
    }

    void operator()(const statevector& y, double, statevector& dydt) const
    {
        const Real temperature = Power(2.0, (Real(12.5) - 20.0) / 10.0);
        for (int32_t i = 1; i <= StateCount; ++i)
            dydt[i] = input_[i];
        for (int32_t j = 1; j <= ProcessCount; ++j) {
            const int32_t from = (j - 1) % StateCount + 1;
            const int32_t to = (j + 4) % StateCount + 1;
            const int32_t damper = (7 * j) % StateCount + 1;
            const Real size = y[from];
            const Real flux = Real(rate_[j]) * temperature * size * Exp(Real(-damping_[j]) * y[damper])
                              * Ln(Real(2.0) + Sqr(size)) / (Real(1.0) + Sqr(size) / 250000.0);
            dydt[from] = (Real(dydt[from]) - flux).value();
            dydt[to] = (Real(dydt[to]) + Real(0.6) * flux).value();
        }
    }

private:
    Table1<double, ProcessCount> rate_;
    Table1<double, ProcessCount> damping_;
    statevector input_;
};

statevector StartValues()
{
    statevector y;
    for (int32_t i = 1; i <= StateCount; ++i)
        y[i] = 20.0 * i + 5.0;
    return y;
}

// One daily step as the run takes it, counting derivative evaluations and sub-steps.
template <class Derivatives>
void DailyStep(benchmark::State& state, const Derivatives& model)
{
    const statevector start = StartValues();
    int64_t evaluations = 0;
    int64_t steps = 0;
    const auto counted = [&](const statevector& y, double t, statevector& dydt) {
        ++evaluations;
        model(y, t, dydt);
    };
    for (auto _ : state) {
        statevector y = start;
        int32_t nok = 0;
        int32_t nbad = 0;
        ODEIntegrator(y, StateCount, 0.0, 1.0, 0.0001, 1.0, 0.001, nok, nbad, counted);
        steps += nok + nbad;
        benchmark::DoNotOptimize(y);
    }
    state.counters["derivs_per_step"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kAvgIterations);
    state.counters["substeps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}

void BM_IntegratorOverhead_DailyStep_SyntheticModel(benchmark::State& state)
{
    DailyStep(state, SyntheticModel());
}
BENCHMARK(BM_IntegratorOverhead_DailyStep_SyntheticModel);

// The cost of one evaluation of the same model, to subtract from the step above.
void BM_IntegratorOverhead_SyntheticModelEvaluation(benchmark::State& state)
{
    const SyntheticModel model;
    const statevector y = StartValues();
    statevector dydt;
    for (auto _ : state) {
        model(y, 0.0, dydt);
        benchmark::DoNotOptimize(dydt);
    }
}
BENCHMARK(BM_IntegratorOverhead_SyntheticModelEvaluation);

// Nearly free rates: what remains is the integrator's own arithmetic and copying.
void BM_IntegratorOverhead_DailyStep_TrivialRates(benchmark::State& state)
{
    DailyStep(state, [](const statevector& y, double, statevector& dydt) {
        for (int32_t i = 1; i <= StateCount; ++i)
            dydt[i] = -0.01 * y[i];
    });
}
BENCHMARK(BM_IntegratorOverhead_DailyStep_TrivialRates);

}  // namespace
