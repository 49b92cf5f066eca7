/*
 * Checks three stages that build on each other: computing fit statistics from paired values,
 * pairing observations with output records by time, and printing the result as a table or CSV.
 * Small observation texts are parsed against the model's tables, and synthetic records are fed to
 * a matcher in order of time. The matcher's result then holds, per observed column, the pairs and
 * their statistics. A statistic that cannot be computed is an empty optional, and the tests follow
 * that emptiness from the computation to the printed reports.
 */
#include "engine/studies/fit.h"

#include "engine/model/catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

const std::optional<double> None;

// The worked example: simulated 5.3, 4.2, 5.7, 2.3 against observed 4.7, 4.3, 5.5, 2.7.
TEST(FitStatistics, MatchTheReferenceValues)
{
    // The errors are 0.6, -0.1, 0.2 and -0.4, so MAE is 1.3 / 4 = 0.325 and RMSE is sqrt(0.57 /
    // 4). The observations sum to 17.2 and the simulation to 17.5, so PBIAS is 100 * 0.3 / 17.2 =
    // 1.744186, positive when the simulation is too high.
    const std::vector<double> s{5.3, 4.2, 5.7, 2.3}, o{4.7, 4.3, 5.5, 2.7};
    const TFitStatistics fit = ComputeFitStatistics(s, o);
    EXPECT_EQ(fit.n, 4);
    const struct {
        const char* name;
        std::optional<double> value;
        double expected;
    } cases[] = {
        {"NSE", fit.NSE, 0.862981},   {"KGE", fit.KGE, 0.706623}, {"KGE'", fit.KGEPrime, 0.728690},
        {"RMSE", fit.RMSE, 0.377492}, {"MAE", fit.MAE, 0.325},    {"PBIAS", fit.PBIAS, 1.744186},
        {"R2", fit.R2, 0.964597},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.value);
        // Half a unit of the sixth decimal, the last digit the expected values are given to.
        EXPECT_NEAR(*c.value, c.expected, 5e-7);
    }
}

TEST(FitStatistics, AreTheSameForValuesOfAnyMagnitude)
{
    // Scaled by a power of two, every statistic but the errors is unchanged and the errors scale with it,
    // exactly: also where squares of the values overflow or underflow.
    const std::vector<double> s{5.3, 4.2, 5.7, 2.3}, o{4.7, 4.3, 5.5, 2.7};
    const TFitStatistics plain = ComputeFitStatistics(s, o);
    // Squaring a value near 2^600 gives about 2^1200, beyond the largest double, and near 2^-600
    // it gives zero. The scaled values themselves stay normal doubles even at 2^1000 and 2^-1000,
    // so ldexp loses no digits and the comparisons below can be exact.
    for (const int exponent : {-1000, -600, 600, 1000}) {
        std::vector<double> ss, os;
        for (std::size_t i = 0; i < s.size(); ++i) {
            ss.push_back(std::ldexp(s[i], exponent));
            os.push_back(std::ldexp(o[i], exponent));
        }
        const TFitStatistics scaled = ComputeFitStatistics(ss, os);
        SCOPED_TRACE(exponent);
        EXPECT_EQ(scaled.NSE, plain.NSE);
        EXPECT_EQ(scaled.KGE, plain.KGE);
        EXPECT_EQ(scaled.KGEPrime, plain.KGEPrime);
        EXPECT_EQ(scaled.PBIAS, plain.PBIAS);
        EXPECT_EQ(scaled.R2, plain.R2);
        EXPECT_EQ(scaled.RMSE, std::ldexp(*plain.RMSE, exponent));
        EXPECT_EQ(scaled.MAE, std::ldexp(*plain.MAE, exponent));
    }
    // An error beyond the largest double has no value.
    const double huge = std::numeric_limits<double>::max();
    // Each error is twice the largest double, so neither the mean error nor its root mean square
    // can be represented. NSE is a ratio of squares in which the magnitude cancels: 1 - 8 / 2 = -3
    // in units of huge squared.
    const TFitStatistics beyond = ComputeFitStatistics(std::vector<double>{huge, -huge}, std::vector<double>{-huge, huge});
    EXPECT_FALSE(beyond.RMSE);
    EXPECT_FALSE(beyond.MAE);
    ASSERT_TRUE(beyond.NSE);
    EXPECT_TRUE(std::isfinite(*beyond.NSE));
}

TEST(FitStatistics, LeaveWhatIsNotDefinedWithoutAValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The variance of the observations divides NSE, the correlation needs both sides to vary, and
    // the sum of the observations divides PBIAS. In the last case the correlation and the spread
    // ratio are 1 and the mean ratio is 0, which gives a KGE of 1 - 1 = 0, while KGE' would divide
    // by the simulated mean of zero.
    const struct {
        const char* what;
        std::vector<double> s, o;
        // NSE, KGE, KGE', RMSE, MAE, PBIAS, R2; NaN where not defined
        std::array<double, 7> expected;
    } cases[] = {
        {"no pairs", {}, {}, {nan, nan, nan, nan, nan, nan, nan}},
        {"one pair", {2}, {4}, {nan, nan, nan, 2, 2, -50, nan}},
        {"constant observations", {1, 2, 3}, {2, 2, 2}, {nan, nan, nan, std::sqrt(2.0 / 3), 2.0 / 3, 0, nan}},
        {"constant simulation", {2, 2}, {1, 3}, {0, nan, nan, 1, 1, 0, nan}},
        {"observations summing to zero", {-1, 1}, {-2, 2}, {0.75, nan, nan, 1, 1, nan, 1}},
        {"simulation averaging zero", {-1, 1}, {1, 3}, {-3, 0, nan, 2, 2, -100, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TFitStatistics fit = ComputeFitStatistics(c.s, c.o);
        EXPECT_EQ(fit.n, static_cast<int>(c.s.size()));
        const auto columns = FitStatisticColumns();
        // The expected values are matched to the columns by position, so a differing count must
        // end the test before the loop indexes them.
        ASSERT_EQ(columns.size(), c.expected.size());
        for (std::size_t k = 0; k < columns.size(); ++k) {
            SCOPED_TRACE(columns[k].Name);
            const std::optional<double>& value = fit.*columns[k].Value;
            // NaN marks an undefined statistic and equals nothing, so it needs a test of its own.
            // In the other branch a missing value turns into NaN, which fails the comparison
            // instead of dereferencing an empty optional.
            if (std::isnan(c.expected[k]))
                EXPECT_EQ(value, None);
            else
                EXPECT_NEAR(value.value_or(nan), c.expected[k], 1e-12);
        }
    }
}

TEST(FitStatistics, ColumnsInTheirFixedOrder)
{
    std::vector<std::string> names;
    for (const TFitStatisticInfo& column : FitStatisticColumns())
        names.emplace_back(column.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"NSE", "KGE", "KGE'", "RMSE", "MAE", "PBIAS", "R2"}));
}

// The model must be defined in the tables before parsing, because the column headings are looked
// up as its symbols.
TObservations Observations(const std::string& text)
{
    TModelTables tables;
    DefineModel(tables);
    return ParseObservations(text, "obs.csv", tables);
}

// A record of the model's 76 output columns: the time, then value + column index elsewhere.
std::vector<double> Record(double time)
{
    std::vector<double> record(76);
    record[0] = time;
    // With fewer than 100 columns, a value at a whole time tells both its time and its column: 205
    // can only be column 5 at time 2.
    for (std::size_t c = 1; c < record.size(); ++c)
        record[c] = time * 100 + static_cast<double>(c);
    return record;
}

TEST(FitMatcher, PairsObservationsWithRecordsAtTheirTimesOnly)
{
    // Unsorted times: at records (0, 2, 3 + 1e-10), between records (1.5), outside (-5, 100);
    // a missing soil water value at time 3 drops that pair only.
    const TObservations obs = Observations(
        "Time,SW,GW\n"
        "2,210,5\n"
        "1.5,1,1\n"
        "-5,1,1\n"
        "0,8.5,7\n"
        "3.0000000001,NA,4\n"
        "100,1,1\n");
    TFitMatcher matcher(obs);
    for (double t : {0.0, 1.0, 2.0, 3.0, 4.0})
        matcher.AddRecord(Record(t));
    const TFitResult result = matcher.Result();
    // This counts times, not pairs: time 3 counts although its soil water is missing, so SW has
    // two pairs and GW has three.
    EXPECT_EQ(result.MatchedTimes, 3);
    EXPECT_EQ(result.TimesBetweenRecords, 1);
    EXPECT_EQ(result.TimesOutsideRun, 2);
    ASSERT_EQ(result.Series.size(), 2u);
    const TSeriesFit& sw = result.Series[0];
    const double swColumn = sw.Column.Index;
    // The pairs come out sorted by time although the observations were not, and the observed
    // values move along with their times.
    EXPECT_EQ(sw.Times, (std::vector<double>{0, 2}));
    EXPECT_EQ(sw.Observed, (std::vector<double>{8.5, 210}));
    EXPECT_EQ(sw.Simulated, (std::vector<double>{swColumn, 200 + swColumn}));
    EXPECT_EQ(sw.Statistics.n, 2);
    const TSeriesFit& gw = result.Series[1];
    EXPECT_EQ(gw.Times, (std::vector<double>{0, 2, 3.0000000001}));
    EXPECT_EQ(gw.Observed, (std::vector<double>{7, 5, 4}));
    // The value is the record's own at time 3, not one interpolated to 3.0000000001, while the
    // series keeps the observation's time as it was given.
    EXPECT_EQ(gw.Simulated.back(), 300 + gw.Column.Index);
}

TEST(FitMatcher, WithoutRecordsEveryTimeIsOutsideTheRun)
{
    const TObservations obs = Observations("Time,SW\n1,2\n3,4\n");
    const TFitResult result = TFitMatcher(obs).Result();
    EXPECT_EQ(result.TimesOutsideRun, 2);
    // The observed column still has its series, with no pairs in it, so callers can rely on one
    // series per observed column.
    EXPECT_EQ(result.Series.at(0).Statistics.n, 0);
    EXPECT_EQ(result.Series.at(0).Statistics.RMSE, None);
}

}  // namespace

namespace {

// The worked example as a run: soil water observed at four record times, one time between records;
// ground water observed once, so that its correlation statistics are not defined.
TFitResult WorkedExample()
{
    // NA and an empty field both mean a missing value. The time 2.5 has a soil water value, but no
    // record is at that time, so the value 1 must not enter the statistics.
    const TObservations obs = Observations("Time,SW,GW\n0,4.7,1\n1,4.3,NA\n2,5.5,\n3,2.7,\n2.5,1,\n");
    TFitMatcher matcher(obs);
    const double simulated[] = {5.3, 4.2, 5.7, 2.3};
    for (int t = 0; t < 4; ++t) {
        std::vector<double> record = Record(t);
        // Just the two observed columns are overwritten, at the index the parsed series gives, so
        // a matcher reading another column would yield other numbers.
        record[static_cast<std::size_t>(obs.Series[0].Column.Index)] = simulated[t];
        record[static_cast<std::size_t>(obs.Series[1].Column.Index)] = 1.5;
        matcher.AddRecord(record);
    }
    return matcher.Result();
}

TEST(FitReport, TableForPeople)
{
    // Numbers have up to six significant digits without trailing zeros, hence 0.72869 for KGE'.
    // Ground water is 1.5 against 1, an error of 0.5 or 50 percent.
    EXPECT_EQ(FitTableText(WorkedExample()),
              "symbol             n          NSE          KGE         KGE'         RMSE          MAE        PBIAS           R2\n"
              "SW                 4     0.862981     0.706623      0.72869     0.377492        0.325      1.74419     0.964597\n"
              "GW                 1  not defined  not defined  not defined          0.5          0.5           50  not defined\n"
              "4 observation times met an output record, 1 fell between records, 0 outside the run.\n");
}

TEST(FitReport, CsvWithFullPrecisionReadsBackToTheSameNumbers)
{
    const TFitResult fit = WorkedExample();
    const std::string csv = FitCsvText(fit);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "symbol,n,NSE,KGE,KGE',RMSE,MAE,PBIAS,R2");
    // Undefined statistics are empty fields, so the commas keep the later values under their
    // headings: three empty fields after n, and one at the end for R2.
    EXPECT_NE(csv.find("\nGW,1,,,,0.5,0.5,50,\n"), std::string::npos) << csv;
    const std::string sw = csv.substr(csv.find("SW,"));
    std::vector<double> values;
    // Visits each comma of the SW line and stops at the line's end. stod reads from behind the
    // comma up to the next one, so the first number collected is n.
    for (std::size_t at = 0; (at = sw.find(',', at)) != std::string::npos && at < sw.find('\n'); ++at)
        values.push_back(std::stod(sw.substr(at + 1)));
    const TFitStatistics& s = fit.Series[0].Statistics;
    EXPECT_EQ(values, (std::vector<double>{4, *s.NSE, *s.KGE, *s.KGEPrime, *s.RMSE, *s.MAE, *s.PBIAS, *s.R2}));
}

}  // namespace
