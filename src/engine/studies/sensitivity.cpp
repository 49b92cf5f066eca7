/*
 * Joins run results to the rows of a sampling design and turns them, metric by metric and site by
 * site, into sensitivity indices. Analyse resolves metric names to columns and run numbers to
 * rows, then checks each site's row count and block layout, and only after that computes anything.
 * The computing loops rely on those checks, since they address rows as block start plus offset
 * without testing bounds. The mathematics sits behind the method's analysis object, which sees one
 * block at a time and then all complete blocks of a site together.
 */
#include "engine/studies/sensitivity.h"

#include <map>

namespace {

struct Site {
    std::string Name;
    std::vector<std::size_t> Rows;  // indices into the design's runs, in design order
};

// Groups rows by site in order of first appearance: runs at B, A, B give B with rows 0 and 2, then
// A with row 1. The map only finds a site's position; the vector keeps the order.
std::vector<Site> Sites(const TDesign& design)
{
    std::vector<Site> sites;
    std::map<std::string, std::size_t> index;
    for (std::size_t r = 0; r < design.Runs.size(); ++r) {
        // A design without sites gives each row the empty name, so all of them fall into one
        // group.
        const std::string& name = design.HasSite ? design.Runs[r].Site : std::string();
        // The emplace leaves a known name alone. For a new one, sites.size() is the position it is
        // about to take, so this must run before the push_back.
        const auto [at, added] = index.emplace(name, sites.size());
        if (added)
            sites.push_back({name, {}});
        sites[at->second].Rows.push_back(r);
    }
    return sites;
}

std::string SiteText(const Site& site) { return site.Name.empty() ? std::string() : " at site " + site.Name; }

// Needs first + stride to stay within site.Rows. Going through site.Rows lets a site's runs lie
// scattered among those of other sites.
TRows BlockInputs(const TDesign& design, const Site& site, std::size_t first, std::size_t stride)
{
    TRows inputs;
    for (std::size_t k = 0; k < stride; ++k)
        inputs.push_back(design.Runs[site.Rows[first + k]].Values);
    return inputs;
}

}  // namespace

TAnalysis Analyse(const TDesign& design, const TResults& results, const TAnalysisOptions& options)
{
    if (!design.Settings)
        throw EStudyError(options.DesignName + ": no '# method:' line tells how the design was made.");
    const TSampleSettings& settings = *design.Settings;
    if (!settings.Method->Analysis)
        throw EStudyError(options.DesignName + ": a " + std::string(settings.Method->Name) +
                          " design has no sensitivity indices; analyse " +
                          SampleMethodNames(" or ", [](const TSampleMethod& m) { return m.Analysis != nullptr; }) +
                          " designs.");
    const TSensitivityAnalysis& methodAnalysis = *settings.Method->Analysis;

    std::vector<std::size_t> metricColumns;
    std::vector<std::string> metrics = options.Metrics;
    if (metrics.empty())
        metrics = results.MetricNames;
    // Keeps metricColumns parallel to metrics: entry m of one belongs to entry m of the other.
    for (const std::string& metric : metrics) {
        std::size_t c = 0;
        while (c < results.MetricNames.size() && results.MetricNames[c] != metric)
            ++c;
        if (c == results.MetricNames.size())
            throw EStudyError(options.ResultsName + ": no metric column '" + metric + "'.");
        metricColumns.push_back(c);
    }

    std::map<long, std::size_t> rowOfRun;
    for (std::size_t r = 0; r < design.Runs.size(); ++r)
        rowOfRun[design.Runs[r].Run] = r;
    // A row without a result stays null here, which is no error: it makes its block incomplete
    // further down. The pointers refer into results.Runs, so nothing is copied.
    std::vector<const TRunResult*> resultOfRow(design.Runs.size(), nullptr);
    for (const TRunResult& result : results.Runs) {
        const auto at = rowOfRun.find(result.Run);
        if (at == rowOfRun.end())
            throw EStudyError(options.ResultsName + ": run " + std::to_string(result.Run) + " is not in " +
                              options.DesignName + ".");
        resultOfRow[at->second] = &result;
    }

    const std::size_t stride = static_cast<std::size_t>(BlockRowCount(settings));
    const std::vector<Site> sites = Sites(design);
    for (const Site& site : sites) {
        // Every site must carry the full design by itself, as blocks are cut from its rows by
        // position: with a stride of 5 they start at 0, 5, 10 and so on.
        if (static_cast<long>(site.Rows.size()) != SampleRowCount(settings))
            throw EStudyError(options.DesignName + SiteText(site) + ": " + std::to_string(site.Rows.size()) +
                              " runs where the settings make " + std::to_string(SampleRowCount(settings)) + ".");
        for (std::size_t first = 0; first < site.Rows.size(); first += stride) {
            try {
                methodAnalysis.CheckBlock(BlockInputs(design, site, first, stride), design.Runs[site.Rows[first]].Run,
                                  settings);
            } catch (const EStudyError& e) {
                // Raised again only to put the design's name in front; unlike a failure in
                // Indices, this ends the whole analysis.
                throw EStudyError(options.DesignName + ": " + e.Message());
            }
        }
    }

    TAnalysis analysis;
    analysis.Settings = settings;
    analysis.HasSite = design.HasSite;
    const std::size_t total = metrics.size() * sites.size();
    for (std::size_t m = 0; m < metrics.size(); ++m) {
        for (const Site& site : sites) {
            TMetricIndices item;
            item.Metric = metrics[m];
            item.Site = site.Name;
            // Called before the work, when item holds just its metric and site. With 2 metrics and
            // 3 sites, the calls report 0 to 5 done of 6.
            if (options.Progress)
                options.Progress(analysis.Items.size(), total, item);
            std::vector<std::vector<double>> blocks;  // what each complete block gives the analysis
            for (std::size_t first = 0; first < site.Rows.size(); first += stride) {
                std::vector<double> block;
                for (std::size_t k = 0; k < stride; ++k) {
                    const TRunResult* result = resultOfRow[site.Rows[first + k]];
                    if (!result || result->Status != TRunStatus::Ok || !result->Metrics[metricColumns[m]])
                        break;
                    block.push_back(*result->Metrics[metricColumns[m]]);
                }
                // One run that is absent, failed or without this metric costs the whole block: if
                // the third of 5 runs failed, block holds 2 values and none of the 5 rows is used.
                // The test is made per metric, so the same block may still count for another one.
                if (block.size() < stride) {
                    ++item.DroppedBlocks;
                    continue;
                }
                ++item.Blocks;
                blocks.push_back(methodAnalysis.BlockValues(BlockInputs(design, site, first, stride), block, settings));
            }
            try {
                methodAnalysis.Indices(blocks, settings, options.Bootstrap, item);
            } catch (const EStudyError& e) {
                // A failure here concerns one metric at one site, so it is stored with that item
                // and the others are still analysed.
                item.Problem = e.Message();
            }
            analysis.Items.push_back(std::move(item));
        }
    }
    return analysis;
}
