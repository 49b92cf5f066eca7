// The study program, run as the user runs it.
#include "engine/core/numtext.h"
#include "engine/studies/design.h"
#include "engine/studies/results.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The single quotes make the shell take spaces, '*' and '#' in a path literally. The text itself
// may not hold a single quote, which would end the quoting early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
// Within one test the helpers share the folder: what one Run writes, the next can read.
class ModelSweepTest : public ::testing::Test {
protected:
    struct Result {
        // -1 stands for a command that did not end by an exit, so it can't be mistaken for one of
        // the program's own codes 0, 1 and 2.
        int exitCode;
        std::string out;
        std::string err;
    };

    // The arguments go to the shell as they are and are split at spaces, so a caller must pass
    // each path through Quoted or File. Both output streams land in files of the test's folder,
    // overwritten by the next Run; a test that lists the folder has to expect "stdout" and
    // "stderr" there. Input comes from /dev/null, so the program can't wait for a terminal.
    Result Run(const std::string& arguments)
    {
        const std::string command = Quoted(MODELSWEEP) + " " + arguments + " >" + Quoted(dir.File("stdout")) +
                                    " 2>" + Quoted(dir.File("stderr")) + " </dev/null";
        // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only
        // where WIFEXITED holds.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir.File("stdout")), FileText(dir.File("stderr"))};
    }

    // Results of every run of the design: metric "sum" = a + 2 b, metric "flat" constant.
    std::string WriteResults(const std::string& designFile)
    {
        // The columns up to seconds are the fixed start of a results file; the metrics follow. The
        // values come from a known formula, so the tests can work out the expected indices by
        // hand.
        std::string text = "run,status,message,seconds,sum,flat\n";
        // Reads the first two parameter values of each run, so the design needs at least two
        // parameters. With a = 0.5 and b = 0.25 run 1 becomes "1,ok,,0.1,1,3".
        for (const TDesignRun& run : ReadDesign(designFile).Runs)
            text += std::to_string(run.Run) + ",ok,,0.1," + FormatShortest(run.Values[0] + 2 * run.Values[1]) + ",3\n";
        // The name is fixed: a second call in the same test replaces the results of the first. The
        // returned path is unquoted and needs Quoted before it goes on a command line.
        WriteFileText(dir.File("results.csv"), text);
        return dir.File("results.csv");
    }

    // For command lines. Calls made from C++, such as FileText or ReadResults, take the plain path
    // of dir.File instead, since quotes would become part of the name.
    std::string File(const std::string& name) { return Quoted(dir.File(name)); }

    // A design as another tool writes it: without the '#' lines that tell how it was made.
    void WriteWithoutItsLines(const std::string& design, const std::string& plain)
    {
        // The remaining lines are copied unchanged and in order, so the plain file holds the same
        // runs as the design and differs from it in nothing but the missing lines.
        std::string text;
        std::istringstream lines(FileText(dir.File(design)));
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("#"))
                text += line + "\n";
        WriteFileText(dir.File(plain), text);
    }

    // modelsweep run over the example site.
    Result RunDesign(const std::string& design, const std::string& arguments)
    {
        // The design is a name inside the test's folder and is quoted here, while the further
        // arguments must come already quoted. --quiet keeps progress off stderr, which lets the
        // tests compare the whole of stderr with one expected message.
        return Run("run " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " + File(design) + " --quiet " +
                   arguments);
    }

    // The lines of a results file, its runs without the seconds, which no two runs share.
    std::vector<std::string> ResultLines(const std::string& name, bool withHeader = true)
    {
        // Timings differ between two runs of the same batch, so a byte comparison of two results
        // files would fail. With that one field emptied, equal vectors mean equal runs, statuses,
        // messages and metrics in the same order.
        std::istringstream text(FileText(dir.File(name)));
        std::vector<std::string> lines;
        std::string header;
        std::getline(text, header);
        // The header is read in either case, so it can't be taken for a run. Leaving it out lets
        // the lines of a second slice be appended to those of a first.
        if (withHeader)
            lines.push_back(header);
        for (std::string line; std::getline(text, line);) {
            // After three commas the index stands at the start of the seconds. In "1,ok,,0.1,250"
            // it moves 2, 5, 6, and the line becomes "1,ok,,,250".
            std::size_t seconds = 0;
            for (int comma = 0; comma < 3; ++comma)
                seconds = line.find(',', seconds) + 1;
            // The second part starts at the comma that ends the seconds, so a file needs at least
            // one metric column; without that comma substr would throw. A message with a comma in
            // it would shift the count and cut another field.
            lines.push_back(line.substr(0, seconds) + line.substr(line.find(',', seconds)));
        }
        return lines;
    }

    // The helpers and the tests name their files relative to this folder.
    TempDir dir;
};

TEST_F(ModelSweepTest, SampleWritesADesignThatAnalyzeReadsBack)
{
    // A Sobol design with second order takes n * (2k + 2) runs: 64 * (2 * 2 + 2) = 384 for the two
    // parameters. Without --second-order it would be n * (k + 2) = 256.
    Result r = Run("sample --method sobol --param a=0:1 --param b=0:1 --n 64 --second-order -o " + File("d.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "384 runs written to " + dir.File("d.csv") + "\n");
    const std::string results = WriteResults(dir.File("d.csv"));

    // Naming the metric leaves out "flat", which has no variance and would turn the exit code into
    // 1.
    r = Run("analyze " + File("d.csv") + " " + Quoted(results) + " --metric sum --bootstrap 50 -o " +
            File("indices.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sum: 64 blocks analysed, 0 left out for failed or missing runs");
    EXPECT_NE(r.out.find("\n  name      S1  S1_conf"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  name_1  name_2"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Analysing sum (1 of 1)\n");

    const std::string indices = FileText(dir.File("indices.csv"));
    EXPECT_EQ(indices.substr(0, indices.find('\n')), "metric,name,S1,S1_conf,ST,ST_conf");
    // The header and one row for each of the two parameters.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), '\n'), 3);
    // a + 2b: variance shares 1/5 and 4/5, no interaction
    const std::size_t b = indices.find("\nsum,b,");
    // Checked before b is used: with npos, b + 7 would wrap round to a small index and the next
    // check would read some other part of the file.
    ASSERT_NE(b, std::string::npos) << indices;
    // "\nsum,b," is 7 characters long, so b + 7 is where the S1 value starts, and it ends before
    // the next comma. The tolerance leaves room for the sampling error of 64 blocks.
    EXPECT_NEAR(StrToFloat(indices.substr(b + 7, indices.find(',', b + 7) - b - 7)), 0.8, 0.05);
    // The second-order table goes to a file of its own, named by putting "_S2" before the
    // extension of the -o file.
    const std::string secondOrder = FileText(dir.File("indices_S2.csv"));
    EXPECT_EQ(secondOrder.substr(0, secondOrder.find('\n')), "metric,name_1,name_2,S2,S2_conf");
    // The last match of the pair's row sits at the newline that ends the header. So the row
    // follows the header directly, and the pair a, b is not listed again further down.
    EXPECT_EQ(secondOrder.rfind("\nsum,a,b,", secondOrder.size()), secondOrder.find('\n'));

    // The results in two slices give the same indices.
    const std::string text = FileText(results);
    // Starts at the end of the header and moves on by one row in each of the 200 steps, so it ends
    // at the newline after run 200. The cut therefore falls between two rows and not inside one.
    std::size_t middle = text.find('\n');
    for (int line = 0; line < 200; ++line)
        middle = text.find('\n', middle + 1);
    WriteFileText(dir.File("first.csv"), text.substr(0, middle + 1));
    // Each slice must be a results file in its own right, so the header is copied in front of runs
    // 201 to 384.
    WriteFileText(dir.File("second.csv"), text.substr(0, text.find('\n') + 1) + text.substr(middle + 1));
    // The later slice is given first, so rows have to be matched to the design by run number and
    // not by their position in the files.
    r = Run("analyze " + File("d.csv") + " " + File("second.csv") + " " + File("first.csv") +
            " --metric sum --bootstrap 50 -o " + File("sliced.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The comparison is of the whole text, confidence columns included, so the bootstrap has to
    // draw the same resamples each time it is started.
    EXPECT_EQ(FileText(dir.File("sliced.csv")), indices);

    // The same design as another tool writes it, without '#' lines: its making given as options.
    WriteWithoutItsLines("d.csv", "plain.csv");
    // Guessing a method could give wrong indices without a sign, so the missing information is an
    // error that names the option to give.
    r = Run("analyze " + File("plain.csv") + " " + Quoted(results) + " --metric sum --bootstrap 50");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no '# method:' line tells how the design was made: give --method sobol"), std::string::npos);
    // --method and --second-order together replace what the '#' lines said; both are needed to
    // find the blocks in the rows.
    r = Run("analyze " + File("plain.csv") + " " + Quoted(results) +
            " --method sobol --second-order --metric sum --bootstrap 50 -o " + File("plain-indices.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileText(dir.File("plain-indices.csv")), indices);
    // Without --second-order a block of two parameters has 4 rows instead of 6. As 384 is a
    // multiple of both, the row count can't show the mistake, and the program has to find it in
    // the values of the rows.
    r = Run("analyze " + File("plain.csv") + " " + Quoted(results) + " --method sobol --metric sum");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("do not follow the Saltelli layout"), std::string::npos) << r.err;
}

TEST_F(ModelSweepTest, AMorrisDesignWithoutItsLinesIsAnalysedWithItsRangesGiven)
{
    // Parameter b gets a range other than 0 to 1, so an analysis that ignored the ranges would
    // give other numbers for it.
    ASSERT_EQ(Run("sample --method morris --param a=0:1 --param b=0:4 --n 6 --seed 2 -o " + File("d.csv")).exitCode, 0);
    const std::string results = WriteResults(dir.File("d.csv"));
    // This analysis reads the method and ranges from the design's own '#' lines and serves as the
    // reference for the one made from options.
    ASSERT_EQ(Run("analyze " + File("d.csv") + " " + Quoted(results) + " --bootstrap 20 -o " + File("i.csv")).exitCode, 0);
    WriteWithoutItsLines("d.csv", "plain.csv");
    const std::string analyze = "analyze " + File("plain.csv") + " " + Quoted(results) + " --bootstrap 20 --method morris";
    // Morris effects are scaled by the parameter's range, and the values of a few trajectories
    // need not show how far that range goes. The options must repeat the ranges used for sampling.
    // --levels 4 stands for the setting that the sample command left at its default.
    Result r = Run(analyze + " --levels 4 --param a=0:1 --param b=0:4 -o " + File("p.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FileText(dir.File("p.csv")), FileText(dir.File("i.csv")));
    // The levels alone don't suffice: without ranges the command is refused instead of taking them
    // from the smallest and largest values in the columns.
    r = Run(analyze + " --levels 4");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--param: give NAME=LOW:HIGH for each column"), std::string::npos) << r.err;
}

TEST_F(ModelSweepTest, MorrisOverSitesIsAnalysedPerSite)
{
    // The files named here don't exist, and sample and analyze pass without them: both carry the
    // names along as text.
    WriteFileText(dir.File("sites.csv"), "site,par,drr\nwest,w.par,w.drr\neast,e.par,e.drr\n");
    // A Morris trajectory has one run more than there are parameters, so 5 trajectories of 2
    // parameters take 15 runs. The two sites together make 30.
    Result r = Run("sample --method morris --param a=0:1 --param b=0:4 --n 5 --levels 2 --seed 3 --sites " + File("sites.csv") +
                   " -o " + File("d.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "30 runs written to " + dir.File("d.csv") + "\n");
    const std::string design = FileText(dir.File("d.csv"));
    EXPECT_NE(design.find("# levels: 2\n# seed: 3\n"), std::string::npos) << design;
    // The site columns stand between the run number and the parameters. WriteResults still finds a
    // and b as the first two values, because the site columns are not counted among them.
    EXPECT_NE(design.find("\nrun,site,par,drr,a,b\n1,west,w.par,w.drr,"), std::string::npos) << design;
    // Run numbers go on from one site to the next: west has runs 1 to 15, so east begins at 16.
    EXPECT_NE(design.find("\n16,east,e.par,e.drr,"), std::string::npos) << design;

    r = Run("analyze " + File("d.csv") + " " + Quoted(WriteResults(dir.File("d.csv"))) + " --metric sum -o " +
            File("m.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Effects are per full range: a gives 1 * 1 = 1 and b gives 2 * 4 = 8. The metric is linear,
    // so each trajectory finds the same effect and sigma and the confidence are 0. With 2 levels a
    // step crosses the whole range, the values are just 0 or 1 and 0 or 4, and the arithmetic is
    // exact enough to compare as text.
    EXPECT_EQ(FileText(dir.File("m.csv")), "metric,site,name,mu,mu_star,sigma,mu_star_conf\n"
                                           "sum,west,a,1,1,0,0\n"
                                           "sum,west,b,8,8,0,0\n"
                                           "sum,east,a,1,1,0,0\n"
                                           "sum,east,b,8,8,0,0\n");
    EXPECT_NE(r.out.find("sum at site east: 5 trajectories analysed"), std::string::npos) << r.out;
}

TEST_F(ModelSweepTest, AMetricWithoutIndicesExitsOneAfterTheOthers)
{
    ASSERT_EQ(Run("sample --method sobol --param a=0:1 --param b=0:1 --n 16 -o " + File("d.csv")).exitCode, 0);
    // No --metric is given, so both "sum" and the constant "flat" are analysed.
    const Result r = Run("analyze " + File("d.csv") + " " + Quoted(WriteResults(dir.File("d.csv"))) +
                         " --bootstrap 20 -o " + File("i.csv"));
    // Exit code 1 means that the work was done but part of it gave no result. Code 2 is kept for
    // input or usage that is refused, so a script can tell the two apart.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("flat: no indices: the output does not vary: no indices.\n"), std::string::npos) << r.err;
    // The runs of "flat" did succeed, so its blocks count as analysed. It is the zero variance
    // that leaves nothing to divide by.
    EXPECT_NE(r.out.find("flat: 16 blocks analysed"), std::string::npos) << r.out;
    const std::string indices = FileText(dir.File("i.csv"));
    // The header and the two rows of "sum". The failing metric adds no empty rows and doesn't keep
    // the file from being written.
    EXPECT_EQ(std::count(indices.begin(), indices.end(), '\n'), 3) << indices;
}

TEST_F(ModelSweepTest, RunGivesTheSameResultsOnAnyJobsAndInSlices)
{
    // The five rows differ in both columns, so a row that ended up in the wrong place would show
    // in the comparisons.
    WriteFileText(dir.File("d.csv"), "run,kW,SW\n1,0.3,240\n2,0.5,260\n3,0.2,200\n4,0.4,300\n5,0.35,250\n");
    // Three kinds of metric in one batch: over the whole run, over a window of times, and of a
    // rate. The same string goes to each batch, since the files can be compared only if they have
    // the same columns.
    const std::string settings = " --stop 60 --metric SW:mean --metric ET:sum@10:40 --metric dSWdt:min";
    Result r = RunDesign("d.csv", settings + " --jobs 1 -o " + File("one.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Two jobs can finish runs out of order, yet the file must list them in the order of the
    // design.
    ASSERT_EQ(RunDesign("d.csv", settings + " --jobs 2 -o " + File("two.csv")).exitCode, 0);
    // Both ends of --rows count: 1:2 and 3:5 together cover the five rows with no overlap.
    ASSERT_EQ(RunDesign("d.csv", settings + " --rows 1:2 -o " + File("a.csv")).exitCode, 0);
    ASSERT_EQ(RunDesign("d.csv", settings + " --rows 3:5 --jobs 2 -o " + File("b.csv")).exitCode, 0);

    const std::vector<std::string> whole = ResultLines("one.csv");
    ASSERT_EQ(whole.size(), 6u);
    EXPECT_EQ(whole[0], "run,status,message,seconds,SW:mean,ET:sum@10:40,dSWdt:min");
    EXPECT_EQ(ResultLines("two.csv"), whole);
    // The slices are joined by hand first. This shows that each is right by itself, before merge
    // is tested on them.
    std::vector<std::string> slices = ResultLines("a.csv");
    for (const std::string& line : ResultLines("b.csv", false))
        slices.push_back(line);
    EXPECT_EQ(slices, whole);

    // merge joins slices in any order; a run in two slices is kept once, a gap is named.
    r = Run("merge " + File("b.csv") + " " + File("a.csv") + " " + File("two.csv") + " --design " + File("d.csv") +
            " -o " + File("merged.csv"));
    // Slices a and b hold all five runs between them and two.csv holds them again, so runs 1 to 5
    // each occur twice. The copies have different seconds, which merge doesn't count as a
    // difference.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Runs in more than one file, kept once: 1-5.\n");
    EXPECT_EQ(ResultLines("merged.csv"), whole);
    // Without --design merge couldn't know that runs 3 to 5 exist. A gap is an incomplete result
    // and gives code 1, not 2.
    r = Run("merge " + File("a.csv") + " -o " + File("part.csv") + " --design " + File("d.csv"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Missing runs: 3-5.\n");
    // The header is the same as in a.csv, so the files fit together and the conflict lies in the
    // metric values of run 1 alone.
    WriteFileText(dir.File("other.csv"), "run,status,message,seconds,SW:mean,ET:sum@10:40,dSWdt:min\n1,ok,,1,1,2,3\n");
    r = Run("merge " + File("a.csv") + " " + File("other.csv") + " -o " + File("bad.csv"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, dir.File("other.csv") + ": run 1 differs from its row in " + dir.File("a.csv") + ".\n");
    // Two different results for one run leave no right choice, so nothing is written.
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.csv")));

    // The checks so far compared text with text. Reading the file makes sure that the shared
    // content is real: five good runs with a value for each metric.
    const TResults results = ReadResults(dir.File("one.csv"));
    ASSERT_EQ(results.Runs.size(), 5u);
    for (std::size_t i = 0; i < results.Runs.size(); ++i) {
        EXPECT_EQ(results.Runs[i].Run, static_cast<long>(i + 1));
        EXPECT_EQ(results.Runs[i].Status, TRunStatus::Ok);
        ASSERT_EQ(results.Runs[i].Metrics.size(), 3u);
        EXPECT_TRUE(results.Runs[i].Metrics[0] && results.Runs[i].Metrics[1] && results.Runs[i].Metrics[2]);
    }
    // Runs 1 and 2 have different values in the design. Equal means would show that the columns
    // never reached the model, which the comparisons above could not reveal.
    EXPECT_NE(results.Runs[0].Metrics[0], results.Runs[1].Metrics[0]);
}

TEST_F(ModelSweepTest, ARunIsTheRunModelrunMakesWithTheSameOverrides)
{
    // The numbers start at 7, so a kept output named by its position in the design instead of its
    // run number would not be found.
    WriteFileText(dir.File("d.csv"), "run,kW,SW\n7,0.3,240\n8,0.5,260\n");
    // Both programs get this same string. Any difference in their outputs then comes from how they
    // apply the row's values.
    const std::string settings = " --stop 200 --hold SP";
    Result r = RunDesign("d.csv", settings + " --observed " + Quoted(EXAMPLE_OBSERVATIONS) +
                                      " --metric SW:final --keep-outputs " + File("outs") + " -o " + File("r.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The --set values are those of run 8, the second row of the design.
    const std::string modelrun = Quoted(MODELRUN) + " " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " +
                                 File("m.out") + settings + " --set kW=0.5 --set SW=260 --observed " +
                                 Quoted(EXAMPLE_OBSERVATIONS) + " --fit-csv " + File("fit.csv") + " >/dev/null";
    // ASSERT stops the test here on failure, as the files read below would not exist.
    ASSERT_EQ(std::system(modelrun.c_str()), 0);
    EXPECT_EQ(FileText(dir.File("outs/run-8.out")), FileText(dir.File("m.out")));

    // modelrun's fit statistics come from the output file's printed digits.
    const TResults results = ReadResults(dir.File("r.csv"));
    ASSERT_EQ(results.Runs.size(), 2u);
    std::istringstream fit(FileText(dir.File("fit.csv")));
    std::string header;
    std::getline(fit, header);
    // The loop below builds metric names from these headings, so their order and spelling are
    // checked first.
    EXPECT_EQ(header, "symbol,n,NSE,KGE,KGE',RMSE,MAE,PBIAS,R2");
    // Counts the comparisons made. Without it an empty fit file would skip the loop and let the
    // test pass.
    int compared = 0;
    for (std::string line; std::getline(fit, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        // std::getline yields no last cell when a row ends with a comma. An empty R2 would leave 8
        // cells and drop out of the comparison, so the row is filled up to the 9 columns.
        cells.resize(9);
        std::istringstream names(header);
        std::vector<std::string> statistics;
        for (std::string name; std::getline(names, name, ',');)
            statistics.push_back(name);
        // Columns 0 and 1 are the symbol and the number of observations; the statistics begin at
        // 2.
        for (std::size_t k = 2; k < cells.size(); ++k) {
            // modelsweep names a fit metric by statistic and symbol, such as "NSE:SW".
            const std::string metric = statistics[k] + ":" + cells[0];
            const auto column = std::find(results.MetricNames.begin(), results.MetricNames.end(), metric);
            ASSERT_NE(column, results.MetricNames.end()) << metric;
            // Index 1 is run 8, the one that modelrun repeated.
            const auto& value = results.Runs[1].Metrics[static_cast<std::size_t>(column - results.MetricNames.begin())];
            // A statistic that can't be computed is an empty cell in one file and a metric without
            // a value in the other; the two programs must agree on which those are.
            ASSERT_EQ(value.has_value(), !cells[k].empty()) << metric;
            if (value) {
                // The tolerance is relative for large values and absolute near zero: 1e-9 for a
                // value of 0, about 1e-7 for a value of 100.
                EXPECT_NEAR(*value, StrToFloat(cells[k]), 1e-9 * (1 + std::fabs(*value))) << metric;
            }
            ++compared;
        }
    }
    // Seven statistics for each of two observed symbols.
    EXPECT_EQ(compared, 14);
}

TEST_F(ModelSweepTest, FailedAndTimedOutRowsAreReportedAndTheOthersRun)
{
    // The row that fails stands in the middle, so the checks also show that the batch goes on
    // after it.
    WriteFileText(dir.File("d.csv"), "run,WW,WF\n1,80,300\n2,200,200\n3,90,310\n");
    Result r = RunDesign("d.csv", "--stop 30 --metric SW:mean -o " + File("r.csv"));
    // One failed row among good ones is not a failure of the batch. The code stays 0 and the note
    // on stderr points to the file.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "1 of 3 runs failed; see the status and message columns of " + dir.File("r.csv") + ".\n");
    TResults results = ReadResults(dir.File("r.csv"));
    ASSERT_EQ(results.Runs.size(), 3u);
    EXPECT_EQ(results.Runs[0].Status, TRunStatus::Ok);
    EXPECT_EQ(results.Runs[1].Status, TRunStatus::Error);
    EXPECT_FALSE(results.Runs[1].Message.empty());
    // A failed run keeps its row, with an empty metric cell instead of a number that could be
    // taken for a result.
    EXPECT_FALSE(results.Runs[1].Metrics[0]);
    EXPECT_EQ(results.Runs[2].Status, TRunStatus::Ok);
    EXPECT_TRUE(results.Runs[2].Metrics[0]);

    // Rows that all fail alike are the batch's failure.
    r = RunDesign("d.csv", "--stop 30 --metric SW:mean --rows 2:2 -o " + File("e.csv"));
    EXPECT_EQ(r.exitCode, 1);
    // Compares from the last "Every run failed: " to the end, so other text may stand before it.
    // The reason must be the same message that the table gave for run 2 in the full batch. If the
    // phrase is missing, substr throws and the test fails.
    EXPECT_EQ(r.err.substr(r.err.rfind("Every run failed: ")), "Every run failed: " + results.Runs[1].Message + "\n");

    // A limit of one microsecond against 3000 time steps can't be kept, so the timeout doesn't
    // depend on the speed of the machine.
    r = RunDesign("d.csv", "--stop 3000 --metric SW:mean --time-limit 0.000001 --rows 3:3 -o " + File("t.csv"));
    // Here too the one selected row gave no result, but a timeout leaves the code at 0, unlike the
    // error of row 2 above.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("1 of 1 runs failed"), std::string::npos) << r.err;
    results = ReadResults(dir.File("t.csv"));
    ASSERT_EQ(results.Runs.size(), 1u);
    // The run keeps its number from the design, though it is the first and only row of this slice.
    EXPECT_EQ(results.Runs[0].Run, 3);
    EXPECT_EQ(results.Runs[0].Status, TRunStatus::Timeout);
    EXPECT_EQ(results.Runs[0].Message, "The run took longer than 1E-6 s.");
}

TEST_F(ModelSweepTest, ABatchEndedAnyWayResumesToTheSameResults)
{
    std::string design = "run,kW,SW\n";
    // kW goes from 0.205 to 0.8 and SW from 201 to 320. No two rows are alike, so a run that was
    // lost, doubled or put in another's place after resuming would show.
    for (int run = 1; run <= 120; ++run)
        design += std::to_string(run) + "," + FormatShortest(0.2 + 0.005 * run) + "," + std::to_string(200 + run) + "\n";
    WriteFileText(dir.File("d.csv"), design);
    // -o is left out because it differs from batch to batch. The rest must be the same for the
    // reference, the batch that is ended and the one that resumes.
    const std::string batch = "run " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " + File("d.csv") +
                              " --stop 1500 --metric SW:mean --metric ET:sum --jobs 2 --quiet";
    // An undisturbed batch gives the reference. It is run to the end first, as all six cases below
    // are compared with it.
    ASSERT_EQ(Run(batch + " -o " + File("whole.csv")).exitCode, 0);
    const std::vector<std::string> whole = ResultLines("whole.csv");
    ASSERT_EQ(whole.size(), 121u);

    // Ended by kill -9 and by SIGTERM at a few points each; then resumed, keeping outputs on the way.
    // In the foreground timeout waits for the program it ended: without it, kill -9 takes timeout's
    // own process group, timeout with it, and the program may still hold its journal for a moment.
    for (const char* signal : {"KILL", "TERM"}) {
        // Where these times fall depends on the machine: before the first run, in the middle of
        // the work or after its end. The checks below hold in each case, so the test needs no
        // exact timing.
        for (const char* after : {"0.05", "0.3", "0.8"}) {
            // Signal and time make the name, such as "KILL0.05.csv". Each case has its own results
            // file, journal and output folder, and none resumes the work of another.
            const std::string name = std::string(signal) + after + ".csv";
            const std::string ended = "timeout --foreground -s " + std::string(signal) + " " + after + " " +
                                      Quoted(MODELSWEEP) + " " +
                                      batch + " --keep-outputs " + File("kept" + name) + " -o " + File(name) +
                                      " >/dev/null 2>&1";
            // The status is not checked, because it depends on whether the signal came before the
            // batch had finished.
            const int status = std::system(ended.c_str());
            (void)status;
            // Every kept output is whole; a run cut off leaves no .out file (kill -9 may leave its .part).
            // An end before the batch began leaves no folder.
            std::error_code noFolder;
            // With an error_code the iterator doesn't throw for a missing folder; it equals the
            // end iterator and the loop is skipped.
            for (const auto& entry : std::filesystem::directory_iterator(dir.File("kept" + name), noFolder)) {
                if (entry.path().extension() == ".part") {
                    // SIGTERM can be handled, so the program has time to remove its partial file.
                    // SIGKILL can't be caught, and a .part left by it is accepted.
                    EXPECT_EQ(std::string(signal), "KILL") << entry.path();
                    continue;
                }
                const std::string text = FileText(entry.path().string());
                // Times 0 to 1500 make 1501 rows, and two more lines belong to each output file. A
                // run cut short would have fewer.
                EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 1501) << entry.path();
            }
            // --resume also has to work where there is nothing to resume, since an early signal
            // may have left no journal and a late one a finished file.
            const Result resumed = Run(batch + " --resume -o " + File(name));
            ASSERT_EQ(resumed.exitCode, 0) << signal << " " << after << "\n" << resumed.err;
            EXPECT_EQ(ResultLines(name), whole) << signal << " " << after;
            // The journal is of use only while work is left. One that stayed would make the next
            // batch without --resume refuse to start.
            EXPECT_FALSE(std::filesystem::exists(dir.File(name + ".journal")));
        }
    }
}

TEST_F(ModelSweepTest, AJournalLeftBehindOrHeldByAnotherBatchIsNotOverwritten)
{
    WriteFileText(dir.File("d.csv"), "run,kW\n1,0.3\n2,0.4\n3,0.5\n");
    const std::string batch = "run " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " + File("d.csv") +
                              " --stop 30 --metric SW:mean --quiet -o " + File("r.csv");
    // The journal has one whole row and one that breaks off inside the seconds with no newline, as
    // a process killed while writing would leave it. Row 1 is missing altogether.
    const std::string left = "run,status,message,seconds,SW:mean\n2,ok,,0.01,250\n3,ok,,0.0";
    WriteFileText(dir.File("r.csv.journal"), left);
    // Without --resume the program can't know whether the old rows are still wanted, so it stops.
    // It must neither change the journal nor begin the results file.
    Result r = Run(batch);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("r.csv.journal holds the finished rows of earlier work"), std::string::npos) << r.err;
    EXPECT_EQ(FileText(dir.File("r.csv.journal")), left);
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.csv")));

    // Resumed: row 2 is kept as the journal has it, the torn row 3 runs again.
    r = Run(batch + " --resume");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const TResults results = ReadResults(dir.File("r.csv"));
    ASSERT_EQ(results.Runs.size(), 3u);
    // 250 was written into the journal by hand. Finding exactly this number shows that run 2 was
    // taken over and not computed again.
    EXPECT_EQ(results.Runs[1].Metrics[0], 250.0);
    // The torn row read as it stood would give 0.0 seconds and no metric. Any other time means
    // that the run was made anew.
    EXPECT_NE(results.Runs[2].Seconds, 0.0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.csv.journal")));

    // The journal is gone by now, so the finished r.csv is what the new command is compared with.
    // Its rows have no value for the added metric and can't be continued.
    r = Run(batch + " --metric SP:max --resume");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--resume: " + dir.File("r.csv") + " holds other metrics"), std::string::npos) << r.err;

    // A second batch writing the same results while the first runs is refused.
    std::string design = "run,kW\n";
    // 400 runs of 3651 output times on one job are meant to keep the first batch busy until the
    // second has been started and refused. What they compute doesn't matter, so the rows are all
    // alike.
    for (int run = 1; run <= 400; ++run)
        design += std::to_string(run) + ",0.3\n";
    WriteFileText(dir.File("long.csv"), design);
    // The '&' puts the batch in the background and "$!" is its process number, saved for the
    // message and for ending it.
    const std::string first = Quoted(MODELSWEEP) + " run " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " +
                              File("long.csv") + " --stop 3650 --metric SW:mean --jobs 1 --quiet -o " + File("two.csv") +
                              " >/dev/null 2>&1 & echo $! >" + File("pid");
    // This is the exit code of the echo, not of the batch, which goes on after std::system
    // returns.
    ASSERT_EQ(std::system(first.c_str()), 0);
    // The journal's appearance is the sign that the first batch holds the results file. Starting
    // the second one earlier could let it win. The wait is limited to 500 * 0.01 s, about 5
    // seconds, so a batch that fails to start can't hang the test.
    for (int wait = 0; wait < 500 && !std::filesystem::exists(dir.File("two.csv.journal")); ++wait)
        std::system("sleep 0.01");
    // The newline that echo adds is cut off; otherwise the number would not match inside the
    // expected message.
    const std::string pid = FileText(dir.File("pid")).substr(0, FileText(dir.File("pid")).find('\n'));
    r = Run("run " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " + File("long.csv") +
            " --stop 30 --metric SW:mean --quiet -o " + File("two.csv"));
    // The first batch has done its part once the second has answered, and is ended before the
    // checks so that it doesn't work through its remaining runs.
    std::system(("kill " + pid).c_str());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(dir.File("two.csv") + " is being written by another process (" + pid + ")"),
              std::string::npos)
        << r.err;
}

TEST_F(ModelSweepTest, RowsWithTheirOwnParameterFileRunThatSite)
{
    std::string wetter = FileText(EXAMPLE_PARAMS);
    const std::string soilWater = "Soil Water           2.50000000000000E+0002";
    // Run before the replacement, because replace throws if find returns npos.
    ASSERT_NE(wetter.find(soilWater), std::string::npos);
    // The new text has the same length as the old, so the rest of the parameter file keeps its
    // columns.
    wetter.replace(wetter.find(soilWater), soilWater.size(), "Soil Water           2.00000000000000E+0002");
    WriteFileText(dir.File("wetter.par"), wetter);
    const std::string drr = EXAMPLE_DRIVERS;
    // Each row names its own parameter and driver file, which take the place of the example files
    // that RunDesign puts on the command line. Rows 2 and 3 share a file but not kW, so an
    // override has to be applied on top of the row's file.
    WriteFileText(dir.File("sites.csv"), "run,par,drr,kW\n1," + std::string(EXAMPLE_PARAMS) + "," + drr + ",0.3\n2," +
                                             dir.File("wetter.par") + "," + drr + ",0.3\n3," + dir.File("wetter.par") +
                                             "," + drr + ",0.6\n");
    // The same three runs written the other way: one parameter file for all, with the SW column
    // giving 250 or 200 where the first design changes the file.
    WriteFileText(dir.File("overrides.csv"), "run,SW,kW\n1,250,0.3\n2,200,0.3\n3,200,0.6\n");
    const std::string settings = " --stop 40 --metric SW:mean --metric ET:max";
    ASSERT_EQ(RunDesign("sites.csv", settings + " --jobs 2 -o " + File("a.csv")).exitCode, 0);
    ASSERT_EQ(RunDesign("overrides.csv", settings + " -o " + File("b.csv")).exitCode, 0);
    EXPECT_EQ(ResultLines("a.csv"), ResultLines("b.csv"));
    // Guards against both designs ignoring the difference in the same way. Runs 1 and 2 differ in
    // nothing but the soil water. substr(4) cuts off "1,ok" and "2,ok", as the run numbers would
    // make the lines unequal in any case.
    EXPECT_NE(ResultLines("a.csv")[1].substr(4), ResultLines("a.csv")[2].substr(4));
}

TEST_F(ModelSweepTest, RunRefusesBadDesignsAndMetricsBeforeAnyRun)
{
    // This design is good; the cases that use it have their fault in the arguments. Each of the
    // other files has one fault of its own.
    WriteFileText(dir.File("d.csv"), "run,kW\n1,0.3\n2,0.4\n");
    WriteFileText(dir.File("bad.csv"), "run,kW,kX\n1,0.3,1\n");
    WriteFileText(dir.File("driver.csv"), "run,Ppt*\n1,1\n2,-1\n");
    WriteFileText(dir.File("process.csv"), "run,SM\n1,3\n");
    WriteFileText(dir.File("weather.csv"), "run,Tz+\n1,3\n");
    WriteFileText(dir.File("sites.csv"), "run,par,kW\n1,none.par,0.3\n");
    WriteFileText(dir.File("other.par"), "Other 1.0\n");
    WriteFileText(dir.File("other.csv"), "run,par,kW\n1," + dir.File("other.par") + ",0.3\n");
    // The message is the full text of stderr, so the wording and the named file, run or column are
    // checked exactly. The cases with a bad design and no metric also fix an order: the design's
    // fault is reported before the missing metric.
    const struct {
        std::string design;
        std::string arguments;
        std::string message;
    } cases[] = {
        {"bad.csv", "", dir.File("bad.csv") + ": column 'kX' is no state or parameter symbol of the model.\n"},
        {"process.csv", "", dir.File("process.csv") + ": column 'SM' is no state or parameter symbol of the model.\n"},
        {"driver.csv", "", dir.File("driver.csv") + ": run 2, column Ppt*: -1 is below 0; Ppt is never below 0, so its "
                                                    "factor may not be either.\n"},
        {"weather.csv", "", dir.File("weather.csv") + ": Unknown driver symbol 'Tz' in 'Tz+': a change to the weather "
                                                      "names a driver (Tn, Tx, Ppt, Rad, Ca).\n"},
        {"d.csv", "--metric SW:median", "Metric 'SW:median': 'median' is not one of mean, sum, min, max, sd, final.\n"},
        {"d.csv", "--metric XY:mean", "Metric 'XY:mean': 'XY' is no output symbol of the model.\n"},
        {"d.csv", "--hold kW", "Unknown state variable symbol 'kW'.\n"},
        {"d.csv", "--rows 2:3", "--rows 2:3: the design has rows 1 to 2.\n"},
        {"d.csv", "--rows 0:1", "--rows 0:1: expected FIRST:LAST, whole numbers from 1.\n"},
        {"d.csv", "--step 0", "--step: the time step must be greater than 0.\n"},
        {"sites.csv", "--metric SW:mean", "Cannot read parameter file none.par: File not found\n"},
        {"other.csv", "--metric SW:mean",
         dir.File("other.par") + ": The parameter file selected is not compatible with this model. No parameters read.\n"},
        {"d.csv", "", "No metric: give at least one --metric, or --observed for the fit statistics.\n"},
        {"d.csv", "--metric SW:mean --metric SW:mean", "The metric SW:mean is asked for twice.\n"},
        {"none.csv", "", dir.File("none.csv") + ": File not found\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunDesign(c.design, c.arguments + " -o " + File("r.csv"));
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_EQ(r.err, c.message) << c.design << " " << c.arguments;
    }
    // No r.csv, no journal and no temporary file may remain: a refused command leaves the folder
    // as it was, apart from the two files of Run.
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"bad.csv", "d.csv", "driver.csv", "other.csv", "other.par", "process.csv",
                                        "sites.csv", "stderr", "stdout", "weather.csv"}));
}

TEST_F(ModelSweepTest, CalibrateWritesTheBestParameterFileAndATraceThatNoJobsCountChanges)
{
    // The seed fixes the random choices, and without it no two searches could be compared. The
    // second objective has the weight 0.5, so the combined value is not simply one of the two
    // columns.
    const std::string settings = "calibrate " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --observed " +
                                 Quoted(EXAMPLE_OBSERVATIONS) +
                                 " --stop 200 --param kW=0.1:1:log --param SW=200:300 --objective NSE:SW"
                                 " --objective KGE:SW*0.5 --seed 3 --quiet";
    Result r = Run(settings + " --budget 20 --jobs 1 --trace " + File("one.csv") + " -o " + File("one.par"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Run(settings + " --budget 20 --jobs 3 --trace " + File("three.csv") + " -o " + File("three.par")).exitCode, 0);
    // The trace has no seconds column, so the files can be compared byte for byte. Three jobs must
    // neither change which points are tried nor the order in which they are written.
    EXPECT_EQ(FileText(dir.File("three.csv")), FileText(dir.File("one.csv")));
    EXPECT_EQ(FileText(dir.File("three.par")), FileText(dir.File("one.par")));

    // The summary names the trace's best row, whose values the parameter file holds.
    std::istringstream trace(FileText(dir.File("one.csv")));
    std::string line;
    std::getline(trace, line);
    EXPECT_EQ(line, "run,kW,SW,objective,NSE:SW,KGE:SW,status,message");
    std::vector<std::vector<std::string>> rows;
    // Splits the rows at commas: cells 0 to 3 are run, kW, SW and objective. An empty message at
    // the end of a row yields no cell, which is why nothing here relies on the number of cells.
    while (std::getline(trace, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    ASSERT_EQ(rows.size(), 20u);
    // The objective is a cost, so the smallest is the best, though NSE and KGE themselves are
    // better when larger. min_element returns the first of equal rows, so on a tie the earliest
    // run counts as best.
    const auto best = std::min_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return StrToFloat(a[3]) < StrToFloat(b[3]);
    });
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Best of 20 runs: run " + (*best)[0] + ", objective " +
                                                     FormatGeneral(StrToFloat((*best)[3]), 6));
    EXPECT_NE(r.out.find("\n  kW      " + FormatGeneral(StrToFloat((*best)[1]), 6) + "\n"), std::string::npos) << r.out;
    const std::string par = FileText(dir.File("one.par"));
    // The value from the trace is formatted as the parameter file does it and must give the same
    // text. This holds only if the trace keeps enough digits to recover the value.
    EXPECT_NE(par.find("\ndrain const         " + FormatParamValue(StrToFloat((*best)[1]))), std::string::npos) << par;
    EXPECT_NE(par.find("\nSoil Water          " + FormatParamValue(StrToFloat((*best)[2]))), std::string::npos) << par;

    // SCE-UA with the polish keeps to the budget as well.
    r = Run(settings + " --method sce --polish --budget 40 --trace " + File("sce.csv") + " -o " + File("sce.par"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string sce = FileText(dir.File("sce.csv"));
    // The header and at most 40 runs. It is an upper bound because the search may end before the
    // budget is used up.
    EXPECT_LE(std::count(sce.begin(), sce.end(), '\n'), 41);
    EXPECT_NE(r.out.find("Best of "), std::string::npos);
}

TEST_F(ModelSweepTest, CalibrateRefusesBadObjectivesSymbolsAndObservationsBeforeAnyRun)
{
    const std::string obs = Quoted(EXAMPLE_OBSERVATIONS);
    const std::string site = "calibrate " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --stop 100 ";
    // Both output files are asked for in each case, so the last check covers the trace as well as
    // the parameter file.
    const std::string out = " --trace " + File("trace.csv") + " -o " + File("best.par");
    // With --start 0.5 the output times are 0.5, 1.5 and so on. The symbol is observed, but at
    // none of these times, so the message differs from the one for a symbol with no observations.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--observed " + obs + " --param kW=0.1:1 --objective KG:SW",
         "Objective 'KG:SW': 'KG' is not one of NSE, KGE, KGE', RMSE, MAE, PBIAS, R2.\n"},
        {"--observed " + obs + " --param kW=0.1:1 --objective KGE:XY",
         "Objective 'KGE:XY': 'XY' is no output symbol of the model.\n"},
        {"--observed " + obs + " --param kW=0.1:1 --objective NSE:GW",
         "Objective 'NSE:GW': " + std::string(EXAMPLE_OBSERVATIONS) + " holds no observations of GW.\n"},
        {"--observed " + obs + " --param kX=0.1:1 --objective KGE:SW",
         "--param kX: 'kX' is no state or parameter symbol of the model.\n"},
        {"--observed " + obs + " --param kW=0.1:1 --objective KGE:SW --start 0.5",
         "Objective 'KGE:SW': no observation of SW in " + std::string(EXAMPLE_OBSERVATIONS) +
             " falls on an output time of the run (0.5 to 100 every 1).\n"},
        {"--observed " + obs + " --param kW=0.1:1 --objective KGE:SW --method ga",
         "--method: 'ga' is not one of dds, sce.\n"},
        {"--observed " + obs + " --param kW=0.1:1 --objective KGE:SW --budget 0", "--budget: at least 1 run.\n"},
        {"--observed " + File("none.csv") + " --param kW=0.1:1 --objective KGE:SW", dir.File("none.csv") + ": File not found\n"},
        {"--param kW=0.1:1 --objective KGE:SW", "--observed is required"},
    };
    for (const auto& c : cases) {
        const Result r = Run(site + c.arguments + out);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
    // Neither trace.csv nor best.par nor a journal may exist after the refusals.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"stderr", "stdout"}));
}

TEST_F(ModelSweepTest, CalibrateRunsAsRunDoesWithHoldsTimeLimitsAndKeptOutputs)
{
    const std::string settings = "calibrate " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --observed " +
                                 Quoted(EXAMPLE_OBSERVATIONS) +
                                 " --stop 200 --param kW=0.1:1 --objective NSE:SW --budget 3 --quiet -o " + File("best.par");
    Result r = Run(settings + " --hold SP --keep-outputs " + File("outs") + " --trace " + File("trace.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("outs")))
        kept.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"run-1.out", "run-2.out", "run-3.out"}));
    // Each kept output is modelrun's for the trace's values, the held snow pack included.
    std::istringstream trace(FileText(dir.File("trace.csv")));
    std::string line;
    std::getline(trace, line);
    // The second read skips past the header to the row of run 1, whose output is compared below.
    std::getline(trace, line);
    // The row begins with "1,", so kW starts at index 2 and ends before the next comma. The text
    // is passed on as it stands, without a conversion that could round it.
    const std::string kW = line.substr(2, line.find(',', 2) - 2);
    const std::string modelrun = Quoted(MODELRUN) + " " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " " +
                                 File("alone.out") + " --stop 200 --hold SP --set kW=" + kW + " >/dev/null";
    ASSERT_EQ(std::system(modelrun.c_str()), 0);
    EXPECT_EQ(FileText(dir.File("outs/run-1.out")), FileText(dir.File("alone.out")));

    r = Run(settings + " --time-limit 0.000001 --trace " + File("slow.csv"));
    // If no run finishes there is no best set of values to write, so the calibration fails. In a
    // plain batch a timeout leaves the exit code at 0.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The runs that timed out are still listed in the trace, each with its reason.
    EXPECT_NE(FileText(dir.File("slow.csv")).find(",timeout,The run took longer than 1E-6 s."), std::string::npos);
}

TEST_F(ModelSweepTest, ACalibrationEndedAnyWayResumesToTheSameTraceAndBestValues)
{
    // A later point of the search depends on the results of earlier ones. A resumed search
    // therefore has to get the same values back from its journal, or it would take another path.
    const std::string search = "calibrate " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --observed " +
                               Quoted(EXAMPLE_OBSERVATIONS) +
                               " --stop 700 --param kW=0.1:1:log --param SW=200:300 --objective NSE:SW --seed 5"
                               " --budget 60 --quiet";
    ASSERT_EQ(Run(search + " --trace " + File("whole.csv") + " -o " + File("whole.par")).exitCode, 0);
    for (const char* signal : {"KILL", "TERM", "INT"}) {
        // Where the signal falls again depends on the machine; the checks hold for a search not
        // yet begun, half done or finished.
        for (const char* after : {"0.1", "0.4"}) {
            const std::string name = std::string(signal) + after;
            const std::string ended = "timeout --foreground -s " + std::string(signal) + " " + after + " " +
                                      Quoted(MODELSWEEP) + " " +
                                      search + " --trace " + File(name + ".csv") + " -o " + File(name + ".par") +
                                      " >/dev/null 2>&1";
            const int status = std::system(ended.c_str());
            (void)status;
            const Result resumed = Run(search + " --resume --trace " + File(name + ".csv") + " -o " + File(name + ".par"));
            ASSERT_EQ(resumed.exitCode, 0) << name << "\n" << resumed.err;
            // Equal text shows that the resumed search asked for the same points in the same order
            // and that no digit was lost by way of the journal.
            EXPECT_EQ(FileText(dir.File(name + ".csv")), FileText(dir.File("whole.csv"))) << name;
            EXPECT_EQ(FileText(dir.File(name + ".par")), FileText(dir.File("whole.par"))) << name;
            // The journal is named after the parameter file and not after the trace.
            EXPECT_FALSE(std::filesystem::exists(dir.File(name + ".par.journal"))) << name;
        }
    }
    // A journal of another search is not replayed.
    WriteFileText(dir.File("other.par.journal"),
                  "run,kW,SW,objective,NSE:SW,status,message\n1,0.5,250,0.1,0.9,ok,\n");
    // The header fits this search's parameters and objective, so the columns can't give the
    // journal away. It is the point of run 1, 0.5 and 250, that this seed doesn't ask for.
    const Result other = Run(search + " --resume -o " + File("other.par"));
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("--resume: run 1 of the journal was not asked for by this search"), std::string::npos)
        << other.err;
}

TEST_F(ModelSweepTest, NoWrittenFileReplacesAnInputOrLosesTheWork)
{
    // Works on copies: if a check failed to stop the program, it would overwrite a file of this
    // folder and not the example that the other tests read.
    std::filesystem::copy_file(EXAMPLE_PARAMS, dir.File("site.par"));
    std::filesystem::copy_file(EXAMPLE_DRIVERS, dir.File("site.drr"));
    std::filesystem::copy_file(EXAMPLE_OBSERVATIONS, dir.File("obs.csv"));
    // A second name for the observation file. Comparing paths as text would miss that they are the
    // same file.
    std::filesystem::create_symlink(dir.File("obs.csv"), dir.File("link.csv"));
    WriteFileText(dir.File("d.csv"), "run,kW\n1,0.3\n2,0.4\n");
    WriteFileText(dir.File("s.csv"), "site,par,drr\nw," + dir.File("site.par") + "," + dir.File("site.drr") + "\n");
    WriteFileText(dir.File("r.csv"), "run,status,message,seconds,y\n1,ok,,1,2\n2,ok,,1,3\n");
    WriteFileText(dir.File("plain"), "a file\n");
    std::filesystem::create_directory(dir.File("locked"));
    // The folder can be listed and entered, but no file can be made in it.
    std::filesystem::permissions(dir.File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A privileged user may write in spite of the permissions. The attempt on this folder is then
    // skipped, as it would succeed.
    const bool lockedRefuses = ::access(dir.File("locked").c_str(), W_OK) != 0;
    const std::string site = File("site.par") + " " + File("site.drr") + " ";
    const std::string run = "run " + site + File("d.csv") + " --stop 30 --metric SW:mean --quiet ";
    const std::string calibrate = "calibrate " + site + "--observed " + File("obs.csv") +
                                  " --stop 30 --param kW=0.1:1 --objective RMSE:SW --budget 2 --quiet ";
    // Most cases name as output a file that the same command reads. The others have a folder that
    // is missing, a file in place of a folder, the same name for two outputs, or a number out of
    // range.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {run + "-o " + File("site.par"), "-o: Cannot write results file " + dir.File("site.par") + ": It is the parameter file."},
        {run + "-o " + File("site.drr"), "It is the driver file."},
        {run + "-o " + File("d.csv"), "It is the design file."},
        {run + "--observed " + File("obs.csv") + " -o " + File("link.csv"), "It is the observation file."},
        {run + "-o " + File("nodir/r.csv"), "-o: Cannot write results file " + dir.File("nodir/r.csv") +
                                                  ": There is no folder " + dir.File("nodir") + "."},
        {run + "-o " + File("out.csv") + " --keep-outputs " + File("plain"),
         "--keep-outputs: Cannot write output folder " + dir.File("plain") + ": It is a file, not a folder."},
        {run + "-o " + File("out.csv") + " --time-limit inf", "--time-limit: 'inf' is not a valid floating point value"},
        {run + "-o " + File("out.csv") + " --time-limit 1e10", "--time-limit: seconds, a number greater than 0 and at most"},
        {"run " + site + File("d.csv") + " --metric SW:mean --start 2 --stop 1 -o " + File("out.csv"),
         "--stop: the stop time 1 is before the start time 2."},
        {calibrate + "-o " + File("site.par"), "-o: Cannot write parameter file " + dir.File("site.par") + ": It is the parameter file."},
        {calibrate + "-o " + File("best.par") + " --trace " + File("obs.csv"), "It is the observation file."},
        {calibrate + "-o " + File("best.par") + " --trace " + File("best.par"), "It is also the parameter file (-o)."},
        {calibrate + "-o " + File("nodir/best.par"), "There is no folder " + dir.File("nodir") + "."},
        {"analyze " + File("d.csv") + " " + File("r.csv") + " -o " + File("d.csv"), "It is the design file."},
        {"sample --method mc --param kW=0:1 --n 2 --sites " + File("s.csv") + " -o " + File("s.csv"),
         "It is the sites file."},
    };
    // Makes "stdout" and "stderr" before the folder is listed. Otherwise the first case would seem
    // to have added two files.
    Run("--help");
    const std::vector<std::string> entries = dir.Entries();
    for (const auto& c : cases) {
        // The contents are read anew for each case, so one that changes a file is named itself and
        // doesn't make the later ones fail.
        const std::string par = FileText(dir.File("site.par"));
        const std::string obs = FileText(dir.File("obs.csv"));
        const std::string design = FileText(dir.File("d.csv"));
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(FileText(dir.File("site.par")), par) << c.arguments;
        EXPECT_EQ(FileText(dir.File("obs.csv")), obs) << c.arguments;
        EXPECT_EQ(FileText(dir.File("d.csv")), design) << c.arguments;
        // The list also catches what a refused command might leave under another name, such as
        // out.csv, best.par or a journal.
        EXPECT_EQ(dir.Entries(), entries) << c.arguments;
    }
    if (lockedRefuses) {
        const Result r = Run(run + "-o " + File("locked/r.csv"));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
    }
}

TEST_F(ModelSweepTest, HelpExitsZero)
{
    const Result r = Run("sample --help");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--second-order"), std::string::npos);
}

TEST_F(ModelSweepTest, WrongUsageAndUnusableInputExitTwoWithAMessage)
{
    WriteFileText(dir.File("lhs.csv"), "# method: lhs\n# n: 1\n# parameters: 1\n# param: a=0:1\nrun,a\n1,0.5\n");
    // The status "done" is not a known one, which makes this file fail as soon as its rows are
    // read.
    WriteFileText(dir.File("r.csv"), "run,status,message,seconds,y\n1,done,,1,2\n");
    // Lacks the drr column that a site table needs.
    WriteFileText(dir.File("sites.csv"), "site,par\nw,w.par\n");
    const std::string out = " -o " + File("d.csv");
    // Several cases have a second fault and so fix the order of the checks. --jobs 1000 is refused
    // although d.csv doesn't exist, and --bootstrap 1 although r.csv has a bad status: limits of
    // options come before any file is read. The large Sobol design would have 20000000 * (2 + 2) =
    // 80 million runs and is refused by its size, before anything is written.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "A subcommand is required"},
        {"run d.csv", "DRIVERFILE is required"},
        {"sample --param a=0:1 --n 4" + out, "--method is required"},
        {"sample --method mc --n 4" + out, "--param is required"},
        {"sample --method mc --param a=0:1" + out, "--n: mc needs at least 1.\n"},
        {"sample --method fast --param a=0:1 --n 4" + out, "--method: 'fast' is not one of mc, lhs, grid, sobol, morris.\n"},
        {"sample --method mc --param a=1:0 --n 4" + out, "a: LOW must be less than HIGH.\n"},
        {"sample --method mc --param a=0:1 --n x" + out, "--n"},
        {"sample --method sobol --param a=0:1 --n 4 --seed 2" + out, "--seed does not apply to sobol"},
        {"sample --method morris --param a=0:1 --n 4 --levels 3" + out, "--levels: morris needs an even number"},
        {"sample --method mc --param a=0:1 --n 4 --sites " + File("none.csv") + out,
         dir.File("none.csv") + ": File not found\n"},
        {"sample --method mc --param a=0:1 --n 4 --sites " + File("sites.csv") + out,
         dir.File("sites.csv") + ", line 1: a site table needs the columns site, par and drr.\n"},
        {"analyze " + File("none.csv") + " " + File("r.csv"), dir.File("none.csv") + ": File not found\n"},
        {"analyze " + File("lhs.csv") + " " + File("r.csv"),
         dir.File("r.csv") + ", line 2, column 2 (status): 'done' is not a status (ok, error or timeout).\n"},
        {"analyze " + File("lhs.csv") + " " + File("lhs.csv"),
         dir.File("lhs.csv") + ", line 5: a results file begins with the columns run,status,message,seconds.\n"},
        {"analyze " + File("lhs.csv") + " " + File("r.csv") + " --bootstrap 1", "--bootstrap: at least 2 resamples.\n"},
        {"analyze " + File("lhs.csv") + " " + File("r.csv") + " --bootstrap 2000000000",
         "--bootstrap: at most 100000 resamples.\n"},
        {"sample --method morris --param a=0:1 --n 4 --candidates 30000" + out,
         "--candidates: at most 5000 (the selection compares every pair of candidate trajectories).\n"},
        {"sample --method sobol --param a=0:1 --param b=0:1 --n 20000000" + out, "The design would have "},
        {"run d.csv d.csv d.csv --jobs 1000 -o " + File("x.csv"), "--jobs: at most 256 runs at once.\n"},
        {"calibrate d.csv d.csv --observed d.csv --param a=0:1 --objective NSE:SW --jobs 1000 -o " + File("x.par"),
         "--jobs: at most 256 runs at once.\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        // Messages go to stderr, so a script that reads stdout gets nothing it could take for a
        // result.
        EXPECT_EQ(r.out, "") << c.arguments;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"lhs.csv", "r.csv", "sites.csv", "stderr", "stdout"}));
}

}  // namespace

namespace {

TEST_F(ModelSweepTest, McmcWritesDrawsAndASummaryThatPredictRunsAsABand)
{
    const std::string site = Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --stop 120 --quiet ";
    // The budget counts model runs over all chains: 60 runs for 3 chains are 20 states each. The
    // sampler writes two files, the draws for predict and the summary for the reader.
    const Result sampled = Run("mcmc " + site + "--observed " + Quoted(EXAMPLE_OBSERVATIONS) +
                               " --param kW=0.1:1:log --param mQ=2:6 --series SW --sigma SW=2 --budget 60 --seed 3 -o " +
                               File("draws.csv") + " --summary " + File("summary.csv"));
    ASSERT_EQ(sampled.exitCode, 0) << sampled.err;
    EXPECT_TRUE(sampled.out.starts_with("parameter  ")) << sampled.out;
    const std::string draws = FileText(dir.File("draws.csv"));
    EXPECT_TRUE(draws.starts_with("chain,generation,kW,mQ,log_likelihood,log_posterior,burn_in\n"));
    // Three chains, their starting states and 19 generations.
    EXPECT_EQ(std::count(draws.begin(), draws.end(), '\n'), 1 + 3 * 20);
    const std::string summary = FileText(dir.File("summary.csv"));
    // The text goes on into the next line, so the first row after the header must be that of kW,
    // the first --param given.
    EXPECT_TRUE(summary.starts_with("parameter,mean,sd,q2.5,q25,q50,q75,q97.5,rhat,ess,acceptance\nkW,"));

    // The draws file is the only link between the two commands. It holds the sampled values but
    // not the site, so the parameter and driver files and the stop time are given again.
    const Result band = Run("predict " + site + File("draws.csv") + " --series SW --draws 5 -o " + File("band.csv"));
    ASSERT_EQ(band.exitCode, 0) << band.err;
    EXPECT_EQ(band.out, "5 of 5 draws in the band written to " + dir.File("band.csv") + "\n");
    const std::string text = FileText(dir.File("band.csv"));
    EXPECT_TRUE(text.starts_with("time,q2.5,q25,median,q75,q97.5\n0,"));
    // The header and the times 0 to 120.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 122);
}

TEST_F(ModelSweepTest, ASamplingEndedAnyWayResumesToTheSameDraws)
{
    // 600 runs over 3 chains give 200 states each, so that a signal has a chance to arrive while
    // the sampling is under way. The seed makes the draws repeatable.
    const std::string sampling = "mcmc " + Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --observed " +
                                 Quoted(EXAMPLE_OBSERVATIONS) +
                                 " --stop 400 --param kW=0.1:1:log --param mQ=2:6 --series SW --seed 5 --budget 600 --quiet";
    ASSERT_EQ(Run(sampling + " -o " + File("whole.csv")).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("whole.csv.journal")));
    for (const char* signal : {"KILL", "TERM", "INT"}) {
        for (const char* after : {"0.1", "0.4"}) {
            // The name already has its extension, and the journal adds ".journal" to the whole of
            // it.
            const std::string name = std::string(signal) + after + ".csv";
            const std::string ended = "timeout --foreground -s " + std::string(signal) + " " + after + " " +
                                      Quoted(MODELSWEEP) + " " + sampling + " -o " + File(name) + " >/dev/null 2>&1";
            const int status = std::system(ended.c_str());
            (void)status;
            const Result resumed = Run(sampling + " --resume -o " + File(name));
            ASSERT_EQ(resumed.exitCode, 0) << name << "\n" << resumed.err;
            // Each step of a chain depends on the states before it. Equal files therefore mean
            // that the random numbers as well as the likelihoods went on exactly where they had
            // stopped.
            EXPECT_EQ(FileText(dir.File(name)), FileText(dir.File("whole.csv"))) << name;
            EXPECT_FALSE(std::filesystem::exists(dir.File(name + ".journal"))) << name;
        }
    }
    // A journal of another sampling is not replayed.
    WriteFileText(dir.File("other.csv.journal"),
                  "# modelsweep mcmc: chains 3, seed 5, series SW\nrun,kW=0.1:1:log,mQ=2:6,log_likelihood\n1,0.5,3,-10\n");
    // The first line of this journal names the right chains, seed and series, and the columns fit
    // too. What gives it away is run 1, whose point 0.5 and 3 this sampler doesn't propose.
    const Result other = Run(sampling + " --resume -o " + File("other.csv"));
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("--resume: run 1 of the journal was not asked for by this sampler"), std::string::npos)
        << other.err;
    WriteFileText(dir.File("seed.csv.journal"),
                  "# modelsweep mcmc: chains 3, seed 6, series SW\nrun,kW=0.1:1:log,mQ=2:6,log_likelihood\n");
    // This journal has no runs, and its seed is 6 instead of 5. The first line alone must be
    // enough to refuse it, as there is no row that could differ.
    const Result seed = Run(sampling + " --resume -o " + File("seed.csv"));
    EXPECT_EQ(seed.exitCode, 2);
    EXPECT_NE(seed.err.find("not the journal of this sampler's parameters, series, chains and seed."), std::string::npos)
        << seed.err;
}

TEST_F(ModelSweepTest, McmcAndPredictRefuseWhatCannotGiveAPosteriorBeforeAnyRun)
{
    // A well-formed table, but with the columns of a design instead of those that mcmc writes.
    WriteFileText(dir.File("notdraws.csv"), "run,kW\n1,0.3\n");
    const std::string site = Quoted(EXAMPLE_PARAMS) + " " + Quoted(EXAMPLE_DRIVERS) + " --stop 100 ";
    const std::string mcmc = "mcmc " + site + "--observed " + Quoted(EXAMPLE_OBSERVATIONS) + " ";
    // The limits have reasons in the method: a budget of 4 is short of two generations of 3 runs,
    // which take 6, and a burn-in share of 1 would leave no draws. A sigma of 0 would mean
    // dividing by zero in a Gaussian likelihood.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {mcmc + "--param kW=0.1:1 --series GW", "--series GW: " + std::string(EXAMPLE_OBSERVATIONS) +
                                                    " holds no observations of GW.\n"},
        {mcmc + "--param kW=0.1:1 --series SW --sigma SP=2", "--sigma SP: SP is not among the --series.\n"},
        {mcmc + "--param kW=0.1:1 --series SW --sigma SW=0", "--sigma SW: the standard deviation must be a number above 0.\n"},
        {mcmc + "--param kW=0.1:1 --series SW --chains 2", "--chains: at least 3 chains.\n"},
        {mcmc + "--param kW=0.1:1 --series SW --budget 4", "--budget: at least two generations of 3 runs.\n"},
        {mcmc + "--param kW=0.1:1 --series SW --burn-in 1", "--burn-in: a share of the generations, at least 0 and below 1.\n"},
        {mcmc + "--param kX=0.1:1 --series SW", "--param kX: 'kX' is no state or parameter symbol of the model.\n"},
        {"predict " + site + File("notdraws.csv") + " --series SW",
         dir.File("notdraws.csv") + ", line 1: not a draws file of modelsweep mcmc"},
        {"predict " + site + File("none.csv") + " --series SW", dir.File("none.csv") + ": File not found\n"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments + " -o " + File("out.csv"));
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    }
    // out.csv and its journal must not exist, which shows that the refusals came before the
    // sampler or the prediction opened its output.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"notdraws.csv", "stderr", "stdout"}));
}

}  // namespace
