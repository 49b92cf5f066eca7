// Changes to a run's weather: applied to each driver record as the run reads it, before the run
// interpolates between records, so that a changed run is the run of a changed driver file.
#pragma once

#include "engine/core/stypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One driver's change in each month of the model's calendar: its value is replaced by Constant
// (when there is one), then multiplied by Factor, then Offset is added.
struct TDriverChange {
    std::string Symbol;
    std::array<std::optional<double>, 12> Constant{};
    std::array<double, 12> Factor{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, 12> Offset{};

    bool Changes() const;
    bool SameEveryMonth() const;
};

struct TDriverChanges {
    Table1<TDriverChange, MaxDrivers> Drivers;
    int32_t DriverCount = 0;
    // The parameter that is the model's day of the year at time 0: a record's month depends on it.
    int32_t StartDayParam = 0;
    // What a change must keep: these drivers not below 0 (0 ends the list), the first of the pair of
    // temperatures not above the second.
    std::array<int32_t, MaxDrivers> NonNegative{};
    int32_t LowTemperature = 0;
    int32_t HighTemperature = 0;
    bool ByMonth = false;  // some change differs between months

    bool Any() const;
};

// The month, 1 to 12, of a record at `time` in the model's own calendar: its day of the year is the
// fraction of (time + startDay) / 365.25 years, in days, as the leaf season counts it (within a
// millionth of a whole day: that day); days from 1 fall into the months of a year of 365 days, day 0
// (and the year's last quarter day) into December.
int ModelMonth(double time, double startDay);

// Changes a record read at `time` (negative: interpolated up to it). Raises ERunTimeError, naming the
// time, when the change puts a driver below 0 or the low temperature above the high one in a record
// that had neither.
void ChangeDriverRecord(const TDriverChanges& changes, double startDay, double time, drivertable& record);
