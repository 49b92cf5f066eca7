#include "engine/studies/sampling/sobol.h"

#include <boost/random/sobol.hpp>

#include <cstdint>
#include <string>

// Matrices A and B from one 2D-dimensional Sobol' sequence; AB_i is A with column i taken from B,
// BA_i is B with column i from A.
TRows SampleSaltelli(const TSampleSettings& s)
{
    const std::size_t d = s.Factors.size();
    boost::random::sobol sequence(2 * d);
    // Skip to a power of two at least N, so that the points used start a balanced stretch of the
    // sequence (the origin, point 0, is never used).
    std::uint64_t skip = 1;
    while (skip < static_cast<std::uint64_t>(s.N))
        skip *= 2;
    sequence.seed(skip - 1);  // the next point drawn is number `skip`

    TRows rows;
    std::vector<double> a(d), b(d);
    for (int r = 0; r < s.N; ++r) {
        for (double& u : a)
            u = static_cast<double>(sequence() >> 11) * 0x1p-53;
        for (double& u : b)
            u = static_cast<double>(sequence() >> 11) * 0x1p-53;
        rows.push_back(FactorValues(s, a));
        for (std::size_t i = 0; i < d; ++i) {
            std::vector<double> ab = a;
            ab[i] = b[i];
            rows.push_back(FactorValues(s, ab));
        }
        if (s.SecondOrder) {
            for (std::size_t i = 0; i < d; ++i) {
                std::vector<double> ba = b;
                ba[i] = a[i];
                rows.push_back(FactorValues(s, ba));
            }
        }
        rows.push_back(FactorValues(s, b));
    }
    return rows;
}

void CheckSaltelli(const TSampleSettings& s)
{
    // A and B together take two dimensions of the sequence per parameter.
    if (2 * s.Factors.size() > boost::random::default_sobol_table::max_dimension)
        throw EStudyError("sobol: at most " + std::to_string(boost::random::default_sobol_table::max_dimension / 2) +
                          " parameters.");
}

int SaltelliBlockRows(const TSampleSettings& s)
{
    const int d = static_cast<int>(s.Factors.size());
    return s.SecondOrder ? 2 * d + 2 : d + 2;
}
