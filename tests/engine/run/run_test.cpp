/*
 * Runs the water model against small weather files and checks the output step rules, the refusal
 * of unusable settings, the stepping itself and what a failed or cancelled run leaves behind. Site
 * fills the fixture's tables and writes the driver file, RunSimulation works on those tables, and
 * Output then reads the output file back, so results are judged by the file as well as by the
 * tables. Order matters within a test: a further run on the same tables goes on from their state
 * values and replaces the output file, so earlier records must be read first. Googletest builds a
 * new fixture for each test, so nothing carries over between tests.
 */
#include "engine/run/run.h"
#include "engine/core/numtext.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "support/filesizelimit.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// StartUp runs first because it sets default times of its own, which the four arguments then
// replace. No parameter or driver file is read, which is enough for checks that look at the times
// alone.
TModelTables Settings(double start, double stop, double step, double outputStep)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    tables.StartTime = start;
    tables.StopTime = stop;
    tables.TimeStep = step;
    tables.OutputStep = outputStep;
    return tables;
}

TEST(OutputStep, CorrectionsAndTheirMessages)
{
    // An empty message means the output step is accepted unchanged. The multiple test has a
    // tolerance: with a time step of 1, 2.0005 passes and 2.002 is changed to 1. It is needed for
    // steps such as 0.1, where 0.3 / 0.1 is slightly below 3 in double. A run from 5 to 5 has
    // length 0, so the output step is decreased to 0.
    const struct {
        double start, stop, step, outputStep;
        std::optional<std::string> message;
        double corrected;
    } cases[] = {
        {0, 2, 1, 1, std::nullopt, 1},
        {0, 2, 0.3, 1,
         "Output time step must be a multiple of simulation time step. Output time step changed to current time step.",
         0.3},
        {0, 2, 5, 1, "Output time step is less than simulation time step. Output time step increased to time step.", 5},
        {0, 2, 1, 10, "Output time step is greater than run length. Output time step decreased to run length.", 2},
        {0, 10, 1, 2.0005, std::nullopt, 2.0005},
        {0, 10, 1, 2.002, "Output time step must be a multiple of simulation time step. Output time step changed "
                          "to current time step.", 1},
        {0, 10, 1, 10, std::nullopt, 10},
        {5, 5, 1, 1, "Output time step is greater than run length. Output time step decreased to run length.", 0},
        {0, 1, 0.1, 0.3, std::nullopt, 0.3},
    };
    for (const auto& c : cases) {
        TModelTables tables = Settings(c.start, c.stop, c.step, c.outputStep);
        EXPECT_EQ(CorrectOutputStep(tables), c.message) << c.step << " " << c.outputStep;
        EXPECT_EQ(tables.OutputStep, c.corrected) << c.step << " " << c.outputStep;
    }
}

// Each setting breaks two rules at once, so the exception type shows which test comes first. An
// output step of 3 is below the time step of 5 and also above the run length of 2; 2.5 is above
// the run length of 2 and also no multiple of 1.
TEST(OutputStep, TestsComeInOrder)
{
    // Too small wins over too large.
    EXPECT_THROW(CheckOutputStep(Settings(0, 2, 5, 3), 3), EOutputStepTooSmall);
    // Too large wins over not a multiple.
    EXPECT_THROW(CheckOutputStep(Settings(0, 2, 1, 2.5), 2.5), EOutputStepTooLarge);
}

TEST(OutputStep, ZeroTimeStepIsADivisionByZeroAndLeavesTheValue)
{
    TModelTables tables = Settings(0, 2, 0, 1);
    EXPECT_THROW(CorrectOutputStep(tables), EZeroDivide);
    EXPECT_EQ(tables.OutputStep, 1);
}

// Daily weather for the example site's parameters, one record a day from day 0.
const std::vector<std::string> MildDays = {
    "Time MinTemp MaxTemp Precipitation Rad CO2",
    "days C C mm MJ ppmV",
    "0 2 9 0 8 380",
    "1 4 12 6 5 380",
    "2 1 8 0 9 380",
    "3 3 10 2 7 380",
    "4 5 14 0 10 380",
    "5 2 11 0 9 380",
};

// Holds the tables, a temporary folder for the driver and output files, and the messages a run
// shows, so that a test can check all three after RunSimulation returns or throws.
class RunTest : public ::testing::Test {
protected:
    // The example site's parameters with the given driver lines and times.
    TModelTables& Site(const std::vector<std::string>& driverLines, double start, double stop, double step,
                       double outputStep)
    {
        StartUp(tables, "modelshell");
        const TModelDef& def = tables.ModelDef;
        // A function that returns a value cannot use the fatal googletest macros, hence
        // EXPECT_TRUE here. FAIL is allowed inside the lambda because that returns void, but it
        // leaves only the lambda and Site carries on.
        EXPECT_TRUE(ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount,
                                  tables.States, [](const std::string& message) { FAIL() << message; }));
        SaveTextLines(dir.File("site.drr"), driverLines);
        // The file names and times are set after StartUp so that its defaults do not replace them.
        // Tests that need another path or time change the tables after calling Site.
        tables.DriverFileName = dir.File("site.drr");
        tables.OutputFileName = dir.File("site.out");
        tables.StartTime = start;
        tables.StopTime = stop;
        tables.TimeStep = step;
        tables.OutputStep = outputStep;
        return tables;
    }

    struct Record {
        double time;
        drivertable drivers;
        statearray states;
        processtable processes;
    };

    // Reads back the records of the file that tables.OutputFileName names at the time of the call.
    // Opening gets a copy of the tables, so reading leaves the values the run ended with untouched
    // and they can still be compared with the file.
    std::vector<Record> Output()
    {
        std::vector<Record> records;
        TModelTables copy = tables;
        TOutputFile file;
        const TModelDef& def = copy.ModelDef;
        OpenOutputFile(file, copy, tables.OutputFileName, def.StateCount, copy.States, def.ProcessCount,
                       copy.Processes, false);
        // The arrays start as copies of the tables' own, and ReadOutputRecord fills this one
        // record again on each pass; push_back stores a copy before the next read overwrites it.
        Record record{0, copy.Drivers, copy.States, copy.Processes};
        while (ReadOutputRecord(file, def, record.time, record.drivers, def.StateCount, record.states,
                                def.ProcessCount, record.processes))
            records.push_back(record);
        CloseOutputFile(file);
        return records;
    }

    std::vector<double> OutputTimes()
    {
        std::vector<double> times;
        for (const Record& r : Output())
            times.push_back(r.time);
        return times;
    }

    std::vector<std::string> messages;
    // Collects the messages instead of showing them, so a test can tell an error that was reported
    // this way from one that only came as an exception.
    std::function<void(const std::string&)> showError = [this](const std::string& m) { messages.push_back(m); };
    TempDir dir;
    TModelTables tables;
};

// Notes the calls a run makes to its observer and can ask it to stop. The start and finish events
// are kept apart from the progress positions, so each list can be compared as a whole.
class RecordingObserver : public TRunObserver {
public:
    void RunStarted() override { events.push_back("started"); }
    void RunProgress(int position) override { positions.push_back(position); }
    // The request depends on the number of progress reports so far: with cancelAfter at 2 it turns
    // true once the second report has been made. A negative value never cancels.
    bool CancelRequested() override { return cancelAfter >= 0 && static_cast<int>(positions.size()) >= cancelAfter; }
    void RunFinished() override { events.push_back("finished"); }

    std::vector<std::string> events;
    std::vector<int> positions;
    int cancelAfter = -1;
};

TEST_F(RunTest, RecordsAtEachOutputStepAndProgressBeforeEachStep)
{
    Site(MildDays, 0, 2, 1, 1);
    RecordingObserver observer;
    RunSimulation(tables, &observer, showError);
    EXPECT_EQ(OutputTimes(), (std::vector<double>{0, 1, 2}));
    // Positions are percentages of the run taken before each step: 0 before the step from 0 to 1,
    // and 50 before the one from 1 to 2. No 100 is reported at the end.
    EXPECT_EQ(observer.positions, (std::vector<int>{0, 50}));
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(tables.PresentTime, 2);
    EXPECT_TRUE(tables.OutputReady);
    EXPECT_TRUE(messages.empty());
}

// Records fall on whole output intervals counted from the start time, not on the end of the run.
// From 1 to 5 with a step of 0.5 and output every 1.5, they come at 1, 2.5 and 4; the next would
// be 5.5, so the run ends at 5 without a record there. The start is recorded even when no step is
// taken.
TEST_F(RunTest, OutputIntervalsAndRunLengths)
{
    const struct {
        double start, stop, step, outputStep;
        std::vector<double> times;
        double endTime;
    } cases[] = {
        {0, 5, 1, 3, {0, 3}, 5},
        {0, 5, 1, 2, {0, 2, 4}, 5},
        {0, 2, 1, 5, {0}, 2},         // an output step longer than the run
        {2, 2, 1, 1, {2}, 2},         // stop not above start: no step
        {3, 1, 1, 1, {3}, 3},
        {0, 2.5, 1, 1, {0, 1, 2}, 2},  // no shortened last step
        {1, 5, 0.5, 1.5, {1, 2.5, 4}, 5},
        // output intervals beyond 32 bits, as output steps corrected to such run lengths give
        {3e9, 2, 1, 2 - 3e9, {3e9}, 3e9},
        {0, 2, 1, 3e9, {0}, 2},
    };
    for (const auto& c : cases) {
        Site(MildDays, c.start, c.stop, c.step, c.outputStep);
        RunSimulation(tables, nullptr, showError);
        EXPECT_EQ(OutputTimes(), c.times) << c.start << ".." << c.stop << " by " << c.step << " output " << c.outputStep;
        EXPECT_EQ(tables.PresentTime, c.endTime);
    }
}

TEST_F(RunTest, OutputStepThreeFromZeroToTen)
{
    // MildDays ends at day 5, so this run to day 10 gets its own records for days 0 to 10 under
    // the same two header lines.
    std::vector<std::string> days = {MildDays[0], MildDays[1]};
    for (int t = 0; t <= 10; ++t)
        days.push_back(std::to_string(t) + " 2 9 1 8 380");
    Site(days, 0, 10, 1, 3);
    RunSimulation(tables, nullptr, showError);
    EXPECT_EQ(OutputTimes(), (std::vector<double>{0, 3, 6, 9}));
}

// Adding 0.1 ten times gives 0.9999999999999999, not 1. The run must still count that as its end:
// an eleventh step would go to about 1.1 and add a twelfth record.
TEST_F(RunTest, TenthsAddUpInDouble)
{
    Site(MildDays, 0, 1, 0.1, 0.1);
    RunSimulation(tables, nullptr, showError);
    EXPECT_EQ(OutputTimes().size(), 11u);
    EXPECT_EQ(tables.PresentTime, 0.9999999999999999);
    EXPECT_EQ(FormatGeneral(tables.PresentTime, 5), "1");
}

TEST_F(RunTest, HeldStateKeepsItsValueAndRateZero)
{
    Site(MildDays, 0, 5, 1, 1);
    // The same index is used for the state and for the process value that holds its rate, so both
    // can be checked in every record.
    const int gw = 3;
    tables.States[gw].HoldConstant = true;
    const double start = tables.States[gw].Value;
    RunSimulation(tables, nullptr, showError);
    EXPECT_EQ(tables.States[gw].Value, start);
    for (const Record& r : Output()) {
        EXPECT_EQ(r.states[gw].Value, start);
        EXPECT_EQ(r.processes[gw].Value, 0.0);
    }
}

TEST_F(RunTest, SecondRunContinuesFromTheFirstRunsEnd)
{
    Site(MildDays, 0, 2, 1, 1);
    RunSimulation(tables, nullptr, showError);
    // The first run's records have to be read now, because the next run writes to the same file
    // name.
    const std::vector<Record> first = Output();
    RunSimulation(tables, nullptr, showError);
    const std::vector<Record> second = Output();
    ASSERT_EQ(second.size(), 3u);
    // Entries are counted from 1. Both sides come from output files, so they have been rounded to
    // the same number of digits and can be compared exactly.
    for (int i = 1; i <= tables.ModelDef.StateCount; ++i)
        EXPECT_EQ(second.front().states[i].Value, first.back().states[i].Value) << i;
    // The end values must differ as well, which shows that the second run moved on from there and
    // did not repeat the first.
    EXPECT_NE(second.back().states[2].Value, first.back().states[2].Value);
}

TEST_F(RunTest, FailureInTheThirdStepKeepsEarlierRecordsAndTheStartValues)
{
    // A maximum temperature of -237.3 C divides by zero in the vapour pressure: at the start of
    // the third step, outside any trial, so it ends the run.
    std::vector<std::string> days = MildDays;
    // Entry 4 is day 2, after the two header lines and days 0 and 1. The steps from 0 and from 1
    // therefore succeed, and the step from 2 is the first to use this record.
    days[4] = "2 -240 -237.3 0 9 380";
    Site(days, 0, 5, 1, 1);
    RecordingObserver observer;
    try {
        RunSimulation(tables, &observer, showError);
        FAIL() << "the run should fail";
    } catch (const EZeroDivide& e) {
        EXPECT_EQ(e.Message(), "Floating point division by zero");
    }
    EXPECT_EQ(OutputTimes(), (std::vector<double>{0, 1, 2}));
    // The file holds 13 significant digits of the values the failed step started from.
    EXPECT_EQ(FormatExp20Right(Output().back().states[2].Value), FormatExp20Right(tables.States[2].Value));
    // The time and the states stay those of the last completed step, in agreement with the last
    // record in the file. The observer is still told that the run finished, although the exception
    // reaches the caller.
    EXPECT_EQ(tables.PresentTime, 2);
    EXPECT_TRUE(tables.OutputReady);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"started", "finished"}));
}

TEST_F(RunTest, CancelEndsTheRunAfterCleanUp)
{
    Site(MildDays, 0, 5, 1, 1);
    RecordingObserver observer;
    // The second report comes before the step from 1 to 2. That step is still completed and its
    // record written before the run ends, so the file holds time 2 and not just 0 and 1.
    observer.cancelAfter = 2;
    EXPECT_THROW(RunSimulation(tables, &observer, showError), EUserCancel);
    EXPECT_EQ(OutputTimes(), (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(tables.OutputReady);
}

TEST_F(RunTest, TimeStepOfZeroOrLessIsRefusedBeforeAnythingHappens)
{
    for (const double step : {0.0, -1.0}) {
        Site(MildDays, 0, 2, step, 1);
        RecordingObserver observer;
        try {
            RunSimulation(tables, &observer, showError);
            FAIL() << "a time step of " << step << " should be refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The time step must be greater than 0.");
        }
        // A refused setting leaves no trace: the observer hears nothing, no output file is created
        // and OutputReady stays false.
        EXPECT_TRUE(observer.events.empty());
        EXPECT_FALSE(std::filesystem::exists(tables.OutputFileName));
        EXPECT_FALSE(tables.OutputReady);
    }
}

TEST_F(RunTest, MissingDriverFileIsReportedAndFailsTheRun)
{
    Site(MildDays, 0, 2, 1, 1);
    tables.DriverFileName = dir.File("missing.drr");
    EXPECT_THROW(RunSimulation(tables, nullptr, showError), EInOutError);
    // The missing file is reported twice over, as a message through showError and as an exception.
    // The output file is not created, yet OutputReady becomes true, unlike after refused settings.
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot read driver file. File does not exist."}));
    EXPECT_FALSE(std::filesystem::exists(tables.OutputFileName));
    EXPECT_TRUE(tables.OutputReady);
}

TEST_F(RunTest, TimesTheRunCannotHoldAreRefusedBeforeAnythingHappens)
{
    const std::string outOfRange = "The start and stop times must lie between -1E15 and 1E15.";
    // A step must be able to change the time of largest magnitude in the run, which is also the
    // time the message names, without its sign. Neighbouring doubles lie 0.0625 apart near 5E14,
    // so a step of 0.03125 is refused there and 0.0625 accepted. Near 1E15 they lie 0.125 apart,
    // so 0.1 is refused and 0.25 accepted. A start above the stop is no reason for refusal.
    const struct {
        double start, stop, step;
        std::string message;  // empty: accepted
    } cases[] = {
        {0, 1e308, 1e307, outOfRange},
        {0, 1.0000000000000002e15, 1, outOfRange},
        {-1e16, 0, 1, outOfRange},
        {1e300, 2, 1, outOfRange},
        {0, 2, 1e-300, "The time step is too small to advance a time of 2."},
        {1e15 - 2, 1e15, 0.1, "The time step is too small to advance a time of 1E15."},
        {-5e14, 0, 0.03125, "The time step is too small to advance a time of 500000000000000."},
        {-5e14, 0, 0.0625, ""},
        {3e9, 2, 1, ""},
        {-1e15, 1e15, 0.25, ""},
        {0, 99999, 1e-6, ""},
        {0, 2, 1e300, ""},
    };
    for (const auto& c : cases) {
        Site(MildDays, c.start, c.stop, c.step, 1);
        if (c.message.empty()) {
            EXPECT_NO_THROW(CheckRunSettings(tables)) << c.start << ".." << c.stop << " by " << c.step;
            continue;
        }
        try {
            CheckRunSettings(tables);
            ADD_FAILURE() << c.start << ".." << c.stop << " by " << c.step << " should be refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The run checks them itself, and they would overflow it (twice the stop time).
    Site(MildDays, 0, 1e308, 1e307, 1);
    RecordingObserver observer;
    try {
        RunSimulation(tables, &observer, showError);
        ADD_FAILURE() << "the run should be refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), outOfRange);
    }
    EXPECT_TRUE(observer.events.empty());
    EXPECT_FALSE(std::filesystem::exists(tables.OutputFileName));
}

// The output path is compared with the inputs by the file it leads to, not by its spelling: a
// detour through a subfolder, a symbolic link and a hard link are all recognised. Otherwise
// opening the output would overwrite the input.
TEST_F(RunTest, OutputFileThatIsAnInputIsRefusedAndTheInputKept)
{
    Site(MildDays, 0, 2, 1, 1);
    // Site has already loaded the parameters from the example file, so this one matters only as a
    // file that must keep its contents.
    SaveTextLines(dir.File("site.par"), {"Water                1.0.0"});
    tables.ParamFileName = dir.File("site.par");
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_symlink(dir.File("site.drr"), dir.File("link.drr"));
    std::filesystem::create_hard_link(dir.File("site.par"), dir.File("hard.par"));
    const std::string ofDrivers = "The output file cannot be the driver file.";
    const std::string ofParams = "The output file cannot be the parameter file.";
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {dir.File("site.drr"), ofDrivers},
        {dir.File("sub/../site.drr"), ofDrivers},
        {dir.File("link.drr"), ofDrivers},
        {dir.File("site.par"), ofParams},
        {dir.Path().string() + "/./site.par", ofParams},
        {dir.File("hard.par"), ofParams},
    };
    const std::string drivers = FileText(dir.File("site.drr"));
    const std::string params = FileText(dir.File("site.par"));
    for (const auto& c : cases) {
        tables.OutputFileName = c.output;
        // Cleared for each case, so that the check below shows this refusal did not set it.
        tables.OutputReady = false;
        try {
            RunSimulation(tables, nullptr, showError);
            ADD_FAILURE() << c.output << " should be refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.output;
        }
        EXPECT_FALSE(tables.OutputReady) << c.output;
        EXPECT_EQ(FileText(dir.File("site.drr")), drivers) << c.output;
        EXPECT_EQ(FileText(dir.File("site.par")), params) << c.output;
    }
}

TEST_F(RunTest, UnusableDriversLeaveAnOldOutputFileAsItWas)
{
    // Three of the cases count as holding no records, among them a first record of zeros only,
    // even though a normal record follows it. The junk case fails on the word in the MaxTemp
    // column.
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string message;
    } cases[] = {
        {"junk", {"Time", "days", "0 2 nine 0 8 380"}, "Invalid numeric input"},
        {"an empty file", {}, "The driver file holds no records."},
        {"the header alone", {MildDays[0], MildDays[1]}, "The driver file holds no records."},
        {"an all-zero first record", {MildDays[0], MildDays[1], "0 0 0 0 0 0", "1 2 9 0 8 380"},
         "The driver file holds no records."},
    };
    for (const auto& c : cases) {
        Site(c.lines, 0, 2, 1, 1);
        // SaveTextLines ends each line with a carriage return and a line feed, so the expected
        // bytes include both.
        const std::string old = "an old output file\r\n";
        SaveTextLines(tables.OutputFileName, {"an old output file"});
        const TModelTables before = tables;
        // The check alone and the full run must fail with the same error, and the run must find it
        // before it opens the output file, or the old contents would be lost.
        for (const bool checkOnly : {true, false}) {
            try {
                if (checkOnly)
                    CheckRunInputs(tables, showError);
                else
                    RunSimulation(tables, nullptr, showError);
                ADD_FAILURE() << c.what << " should fail";
            } catch (const EFileError& e) {
                EXPECT_EQ(e.Message(), c.message) << c.what;
                EXPECT_EQ(e.FileName(), tables.DriverFileName) << c.what;
            }
            EXPECT_EQ(FileText(tables.OutputFileName), old) << c.what;
        }
        // These errors arrive only as exceptions; showError is not called, in contrast to a
        // missing driver file.
        EXPECT_TRUE(messages.empty());
    }
    // Checking reads the drivers into a copy of the tables.
    Site(MildDays, 0, 2, 1, 1);
    // Neither -99 nor 7 is a value that reading MildDays would give, so a write to the caller's
    // tables would show.
    tables.Drivers[1].Value = -99;
    tables.PresentTime = 7;
    CheckRunInputs(tables, showError);
    EXPECT_EQ(tables.Drivers[1].Value, -99);
    EXPECT_EQ(tables.PresentTime, 7);
}

TEST_F(RunTest, StartBeforeTheFirstRecordKeepsItsValuesUntilTheNext)
{
    Site(MildDays, -3, 2, 1, 1);
    RunSimulation(tables, nullptr, showError);
    const std::vector<Record> records = Output();
    ASSERT_EQ(records.size(), 6u);
    // A record at a step's end shows the drivers the step was taken with, those of its start.
    const double dayZero[] = {2, 9, 0, 8, 380};
    const double dayOne[] = {4, 12, 6, 5, 380};
    for (const Record& r : records) {
        // The record at time 1 ends the step from 0 and so still shows day 0; the one at time 2 is
        // the first to show day 1. Values are held between records, not interpolated.
        const double* expected = r.time <= 1 ? dayZero : dayOne;
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(r.drivers[i].Value, expected[i - 1]) << "time " << r.time << " driver " << i;
    }
}

TEST_F(RunTest, FullDiskEndsTheOutputOnTheLastWholeRecord)
{
    Site(MildDays, 0, 2, 1, 1);
    tables.DriverFileName = EXAMPLE_DRIVERS;
    // A full year gives 366 records and two header lines, 588064 bytes in all, well beyond both
    // limits below.
    tables.StopTime = 365;
    // A line has 76 columns of 21 characters and a two-character line end, 1598 bytes.
    const std::size_t lineLength = 76 * 21 + 2;
    for (const std::size_t limit : {100000, 150001}) {
        {
            const FileSizeLimit fullDisk(limit);
            try {
                RunSimulation(tables, nullptr, showError);
                ADD_FAILURE() << "the run should fail";
            } catch (const EFileError& e) {
                EXPECT_EQ(e.Message(), "Disk full");
                EXPECT_EQ(e.FileName(), tables.OutputFileName);
            }
        }
        const std::string bytes = FileText(tables.OutputFileName);
        EXPECT_EQ(bytes.size() % lineLength, 0u) << limit;
        EXPECT_GT(bytes.size() + lineLength, limit) << limit;
        EXPECT_EQ(Output().size(), bytes.size() / lineLength - 2) << limit;
    }
}

TEST_F(RunTest, UnwritableOutputFileFailsTheRunAndClosesTheDriverFile)
{
    Site(MildDays, 0, 2, 1, 1);
    // The folder does not exist, so opening the output fails at a point where the driver file has
    // already been opened.
    tables.OutputFileName = dir.File("no such folder/site.out");
    EXPECT_THROW(RunSimulation(tables, nullptr, showError), EInOutError);
    // The driver file is closed again: it can be replaced at once.
    SaveTextLines(tables.DriverFileName, MildDays);
    EXPECT_TRUE(tables.OutputReady);
}

}  // namespace
