/*
 * Designs, site tables and results pass through their text form here: most cases write a small
 * file to a temporary directory, read it and compare the result or the exact error. Designs made
 * by the samplers must read back equal to what was written, settings included, while files written
 * by hand show which freedoms the readers allow. The tables of bad files pair a text with the end
 * of its message, and the file's path is put before it. Results must also come out as the same
 * bytes when they are read and written again.
 */
#include "engine/studies/design.h"
#include "engine/studies/results.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include "engine/studies/studytest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

class DesignFileTest : public ::testing::Test {
protected:
    // The full path is returned because it is both the argument of the readers and the start of
    // their error messages.
    std::string Write(const std::string& name, const std::string& text)
    {
        WriteFileText(dir.File(name), text);
        return dir.File(name);
    }

    TempDir dir;
};

TEST_F(DesignFileTest, GridDesignWithSitesIsWrittenByteForByte)
{
    // The second site has a comma in its name and quotes in its file name, so the writer must
    // quote both fields and double the inner quotes.
    const std::vector<TSite> sites{{"north", "n.par", "n.drr"}, {"a, b", "say \"x\".par", "s.drr"}};
    // The 2 levels apply to the range T, giving 1 and 2; kW brings its own two listed values. That
    // makes 4 points for each of 2 sites, 8 runs. The last parameter changes fastest, the site
    // slowest, and the run numbers go on across sites.
    const TDesign design = MakeDesign(StudySettings("grid", {"kW=0.1,0.25", "T=1:2:log"}, 0, 2), sites);
    EXPECT_EQ(DesignText(design),
              "# modelsweep design\n"
              "# method: grid\n"
              "# parameters: 2\n"
              "# levels: 2\n"
              "# param: kW=0.1,0.25\n"
              "# param: T=1:2:log\n"
              "run,site,par,drr,kW,T\n"
              "1,north,n.par,n.drr,0.1,1\n"
              "2,north,n.par,n.drr,0.1,2\n"
              "3,north,n.par,n.drr,0.25,1\n"
              "4,north,n.par,n.drr,0.25,2\n"
              "5,\"a, b\",\"say \"\"x\"\".par\",s.drr,0.1,1\n"
              "6,\"a, b\",\"say \"\"x\"\".par\",s.drr,0.1,2\n"
              "7,\"a, b\",\"say \"\"x\"\".par\",s.drr,0.25,1\n"
              "8,\"a, b\",\"say \"\"x\"\".par\",s.drr,0.25,2\n");
}

TEST_F(DesignFileTest, EveryMethodsDesignReadsBackAsWritten)
{
    TSampleSettings sobol = StudySettings("sobol", {"a=-3.14159:3.14159", "b=1e-3:10:log"}, 8);
    sobol.SecondOrder = true;
    TSampleSettings morris = StudySettings("morris", {"a=0:1", "b=2:3", "c=0.5:5:log"}, 4, 6);
    morris.Candidates = 9;
    // The largest unsigned 64-bit number: a reader that went through a double or a signed integer
    // would not give it back.
    morris.Seed = 18446744073709551615ull;
    TSampleSettings lhs = StudySettings("lhs", {"x=0:1"}, 7);
    lhs.Seed = 3;
    const TSampleSettings cases[] = {
        StudySettings("mc", {"a=0.1:0.7", "b=1:1e6:log"}, 25),
        lhs,
        StudySettings("grid", {"a=1,2,3", "b=0:1"}, 0, 4),
        sobol,
        morris,
    };
    for (const TSampleSettings& s : cases) {
        // Each method is tried with and without sites, since a design without them has to read
        // back without them too.
        for (const bool withSites : {false, true}) {
            const std::vector<TSite> sites =
                withSites ? std::vector<TSite>{{"s1", "one.par", "one.drr"}, {"s2", "two.par", "two.drr"}}
                          : std::vector<TSite>{};
            const TDesign design = MakeDesign(s, sites);
            WriteDesign(dir.File("design.csv"), design);
            // Whole designs are compared, so a setting lost from the comment lines fails as surely
            // as a changed value. Each pass overwrites the file of the one before.
            EXPECT_EQ(ReadDesign(dir.File("design.csv")), design) << s.Method->Name;
        }
    }
}

TEST_F(DesignFileTest, AHandWrittenDesignHasNoSettingsAndMayGiveFilesPerRun)
{
    // The columns stand in an order of their own, the lines end in CR LF, one line is blank and
    // the last run names no parameter file. All of this is allowed.
    const TDesign design = ReadDesign(Write("d.csv", "drr,run,a,par\r\nx.drr,3,1.5,x.par\r\n\r\ny.drr,1,-2e-3,\r\n"));
    EXPECT_FALSE(design.Settings);
    EXPECT_EQ(design.Names, std::vector<std::string>{"a"});
    EXPECT_TRUE(design.HasParFile);
    EXPECT_TRUE(design.HasDriverFile);
    EXPECT_FALSE(design.HasSite);
    ASSERT_EQ(design.Runs.size(), 2u);
    // The fields are run, site, par, drr and values. Runs keep the order of the file, here 3
    // before 1, and are not sorted by number.
    EXPECT_EQ(design.Runs[0], (TDesignRun{3, "", "x.par", "x.drr", {1.5}}));
    EXPECT_EQ(design.Runs[1], (TDesignRun{1, "", "", "y.drr", {-0.002}}));
}

TEST_F(DesignFileTest, BadDesignFilesNameTheLineAndColumnOfTheFault)
{
    const std::string settings = "# method: mc\n# n: 2\n# parameters: 1\n# seed: 1\n# param: a=0:1\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", ": no header line."},
        {"# only a comment\n", ": no header line."},
        {"a,b\n1,2\n", ", line 1: no 'run' column."},
        {"run,a\n", ", line 1: no run below the header."},
        {"run,a,a\n1,2,3\n", ", line 1, column 3 (a): the column name appears twice."},
        {"run,a b\n1,2\n", ", line 1, column 2 (a b): 'a b' is not a usable name: no blanks, commas, quotes, '=', ':' or '#'."},
        {"run,a\n1,2\n2,3,4\n", ", line 3: 3 fields where the header has 2."},
        {"run,a\n1,\"2\n", ", line 2: a quote is not closed."},
        {"run,a\n1,x\n", ", line 2, column 2 (a): 'x' is not a valid floating point value."},
        {"run,a\n1,\n", ", line 2, column 2 (a): no value."},
        {"run,a\n1,1e999\n", ", line 2, column 2 (a): '1e999' is not a valid floating point value."},
        {"run,a\n0,1\n", ", line 2, column 1 (run): '0' is not a run number (a whole number from 1 on)."},
        {"run,a\n1.5,1\n", ", line 2, column 1 (run): '1.5' is not a run number (a whole number from 1 on)."},
        {"run,a\n1,1\n\n1,2\n", ", line 4, column 1 (run): run 1 appears twice."},
        {"# method: sobel\nrun,a\n1,1\n", ", line 1: unknown method 'sobel'."},
        {"# method: mc\n# n: many\nrun,a\n1,1\n", ", line 2: n: 'many' is not a whole number of at least 1."},
        {"# method: sobol\n# second-order: maybe\nrun,a\n1,1\n", ", line 2: second-order: 'yes' or 'no', not 'maybe'."},
        {"# method: mc\n# param: a=1:0\nrun,a\n1,1\n", ", line 2: a: LOW must be less than HIGH."},
        {"# method: mc\n# n: 2\n# param: a=0:1\nrun,a\n1,1\n", ", line 3: the settings lack the 'parameters' line."},
        {"# method: mc\n# n: 2\n# parameters: 2\n# param: a=0:1\nrun,a\n1,1\n",
         ", line 4: the settings list 1 param lines for 2 parameters."},
        {"# method: mc\n# parameters: 1\n# param: a=0:1\nrun,a\n1,1\n",
         ", line 3: the settings do not make a design: --n: mc needs at least 1."},
        {settings + "run,b\n1,1\n", ", line 6: the parameter columns differ from the param lines above them."},
    };
    for (const auto& c : cases) {
        const std::string file = Write("bad.csv", c.text);
        EXPECT_EQ(StudyErrorOf([&] { ReadDesign(file); }), file + c.message) << c.text;
    }
    // A file that can't be opened has no line to name, so the reason follows the path directly.
    EXPECT_EQ(StudyErrorOf([&] { ReadDesign(dir.File("none.csv")); }), dir.File("none.csv") + ": File not found");
}

TEST_F(DesignFileTest, SiteTables)
{
    // The columns may come in any order, and a quoted comma stays inside its field. The rows keep
    // the order of the file.
    EXPECT_EQ(ReadSites(Write("sites.csv", "drr,site,par\nw.drr,west,\"w,1.par\"\ne.drr,east,e.par\n")),
              (std::vector<TSite>{{"west", "w,1.par", "w.drr"}, {"east", "e.par", "e.drr"}}));
    // Unlike a design, where a run may leave its parameter file empty, a site table needs a value
    // in each column.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"site,par\nw,w.par\n", ", line 1: a site table needs the columns site, par and drr."},
        {"site,par,drr,x\nw,w.par,w.drr,1\n", ", line 1: unknown column 'x'; a site table has site, par and drr."},
        {"site,par,drr\n", ", line 1: no site listed."},
        {"site,par,drr\nw,,w.drr\n", ", line 2, column 2 (par): no value."},
        {"site,par,drr\nw,a.par,a.drr\nw,b.par,b.drr\n", ", line 3, column 1 (site): site 'w' is listed twice."},
    };
    for (const auto& c : cases) {
        const std::string file = Write("bad.csv", c.text);
        EXPECT_EQ(StudyErrorOf([&] { ReadSites(file); }), file + c.message) << c.text;
    }
}

TEST_F(DesignFileTest, ResultsKeepStatusMessageAndMissingValues)
{
    const TResults results = ReadResults(Write("r.csv", "run,status,message,seconds,ET,Q\n"
                                                        "2,ok,,0.5,412.5,-1e-3\n"
                                                        "1,error,\"Step size too small, halved\",0.07,,nan\n"
                                                        "3,timeout,,60,NaN,7\n"));
    // The four fixed columns are not metrics; the names begin after them.
    EXPECT_EQ(results.MetricNames, (std::vector<std::string>{"ET", "Q"}));
    ASSERT_EQ(results.Runs.size(), 3u);
    EXPECT_EQ(results.Runs[0].Run, 2);
    EXPECT_EQ(results.Runs[0].Status, TRunStatus::Ok);
    EXPECT_EQ(results.Runs[0].Seconds, 0.5);
    EXPECT_EQ(results.Runs[0].Metrics, (std::vector<std::optional<double>>{412.5, -0.001}));
    EXPECT_EQ(results.Runs[1].Status, TRunStatus::Error);
    EXPECT_EQ(results.Runs[1].Message, "Step size too small, halved");
    // An empty field and a nan both read as a missing value, in this row and, as NaN, in the next.
    // A missing metric is not an error in the file.
    EXPECT_EQ(results.Runs[1].Metrics, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(results.Runs[2].Status, TRunStatus::Timeout);
    EXPECT_EQ(results.Runs[2].Metrics, (std::vector<std::optional<double>>{std::nullopt, 7.0}));
}

TEST_F(DesignFileTest, OneDialectForEveryFile)
{
    // A spreadsheet's byte-order mark is skipped, NA is missing in any letter case.
    const TResults results = ReadResults(Write("bom.csv", "\xEF\xBB\xBFrun,status,message,seconds,ET\n1,ok,,1,NA\n2,ok,,1,na\n"));
    // The mark stands directly before "run". Were it taken as part of the name, the file would be
    // refused for its first column.
    EXPECT_EQ(results.MetricNames, (std::vector<std::string>{"ET"}));
    EXPECT_EQ(results.Runs[0].Metrics, (std::vector<std::optional<double>>{std::nullopt}));
    EXPECT_EQ(results.Runs[1].Metrics, (std::vector<std::optional<double>>{std::nullopt}));

    // What is written reads back to the same rows and writes again to the same bytes: no number that
    // is not finite, no message over two lines.
    TRunResult odd;
    odd.Run = 7;
    odd.Status = TRunStatus::Error;
    odd.Message = "first line\r\nsecond, \"quoted\" line";
    odd.Seconds = 0.25;
    // Infinity and NaN can't be written and become missing. 1e-300 is tiny but finite, so it must
    // survive and not turn into 0.
    odd.Metrics = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-300, std::nullopt};
    TRunResult plain;
    plain.Run = 8;
    plain.Metrics = {1.0 / 3, -2.5, 0.0, 42.0};
    // The comma in the name "b,c" makes the header need quoting as well as the message.
    const std::string text = ResultsText({"a", "b,c", "d", "e"}, {odd, plain});
    // One header and two rows: the line break within the message may not add a fourth line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    const TResults back = ParseResults(text, "results");
    ASSERT_EQ(back.Runs.size(), 2u);
    // The carriage return and the newline each become a blank, hence the two blanks; the comma and
    // the quotes are kept.
    EXPECT_EQ(back.Runs[0].Message, "first line  second, \"quoted\" line");
    EXPECT_EQ(back.Runs[0].Metrics, (std::vector<std::optional<double>>{std::nullopt, std::nullopt, 1e-300, std::nullopt}));
    EXPECT_EQ(back.Runs[1].Metrics, plain.Metrics);
    // ResultsText takes runs that may be absent, so the rows read back are wrapped first. The
    // second text equals the first because what can't be written was already replaced the first
    // time.
    std::vector<std::optional<TRunResult>> again(back.Runs.begin(), back.Runs.end());
    EXPECT_EQ(ResultsText(back.MetricNames, again), text);
}

TEST_F(DesignFileTest, BadResultsFilesNameTheLineAndColumnOfTheFault)
{
    const std::string header = "run,status,message,seconds,ET\n";
    // A nan is accepted as missing, but inf is refused as a number. Seconds may be neither empty
    // nor negative, whereas a metric may be empty.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"run,status,seconds,ET\n", ", line 1: a results file begins with the columns run,status,message,seconds."},
        {"run,status,message,seconds\n", ", line 1: no metric column after run,status,message,seconds."},
        {"run,status,message,seconds,ET,ET\n", ", line 1, column 6 (ET): the column name appears twice."},
        {"run,status,message,seconds,\n", ", line 1, column 5 (): a metric needs a name."},
        {header + "1,fine,,1,2\n", ", line 2, column 2 (status): 'fine' is not a status (ok, error or timeout)."},
        {header + "1,ok,,-1,2\n", ", line 2, column 4 (seconds): a run takes no negative time."},
        {header + "1,ok,,,2\n", ", line 2, column 4 (seconds): no value."},
        {header + "1,ok,,1,2x\n", ", line 2, column 5 (ET): '2x' is not a valid floating point value."},
        {header + "1,ok,,1,inf\n", ", line 2, column 5 (ET): 'inf' is not a valid floating point value."},
        {header + "x,ok,,1,2\n", ", line 2, column 1 (run): 'x' is not a run number (a whole number from 1 on)."},
        {header + "1,ok,,1,2\n1,ok,,1,2\n", ", line 3, column 1 (run): run 1 appears twice."},
        {header + "1,ok,,1\n", ", line 2: 4 fields where the header has 5."},
    };
    for (const auto& c : cases) {
        const std::string file = Write("bad.csv", c.text);
        // The text of the case is printed with a failure, since the file is overwritten by the
        // next case.
        EXPECT_EQ(StudyErrorOf([&] { ReadResults(file); }), file + c.message) << c.text;
    }
}

TEST_F(DesignFileTest, AFailedWriteNamesTheFileAndLeavesNothingBehind)
{
    // A directory that already has the target's name makes the write fail whatever the user's
    // rights are.
    std::filesystem::create_directory(dir.File("design.csv"));
    const TDesign design = MakeDesign(StudySettings("mc", {"a=0:1"}, 3), {});
    const std::string message = StudyErrorOf([&] { WriteDesign(dir.File("design.csv"), design); });
    // Searching backwards from position 0 tests whether the message starts with the path. The
    // reason after it comes from the system and is left open.
    EXPECT_EQ(message.rfind(dir.File("design.csv") + ": ", 0), 0u) << message;
    // The directory made above must be the sole entry left: a partly written or temporary file
    // would show up here.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"design.csv"});
}

}  // namespace
