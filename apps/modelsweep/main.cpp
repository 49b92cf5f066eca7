// modelsweep: designs of many model runs and the sensitivity analysis of their results, over plain
// CSV files that other tools (SALib among them) read and write as well.
// Exit codes: 0 done, 1 could not go on, 2 wrong usage or unusable input.

#include "engine/studies/design.h"
#include "engine/studies/report.h"
#include "engine/studies/results.h"
#include "engine/studies/sensitivity.h"
#include "engine/studies/study.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int DefaultMorrisLevels = 4;

// A message for the user; ends the program with exit code 2.
struct UsageError {
    std::string Message;
};

struct SampleOptions {
    std::string Method;
    std::vector<std::string> Params;
    int N = 0;
    int Levels = 0;
    int Candidates = 0;
    bool SecondOrder = false;
    std::string SitesFile;
    std::uint64_t Seed = 1;
    std::string Output;
};

struct AnalyzeOptions {
    std::string DesignFile;
    std::string ResultsFile;
    std::vector<std::string> Metrics;
    int Bootstrap = 1000;
    std::uint64_t Seed = 1;
    std::string Output;
};

int Sample(const SampleOptions& options, bool seedGiven)
{
    TSampleSettings settings;
    const std::optional<TSampleMethod> method = MethodFromName(options.Method);
    if (!method)
        throw UsageError{"--method: '" + options.Method + "' is not one of mc, lhs, grid, sobol, morris."};
    settings.Method = *method;
    if (seedGiven && (settings.Method == TSampleMethod::Sobol || settings.Method == TSampleMethod::Grid))
        throw UsageError{"--seed does not apply to " + options.Method + ": it draws no random numbers."};
    settings.N = options.N;
    settings.Levels = options.Levels;
    if (settings.Method == TSampleMethod::Morris && settings.Levels == 0)
        settings.Levels = DefaultMorrisLevels;
    settings.SecondOrder = options.SecondOrder;
    settings.Candidates = options.Candidates;
    settings.Seed = options.Seed;
    std::vector<TSite> sites;
    try {
        for (const std::string& param : options.Params)
            settings.Factors.push_back(ParseFactor(param));
        CheckSettings(settings);
        if (!options.SitesFile.empty())
            sites = ReadSites(options.SitesFile);
    } catch (const Exception& e) {
        throw UsageError{e.Message()};
    }
    const TDesign design = MakeDesign(settings, sites);
    try {
        WriteDesign(options.Output, design);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    std::cout << design.Runs.size() << " runs written to " << options.Output << '\n';
    return 0;
}

int Analyze(const AnalyzeOptions& options)
{
    if (options.Bootstrap < 2)
        throw UsageError{"--bootstrap: at least 2 resamples."};
    TAnalysis analysis;
    try {
        const TDesign design = ReadDesign(options.DesignFile);
        const TResults results = ReadResults(options.ResultsFile);
        TAnalysisOptions analysisOptions;
        analysisOptions.Metrics = options.Metrics;
        analysisOptions.Bootstrap = {options.Bootstrap, options.Seed};
        analysisOptions.DesignName = options.DesignFile;
        analysisOptions.ResultsName = options.ResultsFile;
        analysisOptions.Progress = [](std::size_t done, std::size_t total, const TMetricIndices& next) {
            std::cerr << "Analysing " << next.Metric << (next.Site.empty() ? "" : " at site " + next.Site) << " ("
                      << done + 1 << " of " << total << ")\n";
        };
        analysis = Analyse(design, results, analysisOptions);
    } catch (const Exception& e) {
        throw UsageError{e.Message()};
    }

    std::cout << IndicesTable(analysis);
    int exitCode = 0;
    for (const TMetricIndices& item : analysis.Items) {
        if (!item.Problem.empty()) {
            std::cerr << item.Metric << (item.Site.empty() ? "" : " at site " + item.Site)
                      << ": no indices: " << item.Problem << '\n';
            exitCode = ExitFailed;
        }
    }
    if (options.Output.empty())
        return exitCode;
    try {
        WriteIndices(options.Output, analysis);
    } catch (const Exception& e) {
        std::cerr << e.Message() << '\n';
        return ExitFailed;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Designs many runs of the model and analyses their results: samples the parameters\n"
                 "(Monte Carlo, Latin hypercube, grid, Saltelli's design for Sobol' indices, Morris\n"
                 "trajectories) into a design file, and computes Sobol' indices or Morris statistics\n"
                 "from a design and the results of its runs."};
    app.require_subcommand(1);

    SampleOptions sample;
    CLI::App* sampleCommand = app.add_subcommand("sample", "Write a design: one row of parameter values per run");
    sampleCommand->add_option("--method", sample.Method, "mc, lhs, grid, sobol or morris")->required();
    sampleCommand
        ->add_option("--param", sample.Params,
                     "NAME=LOW:HIGH, or NAME=LOW:HIGH:log to sample uniformly in log space (LOW > 0), or for\n"
                     "grid NAME=V1,V2,... ; repeat for each parameter")
        ->required()
        ->take_all()
        ->expected(1);
    sampleCommand->add_option("--n", sample.N,
                              "mc, lhs: runs; sobol: base rows, N(D+2) runs or N(2D+2) with --second-order;\n"
                              "morris: trajectories of D+1 runs");
    sampleCommand->add_option("--levels", sample.Levels,
                              "grid: levels of every range; morris: grid levels p, even (default 4)");
    sampleCommand->add_option("--candidates", sample.Candidates,
                              "morris: choose the N most spread trajectories out of this many");
    sampleCommand->add_flag("--second-order", sample.SecondOrder, "sobol: also the runs for second-order indices");
    sampleCommand->add_option("--sites", sample.SitesFile,
                              "CSV file with columns site,par,drr: the whole sample for every site,\n"
                              "site after site");
    CLI::Option* seedOption =
        sampleCommand->add_option("--seed", sample.Seed, "Seed of the random numbers (mc, lhs, morris; default 1)");
    sampleCommand->add_option("-o,--output", sample.Output, "Design file (CSV), created or replaced")->required();

    AnalyzeOptions analyze;
    CLI::App* analyzeCommand =
        app.add_subcommand("analyze", "Sobol' indices or Morris statistics of a sobol or morris design's results");
    analyzeCommand->add_option("DESIGN", analyze.DesignFile, "Design file written by sample")->required();
    analyzeCommand
        ->add_option("RESULTS", analyze.ResultsFile,
                     "Results file: run,status,message,seconds, then one column per metric")
        ->required();
    analyzeCommand->add_option("--metric", analyze.Metrics, "Analyse this metric; repeat for more (default: all)")
        ->take_all()
        ->expected(1);
    analyzeCommand->add_option("--bootstrap", analyze.Bootstrap, "Bootstrap resamples for the 95% intervals (default 1000)");
    analyzeCommand->add_option("--seed", analyze.Seed, "Seed of the bootstrap (default 1)");
    analyzeCommand->add_option("-o,--output", analyze.Output,
                               "Indices file (CSV) with SALib's column names; second-order indices go to\n"
                               "the same name with _S2 before the extension");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return ExitUsage;
    }
    try {
        if (sampleCommand->parsed())
            return Sample(sample, seedOption->count() > 0);
        return Analyze(analyze);
    } catch (const UsageError& e) {
        std::cerr << e.Message << '\n';
        return ExitUsage;
    }
}
