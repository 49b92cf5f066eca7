// The example generators' random numbers: a xorshift generator and Box-Muller normal deviates,
// written out here so that no library's choice of algorithm can change the files they write.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

class ExampleRandom {
public:
    explicit ExampleRandom(uint64_t seed) : state_(seed) {}

    // Uniform on (0, 1).
    double Uniform()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t bits = (state_ * 2685821657736338717ULL) >> 11;
        return (static_cast<double>(bits) + 0.5) / 9007199254740992.0;
    }

    double Normal()
    {
        const double u1 = Uniform();
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    uint64_t state_;
};
