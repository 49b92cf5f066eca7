/*
 * Checks what StartUp puts into fresh tables: the running mode taken from the program's file name,
 * the default times and the catalogue of the water model. ProgramTitle reduces the file name to
 * the title on which the mode depends. No parameter or driver file is involved, so the values are
 * still zero.
 */
#include "engine/run/startup.h"
#include "engine/core/stypes.h"

#include <gtest/gtest.h>

namespace {

TEST(StartUp, ProgramTitle)
{
    // The title is the last part of the path, cut at its first dot and put in lower case:
    // SENSITIVITY.old.exe gives sensitivity. Dots in folder names do not count.
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"ModelBatch.exe", "modelbatch"},
        {"SENSITIVITY.old.exe", "sensitivity"},
        {"/opt/model shell/bin/sensitivity", "sensitivity"},
        {"./modelbatchx", "modelbatchx"},
        {"/usr/bin/modelshell", "modelshell"},
        {"dir.with.dots/ModelBatch", "modelbatch"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramTitle(c.file), c.title) << c.file;
}

TEST(StartUp, RunningModeFromTheProgramFile)
{
    // The whole title must match, whatever its case; modelbatchx sets neither mode.
    const struct {
        const char* file;
        bool batch;
        bool sensitivity;
    } cases[] = {
        {"ModelBatch.exe", true, false},
        {"/tmp/modelBATCH", true, false},
        {"SENSITIVITY.old.exe", false, true},
        {"/home/user/sensitivity", false, true},
        {"modelbatchx", false, false},
        {"modelshell", false, false},
    };
    for (const auto& c : cases) {
        TModelTables tables;
        StartUp(tables, c.file);
        EXPECT_EQ(tables.BatchMode, c.batch) << c.file;
        EXPECT_EQ(tables.SensitivityMode, c.sensitivity) << c.file;
    }
}

TEST(StartUp, SettingsCatalogueAndDriverBuffers)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    EXPECT_EQ(tables.ModelDef.ModelName, "Water");
    EXPECT_EQ(tables.ModelDef.StateCount, 13);
    EXPECT_EQ(tables.ModelDef.DriverCount, 5);
    EXPECT_EQ(tables.StartTime, 0);
    EXPECT_EQ(tables.StopTime, 2);
    EXPECT_EQ(tables.TimeStep, 1);
    EXPECT_EQ(tables.OutputStep, 1);
    EXPECT_EQ(tables.Tolerance, 0.0001);
    EXPECT_EQ(tables.CalcTime, 0);
    // Both record buffers must start equal to Drivers, names and units included, and not just hold
    // zeros.
    for (const drivertable* buffer : {&tables.PrevDriverRecord, &tables.NextDriverRecord}) {
        EXPECT_EQ((*buffer)[1].Name, "MinTemp");
        EXPECT_EQ((*buffer)[1].Units, "C");
        EXPECT_EQ((*buffer)[1].Symbol, "Tn");
        EXPECT_EQ((*buffer)[1].Value, 0);
        EXPECT_EQ(*buffer, tables.Drivers);
    }
    for (int i = 1; i <= tables.ModelDef.StateCount; ++i)
        EXPECT_EQ(tables.States[i].Value, 0);
    for (int i = 1; i <= tables.ModelDef.ParamCount; ++i)
        EXPECT_EQ(tables.Params[i].Value, 0);
}

}  // namespace
