#include "engine/core/runstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The flags as one text, a letter for a set flag and '-' for a clear one, in this order:
// R RunReady, O OutputReady, C ParamsChanged, L ReloadNeeded, P NewParamFile, D NewDriverFile.
constexpr char Letters[] = "ROCLPD";

bool* Flag(TModelTables& tables, int k)
{
    bool* const flags[] = {&tables.RunReady,     &tables.OutputReady,  &tables.ParamsChanged,
                           &tables.ReloadNeeded, &tables.NewParamFile, &tables.NewDriverFile};
    return flags[k];
}

std::string Flags(TModelTables& tables)
{
    std::string text;
    for (int k = 0; k < 6; ++k)
        text += *Flag(tables, k) ? Letters[k] : '-';
    return text;
}

TModelTables WithFlags(const std::string& text)
{
    TModelTables tables;
    for (int k = 0; k < 6; ++k)
        *Flag(tables, k) = text.at(static_cast<std::size_t>(k)) == Letters[k];
    return tables;
}

using TTransition = void (*)(TModelTables&);

struct TStep {
    const char* Name;
    TTransition Transition;
};

#define STEP(transition) TStep{#transition, transition}

// What each event changes, seen from every flag set and from every flag clear: the other flags
// stay as they were.
TEST(RunState, EachEventChangesOnlyItsFlags)
{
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
        EXPECT_EQ(Flags(tables), c.After);
    }
}

// The main window's handlers as sequences of events, with the behaviour each sequence keeps.
TEST(RunState, HandlersAsSequences)
{
    struct Case {
        const char* Behaviour;
        const char* Before;
        std::vector<TStep> Events;
        const char* After;
    };
    const Case cases[] = {
        {"Update processes, then Close: parameters unsaved, the earlier output still viewable",
         "RO----", {STEP(ParamsEdited)}, "ROC---"},
        {"the parameter editor closed with OK: the output is stale", "RO----",
         {STEP(ParamsEdited), STEP(OutputInvalidated)}, "R-C---"},
        {"the state table's OK without any change", "RO----", {STEP(StatesEdited)}, "R-C---"},
        {"reload with OK: nothing unsaved, the output stale", "ROC---",
         {STEP(ParamFileSynced), STEP(OutputInvalidated)}, "R-----"},
        {"a newly created parameter file saved under its name", "RO--P-",
         {STEP(ParamFileSynced), STEP(ParamsSaved)}, "R-----"},
        {"Save As: saved, and the run must be checked again", "ROC-P-",
         {STEP(ParamFileSynced), STEP(ParamsSaved), STEP(InputsChanged)}, "------"},
        {"the output step dialog, even with the value unchanged", "RO----",
         {STEP(ReloadRequested), STEP(OutputInvalidated)}, "R--L--"},
        {"an interactive run, however it ends", "R-----",
         {STEP(ReloadRequested), STEP(RestartDriverReader), STEP(RunEnded), STEP(InteractiveRunEnded)}, "RO-L--"},
        {"Close Display, then a new run marks the display again", "RO-L--",
         {STEP(DisplayClosed), STEP(ReloadRequested)}, "RO-L--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Behaviour);
        TModelTables tables = WithFlags(c.Before);
        for (const TStep& event : c.Events)
            event.Transition(tables);
        EXPECT_EQ(Flags(tables), c.After);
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
    InputsChanged(tables);
    EXPECT_FALSE(CheckRunReady(tables, true));
    EXPECT_FALSE(tables.RunReady);
}

TEST(RunState, OutputFileChosenWithoutARun)
{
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
        EXPECT_EQ(Flags(tables), "-O-LPD");
        EXPECT_EQ(tables.OutputFileName, "/data/run.out");
    }
}

TEST(RunState, InteractiveRunShowsItsOutputFile)
{
    TModelTables tables;
    tables.DisplayFile = "/data/old.out";
    tables.OutputFileName = "/data/run.out";
    InteractiveRunEnded(tables);
    EXPECT_EQ(tables.DisplayFile, "/data/run.out");
}

TEST(RunState, RestartDriverReaderClearsBothBufferTimes)
{
    TModelTables tables;
    tables.PrevDriverTime = 3;
    tables.NextDriverTime = -4;
    RestartDriverReader(tables);
    EXPECT_EQ(tables.PrevDriverTime, 0.0);
    EXPECT_EQ(tables.NextDriverTime, 0.0);
    EXPECT_EQ(Flags(tables), "---L--");
}

}  // namespace
