/*
 * Checks the reading of an observation table: ParseObservations works on text in memory,
 * ReadObservations on a file, and both match column headings against the outputs of the model
 * tables passed in. Accepted input must come back as a list of times with one value series per
 * observed column, where a missing cell is an empty optional. Refused input must raise ECsvError
 * whose whole message is compared, since the source name, line and column in it are what lead a
 * user to the mistake.
 */
#include "engine/files/observations.h"

#include "engine/model/catalogue.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Builds new tables on each call, so a test can alter its copy without touching another test's.
TModelTables ModelTables()
{
    TModelTables tables;
    DefineModel(tables);
    return tables;
}

// The name passed here is not opened as a file; it only becomes the front of each error message.
TObservations Parse(const std::string& text)
{
    return ParseObservations(text, "obs.csv", ModelTables());
}

TEST(Observations, ReadsSymbolsAndTitlesWithCommentsMissingCellsAndAnyLineEnds)
{
    // One text mixes CRLF, LF and a lone CR, and its last row has no line end. The heading " sw "
    // must match SW despite its blanks and case, and NA, an empty cell and nan must all read as
    // missing, while a plain 0 stays a value.
    const TObservations obs = Parse(
        "# soil water and snow, hand sampled\r\n"
        "Time, sw ,\"Snow Pack\",ET\r\n"
        "28,201.5,NA,1\n"
        "\n"
        "# a gap in the record\r"
        "14,,12.25,nan\r\n"
        "0.5,199,0,2e-1");
    ASSERT_EQ(obs.Series.size(), 3u);
    EXPECT_EQ(obs.Series[0].Column.Symbol, "SW");
    EXPECT_EQ(obs.Series[1].Column.Symbol, "SP");
    EXPECT_EQ(obs.Series[2].Column.Symbol, "ET");
    // Output columns: the time (0), 5 drivers, then the states; soil water is the second state.
    EXPECT_EQ(obs.Series[0].Column.Index, 5 + 2);
    // The times keep the order of the file; nothing sorts 28, 14, 0.5.
    EXPECT_EQ(obs.Times, (std::vector<double>{28, 14, 0.5}));
    EXPECT_EQ(obs.Series[0].Values, (std::vector<std::optional<double>>{201.5, std::nullopt, 199}));
    EXPECT_EQ(obs.Series[1].Values, (std::vector<std::optional<double>>{std::nullopt, 12.25, 0}));
    EXPECT_EQ(obs.Series[2].Values, (std::vector<std::optional<double>>{1, std::nullopt, 0.2}));
}

TEST(Observations, RefusesBadFilesNamingLineAndColumn)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "obs.csv: no header line."},
        {"# only a comment\n\n", "obs.csv: no header line."},
        {"Day,SW\n1,2\n", "obs.csv, line 1, column 1 (Day): the first column must be the time, named 'Time'."},
        {"Time,SW,Moisture\n", "obs.csv, line 1, column 3 (Moisture): not an output of the model."},
        {"Time,SW,Soil Water\n", "obs.csv, line 1, column 3 (Soil Water): 'SW' is observed in column 2 already."},
        {"Time,Time\n", "obs.csv, line 1, column 2 (Time): not an output of the model."},
        {"Time,SW\n1,2\n# c\n3,x2\n", "obs.csv, line 4, column 2 (SW): 'x2' is not a valid floating point value."},
        {"Time,SW\n1,inf\n", "obs.csv, line 2, column 2 (SW): 'inf' is not a valid floating point value."},
        {"Time,SW\n1,1e999\n", "obs.csv, line 2, column 2 (SW): '1e999' is not a valid floating point value."},
        {"Time,SW\n7,1\n3,1\n7.0000000001,2\n", "obs.csv, line 4, column 1 (Time): time 7.0000000001 is given on line 2 already."},
        {"Time,SW\n1,2,3\n", "obs.csv, line 2: 3 fields where the header has 2."},
        {"Time,SW\n1\n", "obs.csv, line 2: 1 fields where the header has 2."},
        {"Time,SW\nNA,1\n", "obs.csv, line 2, column 1 (Time): the time is missing."},
        {"Time,\"SW\n", "obs.csv, line 1: a quote is not closed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.text);
            // Reached only if the text was parsed without an exception.
            ADD_FAILURE() << "accepted";
        } catch (const ECsvError& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

TEST(Observations, EverySymbolAndTitleOfTheModelNamesItsOwnColumn)
{
    const TModelTables tables = ModelTables();
    for (const TOutputColumn& column : OutputColumns(tables)) {
        // Index 0 is the time itself, which cannot be observed as a series.
        if (column.Index == 0)
            continue;
        SCOPED_TRACE(column.Symbol);
        const TObservations obs = ParseObservations("Time," + column.Symbol + "\n", "obs.csv", tables);
        EXPECT_EQ(obs.Series.at(0).Column.Index, column.Index);
        // The title is quoted so that a comma inside one would not split the heading; a header
        // without rows is accepted.
        const TObservations byTitle = ParseObservations("Time,\"" + column.Name + "\"\n", "obs.csv", tables);
        EXPECT_EQ(byTitle.Series.at(0).Column.Index, column.Index);
    }
}

TEST(Observations, AHeadingThatNamesSeveralOutputsAsksForASymbol)
{
    TModelTables tables = ModelTables();
    // Giving two processes one title makes the heading ambiguous, and the message must then offer
    // the symbols of both.
    tables.Processes[30].Name = tables.Processes[31].Name;
    const std::string title = tables.Processes[31].Name;
    try {
        ParseObservations("Time," + title + "\n", "obs.csv", tables);
        ADD_FAILURE() << "accepted";
    } catch (const ECsvError& error) {
        EXPECT_EQ(error.Message(), "obs.csv, line 1, column 2 (" + title + "): names more than one output (" +
                                       tables.Processes[30].Symbol + ", " + tables.Processes[31].Symbol +
                                       "); use a symbol.");
    }
}

TEST(Observations, AMissingFileIsNamed)
{
    TempDir dir;
    try {
        ReadObservations(dir.File("none.csv"), ModelTables());
        ADD_FAILURE() << "read";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), dir.File("none.csv") + ": File not found");
    }
    // Binary mode keeps the CRLF as written on every platform. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement, before it is read.
    std::ofstream(dir.File("obs.csv"), std::ios::binary) << "Time,GW\r\n3,40\r\n";
    const TObservations obs = ReadObservations(dir.File("obs.csv"), ModelTables());
    EXPECT_EQ(obs.Source, dir.File("obs.csv"));
    EXPECT_EQ(obs.Series.at(0).Values, (std::vector<std::optional<double>>{40}));
}

}  // namespace
