// The scheduler of a design's runs.
#include "engine/run/startup.h"
#include "engine/model/symbols.h"
#include "engine/studies/batch.h"
#include "engine/studies/metrics.h"
#include "engine/studies/sampling/factors.h"
#include "studytest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The job counts take in 0, a single job, and 200, more than the 97 indexes. Counting calls per
// index catches both an index left out and one run twice. The plain lastProgress relies on
// progress calls that do not overlap, with the full count reported last.
TEST(ParallelForTest, EveryIndexRunsOnceOnAnyNumberOfThreads)
{
    for (const unsigned jobs : {0U, 1U, 2U, 5U, 200U}) {
        // Tasks on several threads may touch the counters, so they are atomic. Atomics can't be
        // copied or moved, so the vector gets its full size at once.
        std::vector<std::atomic<int>> calls(97);
        std::size_t lastProgress = 0;
        ParallelFor(
            calls.size(), jobs,
            [&calls](std::size_t i) {
                ++calls[i];
                return true;
            },
            [&lastProgress](std::size_t done) { lastProgress = done; });
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].load(), 1) << "index " << i << " with " << jobs << " jobs";
        EXPECT_EQ(lastProgress, calls.size()) << jobs << " jobs";
    }
}

// Index 3 is the first to return false, and it still counts as run: 0 to 3 have one call, 4 to 9
// none. The exact cut-off holds for one job; with more, later indexes could already have begun.
TEST(ParallelForTest, ATaskThatReturnsFalseStopsTheRest)
{
    std::vector<int> calls(10);
    ParallelFor(calls.size(), 1, [&calls](std::size_t i) {
        ++calls[i];
        return i < 3;
    });
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

class BatchTest : public ::testing::Test {
protected:
    BatchTest()
    {
        StartUp(base, "modelshell");
        base.StopTime = 60;
        base.TimeStep = 1;
        base.OutputStep = 1;
        design.Names = {"kW", "SW"};
        // Run 3, for example, has kW 0.3 and SW 203, so no two rows share their values and a
        // swapped result would show.
        for (long run = 1; run <= 6; ++run)
            design.Runs.push_back({run, "", "", "", {0.1 * static_cast<double>(run), 200.0 + static_cast<double>(run)}});
    }

    TModelTables base;
    TDesign design;
};

TEST_F(BatchTest, ResultsComeInRowOrderAndEqualOneRunEach)
{
    const std::vector<TSettable> columns = DesignColumns(base, design, "design.csv");
    // The bounds 1 and 5 are half-open: rows 1 to 4, runs 2 to 5. These rows name no site or
    // files, so they share one set of inputs.
    const TBatchInputs sites = ReadBatchInputs(base, design, 1, 5, EXAMPLE_PARAMS, EXAMPLE_DRIVERS, {});
    ASSERT_EQ(sites.Inputs.size(), 1U);
    TBatchOptions options;
    options.Jobs = 3;
    options.Kernel.Metrics.push_back(ParseMetric("SW:mean", base));
    const auto results = RunBatch(design, columns, sites, options);
    ASSERT_EQ(results.size(), 4U);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Results count from the start of the range, so results[0] belongs to design.Runs[1].
        const TDesignRun& row = design.Runs[1 + i];
        ASSERT_TRUE(results[i]);
        EXPECT_EQ(results[i]->Run, row.Run);
        const std::vector<TOverride> overrides = {{columns[0], row.Values[0]}, {columns[1], row.Values[1]}};
        const auto alone = RunKernel(sites.Inputs[0], overrides, options.Kernel, "");
        ASSERT_TRUE(alone);
        // The comparison is exact: sharing the inputs between threads may not change a single bit
        // of a metric.
        EXPECT_EQ(results[i]->Metrics, alone->Metrics) << "run " << row.Run;
    }
}

TEST_F(BatchTest, FailedRunsAreCountedAsTheyEnd)
{
    // WF = WW divides by zero in the first step.
    design.Names = {"WF", "WW"};
    // Rows 1 and 3 have equal WF and WW and fail; row 2, with 0.4 and 0.1, runs through.
    design.Runs = {{1, "", "", "", {0.2, 0.2}}, {2, "", "", "", {0.4, 0.1}}, {3, "", "", "", {0.3, 0.3}}};
    const TBatchInputs sites = ReadBatchInputs(base, design, 0, 3, EXAMPLE_PARAMS, EXAMPLE_DRIVERS, {});
    std::atomic<std::size_t> failures{0};
    std::vector<TRunSeries> series;
    TBatchOptions options;
    options.Failures = &failures;
    options.Series = &series;
    options.Kernel.Metrics = {ParseMetric("SW:final", base), ParseMetric("SW:max", base)};
    // The series follows the column of the first metric, so its last value and its maximum can be
    // held against SW:final and SW:max.
    options.SeriesColumn = options.Kernel.Metrics[0].Column;
    const auto results = RunBatch(design, DesignColumns(base, design, "design.csv"), sites, options);
    EXPECT_EQ(failures.load(), 2U);
    EXPECT_EQ(results[1]->Status, TRunStatus::Ok);
    // Each row's series in its place: the run that went well has every record.
    ASSERT_EQ(series.size(), 3U);
    // Records at 0, 1, ... 60 make 61, both ends included.
    ASSERT_EQ(series[1].Values.size(), 61U);
    ASSERT_EQ(series[1].Times.size(), 61U);
    EXPECT_EQ(series[1].Times.back(), 60);
    EXPECT_EQ(series[1].Values.back(), *results[1]->Metrics[0]);
    EXPECT_EQ(*std::max_element(series[1].Values.begin(), series[1].Values.end()), *results[1]->Metrics[1]);
    EXPECT_LT(series[0].Values.size(), 61U);
}

TEST_F(BatchTest, BadColumnsAndFilesAreNamed)
{
    design.Names[1] = "Time";
    EXPECT_EQ(StudyErrorOf([&] { DesignColumns(base, design, "d.csv"); }),
              "d.csv: column 'Time' is no state or parameter symbol of the model.");
    // The design still holds the bad column name, yet the error is about the file: column names
    // are the business of DesignColumns.
    EXPECT_EQ(StudyErrorOf([&] { ReadBatchInputs(base, design, 0, 1, "missing.par", EXAMPLE_DRIVERS, {}); }),
              "Cannot read parameter file missing.par: File not found");
}

}  // namespace
