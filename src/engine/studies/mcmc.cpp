/*
 * Samples a density on the unit cube with several chains that build their jumps from a shared
 * archive of states (DREAM(ZS)), and judges the chains afterwards. SampleDreamZs starts points
 * with a TPointScorer, takes scores back in any order and accepts or rejects each proposal by the
 * Metropolis rule. The archive stays fixed while the chains run through a block of generations and
 * grows only once all of them have reached its end. The diagnostics split the chains, replace
 * draws by normal scores of their ranks, and derive R-hat and the effective sample size from
 * these.
 */
#include "engine/studies/mcmc.h"

#include "engine/core/rounded.h"
#include "engine/studies/sampling/analysis/bootstrap.h"
#include "engine/studies/sampling/random.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numbers>
#include <numeric>
#include <optional>

namespace {

constexpr double CrossoverValues[] = {1.0 / 3.0, 2.0 / 3.0, 1.0};
// Share of parallel moves that use the full archive difference (gamma 1), which lets a chain leap
// between separate modes.
constexpr double JumpOfOneShare = 0.2;
// Each moved coordinate's jump is scaled by its own random factor between 0.9 and 1.1.
constexpr double LambdaHalfWidth = 0.1;
constexpr double ZetaSd = 1e-6;  // the square root of the paper's variance 1e-12
constexpr double SnookerGammaLow = 1.2;
constexpr double SnookerGammaHigh = 2.2;

// Folds a coordinate that left [0, 1] back in from the other side, which keeps the proposal symmetric.
double Folded(double x) { return x - std::floor(x); }

// Moved marks the coordinates a move tried to change; the acceptance counts are kept for just
// those.
struct TProposal {
    TPoint Point;
    std::vector<bool> Moved;
    double LogJacobian = 0;  // the snooker update's (|x* - z| / |x - z|)^(d - 1), as a logarithm
};

double Distance(const TPoint& a, const TPoint& b)
{
    double sum = 0;
    for (std::size_t j = 0; j < a.size(); ++j)
        sum += (a[j] - b[j]) * (a[j] - b[j]);
    return std::sqrt(sum);
}

// Distinct indices of the archive, drawn in order.
std::vector<std::size_t> DistinctIndices(TRandom& random, std::size_t count, std::size_t size)
{
    std::vector<std::size_t> chosen;
    // Repeats are drawn again, so size must be at least count or the loop would not end. The
    // archive holds at least chains + 3 states, enough for the three the snooker move needs.
    while (chosen.size() < count) {
        const auto index = static_cast<std::size_t>(random.Below(size));
        if (std::find(chosen.begin(), chosen.end(), index) == chosen.end())
            chosen.push_back(index);
    }
    return chosen;
}

// Moves a random subset of coordinates by the difference of two archive states. The order of the
// random draws is part of the result: changing it changes every chain for a given seed.
TProposal ParallelDirection(TRandom& random, const TPoint& x, const std::vector<TPoint>& archive)
{
    const std::size_t d = x.size();
    TProposal proposal{x, std::vector<bool>(d, false), 0};
    const double crossover = CrossoverValues[random.Below(std::size(CrossoverValues))];
    std::size_t moved = 0;
    for (std::size_t j = 0; j < d; ++j) {
        proposal.Moved[j] = random.Unit() < crossover;
        moved += proposal.Moved[j] ? 1 : 0;
    }
    // At least one coordinate has to move; otherwise the proposal would equal x and gamma below
    // would divide by zero.
    if (moved == 0) {
        proposal.Moved[static_cast<std::size_t>(random.Below(d))] = true;
        moved = 1;
    }
    // The scale shrinks as more coordinates move: 2.38 / sqrt(2) = 1.68 for one, 2.38 / 2 = 1.19
    // for two.
    const double gamma =
        random.Unit() < JumpOfOneShare ? 1.0 : 2.38 / std::sqrt(2.0 * static_cast<double>(moved));
    const std::vector<std::size_t> pair = DistinctIndices(random, 2, archive.size());
    for (std::size_t j = 0; j < d; ++j) {
        if (!proposal.Moved[j])
            continue;
        const double lambda = LambdaHalfWidth * (2.0 * random.Unit() - 1.0);
        const double zeta = ZetaSd * random.Normal();
        // The tiny normal term lets a coordinate move even where the two archive states agree. A
        // result of 1.2 folds to 0.2, and -0.1 to 0.9.
        proposal.Point[j] = Folded(x[j] + (1.0 + lambda) * gamma * (archive[pair[0]][j] - archive[pair[1]][j]) + zeta);
    }
    return proposal;
}

// ter Braak & Vrugt (2008): along the line through x and an archive state z, by the projected
// difference of two other archive states.
TProposal Snooker(TRandom& random, const TPoint& x, const std::vector<TPoint>& archive)
{
    const std::size_t d = x.size();
    TProposal proposal{x, std::vector<bool>(d, true), 0};
    const std::vector<std::size_t> chosen = DistinctIndices(random, 3, archive.size());
    const TPoint& z = archive[chosen[0]];
    const double gamma = SnookerGammaLow + (SnookerGammaHigh - SnookerGammaLow) * random.Unit();
    const double before = Distance(x, z);
    // Current states are also put in the archive, so z can equal x. No line passes through a
    // single point, so x itself is proposed with a neutral Jacobian, which also avoids dividing by
    // zero.
    if (before == 0)
        return proposal;
    // Signed length of the other two states' difference along the unit vector from z to x. For x -
    // z = (0.3, 0.4) and a difference of (0.1, 0.2) it is (0.03 + 0.08) / 0.5 = 0.22; with gamma
    // 1.5 the step is 0.33 along (0.6, 0.8), or (0.198, 0.264).
    double along = 0;
    for (std::size_t j = 0; j < d; ++j)
        along += (archive[chosen[1]][j] - archive[chosen[2]][j]) * (x[j] - z[j]) / before;
    for (std::size_t j = 0; j < d; ++j)
        proposal.Point[j] = Folded(x[j] + gamma * along * (x[j] - z[j]) / before);
    // Measured after folding, from the point that will be scored. With d = 3 and the distance
    // doubling from 0.2 to 0.4, the term is 2 * ln 2 = 1.39; in one dimension it is 0. Landing
    // exactly on z gives minus infinity, a sure rejection.
    const double after = Distance(proposal.Point, z);
    proposal.LogJacobian = after > 0 ? static_cast<double>(d - 1) * (rounded::Log(after) - rounded::Log(before))
                                     : -std::numeric_limits<double>::infinity();
    return proposal;
}

// The points started since the last were scored go to the objective as one batch.
class TBatchScorer : public TPointScorer {
public:
    // Holds a reference only, so the objective must outlive the scorer.
    explicit TBatchScorer(TBatchObjective& objective) : objective_(objective) {}

    void Start(std::size_t ticket, const TPoint& point) override
    {
        tickets_.push_back(ticket);
        points_.push_back(point);
    }

    // Evaluates only when no scores are left to hand out. With 4 chains, the first call scores 4
    // points; each chain starts its next point as its score is taken, and the fifth call scores
    // those 4 together. An empty return means either that the objective gave up or that nothing is
    // waiting.
    std::optional<std::pair<std::size_t, double>> Next() override
    {
        if (scored_.empty() && !points_.empty()) {
            const std::optional<std::vector<double>> values = objective_.Evaluate(points_);
            if (!values)
                return std::nullopt;
            // Values are matched to tickets by position, so Evaluate must return one per point in
            // the order given.
            for (std::size_t i = 0; i < tickets_.size(); ++i)
                scored_.emplace_back(tickets_[i], (*values)[i]);
            tickets_.clear();
            points_.clear();
        }
        if (scored_.empty())
            return std::nullopt;
        const std::pair<std::size_t, double> next = scored_.front();
        scored_.pop_front();
        return next;
    }

private:
    TBatchObjective& objective_;
    std::vector<std::size_t> tickets_;
    std::vector<TPoint> points_;
    std::deque<std::pair<std::size_t, double>> scored_;
};

double LogDensityOf(double negativeLogDensity)
{
    // An infinite or NaN score counts as zero density, so such a point cannot be accepted.
    return std::isfinite(negativeLogDensity) ? -negativeLogDensity : -std::numeric_limits<double>::infinity();
}

// ---- Diagnostics ----

using TChains = std::vector<std::vector<double>>;

// Each chain cut in two halves (the middle draw of an odd chain dropped).
TChains Split(const TChains& chains)
{
    TChains halves;
    for (const std::vector<double>& chain : chains) {
        // Five draws give the first two and the last two. Halving lets a drift within one chain
        // show up as a difference between two.
        const std::size_t half = chain.size() / 2;
        halves.emplace_back(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(half));
        halves.emplace_back(chain.end() - static_cast<std::ptrdiff_t>(half), chain.end());
    }
    return halves;
}

// The draws replaced by the normal quantiles of their pooled ranks (ties share their mean rank).
TChains RankNormalised(const TChains& chains)
{
    // Pools the draws chain after chain; the same order is walked again below to hand each rank
    // back to its draw.
    std::vector<std::pair<double, std::size_t>> pooled;
    for (const std::vector<double>& chain : chains)
        for (const double value : chain)
            pooled.emplace_back(value, pooled.size());
    std::vector<std::size_t> order(pooled.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pooled[a].first < pooled[b].first; });
    std::vector<double> ranks(pooled.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i;
        while (end < order.size() && pooled[order[end]].first == pooled[order[i]].first)
            ++end;
        // Positions i to end - 1 hold equal values and share the mean of the ranks i + 1 to end.
        // For draws 3, 1, 3 the two threes have i = 1 and end = 3, so both get (2 + 3) / 2 = 2.5.
        const double mean = (static_cast<double>(i + 1) + static_cast<double>(end)) / 2.0;
        for (std::size_t k = i; k < end; ++k)
            ranks[order[k]] = mean;
        i = end;
    }
    const double count = static_cast<double>(pooled.size());
    TChains normal;
    std::size_t next = 0;
    for (const std::vector<double>& chain : chains) {
        normal.emplace_back();
        // The offsets keep the argument strictly between 0 and 1, where the quantile is finite: of
        // 4 draws, rank 1 gives 0.625 / 4.25 = 0.147 and rank 4 gives 0.853.
        for (std::size_t k = 0; k < chain.size(); ++k)
            normal.back().push_back(NormalQuantile((ranks[next++] - 0.375) / (count + 0.25)));
    }
    return normal;
}

double Variance(const std::vector<double>& values)
{
    const double sd = StandardDeviation(values);
    return sd * sd;
}

// Gelman et al.'s potential scale reduction of chains of equal length.
double Rhat(const TChains& chains)
{
    const double n = static_cast<double>(chains.front().size());
    std::vector<double> means;
    std::vector<double> variances;
    for (const std::vector<double>& chain : chains) {
        means.push_back(Mean(chain));
        variances.push_back(Variance(chain));
    }
    const double within = Mean(variances);
    const double between = n * Variance(means);
    // Weighs the spread inside chains against the spread of their means. With n = 100, a within
    // variance of 1 and a variance of means of 0.5, pooled is 0.99 + 0.5 = 1.49 and the result
    // 1.22; chains that agree come out near 1.
    const double pooled = (n - 1) / n * within + between / n;
    return std::sqrt(pooled / within);
}

// Takes a copy because nth_element reorders it; values must not be empty.
double Median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    // After nth_element the lower half lies before middle, unsorted, so its largest is the other
    // central value: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)) + upper) / 2.0;
}

// A chain's autocovariance at a lag, divided by its length.
double Autocovariance(const std::vector<double>& chain, double mean, std::size_t lag)
{
    double sum = 0;
    for (std::size_t t = 0; t + lag < chain.size(); ++t)
        sum += (chain[t] - mean) * (chain[t + lag] - mean);
    // Divides by the full length at every lag, not by the number of products, which damps the
    // noisy long lags.
    return sum / static_cast<double>(chain.size());
}

}  // namespace

// Runs the chains for as many whole generations as the budget allows. The scorer may return points
// in any order: every proposal has its own seed, and the archive changes only while no point is
// outstanding, so the chains do not depend on that order.
TMcmcResult SampleDreamZs(TPointScorer& score, const TMcmcSettings& settings,
                          const std::function<void(const TMcmcResult&)>& generationDone)
{
    const std::size_t d = settings.Dimension;
    const std::size_t chains = settings.Chains;
    assert(d >= 1 && chains >= 1);
    TRandom random(settings.Seed);
    TMcmcResult result;
    result.Proposed.assign(d, 0);
    result.Accepted.assign(d, 0);

    // The archive's draws of the prior are never scored: only differences between them are used.
    std::vector<TPoint> archive(std::max(McmcArchivePerDimension * d, chains + 3), TPoint(d));
    for (TPoint& point : archive)
        for (double& x : point)
            x = random.Unit();
    // Too small a budget to score every start gives an empty result with nothing evaluated.
    if (settings.Budget < static_cast<long>(chains))
        return result;
    // The starting states use up one evaluation per chain: a budget of 103 with 4 chains gives 25
    // - 1 = 24 generations after the start, and the 3 left over are not spent.
    const long generations = settings.Budget / static_cast<long>(chains) - 1;

    // Every chain's latest state; generations some chains have reached and others not yet.
    TMcmcGeneration current;
    // The chains start from the archive's last states, so those are the only prior draws that get
    // scored.
    current.Points.assign(archive.end() - static_cast<std::ptrdiff_t>(chains), archive.end());
    current.LogDensities.assign(chains, -std::numeric_limits<double>::infinity());
    // Keyed by generation; the number beside each row counts the chains that have reached it.
    std::map<long, std::pair<TMcmcGeneration, std::size_t>> reached;
    // Copies chain c's state into its generation's row, since the chain may move on before the
    // others arrive. A row goes to the result only when all chains are in it and it is next in
    // order, so callers see whole generations without gaps.
    const auto arrive = [&](long generation, std::size_t c) {
        auto& [row, count] = reached[generation];
        if (row.Points.empty()) {
            row.Points.resize(chains);
            row.LogDensities.resize(chains);
        }
        row.Points[c] = current.Points[c];
        row.LogDensities[c] = current.LogDensities[c];
        ++count;
        for (auto next = reached.find(static_cast<long>(result.Generations.size()));
             next != reached.end() && next->second.second == chains;
             next = reached.find(static_cast<long>(result.Generations.size()))) {
            result.Generations.push_back(std::move(next->second.first));
            reached.erase(next);
            if (generationDone)
                generationDone(result);
        }
    };

    for (std::size_t c = 0; c < chains; ++c)
        score.Start(c, current.Points[c]);
    for (std::size_t k = 0; k < chains; ++k) {
        const auto scored = score.Next();
        // Generations already complete stay in the result; rows that some chains have not reached
        // are dropped.
        if (!scored) {
            result.Interrupted = true;
            return result;
        }
        ++result.Evaluations;
        // For the starts the ticket is the chain's index. A start is kept whatever its density.
        current.LogDensities[scored->first] = LogDensityOf(scored->second);
    }
    for (std::size_t c = 0; c < chains; ++c)
        arrive(0, c);

    // Between two growths of the archive each chain goes on by itself: its proposal for a generation
    // comes from a stream of its own, which also decides the acceptance.
    std::vector<long> at(chains, 0);
    // One outstanding proposal per chain, kept with its random stream until the score comes back.
    std::vector<TProposal> proposals(chains);
    std::vector<std::optional<TRandom>> streams(chains);
    for (long first = 0; first < generations;) {
        // The block ends at the next multiple of McmcArchiveEvery or at the last generation. If
        // the interval were 10 and there were 25 generations, blocks would end at 10, 20 and 25.
        const long last = std::min(generations, (first / McmcArchiveEvery + 1) * McmcArchiveEvery);
        // All seeds of the block are drawn up front, by generation and then by chain, so how fast
        // a chain is scored cannot change which seed it gets.
        std::vector<std::uint64_t> seeds;
        for (long g = first + 1; g <= last; ++g)
            for (std::size_t c = 0; c < chains; ++c)
                seeds.push_back(random.Seed());
        const auto propose = [&](std::size_t c) {
            const long generation = at[c] + 1;
            // Seeds are indexed from the block's start: with first = 10 and 4 chains, generation
            // 12 of chain 3 takes seed (12 - 10 - 1) * 4 + 3 = 7.
            TRandom& stream = streams[c].emplace(seeds[static_cast<std::size_t>(generation - first - 1) * chains + c]);
            proposals[c] = stream.Unit() < McmcSnookerShare ? Snooker(stream, current.Points[c], archive)
                                                            : ParallelDirection(stream, current.Points[c], archive);
            // The ticket encodes generation and chain: 12 * 4 + 3 = 51, and 51 % 4 gives back
            // chain 3.
            score.Start(static_cast<std::size_t>(generation) * chains + c, proposals[c].Point);
        };
        for (std::size_t c = 0; c < chains; ++c)
            propose(c);
        // Counts the chains that have not reached the block's end; each of them has exactly one
        // point being scored.
        for (std::size_t running = chains; running > 0;) {
            const auto scored = score.Next();
            if (!scored) {
                result.Interrupted = true;
                return result;
            }
            ++result.Evaluations;
            const std::size_t c = scored->first % chains;
            TProposal& proposal = proposals[c];
            const double proposed = LogDensityOf(scored->second);
            const double logRatio = proposed - current.LogDensities[c] + proposal.LogJacobian;
            // Metropolis test in logarithms; 1 - Unit() avoids the logarithm of 0 when the draw is
            // 0. The finite check comes first, so a chain at zero density does not take another
            // such point. From there, a finite proposal has an infinite ratio and is accepted,
            // unless its Jacobian is minus infinity.
            const bool accepted = std::isfinite(proposed) && rounded::Log(1.0 - streams[c]->Unit()) < logRatio;
            // Counts moves per coordinate, so a coordinate's acceptance rate covers only proposals
            // that tried to change it.
            for (std::size_t j = 0; j < d; ++j) {
                if (!proposal.Moved[j])
                    continue;
                ++result.Proposed[j];
                result.Accepted[j] += accepted ? 1 : 0;
            }
            if (accepted) {
                current.Points[c] = std::move(proposal.Point);
                current.LogDensities[c] = proposed;
            }
            // Comes after the state is updated, because arrive copies the current state. A
            // rejected proposal thus repeats the old state in the new generation, as the sampler
            // requires.
            arrive(++at[c], c);
            if (at[c] < last)
                propose(c);
            else
                --running;
        }
        // All chains stand at the same generation here and none has a proposal pending. A last
        // block cut short by the budget adds nothing.
        if (last % McmcArchiveEvery == 0)
            archive.insert(archive.end(), current.Points.begin(), current.Points.end());
        first = last;
    }
    return result;
}

TMcmcResult SampleDreamZs(TBatchObjective& negativeLogDensity, const TMcmcSettings& settings,
                          const std::function<void(const TMcmcResult&)>& generationDone)
{
    TBatchScorer scorer(negativeLogDensity);
    return SampleDreamZs(scorer, settings, generationDone);
}

// The larger of two R-hats: one on the draws, which shows chains that differ in location, and one
// on their distances from the overall median, which shows chains that differ in spread although
// their centres agree.
double SplitRhat(const std::vector<std::vector<double>>& chains)
{
    const TChains halves = Split(chains);
    std::vector<double> all;
    for (const std::vector<double>& half : halves)
        all.insert(all.end(), half.begin(), half.end());
    const double median = Median(all);
    TChains folded = halves;
    for (std::vector<double>& half : folded)
        for (double& value : half)
            value = std::fabs(value - median);
    return std::max(Rhat(RankNormalised(halves)), Rhat(RankNormalised(folded)));
}

// Divides the number of draws by an estimate of how many correlated draws are worth one
// independent draw. Each half needs at least two draws, since length - 1 is a divisor.
double EffectiveSampleSize(const std::vector<std::vector<double>>& chains)
{
    const TChains normal = RankNormalised(Split(chains));
    const std::size_t m = normal.size();
    const std::size_t n = normal.front().size();
    const double length = static_cast<double>(n);
    std::vector<double> means;
    double meanVariance = 0;
    for (const std::vector<double>& chain : normal) {
        means.push_back(Mean(chain));
        // The autocovariance at lag 0 divides by n; the factor n / (n - 1) makes it the unbiased
        // variance.
        meanVariance += Autocovariance(chain, means.back(), 0) * length / (length - 1);
    }
    meanVariance /= static_cast<double>(m);
    const double pooled = meanVariance * (length - 1) / length + (m > 1 ? Variance(means) : 0.0);
    // Autocorrelation at a lag, combined over the chains. Because pooled includes the spread of
    // the chain means, chains that disagree look more correlated and lower the sample size.
    const auto rho = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t c = 0; c < m; ++c)
            sum += Autocovariance(normal[c], means[c], lag);
        return 1.0 - (meanVariance - sum / static_cast<double>(m)) / pooled;
    };
    // Geyer's initial positive sequence of pair sums, made monotone.
    double tau = -1.0;
    double previousPair = std::numeric_limits<double>::infinity();
    // Starts from tau = -1 since lag 0 is counted twice. For independent draws the first pair is
    // about 1 + 0, so tau is about 1 and the size about the number of draws.
    for (std::size_t lag = 0; lag + 1 < n; lag += 2) {
        double pair = rho(lag) + rho(lag + 1);
        if (pair <= 0)
            break;
        pair = std::min(pair, previousPair);
        previousPair = pair;
        tau += 2.0 * pair;
    }
    const double draws = static_cast<double>(m) * length;
    // Bounds tau from below when draws alternate: for 1000 draws tau is at least 1/3, so the size
    // is at most 3000.
    tau = std::max(tau, 1.0 / rounded::Log10(draws));
    return draws / tau;
}

// The value below which a standard normal variable falls with probability p. p must lie strictly
// between 0 and 1, because the tail formulas take the logarithm of p or 1 - p.
double NormalQuantile(double p)
{
    // Acklam's rational approximation (relative error below 1.2e-9), then one Halley step on the
    // complementary error function, which brings it to full double precision.
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double e[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    // Below this and above 1 - low the tail formula applies; the upper tail is the lower one
    // mirrored, with 1 - p and the sign turned.
    constexpr double low = 0.02425;
    double x = 0;
    if (p < low) {
        const double q = std::sqrt(-2 * rounded::Log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((e[0] * q + e[1]) * q + e[2]) * q + e[3]) * q + 1);
    } else if (p <= 1 - low) {
        // Odd in q, so p = 0.5 gives exactly x = 0 here.
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * rounded::Log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((e[0] * q + e[1]) * q + e[2]) * q + e[3]) * q + 1);
    }
    // The normal probability at x minus the p wanted. Dividing it by the normal density gives the
    // Newton step u, and the last line adds Halley's second-order correction.
    const double error = 0.5 * rounded::Erfc(-x / std::sqrt(2.0)) - p;
    const double u = error * std::sqrt(2 * std::numbers::pi) * rounded::Exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}
