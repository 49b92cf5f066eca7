// Every CSV file the study commands write is of the one dialect their readers take: it reads back and
// writes again to the same bytes, holds no number that is not finite, and keeps each record on a line.
#include "engine/files/csv.h"
#include "engine/studies/band.h"
#include "engine/studies/calibration.h"
#include "engine/studies/design.h"
#include "engine/studies/fit.h"
#include "engine/studies/report.h"
#include "engine/studies/results.h"
#include "engine/studies/sensitivity.h"
#include "studytest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Feeds CSV writers deliberately awkward input and checks the text they give. The test builds
// results, a trace, a fit and a band by hand, takes designs and an analysis from the engine, and
// puts all the texts through one loop that parses, rewrites and compares them. Results and traces
// then also go through their own parsers and writers.
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The text as the CSV reader reads it, written again field by field.
std::string ReadAndWrittenAgain(const std::string& text)
{
    const TCsvTable table = TCsvTable::Parse(text, "file");
    std::string again;
    // Comments are written back ahead of the header, so a file with a comment line further down
    // would not compare equal.
    for (const TCsvRecord& comment : table.Comments())
        again.append("#").append(comment.Fields.front()).append("\n");
    const auto line = [&again](const TCsvRecord& record) {
        for (std::size_t c = 0; c < record.Fields.size(); ++c) {
            if (c > 0)
                again += ',';
            // CsvField decides the quoting here, so a writer that quotes a field differently shows
            // up as a byte difference.
            again += CsvField(record.Fields[c]);
        }
        again += '\n';
    };
    line(table.Header());
    for (const TCsvRecord& record : table.Records())
        line(record);
    return again;
}

// Matches whole fields only: a message such as "nan in run 3" does not count. The header is not
// looked at.
bool HoldsANonFiniteNumber(const TCsvTable& table)
{
    for (const TCsvRecord& record : table.Records()) {
        for (const std::string& field : record.Fields) {
            for (const char* word : {"inf", "-inf", "nan", "-nan"}) {
                if (field == word)
                    return true;
            }
        }
    }
    return false;
}

TAnalysis SobolAnalysis()
{
    TSampleSettings settings = StudySettings("sobol", {"a=0:1", "b=0:1"}, 16);
    settings.SecondOrder = true;
    const TDesign design = MakeDesign(settings, {});
    TResults results{{"y, huge"}, {}};
    for (const TDesignRun& run : design.Runs) {
        TRunResult result;
        result.Run = run.Run;
        // The product term makes the two factors interact, for the second-order indices. With both
        // factors at 1 the value is 3 * 2^1000, about 3.2e301: finite, but its square lies beyond
        // the largest double, about 1.8e308.
        result.Metrics = {std::ldexp(run.Values[0] + 2 * run.Values[1] * run.Values[0], 1000)};
        results.Runs.push_back(result);
    }
    TAnalysisOptions options;
    options.Bootstrap = {20, 1};
    return Analyse(design, results, options);
}

TEST(WrittenFiles, ReadBackAndWriteAgainToTheSameBytes)
{
    TRunResult odd;
    odd.Run = 3;
    odd.Status = TRunStatus::Error;
    odd.Message = "one\nand \"two\", three";
    odd.Metrics = {Infinity, NaN, -0.0, std::nullopt};
    TRunResult plain;
    plain.Run = 4;
    // 1e-320 lies below the smallest normal double, about 2.2e-308, and 1/3 has no finite decimal
    // form.
    plain.Metrics = {1e-320, 1.0 / 3, -1e300, 42.0};

    TCalibrationSettings settings;
    settings.Factors = {ParseFactor("kW=0.1:1"), ParseFactor("SW=100:300")};
    settings.Objective = {{"NSE", "SW", 1}, {"PBIAS", "SP", 2}};
    TCalibration calibration;
    // The two lists in each row match the settings in length: two factors, two objectives.
    calibration.Trace = {{1, {0.5, 200}, std::nullopt, {NaN, Infinity}, TRunStatus::Timeout, "slow\r\nrun"},
                         {2, {0.25, 150.5}, 0.125, {0.875, 0.0}, TRunStatus::Ok, ""}};

    TFitResult fit;
    TSeriesFit series;
    series.Column.Symbol = "SW";
    series.Statistics.n = 3;
    series.Statistics.NSE = -Infinity;
    series.Statistics.RMSE = 2.5;
    fit.Series = {series};

    TBand band;
    band.Time = {0, 1};
    band.Lower = {1, NaN};
    band.Q25 = {2, 3};
    band.Median = {Infinity, 4};
    band.Q75 = {5, 6};
    band.Upper = {7, 8};

    const TAnalysis analysis = SobolAnalysis();
    // The order matters: the checks after the loop take the results text as files[1] and the trace
    // text as files[2].
    const struct {
        const char* kind;
        std::string text;
    } files[] = {
        {"design", DesignText(MakeDesign(StudySettings("morris", {"a=0:1", "b=0.5:2:log"}, 3, 4), {}))},
        {"results", ResultsText({"x", "y,z", "\"q\"", "w"}, {odd, plain})},
        {"trace", TraceText(settings, calibration)},
        {"fit table", FitCsvText(fit)},
        {"indices", IndicesCsv(analysis)},
        {"second-order indices", SecondOrderCsv(analysis)},
        {"band", BandCsv(band)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.kind);
        EXPECT_EQ(ReadAndWrittenAgain(file.text), file.text);
        EXPECT_FALSE(HoldsANonFiniteNumber(TCsvTable::Parse(file.text, file.kind))) << file.text;
    }
    // The readers of results and traces give back the rows that wrote them.
    const TResults results = ParseResults(files[1].text, "results");
    std::vector<std::optional<TRunResult>> rows(results.Runs.begin(), results.Runs.end());
    EXPECT_EQ(ResultsText(results.MetricNames, rows), files[1].text);
    // Only Trace is filled, as in calibration above, so the two texts can differ only through the
    // rows.
    TCalibration back;
    back.Trace = ParseTrace(files[2].text, "trace", settings);
    EXPECT_EQ(TraceText(settings, back), files[2].text);
}

}  // namespace
