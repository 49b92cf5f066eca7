// Seeded random numbers for sampling and bootstrapping. The engine is fully specified by the
// standard, and the distributions are ours, so a seed gives the same numbers with every standard
// library (the standard distributions differ between them), and its functions are correctly rounded.
#pragma once

#include "engine/core/rounded.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : engine_(seed) {}

    // Uniform on [0, 1): the top 53 bits of one draw.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

    // Uniform on 0 .. n-1 (n > 0): draws below the largest multiple of n are kept, so no value is favoured.
    std::uint64_t Below(std::uint64_t n)
    {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        for (;;) {
            const std::uint64_t draw = engine_();
            if (draw < limit)
                return draw % n;
        }
    }

    bool Coin() { return (engine_() >> 63) != 0; }

    // A whole draw: the seed of a stream of its own.
    std::uint64_t Seed() { return engine_(); }

    // Standard normal by the Box-Muller transform, from two draws; 1 - Unit() keeps the logarithm finite.
    double Normal()
    {
        const double radius = std::sqrt(-2.0 * rounded::Log(1.0 - Unit()));
        return radius * rounded::Cos(2.0 * std::numbers::pi * Unit());
    }

    // Fisher-Yates: every order equally likely.
    template <class T>
    void Shuffle(std::vector<T>& items)
    {
        for (std::size_t i = items.size(); i > 1; --i)
            std::swap(items[i - 1], items[static_cast<std::size_t>(Below(i))]);
    }

private:
    std::mt19937_64 engine_;
};
