// The study program, run as the user runs it.
#include "engine/core/numtext.h"
#include "engine/studies/design.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class ModelSweepTest : public ::testing::Test {
protected:
    struct Result {
        int exitCode;
        std::string out;
        std::string err;
    };

    Result Run(const std::string& arguments)
    {
        const std::string command = Quoted(MODELSWEEP) + " " + arguments + " >" + Quoted(dir.File("stdout")) +
                                    " 2>" + Quoted(dir.File("stderr")) + " </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir.File("stdout")), FileText(dir.File("stderr"))};
    }

    // Results of every run of the design: metric "sum" = a + 2 b, metric "flat" constant.
    std::string WriteResults(const std::string& designFile)
    {
        std::string text = "run,status,message,seconds,sum,flat\n";
        for (const TDesignRun& run : ReadDesign(designFile).Runs)
            text += std::to_string(run.Run) + ",ok,,0.1," + FormatShortest(run.Values[0] + 2 * run.Values[1]) + ",3\n";
        WriteFileText(dir.File("results.csv"), text);
        return dir.File("results.csv");
    }

    std::string File(const std::string& name) { return Quoted(dir.File(name)); }

    TempDir dir;
};

TEST_F(ModelSweepTest, SampleWritesADesignThatAnalyzeReadsBack)
{
    Result r = Run("sample --method sobol --param a=0:1 --param b=0:1 --n 64 --second-order -o " + File("d.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "384 runs written to " + dir.File("d.csv") + "\n");
    const std::string results = WriteResults(dir.File("d.csv"));

    r = Run("analyze " + File("d.csv") + " " + Quoted(results) + " --metric sum --bootstrap 50 -o " +
            File("indices.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "sum: 64 blocks analysed, 0 left out for failed or missing runs");
    EXPECT_NE(r.out.find("\n  name      S1  S1_conf"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  name_1  name_2"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Analysing sum (1 of 1)\n");

    const std::string indices = FileText(dir.File("indices.csv"));
    EXPECT_EQ(indices.substr(0, indices.find('\n')), "metric,name,S1,S1_conf,ST,ST_conf");
    EXPECT_EQ(std::count(indices.begin(), indices.end(), '\n'), 3);
    // a + 2b: variance shares 1/5 and 4/5, no interaction
    const std::size_t b = indices.find("\nsum,b,");
    ASSERT_NE(b, std::string::npos) << indices;
    EXPECT_NEAR(StrToFloat(indices.substr(b + 7, indices.find(',', b + 7) - b - 7)), 0.8, 0.05);
    const std::string secondOrder = FileText(dir.File("indices_S2.csv"));
    EXPECT_EQ(secondOrder.substr(0, secondOrder.find('\n')), "metric,name_1,name_2,S2,S2_conf");
    EXPECT_EQ(secondOrder.rfind("\nsum,a,b,", secondOrder.size()), secondOrder.find('\n'));
}

TEST_F(ModelSweepTest, MorrisOverSitesIsAnalysedPerSite)
{
    WriteFileText(dir.File("sites.csv"), "site,par,drr\nwest,w.par,w.drr\neast,e.par,e.drr\n");
    Result r = Run("sample --method morris --param a=0:1 --param b=0:4 --n 5 --levels 2 --seed 3 --sites " + File("sites.csv") +
                   " -o " + File("d.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "30 runs written to " + dir.File("d.csv") + "\n");
    const std::string design = FileText(dir.File("d.csv"));
    EXPECT_NE(design.find("# levels: 2\n# seed: 3\n"), std::string::npos) << design;
    EXPECT_NE(design.find("\nrun,site,par,drr,a,b\n1,west,w.par,w.drr,"), std::string::npos) << design;
    EXPECT_NE(design.find("\n16,east,e.par,e.drr,"), std::string::npos) << design;

    r = Run("analyze " + File("d.csv") + " " + Quoted(WriteResults(dir.File("d.csv"))) + " --metric sum -o " +
            File("m.csv"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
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
    const Result r = Run("analyze " + File("d.csv") + " " + Quoted(WriteResults(dir.File("d.csv"))) +
                         " --bootstrap 20 -o " + File("i.csv"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("flat: no indices: the output does not vary: no indices.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("flat: 16 blocks analysed"), std::string::npos) << r.out;
    const std::string indices = FileText(dir.File("i.csv"));
    EXPECT_EQ(std::count(indices.begin(), indices.end(), '\n'), 3) << indices;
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
    WriteFileText(dir.File("r.csv"), "run,status,message,seconds,y\n1,done,,1,2\n");
    WriteFileText(dir.File("sites.csv"), "site,par\nw,w.par\n");
    const std::string out = " -o " + File("d.csv");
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
    };
    for (const auto& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.arguments;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"lhs.csv", "r.csv", "sites.csv", "stderr", "stdout"}));
}

}  // namespace
