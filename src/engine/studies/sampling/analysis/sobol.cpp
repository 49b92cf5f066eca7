#include "engine/studies/sampling/analysis/sobol.h"

#include "engine/studies/sampling/random.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

struct SobolEstimate {
    bool Varies = false;
    std::vector<double> S1, ST;
    std::vector<std::vector<double>> S2;
};

// The estimators over the picked blocks of `f` (block-major, `stride` outputs per block).
SobolEstimate EstimateSobol(const std::vector<double>& f, std::size_t stride, std::size_t d, bool secondOrder,
                            const std::vector<std::size_t>& picks)
{
    const double n = static_cast<double>(picks.size());

    // The mean and variance of the output over A and B together. The estimators work on outputs
    // less that mean: their expectations stay, their spread shrinks when the mean is far from 0.
    double sum = 0;
    for (const std::size_t b : picks)
        sum += f[b * stride] + f[b * stride + stride - 1];
    const double mean = sum / (2 * n);
    const auto A = [&](std::size_t b) { return f[b * stride] - mean; };
    const auto AB = [&](std::size_t b, std::size_t i) { return f[b * stride + 1 + i] - mean; };
    const auto BA = [&](std::size_t b, std::size_t i) { return f[b * stride + 1 + d + i] - mean; };
    const auto B = [&](std::size_t b) { return f[b * stride + stride - 1] - mean; };
    double squares = 0;
    for (const std::size_t b : picks)
        squares += A(b) * A(b) + B(b) * B(b);
    const double variance = squares / (2 * n);

    SobolEstimate e;
    e.Varies = variance > 0;
    if (!e.Varies)
        return e;
    e.S1.assign(d, 0.0);
    e.ST.assign(d, 0.0);
    for (std::size_t i = 0; i < d; ++i) {
        double first = 0, total = 0;
        for (const std::size_t b : picks) {
            // Saltelli et al. (2010), table 2 (b): V_i = mean of f(B) (f(AB_i) - f(A)).
            first += B(b) * (AB(b, i) - A(b));
            // Jansen (1999): VT_i = half the mean of (f(A) - f(AB_i))^2.
            total += (A(b) - AB(b, i)) * (A(b) - AB(b, i));
        }
        e.S1[i] = first / n / variance;
        e.ST[i] = total / (2 * n) / variance;
    }
    if (!secondOrder)
        return e;
    // Saltelli (2002): the closed index V_ij = mean of f(BA_i) f(AB_j) - f(A) f(B); the pair's own
    // share is V_ij / V less both first-order indices.
    e.S2.assign(d, std::vector<double>(d, 0.0));
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = i + 1; j < d; ++j) {
            double closed = 0;
            for (const std::size_t b : picks)
                closed += BA(b, i) * AB(b, j) - A(b) * B(b);
            e.S2[i][j] = closed / n / variance - e.S1[i] - e.S1[j];
        }
    }
    return e;
}

// Outputs whose products, summed over any number of blocks, neither overflow nor underflow.
constexpr int SafeExponent = 480;

}  // namespace

TSobolIndices SobolIndices(std::vector<double> outputs, std::size_t factorCount, bool secondOrder,
                           const TBootstrap& bootstrap)
{
    const std::size_t stride = secondOrder ? 2 * factorCount + 2 : factorCount + 2;
    const std::size_t blocks = outputs.size() / stride;
    if (blocks < 2)
        throw EStudyError("too few complete blocks to analyse (" + std::to_string(blocks) + ", at least 2 needed).");
    // Products of large outputs overflow, of tiny ones underflow. The indices are ratios: scaled by a
    // power of two, which is exact, the outputs give the same indices.
    double largest = 0;
    for (const double f : outputs)
        largest = std::max(largest, std::fabs(f));
    int exponent = 0;
    std::frexp(largest, &exponent);
    if (largest > 0 && std::abs(exponent) >= SafeExponent) {
        for (double& f : outputs)
            f = std::ldexp(f, -exponent);
    }
    const SobolEstimate estimate = EstimateSobol(outputs, stride, factorCount, secondOrder, Identity(blocks));
    if (!estimate.Varies)
        throw EStudyError("the output does not vary: no indices.");

    // Resamples in which the output happens not to vary have no indices and are left out.
    std::vector<std::vector<double>> s1(factorCount), st(factorCount);
    std::vector<std::vector<std::vector<double>>> s2(factorCount, std::vector<std::vector<double>>(factorCount));
    TRandom random(bootstrap.Seed);
    for (int k = 0; k < bootstrap.Resamples; ++k) {
        const SobolEstimate e = EstimateSobol(outputs, stride, factorCount, secondOrder, Resample(random, blocks));
        if (!e.Varies)
            continue;
        for (std::size_t i = 0; i < factorCount; ++i) {
            s1[i].push_back(e.S1[i]);
            st[i].push_back(e.ST[i]);
            for (std::size_t j = i + 1; secondOrder && j < factorCount; ++j)
                s2[i][j].push_back(e.S2[i][j]);
        }
    }
    TSobolIndices indices;
    indices.S1 = estimate.S1;
    indices.ST = estimate.ST;
    for (std::size_t i = 0; i < factorCount; ++i) {
        indices.S1Conf.push_back(Confidence(s1[i]));
        indices.STConf.push_back(Confidence(st[i]));
    }
    if (secondOrder) {
        indices.S2 = estimate.S2;
        indices.S2Conf.assign(factorCount, std::vector<double>(factorCount, 0.0));
        for (std::size_t i = 0; i < factorCount; ++i) {
            for (std::size_t j = i + 1; j < factorCount; ++j)
                indices.S2Conf[i][j] = Confidence(s2[i][j]);
        }
    }
    return indices;
}

bool FollowsSaltelliLayout(const TRows& block, bool secondOrder)
{
    const std::size_t d = block.front().size();
    const std::vector<double>& a = block.front();
    const std::vector<double>& b = block.back();
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t k = 0; k < (secondOrder ? 2u : 1u); ++k) {
            const std::vector<double>& row = block[1 + k * d + i];
            const std::vector<double>& base = k == 0 ? a : b;
            const std::vector<double>& other = k == 0 ? b : a;
            for (std::size_t j = 0; j < d; ++j) {
                if (row[j] != (j == i ? other[j] : base[j]))
                    return false;
            }
        }
    }
    return true;
}
