// The run kernel of many-run studies and the metrics it computes.
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/kernel.h"
#include "engine/studies/metrics.h"
#include "engine/studies/sampling/factors.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Prepares one example run of 400 time units for the tests of the kernel. The inputs are read once
// into site, which every run of a test shares, so a test that changes values does so in a copy of
// its tables or through overrides.
class KernelTest : public ::testing::Test {
protected:
    KernelTest()
    {
        // The order matters: StartUp fills the tables, the settings then replace what it left
        // there, and ReadRunInputs comes last because it takes the file names from base.
        StartUp(base, "modelshell");
        base.StopTime = 400;
        base.TimeStep = 1;
        base.OutputStep = 1;
        base.ParamFileName = EXAMPLE_PARAMS;
        base.DriverFileName = EXAMPLE_DRIVERS;
        site = ReadRunInputs(base, true);
    }

    // The lookup's result is dereferenced without a check, so a test must name a symbol that can
    // be set.
    TOverride Override(const char* symbol, double value) { return {*SettableSymbol(base, symbol), value}; }

    TModelTables base;
    TRunInputs site;
    TempDir dir;
};

TEST_F(KernelTest, RecordsAndMetricsAreThoseOfRunSimulationWhateverTheThreads)
{
    // The output file modelrun writes with --set kW=0.3 --set SW=240.
    TModelTables tables = site.Tables;
    // The values go into a copy of the site's tables, so that the kernel runs below start from the
    // unchanged site and get these values through their overrides instead.
    SymbolValue(tables, *FindSymbol(tables, "kW")) = 0.3;
    SymbolValue(tables, *FindSymbol(tables, "SW")) = 240;
    tables.OutputFileName = dir.File("single.out");
    RunSimulation(tables, nullptr, {});

    TKernelOptions options;
    // One metric of each statistic, on different columns, with one limited to a window of times.
    for (const char* metric : {"SW:mean", "ET:sum@100:200", "dSWdt:min", "Tn:max", "SW:sd", "SP:final"})
        options.Metrics.push_back(ParseMetric(metric, base));
    const std::vector<TOverride> overrides = {Override("kW", 0.3), Override("SW", 240)};
    const auto alone = RunKernel(site, overrides, options, dir.File("kernel.out"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->Status, TRunStatus::Ok) << alone->Message;
    // The files must agree byte for byte, so the kernel and the plain run have to use the same
    // numbers and the same formatting.
    EXPECT_EQ(FileText(dir.File("kernel.out")), FileText(dir.File("single.out")));

    // The metrics of the records the file holds, to the digits it prints.
    TOutputFile file;
    const TModelDef& def = tables.ModelDef;
    OpenOutputFile(file, tables, dir.File("single.out"), def.StateCount, tables.States, def.ProcessCount,
                   tables.Processes, false);
    // Without observations the accumulator yields just the six metrics, in the order of the
    // options, which is what allows comparing them by position.
    TMetricsAccumulator fromFile(options.Metrics, nullptr);
    std::vector<double> record;
    double time = 0;
    // Each read places one record's values in the tables, and OutputRecordValues gathers them from
    // there into the flat form the accumulator takes.
    while (ReadOutputRecord(file, def, time, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                            tables.Processes)) {
        OutputRecordValues(tables, time, record);
        fromFile.AddRecord(record);
    }
    CloseOutputFile(file);
    const auto expected = fromFile.Values();
    ASSERT_EQ(alone->Metrics.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_TRUE(alone->Metrics[k] && expected[k]) << options.Metrics[k].Name;
        // The file holds rounded numbers, so the metrics cannot agree exactly. The tolerance is
        // relative for large values and absolute near zero: 2.41e-7 for a metric of 240, 1e-9 for
        // one of 0.
        EXPECT_NEAR(*alone->Metrics[k], *expected[k], 1e-9 * (1 + std::fabs(*expected[k]))) << options.Metrics[k].Name;
    }

    // Two runs at once over the shared site give the same numbers, bit for bit.
    std::vector<std::optional<TRunResult>> together(2);
    {
        // Each thread writes its own element of a vector that is already at its full size, so they
        // share nothing that is written here. The jthreads join at the end of the block, before
        // the results are read.
        std::jthread first([&] { together[0] = RunKernel(site, overrides, options, {}); });
        std::jthread second([&] { together[1] = RunKernel(site, overrides, options, {}); });
    }
    for (const auto& result : together) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->Metrics, alone->Metrics);
    }
}

TEST_F(KernelTest, CollectedRecordsAreTheNumbersTheOutputFileWrites)
{
    std::vector<double> records;
    // The run writes its file and collects its records at once, so both describe the same run.
    const auto result = RunKernel(site, std::vector<TOverride>{Override("kW", 0.3)}, {}, dir.File("kernel.out"), &records);
    ASSERT_TRUE(result && result->Status == TRunStatus::Ok);

    // Each collected record put back into the tables prints as the file's line.
    TModelTables tables = site.Tables;
    const TModelDef& def = tables.ModelDef;
    // The records lie one after another in a flat vector, each being the time followed by the
    // drivers, the states and the processes.
    const std::size_t width = 1 + static_cast<std::size_t>(def.DriverCount + def.StateCount + def.ProcessCount);
    ASSERT_EQ(records.size() % width, 0U);
    std::string lines;
    for (std::size_t r = 0; r < records.size(); r += width) {
        // The time at r is skipped here and passed to OutputRecordLine below. The tables count
        // their entries from 1, while k runs through the flat vector from 0.
        std::size_t k = r + 1;
        for (int i = 1; i <= def.DriverCount; ++i)
            tables.Drivers[i].Value = records[k++];
        for (int i = 1; i <= def.StateCount; ++i)
            tables.States[i].Value = records[k++];
        for (int i = 1; i <= def.ProcessCount; ++i)
            tables.Processes[i].Value = records[k++];
        lines += OutputRecordLine(tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes, records[r]);
    }
    const std::string file = FileText(dir.File("kernel.out"));
    // Output at every step of 1 up to time 400 gives 400 records and one more for the start.
    ASSERT_EQ(records.size() / width, 401U);
    // Compares the end of the file, because the collected records do not include what the file
    // holds before its first record.
    EXPECT_TRUE(file.ends_with(lines));
}

TEST_F(KernelTest, AFailureATimeoutAndAStopEndOnlyTheirRun)
{
    TKernelOptions options;
    options.Metrics.push_back(ParseMetric("SW:mean", base));
    // With these two values equal the run cannot be computed. The error must come back in the
    // result, with a message, and not as an exception.
    const std::vector<TOverride> dividesByZero = {Override("WF", 0.2), Override("WW", 0.2)};
    const auto failed = RunKernel(site, dividesByZero, options, {});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, TRunStatus::Error);
    EXPECT_FALSE(failed->Message.empty());
    // The list keeps one entry per requested metric, each without a value, so callers can index it
    // whatever the status.
    EXPECT_EQ(failed->Metrics, std::vector<std::optional<double>>{std::nullopt});

    TKernelOptions limited = options;
    // A limit of a nanosecond is over before any run can finish, which makes the timeout certain
    // on any machine.
    limited.TimeLimit = 1e-9;
    const auto late = RunKernel(site, {}, limited, {});
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Status, TRunStatus::Timeout);
    EXPECT_EQ(late->Message, "The run took longer than 1E-9 s.");

    // The flag is set before the run begins. A stopped run gives no result at all, unlike a failed
    // or late one, which returns a result with its status.
    std::atomic<bool> stop{true};
    TKernelOptions stopped = options;
    stopped.Stop = &stop;
    EXPECT_FALSE(RunKernel(site, {}, stopped, {}));

    // The same site still gives a good run after the three that ended early, so they left nothing
    // behind in the shared inputs.
    const auto fine = RunKernel(site, {}, options, {});
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->Status, TRunStatus::Ok);
    EXPECT_TRUE(fine->Metrics[0]);
}

TEST(Metrics, StatisticsOverTheRecordsOfTheirWindow)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    const int sw = OutputColumns(tables)[1].Index;  // any column will do
    std::vector<TMetricDefinition> definitions;
    // Every statistic is asked for twice, first over the whole run and then over times 1 to 3, so
    // the expected values below come in such pairs.
    for (const char* stat : {"mean", "sum", "min", "max", "sd", "final"}) {
        definitions.push_back(ParseMetric(OutputColumns(tables)[1].Symbol + ":" + stat, tables));
        definitions.push_back(ParseMetric(OutputColumns(tables)[1].Symbol + ":" + stat + "@1:3", tables));
    }
    // One record has no standard deviation, and a window after the last record has no mean.
    definitions.push_back(ParseMetric(OutputColumns(tables)[1].Symbol + ":sd@4:4", tables));
    definitions.push_back(ParseMetric(OutputColumns(tables)[1].Symbol + ":mean@10:20", tables));
    TMetricsAccumulator metrics(definitions, nullptr);
    const double values[] = {4, 1, 7, 2, 6};  // at times 0 to 4
    // The record reaches just far enough to hold the column under test.
    std::vector<double> record(static_cast<std::size_t>(sw) + 1);
    for (int t = 0; t < 5; ++t) {
        record[0] = t;
        record[static_cast<std::size_t>(sw)] = values[t];
        metrics.AddRecord(record);
    }
    // A window includes both its ends: times 1 to 3 hold 1, 7 and 2, with the sum 10 and the mean
    // 10 / 3. The standard deviation divides by n - 1: the squared deviations of the whole run add
    // up to 26, and 26 / 4 = 6.5.
    const std::vector<std::optional<double>> expected = {
        4, 10.0 / 3, 20, 10, 1, 1, 7, 7, std::sqrt(6.5), std::sqrt(31.0 / 3), 6, 2, std::nullopt, std::nullopt};
    const auto got = metrics.Values();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(got[k].has_value(), expected[k].has_value()) << definitions[k].Name;
        if (expected[k]) {
            EXPECT_DOUBLE_EQ(*got[k], *expected[k]) << definitions[k].Name;
        }
    }
}

TEST(Metrics, BadMetricsAreRefusedNamingTheirFault)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    const struct {
        const char* metric;
        const char* message;
    } cases[] = {
        {"SW", "Metric 'SW': expected SYMBOL:STAT, STAT one of mean, sum, min, max, sd, final."},
        {"SW:median", "Metric 'SW:median': 'median' is not one of mean, sum, min, max, sd, final."},
        {"XY:mean", "Metric 'XY:mean': 'XY' is no output symbol of the model."},
        {"Time:mean", "Metric 'Time:mean': 'Time' is no output symbol of the model."},
        {"SW:mean@5", "Metric 'SW:mean@5': the window is FROM:TO."},
        {"SW:mean@a:5", "Metric 'SW:mean@a:5': 'a' is not a time."},
        {"SW:mean@5:1", "Metric 'SW:mean@5:1': the window's FROM is after its TO."},
    };
    for (const auto& c : cases) {
        try {
            ParseMetric(c.metric, tables);
            // Reached when the bad metric was accepted, which would otherwise pass unnoticed
            // because no exception came.
            ADD_FAILURE() << c.metric;
        } catch (const EStudyError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A window may begin and end at the same time. The metric's column is a position in the list
    // of output columns, as the next line uses it.
    const TMetricDefinition rate = ParseMetric("dSWdt:final@0:0", tables);
    EXPECT_EQ(OutputColumns(tables)[static_cast<std::size_t>(rate.Column)].Symbol, "dSWdt");
}

TEST(Metrics, FitStatisticsAreNamedPerObservedOutput)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    const TObservations observations = ParseObservations("Time,SW,SP\n0,1,2\n", "obs.csv", tables);
    const std::vector<TMetricDefinition> definitions = {ParseMetric("SW:max", tables)};
    const std::vector<std::string> names = MetricNames(definitions, &observations);
    // The metrics come first, then a full group of fit statistics for each observed output. With
    // seven statistics there are 1 + 2 * 7 = 15 names, and the group of SP starts at position 8.
    ASSERT_EQ(names.size(), 1 + 2 * FitStatisticColumns().size());
    EXPECT_EQ(names[0], "SW:max");
    EXPECT_EQ(names[1], "NSE:SW");
    EXPECT_EQ(names[1 + FitStatisticColumns().size()], "NSE:SP");
    EXPECT_EQ(std::count(names.begin(), names.end(), "PBIAS:SP"), 1);
}

}  // namespace
