// The month of a driver record in the model's calendar.
#include "engine/core/driverchanges.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverChangesTest, ARecordsMonthIsThatOfItsDayInTheModelsYear)
{
    // The expected months follow from the whole part of time plus start day: 30.9 + 1 is day 31,
    // still January. Years last 365.25 days, and day 0 belongs to December, so 365.25 from start
    // day 0 gives 12.
    const struct {
        double time;
        double startDay;
        int month;
    } cases[] = {
        {0, 1, 1},       {30.9, 1, 1},   {31, 1, 2},    {58.9, 1, 2},    {59, 1, 3},      {181, 1, 7},
        {333.9, 1, 11},  {334, 1, 12},   {364, 1, 12},  {0, 0, 12},      {0.5, 0, 12},    {1, 0, 1},
        {365, 0, 12},    {365.25, 0, 12}, {366.25, 0, 1}, {365.25 + 182, 0, 7}, {-1, 32, 1}, {10 * 365.25 + 45, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelMonth(c.time, c.startDay), c.month) << c.time << " " << c.startDay;
}

}  // namespace
