// The example site's ten years of daily weather give a believable forest season.
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/fit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Simulates the example site once for the whole suite and lets the tests share the outcome. The
// suite's set-up runs the model, keeps the final tables and end time, then reads the output file
// back into one Day per record; the tests look up symbols in those statics and change nothing in
// them. The observation test at the end stands apart: it has its own tables and runs the model
// twice.
class ExampleSite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TempDir dir;
        TModelTables tables;
        StartUp(tables, "modelshell");
        const TModelDef& def = tables.ModelDef;
        ASSERT_TRUE(ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount,
                                  tables.States, {}));
        tables.StopTime = 3652;
        tables.DriverFileName = EXAMPLE_DRIVERS;
        tables.OutputFileName = dir.File("site.out");
        RunSimulation(tables, nullptr, {});
        // The end time and tables are saved before the output is read back, because the loop below
        // uses the same driver, state and process tables as its record buffer and overwrites what
        // the run left there.
        endTime = tables.PresentTime;
        site = tables;

        TOutputFile file;
        OpenOutputFile(file, tables, tables.OutputFileName, def.StateCount, tables.States, def.ProcessCount,
                       tables.Processes, false);
        double time = 0;
        while (ReadOutputRecord(file, def, time, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                                tables.Processes)) {
            Day day{time, {}};
            // The model's tables count from 1, and Day keeps the same indices, so a symbol's Index
            // fits both.
            for (int i = 1; i <= def.StateCount; ++i)
                day.states[i] = tables.States[i].Value;
            days.push_back(day);
        }
        CloseOutputFile(file);
    }

    // The value of the parameter with this symbol.
    static double Param(std::string_view symbol)
    {
        const TSymbolRef ref = FindSymbol(site, symbol).value();
        // An EXPECT, not an ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. An unknown symbol already throws at value() above.
        EXPECT_EQ(ref.Kind, TSymbolKind::Param) << symbol;
        return SymbolValue(site, ref);
    }

    struct Day {
        double time;
        statevector states;
        // Years are 365.25 days long, so the day of year can be fractional: time 365 gives 365,
        // and time 366 gives 0.75 of the next year.
        double DayOfYear() const { return std::fmod(time, 365.25); }
        // The value of the state with this symbol on this day.
        double State(std::string_view symbol) const
        {
            const TSymbolRef ref = FindSymbol(site, symbol).value();
            EXPECT_EQ(ref.Kind, TSymbolKind::State) << symbol;
            return states[ref.Index];
        }
    };

    // The largest value of a state over the days of each year whose day of year lies in [from, to).
    static std::vector<double> YearlyMax(const std::string& symbol, double from, double to)
    {
        // A year with no day in the window keeps -1e300, which fails the checks made on these
        // maxima.
        std::vector<double> maxima(10, -1e300);
        for (const Day& d : days) {
            // Time 3652 still falls in year 9 (3652 / 365.25 is 9.9986); from 3653 on the year
            // would be 10, past the end of maxima.
            const int year = static_cast<int>(d.time / 365.25);
            if (year < 10 && d.DayOfYear() >= from && d.DayOfYear() < to)
                maxima[year] = std::max(maxima[year], d.State(symbol));
        }
        return maxima;
    }

    static inline TModelTables site;  // as the run left them
    static inline std::vector<Day> days;
    static inline double endTime = 0;
};

TEST_F(ExampleSite, TenYearRunFinishes)
{
    EXPECT_EQ(endTime, 3652);
    // One record a day from day 0 to day 3652, both included.
    EXPECT_EQ(days.size(), 3653u);
}

TEST_F(ExampleSite, SnowBuildsInWinterAndMeltsInSpring)
{
    for (double february : YearlyMax("SP", 31, 59))
        EXPECT_GT(february, 10);
    // The maximum must be exactly 0, so a thin remnant on a single summer day fails the year.
    for (double summer : YearlyMax("SP", 150, 270))
        EXPECT_EQ(summer, 0);
}

TEST_F(ExampleSite, SoilWaterStaysAboveWiltingAndNearFieldCapacity)
{
    for (const Day& d : days) {
        EXPECT_GT(d.State("SW"), Param("WW") + 10) << d.time;
        EXPECT_LT(d.State("SW"), Param("WF") + 100) << d.time;
    }
}

TEST_F(ExampleSite, LeavesGrowInSpringAndFallAfterDay250)
{
    // Checking the maximum against LAIMin means that no day in the window may have started to
    // grow.
    const std::vector<double> april = YearlyMax("LAI", 90, 100);
    const std::vector<double> july = YearlyMax("LAI", 182, 212);
    const std::vector<double> december = YearlyMax("LAI", 335, 365);
    for (int year = 0; year < 10; ++year) {
        EXPECT_NEAR(april[year], Param("LAIMin"), 1e-9) << year;
        EXPECT_GT(july[year], 0.8 * Param("LAIMax")) << year;
        EXPECT_NEAR(december[year], Param("LAIMin"), 1e-9) << year;
    }
    for (std::size_t i = 1; i < days.size(); ++i) {
        // The later day of the pair must be day 250 or after. A drop across the new year fails
        // too, since that day counts as about 0, so the fall has to be over by then.
        if (days[i].State("LAI") < days[i - 1].State("LAI")) {
            EXPECT_GE(days[i].DayOfYear(), 250) << days[i].time;
        }
    }
}

TEST_F(ExampleSite, CarbonAndNitrogenPoolsStayPositive)
{
    for (const Day& d : days) {
        for (const char* pool : {"CE", "CS", "CI", "CH", "NA", "NH", "NH4", "NO3", "GW"})
            EXPECT_GT(d.State(pool), 0) << pool << " at " << d.time;
    }
}

// The example observations come from the site's "true" parameters: a run with them fits the snow pack
// far better than the parameter file's values, and both sample every 14 days of the ten years.
TEST(ExampleObservations, FitTheTrueParametersBetterThanTheFilesValues)
{
    TempDir dir;
    TModelTables tables;
    StartUp(tables, "modelshell");
    const TModelDef& def = tables.ModelDef;
    ASSERT_TRUE(ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States, {}));
    const TObservations observations = ReadObservations(EXAMPLE_OBSERVATIONS, tables);
    tables.StopTime = 3652;
    tables.DriverFileName = EXAMPLE_DRIVERS;
    tables.OutputFileName = dir.File("site.out");
    // Each run works on a copy, so the second starts from the same tables as the first except for
    // the three parameters changed in between. Both write the same output file, so the fit is
    // taken before the next run replaces it.
    auto snowPackFit = [&](const TModelTables& run) {
        TModelTables copy = run;
        RunSimulation(copy, nullptr, {});
        const TFitResult fit = FitOutputFile(observations, copy.OutputFileName, copy);
        // 3652 / 14 gives 260 whole steps, hence 261 sampling times with the first one counted.
        EXPECT_EQ(fit.MatchedTimes, 261);
        return fit.Series.at(1).Statistics;
    };
    const TFitStatistics fileValues = snowPackFit(tables);
    // SymbolValue gives a reference into tables, so the assignment changes the parameter itself;
    // the run with the file's values must therefore come first.
    for (const auto& [symbol, value] : {std::pair{"kW", 0.4}, {"mQ", 3.6}, {"ar", 1.2}})
        SymbolValue(tables, FindSymbol(tables, symbol).value()) = value;
    const TFitStatistics trueValues = snowPackFit(tables);
    EXPECT_GT(trueValues.NSE.value(), 0.99);
    EXPECT_LT(fileValues.NSE.value(), 0.9);
}

}  // namespace
