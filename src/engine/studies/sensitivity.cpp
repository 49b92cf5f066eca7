#include "engine/studies/sensitivity.h"

#include "engine/studies/sampling/random.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// The 0.975 quantile of the standard normal distribution.
constexpr double Z975 = 1.959963984540054;

double Mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sample standard deviation (n - 1 in the denominator).
double StandardDeviation(const std::vector<double>& values)
{
    const double mean = Mean(values);
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// Half-width of the 95% interval from the resampled estimates.
double Confidence(const std::vector<double>& resampled)
{
    return resampled.size() < 2 ? 0.0 : Z975 * StandardDeviation(resampled);
}

// Indices of a bootstrap resample: n picks of 0..n-1 with replacement.
std::vector<std::size_t> Resample(TRandom& random, std::size_t n)
{
    std::vector<std::size_t> picks(n);
    for (std::size_t& p : picks)
        p = static_cast<std::size_t>(random.Below(n));
    return picks;
}

std::vector<std::size_t> Identity(std::size_t n)
{
    std::vector<std::size_t> picks(n);
    std::iota(picks.begin(), picks.end(), std::size_t{0});
    return picks;
}

struct SobolEstimate {
    bool Varies = false;
    std::vector<double> S1, ST;
    std::vector<std::vector<double>> S2;
};

// The estimators over the picked blocks of `f` (block-major, `stride` outputs per block).
SobolEstimate EstimateSobol(const std::vector<double>& f, std::size_t stride, std::size_t d, bool secondOrder,
                            const std::vector<std::size_t>& picks)
{
    const double n = static_cast<double>(picks.size());

    // The mean and variance of the output over A and B together. The estimators work on outputs
    // less that mean: their expectations stay, their spread shrinks when the mean is far from 0.
    double sum = 0;
    for (const std::size_t b : picks)
        sum += f[b * stride] + f[b * stride + stride - 1];
    const double mean = sum / (2 * n);
    const auto A = [&](std::size_t b) { return f[b * stride] - mean; };
    const auto AB = [&](std::size_t b, std::size_t i) { return f[b * stride + 1 + i] - mean; };
    const auto BA = [&](std::size_t b, std::size_t i) { return f[b * stride + 1 + d + i] - mean; };
    const auto B = [&](std::size_t b) { return f[b * stride + stride - 1] - mean; };
    double squares = 0;
    for (const std::size_t b : picks)
        squares += A(b) * A(b) + B(b) * B(b);
    const double variance = squares / (2 * n);

    SobolEstimate e;
    e.Varies = variance > 0;
    if (!e.Varies)
        return e;
    e.S1.assign(d, 0.0);
    e.ST.assign(d, 0.0);
    for (std::size_t i = 0; i < d; ++i) {
        double first = 0, total = 0;
        for (const std::size_t b : picks) {
            // Saltelli et al. (2010), table 2 (b): V_i = mean of f(B) (f(AB_i) - f(A)).
            first += B(b) * (AB(b, i) - A(b));
            // Jansen (1999): VT_i = half the mean of (f(A) - f(AB_i))^2.
            total += (A(b) - AB(b, i)) * (A(b) - AB(b, i));
        }
        e.S1[i] = first / n / variance;
        e.ST[i] = total / (2 * n) / variance;
    }
    if (!secondOrder)
        return e;
    // Saltelli (2002): the closed index V_ij = mean of f(BA_i) f(AB_j) - f(A) f(B); the pair's own
    // share is V_ij / V less both first-order indices.
    e.S2.assign(d, std::vector<double>(d, 0.0));
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = i + 1; j < d; ++j) {
            double closed = 0;
            for (const std::size_t b : picks)
                closed += BA(b, i) * AB(b, j) - A(b) * B(b);
            e.S2[i][j] = closed / n / variance - e.S1[i] - e.S1[j];
        }
    }
    return e;
}

// Outputs whose products, summed over any number of blocks, neither overflow nor underflow.
constexpr int SafeExponent = 480;

struct Site {
    std::string Name;
    std::vector<std::size_t> Rows;  // indices into the design's runs, in design order
};

std::vector<Site> Sites(const TDesign& design)
{
    std::vector<Site> sites;
    std::map<std::string, std::size_t> index;
    for (std::size_t r = 0; r < design.Runs.size(); ++r) {
        const std::string& name = design.HasSite ? design.Runs[r].Site : std::string();
        const auto [at, added] = index.emplace(name, sites.size());
        if (added)
            sites.push_back({name, {}});
        sites[at->second].Rows.push_back(r);
    }
    return sites;
}

std::string SiteText(const Site& site) { return site.Name.empty() ? std::string() : " at site " + site.Name; }

// Raises unless every block follows Saltelli's layout: AB_i is A with column i of B, BA_i is B with
// column i of A.
void CheckSaltelliLayout(const TDesign& design, const Site& site, std::size_t stride, const std::string& designName)
{
    const std::size_t d = design.Names.size();
    const bool secondOrder = design.Settings->SecondOrder;
    for (std::size_t first = 0; first < site.Rows.size(); first += stride) {
        const auto values = [&](std::size_t k) -> const std::vector<double>& {
            return design.Runs[site.Rows[first + k]].Values;
        };
        const std::vector<double>& a = values(0);
        const std::vector<double>& b = values(stride - 1);
        for (std::size_t i = 0; i < d; ++i) {
            for (std::size_t k = 0; k < (secondOrder ? 2u : 1u); ++k) {
                const std::vector<double>& row = values(1 + k * d + i);
                const std::vector<double>& base = k == 0 ? a : b;
                const std::vector<double>& other = k == 0 ? b : a;
                for (std::size_t j = 0; j < d; ++j) {
                    if (row[j] != (j == i ? other[j] : base[j]))
                        throw EStudyError(designName + ": run " + std::to_string(design.Runs[site.Rows[first]].Run) +
                                          " begins a block whose rows do not follow the Saltelli layout (A, AB_1..AB_D" +
                                          (secondOrder ? ", BA_1..BA_D" : "") + ", B).");
                }
            }
        }
    }
}

TRows BlockInputs(const TDesign& design, const Site& site, std::size_t first, std::size_t stride)
{
    TRows inputs;
    for (std::size_t k = 0; k < stride; ++k)
        inputs.push_back(design.Runs[site.Rows[first + k]].Values);
    return inputs;
}

// Raises unless every trajectory moves each factor once by one Morris step, whatever the outputs.
void CheckTrajectories(const TDesign& design, const Site& site, std::size_t stride, const std::string& designName)
{
    const std::vector<double> outputs(stride, 0.0);
    for (std::size_t first = 0; first < site.Rows.size(); first += stride) {
        try {
            ElementaryEffects(BlockInputs(design, site, first, stride), outputs, design.Settings->Factors,
                              design.Settings->Levels);
        } catch (const EStudyError& e) {
            throw EStudyError(designName + ": the trajectory from run " +
                              std::to_string(design.Runs[site.Rows[first]].Run) + ": " + e.Message());
        }
    }
}

}  // namespace

TSobolIndices SobolIndices(std::vector<double> outputs, std::size_t factorCount, bool secondOrder,
                           const TBootstrap& bootstrap)
{
    const std::size_t stride = secondOrder ? 2 * factorCount + 2 : factorCount + 2;
    const std::size_t blocks = outputs.size() / stride;
    if (blocks < 2)
        throw EStudyError("too few complete blocks to analyse (" + std::to_string(blocks) + ", at least 2 needed).");
    // Products of large outputs overflow, of tiny ones underflow. The indices are ratios: scaled by a
    // power of two, which is exact, the outputs give the same indices.
    double largest = 0;
    for (const double f : outputs)
        largest = std::max(largest, std::fabs(f));
    int exponent = 0;
    std::frexp(largest, &exponent);
    if (largest > 0 && std::abs(exponent) >= SafeExponent) {
        for (double& f : outputs)
            f = std::ldexp(f, -exponent);
    }
    const SobolEstimate estimate = EstimateSobol(outputs, stride, factorCount, secondOrder, Identity(blocks));
    if (!estimate.Varies)
        throw EStudyError("the output does not vary: no indices.");

    // Resamples in which the output happens not to vary have no indices and are left out.
    std::vector<std::vector<double>> s1(factorCount), st(factorCount);
    std::vector<std::vector<std::vector<double>>> s2(factorCount, std::vector<std::vector<double>>(factorCount));
    TRandom random(bootstrap.Seed);
    for (int k = 0; k < bootstrap.Resamples; ++k) {
        const SobolEstimate e = EstimateSobol(outputs, stride, factorCount, secondOrder, Resample(random, blocks));
        if (!e.Varies)
            continue;
        for (std::size_t i = 0; i < factorCount; ++i) {
            s1[i].push_back(e.S1[i]);
            st[i].push_back(e.ST[i]);
            for (std::size_t j = i + 1; secondOrder && j < factorCount; ++j)
                s2[i][j].push_back(e.S2[i][j]);
        }
    }
    TSobolIndices indices;
    indices.S1 = estimate.S1;
    indices.ST = estimate.ST;
    for (std::size_t i = 0; i < factorCount; ++i) {
        indices.S1Conf.push_back(Confidence(s1[i]));
        indices.STConf.push_back(Confidence(st[i]));
    }
    if (secondOrder) {
        indices.S2 = estimate.S2;
        indices.S2Conf.assign(factorCount, std::vector<double>(factorCount, 0.0));
        for (std::size_t i = 0; i < factorCount; ++i) {
            for (std::size_t j = i + 1; j < factorCount; ++j)
                indices.S2Conf[i][j] = Confidence(s2[i][j]);
        }
    }
    return indices;
}

std::vector<double> ElementaryEffects(const TRows& inputs, const std::vector<double>& outputs,
                                      const std::vector<TFactor>& factors, int levels)
{
    // Steps on the unit scale are Delta = p / (2 (p-1)); written values carry rounding, so a step
    // is recognised within a small tolerance and divided by its exact size.
    const double delta = static_cast<double>(levels) / (2.0 * (levels - 1));
    constexpr double tolerance = 1e-6;
    const std::size_t d = factors.size();
    std::vector<double> effects(d, 0.0);
    std::vector<bool> moved(d, false);
    for (std::size_t r = 1; r <= d; ++r) {
        std::size_t changed = d;
        double step = 0;
        for (std::size_t i = 0; i < d; ++i) {
            const double du = FactorUnit(factors[i], inputs[r][i]) - FactorUnit(factors[i], inputs[r - 1][i]);
            if (std::fabs(du) <= tolerance)
                continue;
            if (changed != d || std::fabs(std::fabs(du) - delta) > tolerance)
                throw EStudyError("row " + std::to_string(r + 1) +
                                  " of the trajectory does not move one factor by one Morris step from the row before.");
            changed = i;
            step = du > 0 ? delta : -delta;
        }
        if (changed == d || moved[changed])
            throw EStudyError("row " + std::to_string(r + 1) + " of the trajectory " +
                              (changed == d ? "moves no factor." : "moves " + factors[changed].Name + " again."));
        moved[changed] = true;
        effects[changed] = (outputs[r] - outputs[r - 1]) / step;
    }
    return effects;
}

TMorrisIndices MorrisIndices(const std::vector<std::vector<double>>& effects, const TBootstrap& bootstrap)
{
    const std::size_t n = effects.size();
    if (n < 2)
        throw EStudyError("too few complete trajectories to analyse (" + std::to_string(n) + ", at least 2 needed).");
    const std::size_t d = effects[0].size();
    const auto column = [&](std::size_t i, const std::vector<std::size_t>& picks, bool absolute) {
        std::vector<double> values;
        for (const std::size_t t : picks)
            values.push_back(absolute ? std::fabs(effects[t][i]) : effects[t][i]);
        return values;
    };
    TMorrisIndices indices;
    const std::vector<std::size_t> all = Identity(n);
    for (std::size_t i = 0; i < d; ++i) {
        indices.Mu.push_back(Mean(column(i, all, false)));
        indices.MuStar.push_back(Mean(column(i, all, true)));
        indices.Sigma.push_back(StandardDeviation(column(i, all, false)));
    }
    std::vector<std::vector<double>> resampled(d);
    TRandom random(bootstrap.Seed);
    for (int k = 0; k < bootstrap.Resamples; ++k) {
        const std::vector<std::size_t> picks = Resample(random, n);
        for (std::size_t i = 0; i < d; ++i)
            resampled[i].push_back(Mean(column(i, picks, true)));
    }
    for (std::size_t i = 0; i < d; ++i)
        indices.MuStarConf.push_back(Confidence(resampled[i]));
    return indices;
}

TAnalysis Analyse(const TDesign& design, const TResults& results, const TAnalysisOptions& options)
{
    if (!design.Settings)
        throw EStudyError(options.DesignName + ": no '# method:' line tells how the design was made.");
    const TSampleSettings& settings = *design.Settings;
    if (settings.Method != TSampleMethod::Sobol && settings.Method != TSampleMethod::Morris)
        throw EStudyError(options.DesignName + ": a " + std::string(MethodName(settings.Method)) +
                          " design has no sensitivity indices; analyse sobol or morris designs.");

    std::vector<std::size_t> metricColumns;
    std::vector<std::string> metrics = options.Metrics;
    if (metrics.empty())
        metrics = results.MetricNames;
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
        if (static_cast<long>(site.Rows.size()) != SampleRowCount(settings))
            throw EStudyError(options.DesignName + SiteText(site) + ": " + std::to_string(site.Rows.size()) +
                              " runs where the settings make " + std::to_string(SampleRowCount(settings)) + ".");
        if (settings.Method == TSampleMethod::Sobol)
            CheckSaltelliLayout(design, site, stride, options.DesignName);
        else
            CheckTrajectories(design, site, stride, options.DesignName);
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
            if (options.Progress)
                options.Progress(analysis.Items.size(), total, item);
            std::vector<double> outputs;                // complete sobol blocks
            std::vector<std::vector<double>> effects;  // complete morris trajectories
            for (std::size_t first = 0; first < site.Rows.size(); first += stride) {
                std::vector<double> block;
                for (std::size_t k = 0; k < stride; ++k) {
                    const TRunResult* result = resultOfRow[site.Rows[first + k]];
                    if (!result || result->Status != TRunStatus::Ok || !result->Metrics[metricColumns[m]])
                        break;
                    block.push_back(*result->Metrics[metricColumns[m]]);
                }
                if (block.size() < stride) {
                    ++item.DroppedBlocks;
                    continue;
                }
                ++item.Blocks;
                if (settings.Method == TSampleMethod::Sobol) {
                    outputs.insert(outputs.end(), block.begin(), block.end());
                    continue;
                }
                effects.push_back(ElementaryEffects(BlockInputs(design, site, first, stride), block, settings.Factors,
                                                    settings.Levels));
            }
            try {
                if (settings.Method == TSampleMethod::Sobol)
                    item.Sobol = SobolIndices(outputs, settings.Factors.size(), settings.SecondOrder, options.Bootstrap);
                else
                    item.Morris = MorrisIndices(effects, options.Bootstrap);
            } catch (const EStudyError& e) {
                item.Problem = e.Message();
            }
            analysis.Items.push_back(std::move(item));
        }
    }
    return analysis;
}
