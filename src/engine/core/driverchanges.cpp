/*
 * Applies a set of monthly changes to a driver record in place. ChangeDriverRecord finds the
 * month, changes each driver, then throws if a change broke a limit that the original values kept.
 */
#include "engine/core/driverchanges.h"

#include "engine/core/numtext.h"

#include <cmath>
#include <string>

bool TDriverChange::Changes() const
{
    // A constant counts as a change whatever its value.
    for (std::size_t m = 0; m < 12; ++m) {
        if (Constant[m] || Factor[m] != 1 || Offset[m] != 0)
            return true;
    }
    return false;
}

bool TDriverChange::SameEveryMonth() const
{
    // Month 0 is the yardstick, so the loop starts at 1.
    for (std::size_t m = 1; m < 12; ++m) {
        if (Constant[m] != Constant[0] || Factor[m] != Factor[0] || Offset[m] != Offset[0])
            return false;
    }
    return true;
}

bool TDriverChanges::Any() const
{
    for (int32_t i = 1; i <= DriverCount; ++i) {
        if (Drivers[i].Changes())
            return true;
    }
    return false;
}

int ModelMonth(double time, double startDay)
{
    // Each entry is the first day of the following month, counting from day 1. Day 31.5 is below
    // 32 and gives month 1; day 32 gives month 2.
    static constexpr double MonthEnds[12] = {32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
    // Takes whole years of 365.25 days off. Time 400 with a start day of 0 leaves day 34.75, which
    // is month 2.
    const double years = (time + startDay) / 365.25;
    double day = (years - std::trunc(years)) * 365.25;
    // The division's rounding must not move a record at a whole day into the month before.
    if (std::fabs(day - std::round(day)) < 1e-6)
        day = std::round(day);
    // What lies before day 1 belongs to the end of the year before: a time of 365.25 leaves day 0,
    // so month 12.
    if (!(day >= 1))
        return 12;
    for (int m = 0; m < 12; ++m) {
        if (day < MonthEnds[m])
            return m + 1;
    }
    return 12;
}

namespace {

// A factor of 1 and an offset of 0 leave the value's bits as they are, the sign of a zero included.
double Changed(const TDriverChange& change, std::size_t month, double value)
{
    // The order is constant, factor, offset: a constant of 10 with factor 2 and offset 1 gives 21.
    if (change.Constant[month])
        value = *change.Constant[month];
    if (change.Factor[month] != 1)
        value *= change.Factor[month];
    if (change.Offset[month] != 0)
        value += change.Offset[month];
    return value;
}

[[noreturn]] void Refuse(double time, const std::string& what)
{
    throw ERunTimeError("The driver changes put " + what + " in the record at time " + FormatShortest(std::fabs(time)) +
                        ".");
}

}  // namespace

void ChangeDriverRecord(const TDriverChanges& changes, double startDay, double time, drivertable& record)
{
    // Without monthly changes, entry 0 serves the whole year. The sign of the time is ignored.
    const std::size_t month = changes.ByMonth ? static_cast<std::size_t>(ModelMonth(std::fabs(time), startDay) - 1) : 0;
    std::array<double, MaxDrivers + 1> original{};
    for (int32_t i = 1; i <= changes.DriverCount; ++i) {
        original[static_cast<std::size_t>(i)] = record[i].Value;
        record[i].Value = Changed(changes.Drivers[i], month, record[i].Value);
    }
    const auto symbol = [&changes](int32_t i) { return changes.Drivers[i].Symbol; };
    // The list ends at its first 0.
    for (const int32_t i : changes.NonNegative) {
        if (i == 0)
            break;
        // A value already negative before the change is let through.
        if (record[i].Value < 0 && !(original[static_cast<std::size_t>(i)] < 0))
            Refuse(time, symbol(i) + " below 0 (" + FormatShortest(record[i].Value) + ")");
    }
    // A low index of 0 means there is no pair to compare.
    const int32_t low = changes.LowTemperature;
    const int32_t high = changes.HighTemperature;
    if (low != 0 && record[low].Value > record[high].Value &&
        !(original[static_cast<std::size_t>(low)] > original[static_cast<std::size_t>(high)]))
        Refuse(time, symbol(low) + " (" + FormatShortest(record[low].Value) + ") above " + symbol(high) + " (" +
                         FormatShortest(record[high].Value) + ")");
}
