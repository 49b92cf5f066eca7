/*
 * Builds a full factorial design by listing the levels of each factor and then counting through
 * their combinations. CheckGrid has to accept the settings first: SampleGrid and GridRows make no
 * checks of their own.
 */
#include "engine/studies/sampling/grid.h"

#include <string>

namespace {

long LevelCount(const TSampleSettings& s, const TFactor& f)
{
    return f.IsRange() ? s.Levels : static_cast<long>(f.Values.size());
}

}  // namespace

TRows SampleGrid(const TSampleSettings& s)
{
    std::vector<std::vector<double>> levels;
    for (const TFactor& f : s.Factors) {
        if (!f.IsRange()) {
            levels.push_back(f.Values);
            continue;
        }
        std::vector<double> values;
        // Both ends are included: 5 levels give the units 0, 0.25, 0.5, 0.75 and 1.
        for (int l = 0; l < s.Levels; ++l)
            values.push_back(FactorValue(f, static_cast<double>(l) / (s.Levels - 1)));
        levels.push_back(values);
    }
    // An odometer over the level indices, the last factor turning fastest.
    std::vector<std::size_t> at(levels.size(), 0);
    TRows rows;
    for (;;) {
        std::vector<double> row(levels.size());
        for (std::size_t f = 0; f < levels.size(); ++f)
            row[f] = levels[f][at[f]];
        rows.push_back(row);
        std::size_t f = levels.size();
        // An index that reaches its level count returns to 0 and carries to the factor on its
        // left: with 2 and 3 levels, (0, 2) is followed by (1, 0). f reaches 0 once the first
        // factor wraps too, which ends the grid.
        while (f > 0 && ++at[f - 1] == levels[f - 1].size())
            at[--f] = 0;
        if (f == 0)
            return rows;
    }
}

void CheckGrid(const TSampleSettings& s)
{
    for (const TFactor& f : s.Factors) {
        if (f.IsRange() && s.Levels < 2)
            throw EStudyError("--levels: a grid over the range of " + f.Name + " needs at least 2 levels.");
    }
    long rows = 1;
    for (const TFactor& f : s.Factors) {
        const long levels = LevelCount(s, f);
        // Dividing the limit instead of multiplying the rows keeps the product from overflowing
        // before it is compared.
        if (rows > MaxSampleRows / levels)
            throw EStudyError("The grid would have more than " + std::to_string(MaxSampleRows) + " rows.");
        rows *= levels;
    }
}

long GridRows(const TSampleSettings& s)
{
    long rows = 1;
    for (const TFactor& f : s.Factors)
        rows *= LevelCount(s, f);
    return rows;
}
