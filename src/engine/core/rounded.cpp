#include "engine/core/rounded.h"

#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rounded {

namespace {

// A number as the unevaluated sum of two doubles.
struct TDouble2 {
    double hi, lo;
};

// ---- Error-free transformations ----

// a + b = s + e exactly, whatever their sizes.
TDouble2 TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b = s + e exactly when |a| >= |b| or a = 0.
TDouble2 FastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a as a head of 53 - bits and the rest (Dekker).
template <int Bits>
TDouble2 Split(double a)
{
    constexpr double factor = static_cast<double>(uint64_t{1} << Bits) + 1.0;
    const double c = factor * a;
    const double head = c - (c - a);
    return {head, a - head};
}

// a b = p + e exactly, without a fused multiply-add (Dekker).
TDouble2 TwoProd(double a, double b)
{
    const double p = a * b;
    const TDouble2 x = Split<27>(a);
    const TDouble2 y = Split<27>(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// Whether hi + lo + e rounds to the same double for every error e within bound, and that double.
// Rounding keeps order, so the two ends deciding alike decide every value between them. The bound
// must also hold the rounding of lo -+ bound, negligible where lo is below hi's last bit.
bool Decided(double hi, double lo, double bound, double& result)
{
    result = hi + (lo + bound);
    return result == hi + (lo - bound);
}

// ---- MPFR: the last level, and the tables ----

// MPFR keeps the constants it computed (log 2, pi) per thread, for the next call; a thread frees
// its own as it ends.
struct TMpfrConstants {
    ~TMpfrConstants() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }
};
thread_local TMpfrConstants MpfrConstants;

// f(x) rounded to binary64, with its exponent range and subnormals. MPFR's own use of the
// processor's arithmetic may raise flags (sin 1e300 overflows inside): they are put back as they
// were, so that only the result speaks.
double ByMpfr(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x)
{
    [[maybe_unused]] const TMpfrConstants& freedAtThreadEnd = MpfrConstants;  // made on first use
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t y;
    mpfr_init2(y, 53);
    mpfr_set_d(y, x, MPFR_RNDN);
    const int inexact = f(y, y, MPFR_RNDN);
    mpfr_subnormalize(y, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(y);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    return result;
}

// Computes with 256 bits and hands out doubles: the nearest, the first bits, the rest.
class TExact {
public:
    TExact() { mpfr_init2(value_, 256); }
    ~TExact() { mpfr_clear(value_); }
    TExact(const TExact&) = delete;
    TExact& operator=(const TExact&) = delete;

    mpfr_ptr operator*() { return value_; }
    double Nearest() const { return mpfr_get_d(value_, MPFR_RNDN); }
    // The value to the given number of bits.
    double Head(int bits) const
    {
        mpfr_t head;
        mpfr_init2(head, bits);
        mpfr_set(head, value_, MPFR_RNDN);
        const double result = mpfr_get_d(head, MPFR_RNDN);
        mpfr_clear(head);
        return result;
    }
    // value - head, to the nearest double.
    double Rest(double head) const
    {
        TExact rest;
        mpfr_sub_d(*rest, value_, head, MPFR_RNDN);
        return rest.Nearest();
    }
    TDouble2 Double2() const
    {
        const double hi = Nearest();
        return {hi, Rest(hi)};
    }
    // In parts of the given numbers of bits, the last to the nearest double.
    template <std::size_t N>
    void Parts(const int (&bits)[N - 1], double (&parts)[N]) const
    {
        TExact rest;
        mpfr_set(*rest, value_, MPFR_RNDN);
        for (std::size_t i = 0; i + 1 < N; ++i) {
            parts[i] = rest.Head(bits[i]);
            mpfr_sub_d(*rest, *rest, parts[i], MPFR_RNDN);
        }
        parts[N - 1] = rest.Nearest();
    }

private:
    mpfr_t value_;
};

struct TTables {
    TDouble2 exp2[128];  // 2^(j/128)
    double exp2Tail[128];  // the rest of 2^(j/128) relative to its nearest double
    // The same as a head of 28 bits (so that its product with 25 bits is exact) and a tail.
    struct TExp2 {
        double head, tail;
    } exp2Split[128];
    TDouble2 inverseFactorial[12];
    // Cells of [0x1.69p-1, 0x1.69p0): the cell's inverse to 26 bits and -log of that inverse.
    struct TLogCell {
        double inverse;
        TDouble2 log;
    } logCell[256];
    double ln2[3];  // in parts of 36, 36 and 53 bits: k times either of the first two is exact
    // sin and cos of j pi/128, each as a head of 28 bits and a tail.
    struct TSinCos {
        double sinHead, sinTail, cosHead, cosTail;
    } sinCos[256];
    double piOver128[3];  // in parts of 37, 37 and 53 bits: k times either of the first two is exact
    TDouble2 atanOf[65];  // atan(j/64)
    TDouble2 halfPi;
};

// Cells of the log table start at this bit pattern (0x1.69p-1) and take 8 bits of the fraction.
constexpr uint64_t LogCellStart = 0x3fe6900000000000;
constexpr int LogCellBits = 8;

TTables MakeTables()
{
    TTables t{};
    TExact a;
    for (int j = 0; j < 128; ++j) {
        mpfr_set_si(*a, j, MPFR_RNDN);
        mpfr_div_ui(*a, *a, 128, MPFR_RNDN);
        mpfr_exp2(*a, *a, MPFR_RNDN);
        t.exp2[j] = a.Double2();
        t.exp2Split[j].head = a.Head(28);
        t.exp2Split[j].tail = a.Rest(t.exp2Split[j].head);
        TExact relative;
        mpfr_div_d(*relative, *a, t.exp2[j].hi, MPFR_RNDN);
        mpfr_sub_ui(*relative, *relative, 1, MPFR_RNDN);
        t.exp2Tail[j] = relative.Nearest();
    }
    for (int n = 0; n < 12; ++n) {
        mpfr_set_ui(*a, 1, MPFR_RNDN);
        for (int m = 2; m <= n; ++m)
            mpfr_div_ui(*a, *a, m, MPFR_RNDN);
        t.inverseFactorial[n] = a.Double2();
    }
    for (int i = 0; i < 256; ++i) {
        // The cell's centre; its inverse to 26 bits, so that the inverse times 27 bits is exact.
        const double low = std::bit_cast<double>(LogCellStart + (uint64_t(i) << (52 - LogCellBits)));
        const double high = std::bit_cast<double>(LogCellStart + (uint64_t(i + 1) << (52 - LogCellBits)));
        mpfr_set_d(*a, 2.0 / (low + high), MPFR_RNDN);
        const double inverse = a.Head(26);
        mpfr_set_d(*a, inverse, MPFR_RNDN);
        mpfr_log(*a, *a, MPFR_RNDN);
        mpfr_neg(*a, *a, MPFR_RNDN);
        t.logCell[i] = {inverse, a.Double2()};
    }
    mpfr_const_log2(*a, MPFR_RNDN);
    a.Parts<3>({36, 36}, t.ln2);
    mpfr_const_pi(*a, MPFR_RNDN);
    mpfr_div_ui(*a, *a, 128, MPFR_RNDN);
    a.Parts<3>({37, 37}, t.piOver128);
    for (int j = 0; j < 256; ++j) {
        auto& entry = t.sinCos[j];
        mpfr_const_pi(*a, MPFR_RNDN);
        mpfr_mul_si(*a, *a, j, MPFR_RNDN);
        mpfr_div_ui(*a, *a, 128, MPFR_RNDN);
        TExact s, c;
        mpfr_sin_cos(*s, *c, *a, MPFR_RNDN);
        // The zeros are exact zeros: near them the result is all in the other term.
        entry.sinHead = j % 128 == 0 ? 0.0 : s.Head(28);
        entry.sinTail = j % 128 == 0 ? 0.0 : s.Rest(entry.sinHead);
        entry.cosHead = j % 128 == 64 ? 0.0 : c.Head(28);
        entry.cosTail = j % 128 == 64 ? 0.0 : c.Rest(entry.cosHead);
    }
    for (int j = 0; j <= 64; ++j) {
        mpfr_set_si(*a, j, MPFR_RNDN);
        mpfr_div_ui(*a, *a, 64, MPFR_RNDN);
        mpfr_atan(*a, *a, MPFR_RNDN);
        t.atanOf[j] = a.Double2();
    }
    mpfr_const_pi(*a, MPFR_RNDN);
    mpfr_div_ui(*a, *a, 2, MPFR_RNDN);
    t.halfPi = a.Double2();
    mpfr_free_cache();
    return t;
}

// Filled before main starts.
const TTables Tables = MakeTables();

// An infinite result of a finite operation raises overflow, as the C library's does.
double Overflowed()
{
    volatile double huge = 0x1p1023;
    return huge * huge;
}

double DividedByZero()
{
    volatile double zero = 0.0;
    return -1.0 / zero;
}

double Invalid()
{
    volatile double zero = 0.0;
    return zero / zero;
}

// a b + c: fused (one rounding) in the variant for processors with FMA, two roundings otherwise.
// Every error bound below holds for the unfused form.
template <bool Fused>
[[gnu::always_inline]] inline double MulAdd(double a, double b, double c)
{
    if constexpr (Fused)
        return __builtin_fma(a, b, c);
    else
        return a * b + c;
}

// ---- exp ----

// 128 / ln 2, and ln 2 / 128 in parts of 36, 36 and 53 bits (k has at most 17 bits).
constexpr double InvLn2N = 0x1.71547652b82fep+7;
constexpr double Ln2N1 = 0x1.62e42fefap-8;
constexpr double Ln2N2 = 0x1.cf79abc9ep-47;
constexpr double Ln2N3 = 0x1.d9cc01f97b57ap-86;
// Adding then subtracting it rounds a double below 2^51 to an integer.
constexpr double IntegerShifter = 0x1.8p52;

// y 2^exponent for y and the result normal.
double Scaled(double y, int64_t exponent)
{
    return std::bit_cast<double>(std::bit_cast<int64_t>(y) + static_cast<int64_t>(static_cast<uint64_t>(exponent) << 52));
}

double ExpOutside(double x)
{
    if (std::isnan(x))
        return x + x;
    const double result = ByMpfr(mpfr_exp, x);
    return std::isinf(result) && !std::isinf(x) ? Overflowed() : result;
}

// x = k ln2/128 + rh + rl, |rh| <= ln2/256: x - k L1 and k L2 are exact, rh + rl is r to 2^-100.
struct TExpReduced {
    int64_t k;
    double rh, rl;
};

TExpReduced ReduceForExp(double x)
{
    const double shifted = x * InvLn2N + IntegerShifter;
    const double kd = shifted - IntegerShifter;
    const double r1 = x - kd * Ln2N1;
    const double r2 = kd * Ln2N2;
    const double rh = r1 - r2;
    return {std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(IntegerShifter), rh,
            ((r1 - rh) - r2) - kd * Ln2N3};
}

// e^x = (hi + lo) 2^exponent for |x| <= 708: e^r - 1 to degree 11 in double-double arithmetic,
// the table in double-double. Relative error below 2^-100.
struct TExpParts {
    TDouble2 value;
    int64_t exponent;
};

TExpParts ExpParts(double x)
{
    const auto [k, rh, rl] = ReduceForExp(x);
    const auto& f = Tables.inverseFactorial;
    TDouble2 p = f[11];
    for (int n = 10; n >= 0; --n) {
        TDouble2 product = TwoProd(p.hi, rh);
        product.lo += p.hi * rl + p.lo * rh;
        TDouble2 sum = TwoSum(product.hi, n == 0 ? 0.0 : f[n].hi);
        sum.lo += product.lo + (n == 0 ? 0.0 : f[n].lo);
        p = FastTwoSum(sum.hi, sum.lo);
    }
    // T (1 + p) = T + T p
    const TDouble2 t = Tables.exp2[k & 127];
    TDouble2 tp = TwoProd(t.hi, p.hi);
    tp.lo += t.hi * p.lo + t.lo * p.hi;
    TDouble2 sum = TwoSum(t.hi, tp.hi);
    sum.lo += tp.lo + t.lo;
    return {FastTwoSum(sum.hi, sum.lo), k >> 7};
}

double ExpAccurate(double x)
{
    const TExpParts e = ExpParts(x);
    double result;
    if (Decided(e.value.hi, e.value.lo, 0x1p-100 * e.value.hi, result))
        return Scaled(result, e.exponent);
    return ByMpfr(mpfr_exp, x);
}

// r with its tail, and T r split exactly (T's head of 28 bits times r's head of 25 bits): bound
// 2^-66. Every term above 2^-70 of the result is counted.
double ExpSecond(double x)
{
    const auto [k, rh, rl] = ReduceForExp(x);
    const double rr = rh * rh;
    const double low = 0.5 + rh * 0x1.5555555555555p-3;
    const double high = (0x1.5555555555555p-5 + rh * 0x1.1111111111111p-7) + rr * 0x1.6c16c16c16c17p-10;
    const double q = (rl + rr * low) + (rr * rr) * high;
    const auto& t = Tables.exp2Split[k & 127];
    const double rhHead = (rh + 0x1.8p19) - 0x1.8p19;
    const double rhTail = rh - rhHead;
    const TDouble2 sum = FastTwoSum(t.head, t.head * rhHead);
    const double lo = sum.lo + (t.tail + ((t.head * rhTail + t.tail * rh) + (t.head + t.tail) * q));
    double result;
    if (Decided(sum.hi, lo, 0x1p-66 * sum.hi, result))
        return Scaled(result, k >> 7);
    return ExpAccurate(x);
}

// The first level: bound 1.5 2^-59, undecided for about one argument in thirty.
template <bool Fused>
[[gnu::always_inline]] inline double ExpFast(double x)
{
    // Below -670 the scaled table's tail would lose bits; beyond 708 the result may leave the
    // normal range. NaN fails the test too.
    if (!(x <= 708.0 && x >= -670.0)) [[unlikely]]
        return std::fabs(x) <= 708.0 ? ExpSecond(x) : ExpOutside(x);
    // x = k ln2/128 + r, |r| <= ln2/256; x - k L1 and k L2 are exact.
    const double shifted = MulAdd<Fused>(x, InvLn2N, IntegerShifter);
    const double kd = shifted - IntegerShifter;
    const int64_t k = std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(IntegerShifter);
    const double r = MulAdd<Fused>(-kd, Ln2N2, MulAdd<Fused>(-kd, Ln2N1, x));
    // T = 2^(k/128) as its nearest double, scaled while r is computed, and a relative tail R.
    const int j = static_cast<int>(k & 127);
    const double t = Scaled(Tables.exp2[j].hi, k >> 7);
    // e^r (1 + R) - 1 - r = R + r^2/2 + ... + r^6/720 (R r left out), in halves side by side, the
    // one waiting on r^4 last.
    const double rr = r * r;
    const double low = MulAdd<Fused>(r, 0x1.5555555555555p-3, 0.5);
    const double high = MulAdd<Fused>(rr, 0x1.6c16c16c16c17p-10, MulAdd<Fused>(r, 0x1.1111111111111p-7, 0x1.5555555555555p-5));
    const double q = MulAdd<Fused>(rr * rr, high, MulAdd<Fused>(rr, low, Tables.exp2Tail[j]));
    // T e^r (1 + R) = T + (T r + T q). Five errors of at most 2^-61.5 of T (r, T r, the sum, R r
    // left out, and the rounding of tmp -+ bound): the bound 1.5 2^-59 of T holds them.
    const double tmp = MulAdd<Fused>(t, q, t * r);
    const double bound = 0x1.8p-59 * t;
    const double y = t + (tmp + bound);
    if (y != t + (tmp - bound)) [[unlikely]]
        return ExpSecond(x);
    return y;
}

// ---- log ----

double LogSpecial(double x)
{
    if (x == 0.0)
        return DividedByZero();
    if (std::isnan(x))
        return x + x;
    if (x < 0.0)
        return Invalid();
    if (std::isinf(x))
        return x;
    return ByMpfr(mpfr_log, x);  // subnormal
}

// log x from an approximation y0 (within a few units of its last bit): y0 + log(x / e^y0), with
// e^y0 to 2^-100, so log(x / e^y0) = d - d^2/2 to 2^-100 where d = x / e^y0 - 1: bound 2^-99.
double LogAccurate(double x, double y0)
{
    if (!(std::fabs(y0) <= 700.0))
        return ByMpfr(mpfr_log, x);
    const TExpParts e = ExpParts(y0);
    const double xs = Scaled(x, -e.exponent);
    const double d = ((xs - e.value.hi) - e.value.lo) / e.value.hi;  // xs - hi is exact
    const TDouble2 y = FastTwoSum(y0, d - 0.5 * d * d);
    double result;
    if (Decided(y.hi, y.lo, 0x1p-99, result))
        return result;
    return ByMpfr(mpfr_log, x);
}

// r = x - 1 is exact and has at most 47 bits: in halves its square is three exact products.
// log(1 + r) to degree 11; the roundings of the rest, below 2^-66.6 of the result each, and the
// truncation: bound 2^-63.
template <bool Fused>
[[gnu::always_inline]] inline double LogNearOne(double x)
{
    const double r = x - 1.0;
    const double rHead = (r + 0x1.8p23) - 0x1.8p23;
    const double rTail = r - rHead;
    const double halfSquare = 0.5 * rHead * rHead;  // exact, as the two below
    const double cross = rHead * rTail;
    const double tailSquare = 0.5 * rTail * rTail;
    // r^3 (1/3 - r/4 + ... + r^8/11), in parts that run side by side.
    const double rr = r * r;
    const double r4 = rr * rr;
    const double a = MulAdd<Fused>(rr, MulAdd<Fused>(-r, 0x1.5555555555555p-3, 0.2), MulAdd<Fused>(-r, 0.25, 0x1.5555555555555p-2));
    const double b = MulAdd<Fused>(rr, MulAdd<Fused>(-r, 0.1, 0x1.c71c71c71c71cp-4), MulAdd<Fused>(-r, 0.125, 0x1.2492492492492p-3));
    const double rest = (rr * r) * MulAdd<Fused>(r4, MulAdd<Fused>(r4, 0x1.745d1745d1746p-4, b), a);
    const TDouble2 s = FastTwoSum(r, -halfSquare);
    const TDouble2 y = FastTwoSum(s.hi, s.lo + (rest - (cross + tailSquare)));
    double result;
    if (Decided(y.hi, y.lo, 0x1p-63 * std::fabs(y.hi), result))
        return result;
    // Closer to 1 the accurate level's absolute bound would not decide.
    return std::fabs(r) >= 0x1p-25 ? LogAccurate(x, y.hi) : ByMpfr(mpfr_log, x);
}

// x = 2^k z, z in the cell of c; log x = k ln2 + log c + log(1 + r) with r = z/c - 1, |r| <= 2^-9.
// The error is absolute: four roundings within q (r^2 among them) of at most 2^-72, the sum adding
// q and the rounding of lo -+ bound as much: bound 2^-69.
template <bool Fused>
[[gnu::always_inline]] inline double LogFast(double x)
{
    const uint64_t ix = std::bit_cast<uint64_t>(x);
    // Zero, negative, subnormal, infinite or NaN.
    if (ix - 0x0010000000000000 >= 0x7ff0000000000000 - 0x0010000000000000) [[unlikely]]
        return LogSpecial(x);
    // Within 2^-6 of 1 the table's log c and log(1 + r) would cancel.
    if (ix - 0x3fef800000000000 < 0x3ff0400000000000 - 0x3fef800000000000)
        return LogNearOne<Fused>(x);
    const uint64_t offset = ix - LogCellStart;
    const auto& cell = Tables.logCell[(offset >> (52 - LogCellBits)) & 255];
    const double kd = static_cast<double>(static_cast<int64_t>(offset) >> 52);
    const uint64_t iz = ix - (offset & (uint64_t{0xfff} << 52));
    // z in a head of 26 bits and a tail of 27; times the inverse of 26 bits both products are exact.
    const double zHead = std::bit_cast<double>(iz & ~uint64_t{0x7ffffff});
    const double zTail = std::bit_cast<double>(iz) - zHead;
    const double rHead = MulAdd<Fused>(zHead, cell.inverse, -1.0);
    const double rTail = zTail * cell.inverse;
    const double rh = rHead + rTail;
    const double rl = rTail - (rh - rHead);
    // log(1 + r) - rh = rl - rl rh - rh^2/2 + rh^3/3 - ... + rh^7/7.
    const double rr = rh * rh;
    const double low = MulAdd<Fused>(rh, 0x1.5555555555555p-2, -0.5);
    const double high = MulAdd<Fused>(rr, MulAdd<Fused>(rh, 0x1.2492492492492p-3, -0x1.5555555555555p-3),
                                      MulAdd<Fused>(rh, 0.2, -0.25));
    const double q = MulAdd<Fused>(rr * rr, high, MulAdd<Fused>(rr, low, MulAdd<Fused>(-rl, rh, rl)));
    // k ln2 (exact in its first part) + log c + rh, summed without error; the small rest after.
    // Outside 2^-6 of 1 |log c| > 2^-7 > |rh| where k is 0, so the second sum is exact too.
    const double a = kd * Tables.ln2[0];
    const TDouble2 s1 = FastTwoSum(a, cell.log.hi);
    const TDouble2 s2 = FastTwoSum(s1.hi, rh);
    const double lo = (s2.lo + (s1.lo + (cell.log.lo + MulAdd<Fused>(kd, Tables.ln2[1], kd * Tables.ln2[2])))) + q;
    double result;
    if (Decided(s2.hi, lo, 0x1p-69, result))
        return result;
    return LogAccurate(x, result);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
[[gnu::target("fma")]] double ExpFused(double x) { return ExpFast<true>(x); }
[[gnu::target("fma")]] double LogFused(double x) { return LogFast<true>(x); }

bool HasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}
#else
double ExpFused(double x) { return ExpFast<false>(x); }
double LogFused(double x) { return LogFast<false>(x); }
bool HasFma() { return false; }
#endif

}  // namespace

double ExpWithoutFma(double x) { return ExpFast<false>(x); }
double LogWithoutFma(double x) { return LogFast<false>(x); }

double (*const ExpVariant)(double) = HasFma() ? ExpFused : ExpWithoutFma;
double (*const LogVariant)(double) = HasFma() ? LogFused : LogWithoutFma;

double Log10(double x)
{
    if (!(x > 0.0) || std::isinf(x))
        return LogSpecial(x);
    return ByMpfr(mpfr_log10, x);
}

// ---- sin, cos ----

namespace {

// x = k pi/128 + r with |x| <= 1024, |r| <= pi/256, and the parts of sin(a + r) = S cos r + C sin r
// that do not depend on the table's a.
struct TReduced {
    int64_t k;
    double rh, rl, cosMinus1, sinMinusR;
    TDouble2 r;  // rh as a head of 24 bits (times the table's 28 bits is exact) and the rest
};

// False near a multiple of pi, where the reduction's own error would count.
bool Reduce(double x, TReduced& reduced)
{
    const double kd = (x * 0x1.45f306dc9c883p+5 + IntegerShifter) - IntegerShifter;
    const auto k = static_cast<int64_t>(kd);
    const double r1 = x - kd * Tables.piOver128[0];
    const double r2 = kd * Tables.piOver128[1];
    const double rh = r1 - r2;
    const double rl = ((r1 - rh) - r2) - kd * Tables.piOver128[2];
    if (std::fabs(rh) < 0x1p-40 && k != 0)
        return false;
    const double rr = rh * rh;
    reduced = {k, rh, rl,
               -rl * rh + rr * (-0.5 + rr * (0x1.5555555555555p-5 + rr * (-0x1.6c16c16c16c17p-10 + rr * 0x1.a01a01a01a01ap-16))),
               rh * rr * (-0x1.5555555555555p-3 + rr * (0x1.1111111111111p-7 + rr * (-0x1.a01a01a01a01ap-13 + rr * 0x1.71de3a556c734p-19))),
               Split<29>(rh)};
    return true;
}

// sin(a + r) for a = (k + offset) pi/128, or NaN when undecided.
// sin(a + r) = S + C rh + [C (sin rh - rh) + C rl + ...] + S (cos r - 1). The last term is added
// last: with (cos r - 1)'s own roundings six of at most 2^-66.7 of S; those of the C terms stay
// below 2^-66 of C r: the bound 1.5 2^-64 S + 2^-65 C r.
double SinShifted(const TReduced& x, int offset)
{
    const auto& t = Tables.sinCos[(x.k + offset) & 255];
    const TDouble2 sum = TwoSum(t.sinHead, t.cosHead * x.r.hi);
    const double s = t.sinHead + t.sinTail;
    const double c = t.cosHead + t.cosTail;
    const double lo = (sum.lo + (t.sinTail + ((t.cosHead * x.r.lo + t.cosTail * x.rh) + (c * x.rl + c * x.sinMinusR)))) +
                      s * x.cosMinus1;
    const TDouble2 y = FastTwoSum(sum.hi, lo);
    const double bound = 0x1.8p-64 * std::fabs(t.sinHead) + 0x1p-65 * std::fabs(t.cosHead * x.rh);
    double result;
    if (Decided(y.hi, y.lo, bound, result))
        return result;
    return std::numeric_limits<double>::quiet_NaN();
}

// Where the table cannot serve: huge, infinite and NaN arguments, and the undecided.
double SinOrCosElsewhere(double x, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t))
{
    if (std::isinf(x))
        return Invalid();
    return std::isnan(x) ? x + x : ByMpfr(f, x);
}

// sin x = x - x^3/6 rounds to x, cos x = 1 - x^2/2 to 1 (and sin keeps the sign of zero).
bool Tiny(double x) { return std::fabs(x) < 0x1p-27; }

}  // namespace

double Sin(double x)
{
    if (Tiny(x))
        return x;
    TReduced reduced;
    const double result = std::fabs(x) <= 1024.0 && Reduce(x, reduced) ? SinShifted(reduced, 0) : std::numeric_limits<double>::quiet_NaN();
    return std::isnan(result) ? SinOrCosElsewhere(x, mpfr_sin) : result;
}

double Cos(double x)
{
    if (Tiny(x))
        return 1.0;
    TReduced reduced;
    const double result = std::fabs(x) <= 1024.0 && Reduce(x, reduced) ? SinShifted(reduced, 64) : std::numeric_limits<double>::quiet_NaN();
    return std::isnan(result) ? SinOrCosElsewhere(x, mpfr_cos) : result;
}

void SinCos(double x, double& sin, double& cos)
{
    TReduced reduced;
    if (Tiny(x) || !(std::fabs(x) <= 1024.0) || !Reduce(x, reduced)) {
        sin = Sin(x);
        cos = Cos(x);
        return;
    }
    sin = SinShifted(reduced, 0);
    cos = SinShifted(reduced, 64);
    if (std::isnan(sin))
        sin = SinOrCosElsewhere(x, mpfr_sin);
    if (std::isnan(cos))
        cos = SinOrCosElsewhere(x, mpfr_cos);
}

// ---- atan ----

double Atan(double x)
{
    const double ax = std::fabs(x);
    if (std::isnan(x))
        return x + x;
    // Beyond 2^60 atan x = pi/2 - 1/x + ... rounds to the double nearest pi/2.
    if (ax > 0x1p60)
        return std::copysign(Tables.halfPi.hi, x);
    // x - x^3/3 rounds to x.
    if (ax < 0x1p-27)
        return x;
    // atan x = atan c + atan((v - c)/(1 + v c)), v = x or, beyond 1, v = 1/x and pi/2 - it.
    TDouble2 v{ax, 0.0};
    if (ax > 1.0) {
        v.hi = 1.0 / ax;
        const TDouble2 p = TwoProd(v.hi, ax);
        v.lo = ((1.0 - p.hi) - p.lo) / ax;
    }
    const double jd = (v.hi * 64.0 + IntegerShifter) - IntegerShifter;
    const double c = jd / 64.0;
    const TDouble2 n = TwoSum(v.hi - c, v.lo);
    const TDouble2 vh = Split<27>(v.hi);
    const TDouble2 d1 = FastTwoSum(1.0, vh.hi * c);
    const TDouble2 d = FastTwoSum(d1.hi, d1.lo + (vh.lo * c + v.lo * c));
    const double uh = n.hi / d.hi;
    const TDouble2 ud = TwoProd(uh, d.hi);
    const double ul = (((n.hi - ud.hi) - ud.lo) + n.lo - uh * d.lo) / d.hi;
    const double uu = uh * uh;
    const double p = uh * uu * (-0x1.5555555555555p-2 + uu * (0.2 + uu * (-0x1.2492492492492p-3 + uu * 0x1.c71c71c71c71cp-4)));
    const TDouble2 a = Tables.atanOf[static_cast<int>(jd)];
    const TDouble2 sum = FastTwoSum(a.hi, uh);
    TDouble2 y = FastTwoSum(sum.hi, sum.lo + (a.lo + (ul + p)));
    if (ax > 1.0) {
        const TDouble2 rest = TwoSum(Tables.halfPi.hi, -y.hi);
        y = FastTwoSum(rest.hi, rest.lo + (Tables.halfPi.lo - y.lo));
    }
    double result;
    if (Decided(y.hi, y.lo, 0x1p-63 * y.hi, result))
        return std::copysign(result, x);
    return ByMpfr(mpfr_atan, x);
}

// ---- erfc ----

double Erfc(double x) { return std::isnan(x) ? x + x : ByMpfr(mpfr_erfc, x); }

}  // namespace rounded
