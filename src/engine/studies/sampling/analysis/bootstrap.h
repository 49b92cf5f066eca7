// What the analyses share: bootstrap resamples of whole blocks and the 95% interval they give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TRandom;

struct TBootstrap {
    int Resamples = 1000;
    std::uint64_t Seed = 1;
};

double Mean(const std::vector<double>& values);
// Sample standard deviation (n - 1 in the denominator).
double StandardDeviation(const std::vector<double>& values);
// Half-width of the 95% interval from the resampled estimates.
double Confidence(const std::vector<double>& resampled);
// Indices of a bootstrap resample: n picks of 0..n-1 with replacement.
std::vector<std::size_t> Resample(TRandom& random, std::size_t n);
// 0..n-1: every block once.
std::vector<std::size_t> Identity(std::size_t n);
