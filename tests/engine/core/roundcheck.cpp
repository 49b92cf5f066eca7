// roundcheck N [function...]: compares the correctly rounded functions with MPFR, bit for bit, on N
// arguments per function, shared alike among its kinds of argument (random bit patterns over the
// whole domain, so every binade and the subnormals; uniform over the range that matters; near the
// hard places), plus the published hard-to-round cases. Prints what it checked, on standard error how far it
// got, and exits 1 on any difference. The C library's misrounded count is printed beside.
#include "engine/core/rounded.h"
#include "engine/core/hardcases.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using TMpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using TGenerator = std::function<double(std::mt19937_64&)>;

// MPFR's nearest double to f(x), in binary64's exponent range with its subnormals. Each thread
// keeps its variable and range, and frees them and MPFR's constants as it ends.
double Reference(TMpfrFunction f, double x)
{
    struct TVariable {
        mpfr_t y;
        TVariable()
        {
            // MPFR takes a significand in [1/2, 1), so its exponents are one above the usual ones:
            // the smallest subnormal 2^-1074 is 1/2 * 2^-1073, and DBL_MAX lies just below 1 *
            // 2^1024.
            mpfr_set_emin(-1073);
            mpfr_set_emax(1024);
            mpfr_init2(y, 53);
        }
        ~TVariable()
        {
            mpfr_clear(y);
            mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
        }
    };
    // Built on a thread's first call, so the range is set before that thread's first conversion.
    // The workers in main are new for each kind of argument, and each builds its own.
    thread_local TVariable variable;
    mpfr_set_d(variable.y, x, MPFR_RNDN);
    const int inexact = f(variable.y, variable.y, MPFR_RNDN);
    // The function has rounded to 53 bits, but a subnormal result has fewer. The sign of the first
    // rounding's error, in inexact, lets this step give the value a single rounding would have
    // given; without it a result lying on a midpoint after the first rounding could go the wrong
    // way.
    mpfr_subnormalize(variable.y, inexact, MPFR_RNDN);
    return mpfr_get_d(variable.y, MPFR_RNDN);
}

// Comparing bits tells -0 from +0, which == would not. Two NaNs count as equal whatever their sign
// and payload.
bool Same(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// One generate is called from several threads at once, so it must keep no state of its own; the
// randomness comes from the generator each thread passes in.
struct TKind {
    std::string name;
    TGenerator generate;
};

// The command line selects by name, compared whole, so a name with spaces must be passed as one
// quoted argument. The hard cases run whatever N is, while kinds share N equally.
struct TFunction {
    std::string name;
    double (*ours)(double);
    double (*library)(double);
    TMpfrFunction reference;
    std::vector<TKind> kinds;
    std::vector<double> hardCases;
};

double Uniform(std::mt19937_64& g, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(g);
}

// Any finite double, every bit pattern alike likely: every binade equally often.
double AnyFinite(std::mt19937_64& g)
{
    // Infinities and NaNs have all eleven exponent bits set, one pattern in 2048, so a second draw
    // is seldom needed.
    for (;;) {
        const double x = std::bit_cast<double>(g());
        if (std::isfinite(x))
            return x;
    }
}

// Zero can be drawn too, as the patterns of both zeros pass the finite test.
double AnyPositive(std::mt19937_64& g) { return std::fabs(AnyFinite(g)); }

double Subnormal(std::mt19937_64& g)
{
    // The mask keeps the sign and the 52 fraction bits and clears the exponent field, which leaves
    // a subnormal or a zero of either sign.
    const double x = std::bit_cast<double>(g() & 0x800fffffffffffff);
    return x;
}

// Doubles whose magnitude lies in [2^low, 2^high): every binade between alike likely.
double Binades(std::mt19937_64& g, int low, int high)
{
    // This distribution includes both its ends, hence high - 1: for [2^-60, 2^10) the largest
    // exponent is 9, and a mantissa below 2 keeps the magnitude under 1024.
    const int exponent = std::uniform_int_distribution<int>(low, high - 1)(g);
    // Random fraction bits under the exponent field of 1.0 give a value in [1, 2). The sign below
    // comes from a separate draw.
    const double mantissa = std::bit_cast<double>((g() & 0x000fffffffffffff) | 0x3ff0000000000000);
    return std::ldexp(mantissa, exponent) * ((g() & 1) ? -1.0 : 1.0);
}

// The std functions are overloaded; these wrappers give the table plain double(double) pointers.
double StdExp(double x) { return std::exp(x); }
double StdLog(double x) { return std::log(x); }
double StdLog10(double x) { return std::log10(x); }
double StdSin(double x) { return std::sin(x); }
double StdCos(double x) { return std::cos(x); }
double StdAtan(double x) { return std::atan(x); }
double StdErfc(double x) { return std::erfc(x); }

std::vector<TFunction> Functions()
{
    const TKind any{"any finite", AnyFinite};
    const TKind subnormal{"subnormal", Subnormal};
    const TKind positive{"any positive", AnyPositive};
    const std::vector<double> expHard(std::begin(ExpHardCases), std::end(ExpHardCases));
    const std::vector<double> logHard(std::begin(LogHardCases), std::end(LogHardCases));
    return {
        {"exp", rounded::Exp, StdExp, mpfr_exp,
         {any, subnormal, {"[-745, 710]", [](auto& g) { return Uniform(g, -745.5, 710.0); }},
          {"[-20, 20]", [](auto& g) { return Uniform(g, -20, 20); }},
          {"|x| in [2^-60, 2^10)", [](auto& g) { return Binades(g, -60, 10); }}},
         expHard},
        {"log", rounded::Log, StdLog, mpfr_log,
         {positive, subnormal, {"[0.5, 2]", [](auto& g) { return Uniform(g, 0.5, 2); }},
          {"1 +- 2^-4", [](auto& g) { return 1.0 + Uniform(g, -0x1p-4, 0x1p-4); }},
          {"1 +- 2^-30", [](auto& g) { return 1.0 + Uniform(g, -0x1p-30, 0x1p-30); }}},
         logHard},
        {"exp without FMA", rounded::ExpWithoutFma, StdExp, mpfr_exp,
         {any, subnormal, {"[-745, 710]", [](auto& g) { return Uniform(g, -745.5, 710.0); }},
          {"[-20, 20]", [](auto& g) { return Uniform(g, -20, 20); }}},
         expHard},
        {"log without FMA", rounded::LogWithoutFma, StdLog, mpfr_log,
         {positive, {"[0.5, 2]", [](auto& g) { return Uniform(g, 0.5, 2); }},
          {"1 +- 2^-4", [](auto& g) { return 1.0 + Uniform(g, -0x1p-4, 0x1p-4); }}},
         logHard},
        {"log10", rounded::Log10, StdLog10, mpfr_log10,
         {positive, {"[0.5, 2]", [](auto& g) { return Uniform(g, 0.5, 2); }}},
         {}},
        {"sin", rounded::Sin, StdSin, mpfr_sin,
         {any, subnormal, {"[-1100, 1100]", [](auto& g) { return Uniform(g, -1100, 1100); }},
          {"[-7, 7]", [](auto& g) { return Uniform(g, -7, 7); }},
          {"|x| in [2^-40, 2^11)", [](auto& g) { return Binades(g, -40, 11); }},
          {"near k pi", [](auto& g) {
               // k is a whole number from -300 to 299. The sine is nearly zero here, so reducing
               // the argument cancels its leading digits and any error in pi shows in the result.
               const double k = std::floor(Uniform(g, -300, 300));
               return std::nextafter(k * M_PI, 0.0) + Uniform(g, -1e-12, 1e-12);
           }}},
         {0x1.921fb54442d18p+1, 0x1.921fb54442d18p+0, 0x1.921fb54442d18p+2, 0x1.2d97c7f3321d2p+2, 0x1.fffffffffffffp-27}},
        {"cos", rounded::Cos, StdCos, mpfr_cos,
         {any, subnormal, {"[-1100, 1100]", [](auto& g) { return Uniform(g, -1100, 1100); }},
          {"[-7, 7]", [](auto& g) { return Uniform(g, -7, 7); }},
          {"|x| in [2^-40, 2^11)", [](auto& g) { return Binades(g, -40, 11); }},
          {"near (k + 1/2) pi", [](auto& g) {
               // Half-integers from -299.5 to 299.5, where the cosine is nearly zero.
               const double k = std::floor(Uniform(g, -300, 300)) + 0.5;
               return k * M_PI + Uniform(g, -1e-12, 1e-12);
           }}},
         {0x1.921fb54442d18p+0, 0x1.921fb54442d18p+1, 0x1.2d97c7f3321d2p+2, 0x1.fffffffffffffp-27}},
        {"atan", rounded::Atan, StdAtan, mpfr_atan,
         {any, subnormal, {"[-2, 2]", [](auto& g) { return Uniform(g, -2, 2); }},
          {"|x| in [2^-30, 2^62)", [](auto& g) { return Binades(g, -30, 62); }}},
         {0x1.0p+60, 0x1.0000000000001p+60, 0x1.fffffffffffffp-28, 1.0, -1.0}},
        {"erfc", rounded::Erfc, StdErfc, mpfr_erfc,
         {any, {"[-6, 28]", [](auto& g) { return Uniform(g, -6, 28); }}},
         {}},
    };
}

// Atomic because the workers of one kind all add to the same counts.
struct TCount {
    std::atomic<long> checked{0}, ours{0}, library{0};
};

void Check(const TFunction& f, double x, TCount& count)
{
    const double want = Reference(f.reference, x);
    ++count.checked;
    if (!Same(f.library(x), want))
        ++count.library;
    const double got = f.ours(x);
    if (!Same(got, want)) {
        // The old value is compared, so the first ten differences of each count are printed, even
        // when threads meet here. The %a form shows the exact doubles.
        if (count.ours++ < 10)
            std::printf("  %s(%a) = %a, should be %a\n", f.name.c_str(), x, got, want);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: roundcheck N [function...]\n");
        return 2;
    }
    // A text that is no number gives 0, and then only the hard cases are checked.
    const long n = std::atol(argv[1]);
    const std::vector<std::string> only(argv + 2, argv + argc);
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool allCorrect = true;
    for (const TFunction& f : Functions()) {
        if (!only.empty() && std::find(only.begin(), only.end(), f.name) == only.end())
            continue;
        TCount hard;
        for (double x : f.hardCases)
            Check(f, x, hard);
        std::printf("%s: %ld hard cases, %ld misrounded (C library: %ld)\n", f.name.c_str(),
                    hard.checked.load(), hard.ours.load(), hard.library.load());
        allCorrect = allCorrect && hard.ours == 0;
        for (std::size_t k = 0; k < f.kinds.size(); ++k) {
            TCount count;
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    // Fixed seeds, different for each kind and thread below 1000 threads, repeat
                    // the same arguments on the next run with the same thread count.
                    std::mt19937_64 g(1000 * k + t + 1);
                    // The division drops the remainder: N = 1000000 gives each of the five kinds
                    // of exp 200000 arguments.
                    const long share = n / static_cast<long>(f.kinds.size());
                    // The threads take turns through the share: with 10 arguments and 4 threads,
                    // thread 0 takes 0, 4 and 8, and thread 3 takes 3 and 7. Together they check
                    // exactly share arguments.
                    for (long i = t; i < share; i += threads) {
                        Check(f, f.kinds[k].generate(g), count);
                        // Thread 0 sees only multiples of the thread count, so with 6 threads the
                        // reports come every 3 * 2^22 arguments.
                        if (t == 0 && i % (1 << 22) == 0 && share >= (1 << 23))
                            std::fprintf(stderr, "%s, %s: %ld of %ld\n", f.name.c_str(), f.kinds[k].name.c_str(), i, share);
                    }
                });
            // The workers hold references to count and other locals, so they must end before the
            // totals are read and count goes out of scope.
            for (auto& w : workers)
                w.join();
            std::printf("%s, %s: %ld arguments, %ld misrounded (C library: %ld)\n", f.name.c_str(),
                        f.kinds[k].name.c_str(), count.checked.load(), count.ours.load(), count.library.load());
            std::fflush(stdout);
            allCorrect = allCorrect && count.ours == 0;
        }
    }
    return allCorrect ? 0 : 1;
}
