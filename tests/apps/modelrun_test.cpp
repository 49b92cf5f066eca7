// The command-line runner, run as the user runs it.
#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/model/symbols.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

// Starts the MODELRUN program through the shell, then judges it by its exit code, its two output
// streams and the files it leaves behind. A test puts together an argument string, mostly from
// Files() plus options, and hands it to Run(), which keeps the captured streams in the test's own
// folder. Some tests also call the engine directly, to make a reference output or to read one
// back. The expected codes are 0 for a finished run, 2 for input refused before the run and 1 for
// a failure once it is under way. Paths go through Quoted, which escapes nothing, so they may hold
// spaces but no single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// GoogleTest builds a new fixture for each test, so tests share no files. Runs within one test do
// share the folder: each overwrites the captured streams, and site.out stays from one run to the
// next unless the test replaces it.
class ModelRunTest : public ::testing::Test {
protected:
    // The exit code is -1 when the command did not end by exiting. No test expects -1, so such an
    // end fails the exit code checks.
    struct Result {
        int exitCode;
        std::string out;
        std::string err;
    };

    // The arguments reach the shell as they are, so the caller quotes each path and separates the
    // options with spaces. The call returns only when the program has ended, so both streams are
    // complete when they are read.
    Result Run(const std::string& arguments)
    {
        // With standard input at its end from the start, a program that tried to read it would get
        // nothing instead of hanging the test.
        const std::string command = Quoted(MODELRUN) + " " + arguments + " >" + Quoted(dir.File("stdout")) + " 2>" +
                                    Quoted(dir.File("stderr")) + " </dev/null";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code itself, so it has to be unpacked
        // before it can be compared with 1 or 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir.File("stdout")), FileText(dir.File("stderr"))};
    }

    // The order is fixed: parameters, drivers, output. The text ends without a space, so options
    // appended to it must begin with one.
    std::string Files(const std::string& drivers = EXAMPLE_DRIVERS)
    {
        return Quoted(EXAMPLE_PARAMS) + " " + Quoted(drivers) + " " + Quoted(dir.File("site.out"));
    }

    TempDir dir;
};

TEST_F(ModelRunTest, RunsWithTheProgramsDefaultsAndPrintsTheEndTime)
{
    // No options are given, so the end time 2 comes from what the program starts with and not from
    // the command line.
    const Result r = Run(Files());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(r.err, "");
}

// Makes the same run twice, once through the options and once by setting the tables directly, and
// compares the two output files as text. An option that is dropped or stored in the wrong place
// shows up as a difference.
TEST_F(ModelRunTest, WritesTheSameFileAsARunInsideTheProgram)
{
    // 70.5 and 0.5 are exact in binary, so stepping from 10 reaches the stop time without rounding
    // and it prints as 70.5.
    const Result r = Run(Files() + " --start 10 --stop 70.5 --step 0.5 --output-step 2 --set SW=200 --set kW=0.25 "
                                   "--hold GW --hold NA");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "70.5\n");

    TModelTables tables;
    // StartUp comes first because the model definition supplies the counts that the parameter file
    // is read with.
    StartUp(tables, "modelshell");
    const TModelDef& def = tables.ModelDef;
    // Nothing below makes sense without the example's values, so a failed read ends the test here.
    ASSERT_TRUE(ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States,
                              {}));
    tables.StartTime = 10;
    tables.StopTime = 70.5;
    tables.TimeStep = 0.5;
    tables.OutputStep = 2;
    // SymbolValue returns a reference into the tables, so assigning to it changes the model. This
    // follows ReadParamFile, which is handed the same parameter and state tables to fill; set
    // earlier, the values could be replaced by those in the file.
    SymbolValue(tables, FindSymbol(tables, "SW").value()) = 200;
    SymbolValue(tables, FindSymbol(tables, "kW").value()) = 0.25;
    // The symbol's index is used directly on States, which is right only for a symbol that is a
    // state variable, as GW and NA are.
    tables.States[FindSymbol(tables, "GW").value().Index].HoldConstant = true;
    tables.States[FindSymbol(tables, "NA").value().Index].HoldConstant = true;
    tables.DriverFileName = EXAMPLE_DRIVERS;
    // A second name keeps the program's site.out intact for the comparison.
    tables.OutputFileName = dir.File("inside.out");
    RunSimulation(tables, nullptr, {});
    EXPECT_EQ(FileText(dir.File("site.out")), FileText(dir.File("inside.out")));
}

TEST_F(ModelRunTest, CorrectedOutputStepIsAWarning)
{
    // The default run is shorter than 10, so the step is cut to fit. The run still counts as a
    // success, and the notice goes to the error stream, away from the end time.
    const Result r = Run(Files() + " --output-step 10");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Warning: Output time step is greater than run length. Output time step decreased to run "
                     "length.\n");
}

TEST_F(ModelRunTest, HelpExitsZero)
{
    // The required files are left out on purpose: help must be answered before they are missed,
    // whereas an empty command line is refused with 2.
    const Result r = Run("--help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--hold"), std::string::npos);
}

TEST_F(ModelRunTest, EndTimeIsPrintedWithFullPrecision)
{
    // Ten additions of 0.1 give 0.9999999999999999, which printing with fewer digits would turn
    // into 1. 3e9 is beyond a 32-bit signed integer and must not appear in exponent form; its
    // start equals its stop, so a run of no length is accepted too. Thirteen steps of 0.25 reach
    // 3.25 exactly.
    const struct {
        std::string options;
        std::string endTime;
    } cases[] = {
        {"--stop 1 --step 0.1", "0.9999999999999999\n"},
        {"--start 3e9 --stop 3e9", "3000000000\n"},
        {"--stop 3.25 --step 0.25", "3.25\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(Files() + " " + c.options);
        EXPECT_EQ(r.exitCode, 0) << c.options << "\n" << r.err;
        EXPECT_EQ(r.out, c.endTime) << c.options;
    }
}

TEST_F(ModelRunTest, OutputFileThatIsAnInputIsRefusedAndTheInputKept)
{
    // Works on copies, so that a program that did overwrite its input would not damage the shared
    // examples.
    std::filesystem::copy_file(EXAMPLE_PARAMS, dir.File("site.par"));
    std::filesystem::copy_file(EXAMPLE_DRIVERS, dir.File("site.drr"));
    // The folder has to exist for the path sub/../site.drr to resolve.
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_symlink(dir.File("site.drr"), dir.File("link.drr"));
    // A hard link is a second name for the same file with no link to follow, so comparing resolved
    // paths would not find it; only comparing the files themselves does.
    std::filesystem::create_hard_link(dir.File("site.par"), dir.File("hard.par"));
    const std::string params = FileText(dir.File("site.par"));
    const std::string drivers = FileText(dir.File("site.drr"));
    const std::string inputs = Quoted(dir.File("site.par")) + " " + Quoted(dir.File("site.drr")) + " ";
    const struct {
        std::string output;
        std::string message;
    } cases[] = {
        {dir.File("site.drr"), "The output file cannot be the driver file.\n"},
        {dir.File("sub/../site.drr"), "The output file cannot be the driver file.\n"},
        {dir.File("link.drr"), "The output file cannot be the driver file.\n"},
        {dir.File("site.par"), "The output file cannot be the parameter file.\n"},
        {dir.Path().string() + "/./site.par", "The output file cannot be the parameter file.\n"},
        {dir.File("hard.par"), "The output file cannot be the parameter file.\n"},
    };
    // Both inputs are checked after each case, since a refusal that came after the output was
    // opened would already have emptied one of them.
    for (const auto& c : cases) {
        const Result r = Run(inputs + Quoted(c.output) + " --stop 30");
        EXPECT_EQ(r.exitCode, 2) << c.output;
        EXPECT_EQ(r.err, c.message) << c.output;
        EXPECT_EQ(FileText(dir.File("site.par")), params) << c.output;
        EXPECT_EQ(FileText(dir.File("site.drr")), drivers) << c.output;
    }
}

TEST_F(ModelRunTest, UnusableDriversExitTwoAndLeaveAnOldOutputFileAsItWas)
{
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. The first two lines stand where a driver file has its headers, so
    // the error comes from the third, where a number is due.
    std::ofstream(dir.File("junk.drr")) << "\x7f" << "ELF\x02\x01\x01 binary junk\r\n\x01\x02\x03\r\nstill no numbers\r\n";
    std::ofstream(dir.File("empty.drr")) << "";
    // Just the two header lines: a well-formed file without records gets the same message as an
    // empty one.
    std::ofstream(dir.File("header.drr")) << "Time\r\ndays\r\n";
    const struct {
        std::string drivers;
        std::string message;
    } cases[] = {
        {dir.File("junk.drr"), dir.File("junk.drr") + ": Invalid numeric input\n"},
        {dir.File("empty.drr"), dir.File("empty.drr") + ": The driver file holds no records.\n"},
        {dir.File("header.drr"), dir.File("header.drr") + ": The driver file holds no records.\n"},
    };
    const std::string old = "the output of an earlier run\r\n";
    for (const auto& c : cases) {
        // Written afresh for each case, so that every refusal is tested against an existing output
        // file.
        std::ofstream(dir.File("site.out")) << old;
        const Result r = Run(Files(c.drivers));
        EXPECT_EQ(r.exitCode, 2) << c.drivers;
        EXPECT_EQ(r.err, c.message) << c.drivers;
        EXPECT_EQ(FileText(dir.File("site.out")), old) << c.drivers;
    }
}

TEST_F(ModelRunTest, UnusableInputExitsTwoWithAMessage)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the program starts.
    std::ofstream(dir.File("other.par")) << "Forest               1.0.0\r\n";
    std::filesystem::create_directory(dir.File("folder.par"));
    std::filesystem::create_directory(dir.File("folder.drr"));
    std::filesystem::create_directory(dir.File("folder.out"));
    {
        // The enclosing block closes this stream before any run reads the file.
        std::ofstream cut(dir.File("cut.par"), std::ios::binary);
        const std::string params = FileText(EXAMPLE_PARAMS);
        std::size_t end = 0;
        for (int line = 0; line < 15; ++line)
            end = params.find('\n', end) + 1;
        cut << params.substr(0, end);
    }
    // Messages are searched for as part of the error text, so an entry may leave out its
    // beginning. Where the parameter file is at fault, x.drr and y.out need not exist, because
    // that file has to be reported first. The sw case shows that symbols are case-sensitive, and
    // the kW case that a parameter cannot be held.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "PARFILE is required"},
        {Files() + " extra", "he following argument was not expected: extra"},
        {Files() + " --set XYZ=1", "Unknown state or parameter symbol 'XYZ'.\n"},
        {Files() + " --set SM=1", "Unknown state or parameter symbol 'SM'.\n"},
        {Files() + " --set sw=1", "Unknown state or parameter symbol 'sw'.\n"},
        {Files() + " --set SW", "--set SW: expected SYMBOL=VALUE.\n"},
        {Files() + " --set SW=abc", "--set SW: 'abc' is not a valid floating point value\n"},
        {Files() + " --hold kW", "Unknown state variable symbol 'kW'.\n"},
        {Files() + " --stop 1x", "--stop: '1x' is not a valid floating point value\n"},
        {Files() + " --step 0", "--step: the time step must be greater than 0.\n"},
        {Files() + " --step -1", "--step: the time step must be greater than 0.\n"},
        {Quoted(dir.File("none.par")) + " x.drr y.out", "Cannot read parameter file " + dir.File("none.par") +
                                                            ": File not found\n"},
        {Quoted(dir.File("other.par")) + " x.drr y.out",
         "The parameter file selected is not compatible with this model. No parameters read.\n"},
        {Files(dir.File("none.drr")), "Cannot read driver file " + dir.File("none.drr") + ". File does not exist.\n"},
        {Quoted(dir.File("folder.par")) + " x.drr y.out",
         "Cannot read parameter file " + dir.File("folder.par") + ": It is a folder, not a file.\n"},
        {Files(dir.File("folder.drr")),
         "Cannot read driver file " + dir.File("folder.drr") + ": It is a folder, not a file.\n"},
        {Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " + Quoted(dir.File("folder.out")),
         "Cannot write output file " + dir.File("folder.out") + ": It is a folder, not a file.\n"},
        {Quoted(dir.File("cut.par")) + " x.drr y.out",
         "Cannot read parameter file " + dir.File("cut.par") +
             ": The parameter file ends early: 14 of 80 values found, the first missing is ar.\n"},
        {Files() + " --stop 1e308 --step 1e307", "The start and stop times must lie between -1E15 and 1E15.\n"},
        {Files() + " --start -2e15 --stop 0 --step 1e15",
         "The start and stop times must lie between -1E15 and 1E15.\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        // The end time must not be printed for a run that never took place.
        EXPECT_EQ(r.out, "") << c.arguments;
    }
}

TEST_F(ModelRunTest, FailureInAFileNamesTheFile)
{
    // The bad field is in the third record, which is read only once the run is under way. That
    // makes the exit code 1, where a driver file that fails at its first record gives 2.
    std::ofstream(dir.File("late.drr")) << "Time\r\ndays\r\n0 2 9 0 8 380\r\n1 2 9 0 8 380\r\n2 2 9 zero 8 380\r\n";
    const Result r = Run(Files(dir.File("late.drr")) + " --stop 4");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, dir.File("late.drr") + ": Invalid numeric input\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ModelRunTest, FailedRunExitsOneAndKeepsTheRecordsWritten)
{
    // All the fields are valid numbers, so reading succeeds; it is the temperatures at time 2 that
    // make the calculation divide by zero.
    std::ofstream(dir.File("bad.drr")) << "Time\r\ndays\r\n0 2 9 0 8 380\r\n1 2 9 0 8 380\r\n2 -240 -237.3 0 9 380\r\n";
    const Result r = Run(Files(dir.File("bad.drr")) + " --stop 4");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Floating point division by zero\n");
    // two header lines and the records at 0, 1 and 2
    const std::string output = FileText(dir.File("site.out"));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 5);
}

// Observations taken from a run's own output fit it perfectly; times between records and outside
// the run are counted, not paired.
TEST_F(ModelRunTest, ObservationsGiveAFitTableAndFile)
{
    // This run only produces the site.out that the observations are sampled from.
    ASSERT_EQ(Run(Files() + " --stop 60").exitCode, 0);
    TModelTables tables;
    StartUp(tables, "modelrun");
    const TModelDef& def = tables.ModelDef;
    TOutputFile output;
    OpenOutputFile(output, tables, dir.File("site.out"), def.StateCount, tables.States, def.ProcessCount,
                   tables.Processes, false);
    // The second state is headed by its long name, ground water, yet the fit table lists it as GW.
    // Time 7.5 falls between records and 1000 after the end; their values of 1 would spoil the
    // perfect scores if they were paired.
    std::string observations = "# sampled from the run itself\nTime,SW,ground water\n7.5,1,1\n1000,1,1\n";
    double time = 0;
    // Each call loads one record into the tables, so SymbolValue below gives the values at that
    // record's time.
    while (ReadOutputRecord(output, def, time, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                            tables.Processes)) {
        // Between 0 and 60 this picks 0, 14, 28, 42 and 56, which are the 5 pairs in the expected
        // table. The cast is needed because % does not work on a double.
        if (static_cast<int>(time) % 14 == 0)
            observations += FormatShortest(time) + "," + FormatShortest(SymbolValue(tables, *FindSymbol(tables, "SW"))) +
                            "," + FormatShortest(SymbolValue(tables, *FindSymbol(tables, "GW"))) + "\n";
    }
    // Closed before the next run, which writes to the same site.out.
    CloseOutputFile(output);
    std::ofstream(dir.File("obs.csv")) << observations;

    const Result r = Run(Files() + " --stop 60 --observed " + Quoted(dir.File("obs.csv")) + " --fit-csv " +
                         Quoted(dir.File("fit.csv")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "60\n"
                     "symbol             n          NSE          KGE         KGE'         RMSE          MAE        PBIAS           R2\n"
                     "SW                 5            1            1            1            0            0            0            1\n"
                     "GW                 5            1            1            1            0            0            0            1\n"
                     "5 observation times met an output record, 1 fell between records, 1 outside the run.\n");
    const std::string csv = FileText(dir.File("fit.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "symbol,n,NSE,KGE,KGE',RMSE,MAE,PBIAS,R2");
    // The leading newline ties the match to the start of a row.
    EXPECT_NE(csv.find("\nSW,5,1,"), std::string::npos) << csv;
}

TEST_F(ModelRunTest, ABadObservationFileIsRefusedBeforeTheRun)
{
    std::ofstream(dir.File("obs.csv")) << "Time,Moisture\n1,2\n";
    const Result r = Run(Files() + " --observed " + Quoted(dir.File("obs.csv")));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.File("obs.csv") + ", line 1, column 2 (Moisture): not an output of the model.\n");
    // The missing output file is the proof that the refusal came before the run.
    EXPECT_FALSE(std::filesystem::exists(dir.File("site.out")));
    // A fit table has nothing to compare without --observed, so asking for one alone is refused as
    // well.
    EXPECT_EQ(Run(Files() + " --fit-csv " + Quoted(dir.File("fit.csv"))).exitCode, 2);
}

TEST_F(ModelRunTest, NoWrittenFileReplacesTheObservationsOrTheOutput)
{
    std::ofstream(dir.File("obs.csv")) << "Time,SW\n0,250\n7,240\n";
    const std::string obs = FileText(dir.File("obs.csv"));
    const std::string params = Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " ";
    const std::string observed = " --stop 10 --observed " + Quoted(dir.File("obs.csv"));
    // The output file does not exist yet in these cases, so ./site.out has to be recognised as the
    // same file from its path alone. The last two cases concern option values: nan is refused
    // although C's own number parsing accepts it, and a stop before the start is an error.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {params + Quoted(dir.File("obs.csv")) + observed,
         "Cannot write output file " + dir.File("obs.csv") + ": It is the observation file.\n"},
        {Files() + observed + " --fit-csv " + Quoted(dir.File("obs.csv")),
         "--fit-csv: Cannot write fit table " + dir.File("obs.csv") + ": It is the observation file.\n"},
        {Files() + observed + " --fit-csv " + Quoted(dir.File("./site.out")),
         "--fit-csv: Cannot write fit table " + dir.File("./site.out") + ": It is also the output file.\n"},
        {Files() + observed + " --fit-csv " + Quoted(dir.File("nodir/fit.csv")),
         "--fit-csv: Cannot write fit table " + dir.File("nodir/fit.csv") + ": There is no folder " +
             dir.File("nodir") + ".\n"},
        {Files() + " --set kW=nan", "--set kW: 'nan' is not a valid floating point value\n"},
        {Files() + " --start 5 --stop 4", "--stop: the stop time 4 is before the start time 5.\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_EQ(r.err, c.message) << c.arguments;
        EXPECT_EQ(FileText(dir.File("obs.csv")), obs) << c.arguments;
        // Holds even where only the fit table's path is wrong, so every path is checked before the
        // output is created.
        EXPECT_FALSE(std::filesystem::exists(dir.File("site.out"))) << c.arguments;
    }
}

// The example's first year with quarter-degree temperatures, a tenth of a millimetre of rain and CO2
// at 380: every change the tests make to these values is exact, and so is writing them.
std::string ExactDrivers(const std::function<void(double time, drivertable& record)>& change = {})
{
    const TDriverRecords records = ReadDriverFileRecords(EXAMPLE_DRIVERS, 5);
    const std::string example = FileText(EXAMPLE_DRIVERS);
    // The inner find stops at the first newline and the outer at the second, so both header lines
    // are kept, newlines included.
    std::string text = example.substr(0, example.find('\n', example.find('\n') + 1) + 1);
    // The example must hold at least 366 records, enough for times 0 to 365 and the --stop 365 of
    // the tests.
    for (std::size_t r = 0; r < 366; ++r) {
        // Values is one flat array with six numbers per record, the time and then five drivers;
        // record 2 starts at index 12. The time takes slot 0, so the driver numbers match the
        // record's indices, which start at 1.
        const double* values = &records.Values[r * 6];
        drivertable record;
        // Rounds to the nearest quarter: 3.3 becomes 13.2, then 13, then 3.25.
        record[1].Value = std::round(values[1] * 4) / 4;
        record[2].Value = std::round(values[2] * 4) / 4;
        record[3].Value = std::round(values[3] * 10) / 10;
        record[4].Value = values[4];
        record[5].Value = 380;
        // The default is an empty function, and calling that would throw. The change is applied
        // after rounding, so it acts on the same values that the unchanged file holds.
        if (change)
            change(values[0], record);
        text += DriverRecordLine(values[0], 5, record);
    }
    return text;
}

// Applies each change in two ways, written into the driver file and given as options on the
// unchanged file, and requires the same output from both.
TEST_F(ModelRunTest, DriverChangesEqualARunOnTheChangedDriverFile)
{
    WriteFileText(dir.File("exact.drr"), ExactDrivers());
    // Twelve equal months amount to a constant change, so it is reported as a single value and not
    // by month.
    WriteFileText(dir.File("monthly.csv"), "month,Tn+,Tx+\n1,2,2\n2,2,2\n3,2,2\n4,2,2\n5,2,2\n6,2,2\n7,2,2\n8,2,2\n"
                                           "9,2,2\n10,2,2\n11,2,2\n12,2,2\n");
    WriteFileText(dir.File("july.csv"), "month,Tx+\n1,0\n2,0\n3,0\n4,0\n5,0\n6,0\n7,1.5\n8,0\n9,0\n10,0\n11,0\n12,0\n");
    const auto warmer = [](double, drivertable& r) { r[1].Value += 2, r[2].Value += 2; };
    // The example's day of the year at time 0 is 0: July's days 182 to 212 are the times 182 to 212.
    const auto warmerJuly = [](double time, drivertable& r) {
        // Both ends count, which makes 31 records.
        if (time >= 182 && time <= 212)
            r[2].Value += 1.5;
    };
    // Giving Tx+ twice keeps the last value and does not add them up: 1 and then 2 must match
    // warmer, which adds 2. The report follows the order of the drivers, so Tn precedes Tx however
    // they were given.
    const struct {
        std::string changes;
        std::function<void(double, drivertable&)> change;
        std::string printed;
    } cases[] = {
        {"--set Tx+=0 --set Tn+=0 --set Ppt*=1 --set Rad*=1", {}, "Driver changes: \n"},
        {"--set Ca=380", {}, "Driver changes: Ca=380\n"},
        {"--set Tx+=2 --set Tn+=2", warmer, "Driver changes: Tn+=2 Tx+=2\n"},
        {"--set Tx+=1 --set Tn+=2 --set Tx+=2", warmer, "Driver changes: Tn+=2 Tx+=2\n"},
        {"--driver-changes " + Quoted(dir.File("monthly.csv")), warmer, "Driver changes: Tn+=2 Tx+=2\n"},
        {"--set Ppt*=2", [](double, drivertable& r) { r[3].Value *= 2; }, "Driver changes: Ppt*=2\n"},
        {"--set Ppt*=0.5", [](double, drivertable& r) { r[3].Value *= 0.5; }, "Driver changes: Ppt*=0.5\n"},
        {"--set Ca=550 --set Rad*=0", [](double, drivertable& r) { r[4].Value = 0, r[5].Value = 550; },
         "Driver changes: Rad*=0 Ca=550\n"},
        {"--driver-changes " + Quoted(dir.File("july.csv")), warmerJuly,
         "Driver changes: Tx+=0,0,0,0,0,0,1.5,0,0,0,0,0 (by month)\n"},
    };
    for (const auto& c : cases) {
        WriteFileText(dir.File("changed.drr"), ExactDrivers(c.change));
        const Result expected = Run(Files(dir.File("changed.drr")) + " --stop 365");
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        // Read now, because the next run writes to the same site.out.
        const std::string expectedOutput = FileText(dir.File("site.out"));
        const Result r = Run(Files(dir.File("exact.drr")) + " --stop 365 " + c.changes);
        EXPECT_EQ(r.exitCode, 0) << c.changes << "\n" << r.err;
        // Adding 0 or multiplying by 1 counts as no change, so nothing is printed, and the bare
        // heading in the table stands for that. Ca=380 is still reported, although every record
        // already holds 380.
        EXPECT_EQ(r.err, c.printed == "Driver changes: \n" ? "" : c.printed) << c.changes;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole output files.
        EXPECT_TRUE(FileText(dir.File("site.out")) == expectedOutput) << c.changes;
    }
}

TEST_F(ModelRunTest, DriverChangesThatMakeNoSenseAreRefused)
{
    WriteFileText(dir.File("exact.drr"), ExactDrivers());
    // Month 7 is left out, and the message must name it.
    WriteFileText(dir.File("short.csv"), "month,Tx+\n1,1\n2,1\n3,1\n4,1\n5,1\n6,1\n8,1\n9,1\n10,1\n11,1\n12,1\n");
    WriteFileText(dir.File("param.csv"), "month,kW\n1,1\n");
    WriteFileText(dir.File("nomonth.csv"), "Tx+\n1\n");
    WriteFileText(dir.File("factor.csv"), "month,Ppt*\n1,1\n2,-1\n");
    const std::string files = Files(dir.File("exact.drr")) + " --stop 365 ";
    // The exit code depends on when a bad record is met. Tn+=5 first fails at time 11, during the
    // run, and gives 1: Tn goes from -9.5 to -4.5, above a Tx of -4.75. Ppt+=-3 already fails at
    // time 1 and gives 2.
    const struct {
        std::string arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"--set Tz+=1", 2, "Unknown driver symbol 'Tz' in 'Tz+': a change to the weather names a driver (Tn, Tx, Ppt, Rad, "
                           "Ca).\n"},
        {"--set kW*=2", 2, "Unknown driver symbol 'kW' in 'kW*': a change to the weather names a driver (Tn, Tx, Ppt, Rad, "
                           "Ca).\n"},
        {"--set Ppt*=-0.5", 2, "--set Ppt*: -0.5 is below 0; Ppt is never below 0, so its factor may not be either.\n"},
        {"--set Rad=-1", 2, "--set Rad: -1 is below 0; Rad is never below 0, so its constant may not be either.\n"},
        {"--set Tx+", 2, "--set Tx+: expected SYMBOL=VALUE.\n"},
        {"--set Tx+=warm", 2, "--set Tx+: 'warm' is not a valid floating point value\n"},
        {"--driver-changes " + Quoted(dir.File("short.csv")), 2,
         "--driver-changes: " + dir.File("short.csv") + ": month 7 has no row; the table needs one for each month, 1 to 12.\n"},
        {"--driver-changes " + Quoted(dir.File("param.csv")), 2,
         "--driver-changes: " + dir.File("param.csv") + ", line 1, column 2 (kW): 'kW' is no driver change (such as Tx+, "
                                                      "Ppt* or Ca).\n"},
        {"--driver-changes " + Quoted(dir.File("nomonth.csv")), 2,
         "--driver-changes: " + dir.File("nomonth.csv") + ", line 1: the first column must be \"month\""},
        {"--driver-changes " + Quoted(dir.File("factor.csv")), 2,
         "--driver-changes: " + dir.File("factor.csv") + ", line 3, column 2 (Ppt*): Ppt*: -1 is below 0"},
        {"--driver-changes " + Quoted(dir.File("none.csv")), 2, "--driver-changes: "},
        {"--set Tn+=5", 1, "The driver changes put Tn (-4.5) above Tx (-4.75) in the record at time 11.\n"},
        // A record the run reads before it starts is checked before the run.
        {"--set Ppt+=-3", 2, "The driver changes put Ppt below 0 (-3) in the record at time 1.\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(files + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        // A partial match, because some entries give only the start of the message; for none.csv
        // that is just the option's name.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    }
}

}  // namespace
