// The cost of one call of each correctly rounded function against the C library's: "Latency" waits
// on each result before the next call (as the model mostly does), "Throughput" calls on
// independent arguments.
#include "engine/core/rounded.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The fixed seed makes each call with the same bounds return the same 4096 values, so the rounded
// and the library function are timed on identical arguments.
std::vector<double> Arguments(double low, double high)
{
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> uniform(low, high);
    std::vector<double> x(4096);
    for (double& v : x)
        v = uniform(random);
    return x;
}

// F is a template argument, not a runtime pointer, so each instantiation names its function at
// compile time and the compiler may inline it.
template <double (*F)(double)>
void Latency(benchmark::State& state, double low, double high)
{
    const std::vector<double> x = Arguments(low, high);
    // Carried across passes too, so the chain of calls never breaks. Scaled by 2^-1000, even
    // exp(20), about 2^29, becomes 2^-971: far too small to change v when added, yet the sum still
    // has to wait for y.
    double y = 0;
    for (auto _ : state)
        for (const double v : x)
            y = F(v + y * 0x1p-1000);  // the next argument waits for this result
    benchmark::DoNotOptimize(y);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

template <double (*F)(double)>
void Throughput(benchmark::State& state, double low, double high)
{
    const std::vector<double> x = Arguments(low, high);
    for (auto _ : state) {
        // Adding up the results keeps every call needed, while no argument depends on the sum, so
        // calls may overlap in the processor.
        double sum = 0;
        for (const double v : x)
            sum += F(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}

// The std functions are overloaded; these wrappers give the templates one plain double(double)
// function each.
double LibraryExp(double x) { return std::exp(x); }
double LibraryLog(double x) { return std::log(x); }
double LibrarySin(double x) { return std::sin(x); }
double LibraryCos(double x) { return std::cos(x); }
double LibraryAtan(double x) { return std::atan(x); }

// The last BENCHMARK has no semicolon because the line using the macro supplies it.
#define ROUNDED_BENCH(name, ours, library, low, high)                                                 \
    void BM_##name##_Latency_Rounded(benchmark::State& state) { Latency<ours>(state, low, high); }       \
    void BM_##name##_Latency_Library(benchmark::State& state) { Latency<library>(state, low, high); }    \
    void BM_##name##_Throughput_Rounded(benchmark::State& state) { Throughput<ours>(state, low, high); } \
    void BM_##name##_Throughput_Library(benchmark::State& state) { Throughput<library>(state, low, high); } \
    BENCHMARK(BM_##name##_Latency_Rounded);                                                             \
    BENCHMARK(BM_##name##_Latency_Library);                                                             \
    BENCHMARK(BM_##name##_Throughput_Rounded);                                                          \
    BENCHMARK(BM_##name##_Throughput_Library)

ROUNDED_BENCH(Exp, rounded::Exp, LibraryExp, -20.0, 20.0);
// The bounds stay above zero, where the logarithm is finite. Drawn uniformly, only about 0.1% of
// the arguments, some 4 of 4096, fall below 1.
ROUNDED_BENCH(Log, rounded::Log, LibraryLog, 1e-3, 1e3);
ROUNDED_BENCH(Sin, rounded::Sin, LibrarySin, -7.0, 7.0);
ROUNDED_BENCH(Cos, rounded::Cos, LibraryCos, -7.0, 7.0);
ROUNDED_BENCH(Atan, rounded::Atan, LibraryAtan, -50.0, 50.0);

}  // namespace
