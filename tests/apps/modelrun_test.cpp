// The command-line runner, run as the user runs it.
#include "engine/core/numtext.h"
#include "engine/core/run.h"
#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/model/symbols.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class ModelRunTest : public ::testing::Test {
protected:
    struct Result {
        int exitCode;
        std::string out;
        std::string err;
    };

    Result Run(const std::string& arguments)
    {
        const std::string command = Quoted(MODELRUN) + " " + arguments + " >" + Quoted(dir.File("stdout")) + " 2>" +
                                    Quoted(dir.File("stderr")) + " </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir.File("stdout")), FileText(dir.File("stderr"))};
    }

    std::string Files(const std::string& drivers = EXAMPLE_DRIVERS)
    {
        return Quoted(EXAMPLE_PARAMS) + " " + Quoted(drivers) + " " + Quoted(dir.File("site.out"));
    }

    TempDir dir;
};

TEST_F(ModelRunTest, RunsWithTheProgramsDefaultsAndPrintsTheEndTime)
{
    const Result r = Run(Files());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ModelRunTest, WritesTheSameFileAsARunInsideTheProgram)
{
    const Result r = Run(Files() + " --start 10 --stop 70.5 --step 0.5 --output-step 2 --set SW=200 --set kW=0.25 "
                                   "--hold GW --hold NA");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "70.5\n");

    TModelTables tables;
    StartUp(tables, "modelshell");
    const TModelDef& def = tables.ModelDef;
    ASSERT_TRUE(ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States,
                              {}));
    tables.StartTime = 10;
    tables.StopTime = 70.5;
    tables.TimeStep = 0.5;
    tables.OutputStep = 2;
    SymbolValue(tables, FindSymbol(tables, "SW").value()) = 200;
    SymbolValue(tables, FindSymbol(tables, "kW").value()) = 0.25;
    tables.States[FindSymbol(tables, "GW").value().Index].HoldConstant = true;
    tables.States[FindSymbol(tables, "NA").value().Index].HoldConstant = true;
    tables.DriverFileName = EXAMPLE_DRIVERS;
    tables.OutputFileName = dir.File("inside.out");
    RunSimulation(tables, nullptr, {});
    EXPECT_EQ(FileText(dir.File("site.out")), FileText(dir.File("inside.out")));
}

TEST_F(ModelRunTest, CorrectedOutputStepIsAWarning)
{
    const Result r = Run(Files() + " --output-step 10");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Warning: Output time step is greater than run length. Output time step decreased to run "
                     "length.\n");
}

TEST_F(ModelRunTest, HelpExitsZero)
{
    const Result r = Run("--help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--hold"), std::string::npos);
}

TEST_F(ModelRunTest, UnusableInputExitsTwoWithAMessage)
{
    std::ofstream(dir.File("other.par")) << "Forest               1.0.0\r\n";
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "PARFILE is required"},
        {Files() + " extra", "he following argument was not expected: extra"},
        {Files() + " --set XYZ=1", "Unknown state or parameter symbol 'XYZ'.\n"},
        {Files() + " --set Tn=1", "Unknown state or parameter symbol 'Tn'.\n"},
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
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
}

TEST_F(ModelRunTest, FailedRunExitsOneAndKeepsTheRecordsWritten)
{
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
    ASSERT_EQ(Run(Files() + " --stop 60").exitCode, 0);
    TModelTables tables;
    StartUp(tables, "modelrun");
    const TModelDef& def = tables.ModelDef;
    TOutputFile output;
    OpenOutputFile(output, tables, dir.File("site.out"), def.StateCount, tables.States, def.ProcessCount,
                   tables.Processes, false);
    std::string observations = "# sampled from the run itself\nTime,SW,ground water\n7.5,1,1\n1000,1,1\n";
    double time = 0;
    while (ReadOutputRecord(output, def, time, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                            tables.Processes)) {
        if (static_cast<int>(time) % 14 == 0)
            observations += FormatRoundTrip(time) + "," + FormatRoundTrip(SymbolValue(tables, *FindSymbol(tables, "SW"))) +
                            "," + FormatRoundTrip(SymbolValue(tables, *FindSymbol(tables, "GW"))) + "\n";
    }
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
    EXPECT_NE(csv.find("\nSW,5,1,"), std::string::npos) << csv;
}

TEST_F(ModelRunTest, ABadObservationFileIsRefusedBeforeTheRun)
{
    std::ofstream(dir.File("obs.csv")) << "Time,Moisture\n1,2\n";
    const Result r = Run(Files() + " --observed " + Quoted(dir.File("obs.csv")));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.File("obs.csv") + ", line 1, column 2 (Moisture): not an output of the model.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("site.out")));
    EXPECT_EQ(Run(Files() + " --fit-csv " + Quoted(dir.File("fit.csv"))).exitCode, 2);
}

}  // namespace
