/*
 * Checks how events move the run state held in TModelTables. Flags are set and read back as a
 * six-place text, so one table row can state the whole flag set before and after an event. The
 * remaining tests follow what that text cannot show: the check that makes a run ready, the names
 * of the display and output files, and the times of the driver buffer. Readiness depends on order,
 * because CheckRunReady grants it and InputsChanged takes it back.
 */
#include "engine/core/runstate.h"
#include "support/runflags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In the text a flag that is set shows its letter and a clear one shows a dash, each at a fixed
// place in ROCLPD. So "----PD" sets the last two flags and clears the other four.
TModelTables WithFlags(const std::string& text)
{
    TModelTables tables;
    SetRunFlags(tables, text);
    return tables;
}

using TTransition = void (*)(TModelTables&);

struct TStep {
    const char* Name;
    TTransition Transition;
};

// The # operator turns the function's name into text, so the trace of a failing row names the
// event without a second list of names.
#define STEP(transition) TStep{#transition, transition}

// What each event changes, seen from every flag set and from every flag clear: the other flags
// stay as they were.
TEST(RunState, EachEventChangesOnlyItsFlags)
{
    // Two rows per event are needed: starting from all set reveals flags it clears, starting from
    // all clear reveals flags it sets. StatesEdited, for example, drops O in its first row and
    // raises C in its second.
    struct Case {
        TStep Event;
        const char* Before;
        const char* After;
    };
    const Case cases[] = {
        {STEP(InputsChanged), "ROCLPD", "--CLPD"},
        {STEP(InputsChanged), "------", "------"},
        {STEP(OutputInvalidated), "ROCLPD", "R-CLPD"},
        {STEP(OutputInvalidated), "------", "------"},
        {STEP(ParamsEdited), "ROCLPD", "ROCLPD"},
        {STEP(ParamsEdited), "------", "--C---"},
        {STEP(StatesEdited), "ROCLPD", "R-CLPD"},
        {STEP(StatesEdited), "------", "--C---"},
        {STEP(ParamFileSynced), "ROCLPD", "RO-LPD"},
        {STEP(ParamFileSynced), "------", "------"},
        {STEP(ParamsSaved), "ROCLPD", "R-CL-D"},
        {STEP(ParamsSaved), "------", "------"},
        {STEP(ParamFileCreated), "ROCLPD", "ROCLPD"},
        {STEP(ParamFileCreated), "------", "----P-"},
        {STEP(ExistingParamFileRead), "ROCLPD", "ROCL-D"},
        {STEP(ExistingParamFileRead), "------", "------"},
        {STEP(DriverFileCreated), "ROCLPD", "ROCLPD"},
        {STEP(DriverFileCreated), "------", "-----D"},
        {STEP(ExistingDriverFileNamed), "ROCLPD", "ROCLP-"},
        {STEP(ExistingDriverFileNamed), "------", "------"},
        {STEP(ReloadRequested), "ROCLPD", "ROCLPD"},
        {STEP(ReloadRequested), "------", "---L--"},
        {STEP(DisplayClosed), "ROCLPD", "ROC-PD"},
        {STEP(DisplayClosed), "------", "------"},
        {STEP(RunEnded), "ROCLPD", "ROCLPD"},
        {STEP(RunEnded), "------", "-O----"},
        {STEP(InteractiveRunEnded), "ROCLPD", "ROCLPD"},
        {STEP(InteractiveRunEnded), "------", "------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Event.Name) + " from " + c.Before);
        TModelTables tables = WithFlags(c.Before);
        c.Event.Transition(tables);
        EXPECT_EQ(RunFlags(tables), c.After);
    }
}

TEST(RunState, RunBecomesReadyWithThreeNamesAndStopAboveStart)
{
    struct Case {
        const char* Behaviour;
        bool ReadyBefore;
        bool FileBoxesFilled;
        double StartTime;
        double StopTime;
        bool ReadyAfter;
    };
    const Case cases[] = {
        {"all three boxes filled, stop above start", false, true, 0, 2, true},
        {"a box still empty", false, false, 0, 2, false},
        {"stop at the start time", false, true, 2, 2, false},
        {"stop before the start time", false, true, 3, 2, false},
        // Only an input change takes readiness back, so Run stays enabled once it was enabled.
        {"already ready, stop now at the start time", true, true, 2, 2, true},
        {"already ready, a box emptied", true, false, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Behaviour);
        TModelTables tables;
        tables.RunReady = c.ReadyBefore;
        // Set beforehand so that the last expectation shows CheckRunReady leaves OutputReady
        // alone, whatever it decides about the run.
        tables.OutputReady = true;
        tables.StartTime = c.StartTime;
        tables.StopTime = c.StopTime;
        EXPECT_EQ(CheckRunReady(tables, c.FileBoxesFilled), c.ReadyAfter);
        EXPECT_EQ(tables.RunReady, c.ReadyAfter);
        EXPECT_TRUE(tables.OutputReady);
    }
}

TEST(RunState, StopTimeBroughtToTheStartAfterRunWasReady)
{
    TModelTables tables;
    tables.StartTime = 0;
    tables.StopTime = 2;
    ASSERT_TRUE(CheckRunReady(tables, true));
    tables.StopTime = 0;
    // Needed between the change and the check: CheckRunReady alone keeps a run ready once it was,
    // even with the stop time at the start time.
    InputsChanged(tables);
    EXPECT_FALSE(CheckRunReady(tables, true));
    EXPECT_FALSE(tables.RunReady);
}

TEST(RunState, OutputFileChosenWithoutARun)
{
    // An empty choice keeps the old display file, yet O and L are raised in both cases. The name
    // of the run's own output file does not change.
    struct Case {
        const char* ChosenName;
        const char* DisplayFileAfter;
    };
    const Case cases[] = {
        {"/data/other.out", "/data/other.out"},
        {"", "/data/old.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ChosenName);
        TModelTables tables = WithFlags("----PD");
        tables.DisplayFile = "/data/old.out";
        tables.OutputFileName = "/data/run.out";
        OutputFileChosen(tables, c.ChosenName);
        EXPECT_EQ(tables.DisplayFile, c.DisplayFileAfter);
        EXPECT_EQ(RunFlags(tables), "-O-LPD");
        EXPECT_EQ(tables.OutputFileName, "/data/run.out");
    }
}

TEST(RunState, InteractiveRunShowsItsOutputFile)
{
    // The table of events shows no flag change for InteractiveRunEnded; its effect is that the
    // display file takes the output file's name.
    TModelTables tables;
    tables.DisplayFile = "/data/old.out";
    tables.OutputFileName = "/data/run.out";
    InteractiveRunEnded(tables);
    EXPECT_EQ(tables.DisplayFile, "/data/run.out");
}

TEST(RunState, RestartDriverReaderClearsBothBufferTimes)
{
    TModelTables tables;
    // Neither time starts at zero and one is negative, so a reset that missed a buffer or looked
    // at the sign would show.
    tables.PrevDriverTime = 3;
    tables.NextDriverTime = -4;
    RestartDriverReader(tables);
    EXPECT_EQ(tables.PrevDriverTime, 0.0);
    EXPECT_EQ(tables.NextDriverTime, 0.0);
    EXPECT_EQ(RunFlags(tables), "---L--");
}

}  // namespace
