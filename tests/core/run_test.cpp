/*
 * Checks how an output step that does not fit the run is put right and reported. Settings takes
 * the tables after StartUp and overrides the four time fields. CorrectOutputStep then changes
 * OutputStep in place and returns a message, or nothing if the value stands, while CheckOutputStep
 * reports a misfit by throwing.
 */
#include "core/run.h"
#include "core/startup.h"
#include "core/stypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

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
    // The multiple rule has a tolerance: a ratio of 2.0005 passes and 2.002 does not. The last row
    // needs it, as 0.3 / 0.1 comes out slightly below 3 in doubles. A corrected value is not held
    // to the other rules: step 5 in a run of length 2 gives output step 5.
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

TEST(OutputStep, TestsComeInOrder)
{
    // Too small wins over too large.
    EXPECT_THROW(CheckOutputStep(Settings(0, 2, 5, 3), 3), EOutputStepTooSmall);
    // Too large wins over not a multiple.
    EXPECT_THROW(CheckOutputStep(Settings(0, 2, 1, 2.5), 2.5), EOutputStepTooLarge);
}

TEST(OutputStep, ZeroTimeStepIsADivisionByZeroAndLeavesTheValue)
{
    // The output step 1 is neither below the time step 0 nor above the run length 2, so the
    // multiple test is reached and divides by 0.
    TModelTables tables = Settings(0, 2, 0, 1);
    EXPECT_THROW(CorrectOutputStep(tables), EZeroDivide);
    EXPECT_EQ(tables.OutputStep, 1);
}

}  // namespace
