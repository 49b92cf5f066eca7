/*
 * Checks what DefineModel writes into the model tables: counts, names, units, symbols, and the
 * parameter counts from which ParamOffset finds each process's parameters. The tables are used
 * from index 1, and the first StateCount processes are the rate slots of the states. Each test
 * defines its own tables. The last two show that DefineModel may run again on tables in use: it
 * rewrites the descriptions but keeps values and hold flags.
 */
#include "engine/core/stypes.h"
#include "engine/model/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TModelTables Defined()
{
    TModelTables tables;
    DefineModel(tables);
    return tables;
}

TEST(Catalogue, HeaderAndCounts)
{
    const TModelTables t = Defined();
    EXPECT_EQ(t.ModelDef.ModelName, "Water");
    EXPECT_EQ(t.ModelDef.VersionText, "1.0.0");
    EXPECT_EQ(t.ModelDef.TimeUnit, "days");
    EXPECT_EQ(t.ModelDef.StateCount, 13);
    EXPECT_EQ(t.ModelDef.ProcessCount, 57);
    EXPECT_EQ(t.ModelDef.DriverCount, 5);
    EXPECT_EQ(t.ModelDef.ParamCount, 67);
}

// An offset is the number of parameters owned by all earlier processes, so a process's first
// parameter sits at offset + 1. Process 14 has offset 0 and process 15 has 7, so process 14 owns
// parameters 1 to 7. Entries 21, 23 and 24 share offset 21 because 21 to 23 own none. Entry 58,
// one past the last process, gives the total of 67.
TEST(Catalogue, ParamOffsets)
{
    const TModelTables t = Defined();
    const struct {
        int entry;
        int offset;
    } cases[] = {{14, 0}, {15, 7}, {24, 21}, {42, 37}, {57, 66}, {58, 67}, {21, 21}, {23, 21}};
    for (const auto& c : cases)
        EXPECT_EQ(ParamOffset(t, c.entry), c.offset) << "entry " << c.entry;
}

TEST(Catalogue, AllOffsetsAtOnceAgreeWithEachOffset)
{
    const TModelTables t = Defined();
    paramoffsets offsets{};
    ParamOffsets(t, offsets);
    // The range starts after the rate slots, which own no parameters, and includes the entry one
    // past the last process.
    for (int p = t.ModelDef.StateCount + 1; p <= t.ModelDef.ProcessCount + 1; ++p)
        EXPECT_EQ(offsets[static_cast<std::size_t>(p)], ParamOffset(t, p)) << "entry " << p;
}

TEST(Catalogue, SelectedEntriesLetterForLetter)
{
    const TModelTables t = Defined();
    // Holds a reference into the tables, so the tables must outlive the cases.
    struct Case {
        const std::string& actual;
        const char* expected;
    };
    // Spacing and spelling count here: the units of process 39 have two blanks, and parameter 12
    // has the name A3 beside the symbol A4.
    const Case cases[] = {
        {t.States[1].Name, "Snow Pack"},
        {t.States[1].Units, "mm H2O eq."},
        {t.States[3].Name, "ground water"},
        {t.States[13].Symbol, "LAI"},
        {t.Processes[14].Name, "Snow Melt"},
        {t.Processes[39].Units, "g N  day-1"},
        {t.Processes[39].Name, "Total Net N min"},
        {t.Processes[57].Symbol, "Ps"},
        {t.Params[1].Units, "mm m2 MJ-1 = kg MJ-1"},
        {t.Params[12].Name, "A3"},
        {t.Params[12].Symbol, "A4"},
        {t.Params[30].Units, "g C resp g-1 C metabolized"},
        {t.Params[40].Name, "Afinity for NH4"},
        {t.Params[56].Symbol, "DDSTart"},
        {t.Params[67].Symbol, "LAIN"},
        {t.Drivers[1].Name, "MinTemp"},
        {t.Drivers[5].Symbol, "Ca"},
        {t.Drivers[5].Units, "ppmV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// A rate slot takes its texts from its state with no separator: "d" + "Soil Water" + "dt", and
// "mm" + "t-1" gives "mmt-1".
TEST(Catalogue, DerivativeSlotsArePlainConcatenations)
{
    const TModelTables t = Defined();
    EXPECT_EQ(t.Processes[1].Name, "dSnow Packdt");
    EXPECT_EQ(t.Processes[1].Units, "mm H2O eq.t-1");
    EXPECT_EQ(t.Processes[1].Symbol, "dSPdt");
    EXPECT_EQ(t.Processes[2].Name, "dSoil Waterdt");
    EXPECT_EQ(t.Processes[2].Units, "mmt-1");
    EXPECT_EQ(t.Processes[2].Symbol, "dSWdt");
    EXPECT_EQ(t.Processes[12].Name, "ddegreeDaydt");
    EXPECT_EQ(t.Processes[12].Units, "oC-Dayt-1");
    EXPECT_EQ(t.Processes[13].Name, "dleaf Area Indexdt");
    EXPECT_EQ(t.Processes[13].Units, "m2 m-2t-1");
    EXPECT_EQ(t.Processes[13].Symbol, "dLAIdt");
    for (int i = 1; i <= 13; ++i) {
        EXPECT_EQ(t.Processes[i].ParamCount, 0);
        EXPECT_FALSE(t.Processes[i].StepEndOnly);
    }
}

TEST(Catalogue, StepEndOnlyMarksTheSnowEnergyBalance)
{
    const TModelTables t = Defined();
    // A set makes the comparison independent of table order and still fails on any extra mark.
    std::set<std::string> marked;
    for (int p = 1; p <= t.ModelDef.ProcessCount; ++p) {
        if (t.Processes[p].StepEndOnly)
            marked.insert(t.Processes[p].Symbol);
    }
    EXPECT_EQ(marked, (std::set<std::string>{"SM", "maxrad", "radnet"}));
}

TEST(Catalogue, SymbolsAreUniqueAndNothingIsLeftEmpty)
{
    const TModelTables t = Defined();
    std::set<std::string> symbols;
    int count = 0;
    // A generic lambda, because the tables hold different entry types that share these three
    // fields.
    auto add = [&](const auto& entry) {
        EXPECT_FALSE(entry.Name.empty());
        EXPECT_FALSE(entry.Units.empty());
        symbols.insert(entry.Symbol);
        ++count;
    };
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        add(t.States[i]);
    for (int i = 1; i <= t.ModelDef.ProcessCount; ++i)
        add(t.Processes[i]);
    for (int i = 1; i <= t.ModelDef.ParamCount; ++i)
        add(t.Params[i]);
    for (int i = 1; i <= t.ModelDef.DriverCount; ++i)
        add(t.Drivers[i]);
    EXPECT_EQ(count, 13 + 57 + 67 + 5);
    // The set drops duplicates, so its size equals the 142 entries only if no symbol occurs twice,
    // even across two different tables.
    EXPECT_EQ(symbols.size(), static_cast<std::size_t>(count));
    // The entries just past the last parameter and the last process must stay blank.
    EXPECT_EQ(t.Params[68].Name, "");
    EXPECT_EQ(t.Processes[58].Name, "");
}

TEST(Catalogue, DefiningTwiceGivesTheSameTables)
{
    TModelTables t = Defined();
    const TModelTables once = t;
    // A second call must assign the texts anew; one that appended to them would show up here as
    // longer names.
    DefineModel(t);
    EXPECT_EQ(t.ModelDef, once.ModelDef);
    EXPECT_EQ(t.States, once.States);
    EXPECT_EQ(t.Processes, once.Processes);
    EXPECT_EQ(t.Params, once.Params);
    EXPECT_EQ(t.Drivers, once.Drivers);
}

TEST(Catalogue, LeavesValuesAndFlagsAlone)
{
    // The values are set before the tables are defined, so they survive only if DefineModel leaves
    // those fields alone.
    TModelTables t;
    t.States[2].Value = 150;
    t.States[2].HoldConstant = true;
    t.Params[8].Value = 0.5;
    DefineModel(t);
    EXPECT_EQ(t.States[2].Value, 150);
    EXPECT_TRUE(t.States[2].HoldConstant);
    EXPECT_EQ(t.Params[8].Value, 0.5);
}

}  // namespace
