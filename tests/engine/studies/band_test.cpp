// The uncertainty band: quantiles over runs at every record time.
#include "engine/studies/band.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(QuantileTest, LinearBetweenOrderStatisticsAsRAndNumpyDefault)
{
    // numpy.quantile([3, 1, 5, 2, 4], p) for each p.
    const struct {
        // With n sorted values the quantile lies at position (n - 1) * P, counted from 0. For P =
        // 0.6 that is 2.4, so the result is 3 + 0.4 * (4 - 3) = 3.4.
        double P;
        double Expected;
    } cases[] = {{0, 1}, {0.05, 1.2}, {0.25, 2}, {0.5, 3}, {0.6, 3.4}, {0.95, 4.8}, {1, 5}};
    for (const auto& c : cases) {
        // Each case gets a new unsorted vector, so it cannot depend on the order an earlier call
        // left.
        std::vector<double> values{3, 1, 5, 2, 4};
        EXPECT_DOUBLE_EQ(Quantile(values, c.P), c.Expected) << "p = " << c.P;
    }
    std::vector<double> one{7};
    EXPECT_EQ(Quantile(one, 0.95), 7);
}

TRunResult Ended(long run, TRunStatus status = TRunStatus::Ok)
{
    TRunResult result;
    result.Run = run;
    result.Status = status;
    return result;
}

TEST(MakeBandTest, QuantilesAtEveryTimeOverTheRunsThatFinished)
{
    // Results and series belong together by index, so both vectors must grow in step.
    std::vector<std::optional<TRunResult>> results;
    std::vector<TRunSeries> series;
    for (long run = 1; run <= 5; ++run) {
        results.push_back(Ended(run));
        // Values rise with the run number at time 0 and fall at time 1, so each time needs its own
        // sorting. At time 1 the 0.95 quantile lies at position 3.8 of 10 to 50, which is 48.
        series.push_back({{0, 1, 2}, {double(run), 10.0 * double(6 - run), 0}});
    }
    // A failed run and a cancelled one stay out of the band.
    results.push_back(Ended(6, TRunStatus::Error));
    series.push_back({{0}, {1000}});
    results.push_back(std::nullopt);
    series.push_back({});

    const TBand band = MakeBand(results, series);
    EXPECT_EQ(band.Runs, 5U);
    EXPECT_EQ(band.Time, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(band.Median, (std::vector<double>{3, 30, 0}));
    EXPECT_EQ(band.Q25, (std::vector<double>{2, 20, 0}));
    EXPECT_EQ(band.Q75, (std::vector<double>{4, 40, 0}));
    EXPECT_DOUBLE_EQ(band.Lower[0], 1.2);
    EXPECT_DOUBLE_EQ(band.Upper[1], 48);
    // The header's line end is at index 27, so a search from 30 finds the end of the first data
    // row.
    EXPECT_EQ(BandCsv(band).substr(0, BandCsv(band).find('\n', 30) + 1),
              "time,q05,q25,median,q75,q95\n0,1.2,2,3,4,4.8\n");
}

// The status decides, not the series: both runs have complete values, but one has no result and
// the other timed out. The CSV text then holds the header alone.
TEST(MakeBandTest, NoFinishedRunGivesAnEmptyBand)
{
    const TBand band = MakeBand({std::nullopt, Ended(1, TRunStatus::Timeout)}, {{{0, 1}, {5, 6}}, {{0, 1}, {1, 2}}});
    EXPECT_EQ(band.Runs, 0U);
    EXPECT_TRUE(band.Time.empty());
    EXPECT_EQ(BandCsv(band), "time,q05,q25,median,q75,q95\n");
}

}  // namespace
