// Calibration of the model to observations: the objective, its checks, the trace, the best parameter
// file, and a twin experiment that recovers known parameter values from noisy observations.
#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/files/fileio.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/calibration.h"
#include "engine/studies/fit.h"
#include "engine/studies/sampling/random.h"
#include "studytest.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The site's "true" values that the twin experiment must find.
constexpr struct {
    // The entries must stand in the order of the --param texts in the twin experiment, which reads
    // the calibrated values by position.
    const char* Symbol;
    double Value;
} Truth[] = {{"kW", 0.4}, {"mQ", 3.6}, {"ar", 1.2}};

// Soil water and snow pack of a run, every `interval` days.
class TObservedSink : public TRecordSink {
public:
    // Both symbols are looked up once and dereferenced unchecked, so the tables must come from a
    // model that has SW and SP.
    TObservedSink(const TModelTables& tables, int interval)
        : soilWater_(FindSymbol(tables, "SW")->Index), snowPack_(FindSymbol(tables, "SP")->Index), interval_(interval)
    {
    }
    void Open(const TModelTables&) override {}
    void Record(const TModelTables& tables, double time) override
    {
        // With an interval of 1 each whole time passes; a time such as 0.5 would not.
        if (std::fmod(time, interval_) != 0)
            return;
        Times.push_back(time);
        SoilWater.push_back(tables.States[soilWater_].Value);
        SnowPack.push_back(tables.States[snowPack_].Value);
    }

    std::vector<double> Times, SoilWater, SnowPack;

private:
    int soilWater_;
    int snowPack_;
    int interval_;
};

class CalibrationTest : public ::testing::Test {
protected:
    // The order matters: ReadRunInputs needs the file names and times in base, and
    // TwinObservations needs the site that it returns.
    CalibrationTest()
    {
        StartUp(base, "modelshell");
        base.StopTime = 2 * 365;
        base.TimeStep = 1;
        base.OutputStep = 1;
        base.ParamFileName = EXAMPLE_PARAMS;
        base.DriverFileName = EXAMPLE_DRIVERS;
        site = ReadRunInputs(base, true);
        observations = TwinObservations();
    }

    // Daily observations of a run with the true values: soil water with normal noise of 2 mm, snow
    // pack with a relative error of 5%. (KGE, which rewards a simulated variance as large as the
    // noisy observations', would pull the values away from the truth; least squares does not.)
    TObservations TwinObservations()
    {
        // The truth is set on a copy. Were it set on site, a calibration would start from tables
        // that already hold the answer.
        TModelTables tables = site.Tables;
        for (const auto& truth : Truth)
            SymbolValue(tables, *FindSymbol(tables, truth.Symbol)) = truth.Value;
        TObservedSink sink(tables, 1);
        TDriverFile drivers;
        // The drivers are opened from the records already held by site, so the twin run sees the
        // same weather as the calibration runs.
        RunModel(tables, drivers, [&] { OpenDriverRecords(drivers, *site.Drivers); }, sink, nullptr);
        TRandom noise(20261214);
        std::string text = "Time,SW,SP\n";
        for (std::size_t i = 0; i < sink.Times.size(); ++i) {
            // The soil water draw comes before the snow pack draw in each record. Separate
            // statements fix this order, which the operands of one expression would not; changing
            // it would change the observations.
            const double soilWater = sink.SoilWater[i] + 2 * noise.Normal();
            // The error is a share of the pack, so a record without snow stays at exactly 0. The
            // maximum keeps an extreme draw from making the pack negative.
            const double snowPack = std::max(0.0, sink.SnowPack[i] * (1 + 0.05 * noise.Normal()));
            text += FormatShortest(sink.Times[i]) + "," + FormatShortest(soilWater) + "," + FormatShortest(snowPack) + "\n";
        }
        return ParseObservations(text, "twin.csv", site.Tables);
    }

    // Parameters and objective terms are parsed here, so a text that can't be parsed throws from
    // this helper and never reaches CheckCalibration.
    TCalibrationSettings Settings(const std::vector<std::string>& params, const std::vector<std::string>& objective,
                                  long budget)
    {
        TCalibrationSettings settings;
        for (const std::string& param : params)
            settings.Factors.push_back(ParseFactor(param));
        for (const std::string& term : objective)
            settings.Objective.push_back(ParseObjectiveTerm(term, base));
        settings.Budget = budget;
        return settings;
    }

    TModelTables base;
    TRunInputs site;
    TObservations observations;
    TempDir dir;
};

// The README's worked example on two winters: three parameters from ranges that are not centred on
// the truth, by DDS in 200 runs including the polish's. (SCE-UA finds the same point with these
// settings; the optimisers' own tests compare the methods, at a fraction of the time.)
TEST_F(CalibrationTest, ATwinExperimentRecoversTheTrueValues)
{
    // On these ranges the middles are about 0.32 for kW (on the log scale), 4 for mQ and 1.75 for
    // ar, against true values of 0.4, 3.6 and 1.2.
    TCalibrationSettings settings = Settings({"kW=0.1:1:log", "mQ=2:6", "ar=0.5:3"}, {"NSE:SW", "NSE:SP"}, 200);
    settings.Polish = true;
    CheckCalibration(site.Tables, observations, settings);
    const TCalibration calibration = Calibrate(site, observations, settings);
    ASSERT_TRUE(calibration.Best);
    EXPECT_LE(calibration.Trace.size(), 200u);
    // Best is an index into the trace, not a run number; the run numbers in the trace are one
    // higher.
    const TTraceRow& best = calibration.Trace[*calibration.Best];
    std::vector<TOverride> overrides;
    for (std::size_t j = 0; j < std::size(Truth); ++j) {
        // The tolerance is 3% of each true value: 0.012 for kW, 0.108 for mQ and 0.036 for ar.
        EXPECT_NEAR(best.Values[j], Truth[j].Value, 0.03 * Truth[j].Value) << Truth[j].Symbol;
        overrides.push_back({*SettableSymbol(base, Truth[j].Symbol), best.Values[j]});
    }
    // Two NSE terms of weight 1 give (1 - a) + (1 - b), which is 2 less both statistics.
    EXPECT_NEAR(*best.Objective, 2 - *best.Statistics[0] - *best.Statistics[1], 1e-12);

    // The best run again: the same statistics, and KGE above 0.95 for both outputs.
    TKernelOptions options;
    // The options hold a pointer, so the observations must live until the run is over.
    options.Observations = &observations;
    const auto again = RunKernel(site, overrides, options, {});
    ASSERT_TRUE(again);
    const std::vector<std::string> names = MetricNames({}, &observations);
    // The objective is compared exactly: a single run with the best values as overrides must
    // repeat what the calibration saw.
    EXPECT_EQ(ObjectiveValue(settings.Objective, names, again->Metrics), best.Objective);
    for (const char* kge : {"KGE:SW", "KGE:SP"}) {
        // Names and metrics run in parallel, so the position of a name is that of its value. A
        // missing KGE counts as 0 and fails the check.
        const auto at = std::find(names.begin(), names.end(), kge) - names.begin();
        EXPECT_GT(again->Metrics[static_cast<std::size_t>(at)].value_or(0), 0.95) << kge;
    }
}

TEST_F(CalibrationTest, FailedRunsAreTheWorstAndTheTraceDoesNotDependOnTheThreads)
{
    // Too little soil water at the start fails the run: at least a third of this range.
    site.Tables.StopTime = 60;
    // The part of the range below 0 is 150 of 450, a third. That makes some failures near certain
    // in 40 runs while enough good runs remain.
    TCalibrationSettings settings = Settings({"SW=-150:300", "kW=0.1:1"}, {"RMSE:SW", "KGE:SW*0.5"}, 40);
    settings.Jobs = 1;
    const TCalibration one = Calibrate(site, observations, settings);
    settings.Jobs = 3;
    long progressed = 0;
    // The callback is set for the second calibration alone; the last count it reports must be the
    // whole budget, failed runs included.
    settings.Progress = [&progressed](long runs, std::optional<double>) { progressed = runs; };
    const TCalibration three = Calibrate(site, observations, settings);
    // The text holds values, statistics, status and messages, so this one comparison covers all
    // that the threads could have disturbed.
    EXPECT_EQ(TraceText(settings, three), TraceText(settings, one));
    EXPECT_EQ(progressed, 40);
    // The trace, failed runs and all, reads back to the rows that write it again.
    TCalibration back;
    back.Trace = ParseTrace(TraceText(settings, one), "trace.csv", settings);
    EXPECT_EQ(TraceText(settings, back), TraceText(settings, one));

    ASSERT_EQ(one.Trace.size(), 40u);
    ASSERT_TRUE(one.Best);
    int failed = 0;
    // Each starts at the far end of the range, so the first failed and the first good row already
    // move it towards the limit between them.
    double wettestFailed = -150, driestOk = 300;
    for (std::size_t i = 0; i < one.Trace.size(); ++i) {
        const TTraceRow& row = one.Trace[i];
        EXPECT_EQ(row.Run, static_cast<long>(i + 1));
        if (row.Status != TRunStatus::Ok) {
            ++failed;
            wettestFailed = std::max(wettestFailed, row.Values[0]);
            EXPECT_EQ(row.Status, TRunStatus::Error);
            // A failed run has a message in place of an objective, so it can't be taken for a run
            // with a loss of 0.
            EXPECT_FALSE(row.Objective);
            EXPECT_FALSE(row.Message.empty());
            continue;
        }
        driestOk = std::min(driestOk, row.Values[0]);
        ASSERT_TRUE(row.Objective);
        // The objective is a loss: the best row is the smallest of the good ones.
        EXPECT_GE(*row.Objective, *one.Trace[*one.Best].Objective);
        // RMSE is already a loss and counts as it is. KGE is best at 1, so it enters as 1 - KGE,
        // here at half weight.
        EXPECT_NEAR(*row.Objective, *row.Statistics[0] + 0.5 * (1 - *row.Statistics[1]), 1e-12);
    }
    // Without at least one failure the checks on failed rows would pass without having tested
    // anything.
    EXPECT_GT(failed, 0);
    // One level of starting soil water must part the failed runs from the good ones, whatever kW
    // they had.
    EXPECT_LT(wettestFailed, driestOk);
    EXPECT_EQ(one.Trace[*one.Best].Status, TRunStatus::Ok);

    const std::string trace = TraceText(settings, one);
    EXPECT_EQ(trace.substr(0, trace.find('\n')), "run,SW,kW,objective,RMSE:SW,KGE:SW,status,message");
    const TTraceRow& first = one.Trace[0];
    // This cuts out the second line, between the first two newlines. A good row has three numbers
    // before its status; a failed one leaves the objective and both statistics empty, hence the
    // three commas before "error".
    EXPECT_EQ(trace.substr(trace.find('\n') + 1, trace.find('\n', trace.find('\n') + 1) - trace.find('\n') - 1),
              "1," + FormatShortest(first.Values[0]) + "," + FormatShortest(first.Values[1]) + "," +
                  (first.Objective ? FormatShortest(*first.Objective) + "," + FormatShortest(*first.Statistics[0]) + "," +
                                         FormatShortest(*first.Statistics[1]) + ",ok,"
                                   : ",,,error," + first.Message));
}

TEST_F(CalibrationTest, TheBestParameterFileIsTheSiteFileWithTheCalibratedValues)
{
    // No calibration is run: the row is made by hand, since the writer needs the factors for the
    // names and the row for the values.
    TCalibrationSettings settings = Settings({"kW=0.1:1", "mQ=2:6"}, {"NSE:SW"}, 1);
    TTraceRow row;
    // The first value has more digits than a double can hold, which tests the precision of the
    // file. The second is exact in binary and can be compared for equality.
    row.Values = {0.123456789012345678, 4.25};
    WriteCalibratedParamFile(site, settings, row, dir.File("best.par"));

    TModelTables read;
    // Fresh tables make sure that the values checked below come from the written file and not from
    // site.
    StartUp(read, "modelshell");
    const TModelDef& def = read.ModelDef;
    ASSERT_TRUE(ReadParamFile(read, dir.File("best.par"), def.ParamCount, read.Params, def.StateCount, read.States, {}));
    EXPECT_NEAR(SymbolValue(read, *FindSymbol(read, "kW")), row.Values[0], 1e-15);
    EXPECT_EQ(SymbolValue(read, *FindSymbol(read, "mQ")), 4.25);

    // Every other line as the site's file has it.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> result;
        for (std::size_t at = 0; at < text.size();) {
            // On the last line without a newline the end is npos; the length is then huge and
            // substr stops at the end of the text. A final newline adds no empty line, so "a\nb"
            // and "a\nb\n" both give two lines.
            const std::size_t end = text.find('\n', at);
            result.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return result;
    };
    const std::vector<std::string> best = lines(FileText(dir.File("best.par")));
    const std::vector<std::string> original = lines(FileText(EXAMPLE_PARAMS));
    ASSERT_EQ(best.size(), original.size());
    int changed = 0;
    for (std::size_t i = 0; i < best.size(); ++i) {
        if (best[i] == original[i])
            continue;
        ++changed;
        // The file's lines begin with labels of its own and not with the symbols kW and mQ, so the
        // changed lines are known by those labels.
        EXPECT_TRUE(best[i].starts_with("Nradcoef") || best[i].starts_with("drain const")) << best[i];
    }
    // The count closes the gap left by the loop, which would also pass if one of the two values
    // had not been written.
    EXPECT_EQ(changed, 2);
}

// The terms are weighed against metrics made by hand, so the tables are needed for their symbols
// alone and no site is read.
TEST(Objective, IsTheWeightedLossOfItsTerms)
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    std::vector<TObjectiveTerm> terms;
    // A term without a weight counts once. "KGE':SP*3" checks that the prime stays part of the
    // statistic and is not cut off as KGE.
    for (const char* text : {"KGE:SW*2", "NSE:SP", "PBIAS:SW*0.5", "RMSE:SP", "KGE':SP*3", "R2:SW", "MAE:SW"})
        terms.push_back(ParseObjectiveTerm(text, tables));
    EXPECT_EQ(terms[0].Name(), "KGE:SW");
    EXPECT_EQ(terms[0].Weight, 2);
    EXPECT_EQ(terms[4].Statistic, "KGE'");
    // The names hold one metric more than the terms use. NSE:SW has no value, and that may not
    // spoil the objective, because no term asks for it.
    const std::vector<std::string> names = {"KGE:SW", "NSE:SP", "PBIAS:SW", "RMSE:SP", "KGE':SP", "R2:SW", "MAE:SW", "NSE:SW"};
    std::vector<std::optional<double>> metrics = {0.9, 0.8, -4, 1.5, 0.75, 0.5, 2, std::nullopt};
    // 2 (1 - 0.9) + (1 - 0.8) + 0.5 |-4| + 1.5 + 3 (1 - 0.75) + (1 - 0.5) + 2
    EXPECT_NEAR(*ObjectiveValue(terms, names, metrics), 0.2 + 0.2 + 2 + 1.5 + 0.75 + 0.5 + 2, 1e-12);
    // PBIAS:SW is the third term, and one missing statistic among those used leaves the whole
    // objective without a value.
    metrics[2] = std::nullopt;
    EXPECT_FALSE(ObjectiveValue(terms, names, metrics));
    // A loss beyond the largest double is the worst, not a best.
    metrics[2] = -std::numeric_limits<double>::max();
    // Half the largest double from PBIAS plus the whole of it from RMSE overflows to infinity,
    // although each metric is finite by itself.
    metrics[3] = std::numeric_limits<double>::max();
    EXPECT_FALSE(ObjectiveValue(terms, names, metrics));
}

TEST_F(CalibrationTest, BadObjectivesAndSettingsAreRefusedBeforeAnyRun)
{
    const struct {
        std::string term;
        std::string message;
    } terms[] = {
        {"KGE", "Objective 'KGE': expected STAT:SYMBOL or STAT:SYMBOL*WEIGHT."},
        {"KG:SW", "Objective 'KG:SW': 'KG' is not one of NSE, KGE, KGE', RMSE, MAE, PBIAS, R2."},
        {"KGE:XY", "Objective 'KGE:XY': 'XY' is no output symbol of the model."},
        {"KGE:Time", "Objective 'KGE:Time': 'Time' is no output symbol of the model."},
        {"KGE:SW*0", "Objective 'KGE:SW*0': the weight '0' is not a number greater than 0."},
        {"KGE:SW*x", "Objective 'KGE:SW*x': the weight 'x' is not a number greater than 0."},
    };
    // These texts are refused while they are parsed, against the model's symbols and without
    // observations.
    for (const auto& c : terms)
        EXPECT_EQ(StudyErrorOf([&] { ParseObjectiveTerm(c.term, base); }), c.message);

    // The twin's observations end at 730, so a run from 5000 to 5100 meets none of them.
    TModelTables later = site.Tables;
    later.StartTime = 5000;
    later.StopTime = 5100;
    // The parameter and objective texts here must parse, because Settings() is called outside the
    // check. What is wrong with them shows only against the model, the observations or each other.
    const struct {
        std::vector<std::string> params;
        std::vector<std::string> objective;
        long budget;
        std::string message;
    } settings[] = {
        {{"kW=0.1:1"}, {}, 10, "No objective: give at least one --objective STAT:SYMBOL."},
        {{"kW=0.1:1"}, {"NSE:GW"}, 10, "Objective 'NSE:GW': twin.csv holds no observations of GW."},
        {{"kW=0.1:1"}, {"NSE:SW", "NSE:SW*2"}, 10, "Objective 'NSE:SW' is given twice."},
        {{}, {"NSE:SW"}, 10, "No parameter to calibrate: give at least one --param."},
        {{"kX=0.1:1"}, {"NSE:SW"}, 10, "--param kX: 'kX' is no state or parameter symbol of the model."},
        {{"SM=0.1:1"}, {"NSE:SW"}, 10, "--param SM: 'SM' is no state or parameter symbol of the model."},
        {{"Tz+=0:1"}, {"NSE:SW"}, 10,
         "--param Tz+: Unknown driver symbol 'Tz' in 'Tz+': a change to the weather names a driver (Tn, Tx, Ppt, Rad, Ca)."},
        {{"Ppt*=-0.5:1"}, {"NSE:SW"}, 10,
         "--param Ppt*: -0.5 is below 0; Ppt is never below 0, so its factor may not be either."},
        {{"kW=0.1,0.2"}, {"NSE:SW"}, 10, "--param kW: calibration needs a range LOW:HIGH, not listed values."},
        {{"kW=0.1:1", "kW=0.2:2"}, {"NSE:SW"}, 10, "Parameter kW is given twice."},
        {{"kW=0.1:1"}, {"NSE:SW"}, 0, "--budget: at least 1 run."},
    };
    for (const auto& c : settings) {
        const TCalibrationSettings s = Settings(c.params, c.objective, c.budget);
        EXPECT_EQ(StudyErrorOf([&] { CheckCalibration(site.Tables, observations, s); }), c.message);
    }
    TCalibrationSettings noBatch = Settings({"kW=0.1:1"}, {"NSE:SW"}, 10);
    noBatch.Batch = 0;
    EXPECT_EQ(StudyErrorOf([&] { CheckCalibration(site.Tables, observations, noBatch); }), "--batch: at least 1 candidate.");
    TCalibrationSettings sceBatch = Settings({"kW=0.1:1"}, {"NSE:SW"}, 10);
    // The same batch size is refused here for the method and not for its value.
    sceBatch.Method = TCalibrationMethod::Sce;
    sceBatch.Batch = 2;
    EXPECT_EQ(StudyErrorOf([&] { CheckCalibration(site.Tables, observations, sceBatch); }), "--batch applies to dds only.");
    // These settings have no fault of their own, so the errors below come from the times of the
    // run.
    const TCalibrationSettings fine = Settings({"kW=0.1:1"}, {"NSE:SW"}, 10);
    EXPECT_EQ(StudyErrorOf([&] { CheckCalibration(later, observations, fine); }),
              "Objective 'NSE:SW': no observation of SW in twin.csv falls on an output time of the run (5000 to 5100 every 1).");
    TModelTables between = site.Tables;
    // With a step of 1 the outputs fall on 0.5, 1.5 and so on, which never meet observations at
    // whole times, although the two periods overlap.
    between.StartTime = 0.5;
    EXPECT_NE(StudyErrorOf([&] { CheckCalibration(between, observations, fine); }).find("no observation of SW"),
              std::string::npos);
}

}  // namespace
