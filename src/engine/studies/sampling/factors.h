// What a many-run study samples: its inputs (factors) and the settings of a sample, and the error
// that bad options, designs and results raise.
#pragma once

#include "engine/core/stypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bad options or unusable design, site or results files; the message names the file, line and column.
class EStudyError : public Exception {
    using Exception::Exception;
};

// One sampled input: a range sampled uniformly (in log space when Log) or, for grids, listed values.
struct TFactor {
    std::string Name;
    double Low = 0;
    double High = 1;
    bool Log = false;
    std::vector<double> Values;  // grid levels listed by the user; empty for a range

    bool IsRange() const { return Values.empty(); }
    friend bool operator==(const TFactor&, const TFactor&) = default;
};

// "NAME=LOW:HIGH", "NAME=LOW:HIGH:log" or "NAME=V1,V2,...".
TFactor ParseFactor(std::string_view factorText);
// The same form, numbers written so that they read back unchanged.
std::string FactorText(const TFactor& factor);
// Column names that every design and results file reserves.
bool IsReservedColumn(std::string_view name);
// Refuses a name that cannot be a column or an option text (blanks, commas, quotes, '=', ':', '#')
// or that a design reserves.
void CheckFactorName(std::string_view name);

// The factor's value at `unit` in [0, 1] of its range: 0 gives LOW and 1 gives HIGH exactly.
double FactorValue(const TFactor& factor, double unit);
// The inverse of FactorValue.
double FactorUnit(const TFactor& factor, double value);

// A design of this many rows is a mistake long before it is a file.
inline constexpr long MaxSampleRows = 100'000'000;

// A sampling method; every one is described in engine/studies/sampling.h.
struct TSampleMethod;

struct TSampleSettings {
    const TSampleMethod* Method = nullptr;
    int N = 0;                 // mc, lhs: rows; sobol: base rows; morris: trajectories; grid: unused
    int Levels = 0;            // grid: levels of every range; morris: grid levels p (even)
    bool SecondOrder = false;  // sobol: also the BA rows for second-order indices
    int Candidates = 0;        // morris: choose the N most spread of this many trajectories; 0: no choice
    std::uint64_t Seed = 1;
    std::vector<TFactor> Factors;

    friend bool operator==(const TSampleSettings&, const TSampleSettings&) = default;
};

// Rows of values, one column per factor.
using TRows = std::vector<std::vector<double>>;

// The factors' values at a point of the unit cube, one per factor.
std::vector<double> FactorValues(const TSampleSettings& settings, const std::vector<double>& units);
std::vector<double> FactorValues(const std::vector<TFactor>& factors, const std::vector<double>& units);
