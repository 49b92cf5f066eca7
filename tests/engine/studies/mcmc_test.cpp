// DREAM(ZS) against posteriors known in closed form, and the convergence diagnostics against chains
// whose answers are known.
#include "engine/studies/mcmc.h"
#include "engine/studies/sampling/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <numbers>
#include <vector>

namespace {

// Lets a log density serve as the objective of the sampler. The sign is turned because the sampler
// takes scores that are smaller for better points, namely negative log densities.
class TDensity : public TBatchObjective {
public:
    explicit TDensity(std::function<double(const TPoint&)> logDensity) : logDensity_(std::move(logDensity)) {}

    // Returns one score per point, in the order of the points, and never an empty optional.
    std::optional<std::vector<double>> Evaluate(const std::vector<TPoint>& points) override
    {
        std::vector<double> values;
        for (const TPoint& point : points)
            values.push_back(-logDensity_(point));
        return values;
    }

private:
    std::function<double(const TPoint&)> logDensity_;
};

// One parameter's draws after the first half of the generations, chain by chain.
std::vector<std::vector<double>> Chains(const TMcmcResult& result, std::size_t parameter)
{
    // The number of chains is taken from the first generation, so the result must hold at least
    // one.
    std::vector<std::vector<double>> chains(result.Generations.front().Points.size());
    // The first half is dropped because the chains may still be on their way from their starting
    // points. Of 1000 generations, 500 to 999 remain.
    for (std::size_t g = result.Generations.size() / 2; g < result.Generations.size(); ++g)
        for (std::size_t c = 0; c < chains.size(); ++c)
            chains[c].push_back(result.Generations[g].Points[c][parameter]);
    return chains;
}

// Joins the chains end to end. Two parameters of the same result are joined in the same order, so
// equal positions belong to the same draw, which the covariance below depends on.
std::vector<double> Pooled(const std::vector<std::vector<double>>& chains)
{
    std::vector<double> all;
    for (const auto& chain : chains)
        all.insert(all.end(), chain.begin(), chain.end());
    return all;
}

double MeanOf(const std::vector<double>& values)
{
    double sum = 0;
    for (const double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

// Divides by n - 1, so at least two values are needed.
double SdOf(const std::vector<double>& values)
{
    const double mean = MeanOf(values);
    double sum = 0;
    for (const double value : values)
        sum += (value - mean) * (value - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// The budget counts evaluations, and each generation spends one per chain. The fixed seed makes
// every test repeatable, so a statistical tolerance either holds on each run or fails on each run.
TMcmcResult Sample(const std::function<double(const TPoint&)>& logDensity, std::size_t dimension, long budget,
                   std::uint64_t seed = 3)
{
    TDensity density(logDensity);
    return SampleDreamZs(density, {dimension, McmcDefaultChains, budget, seed});
}

// The posterior mean and standard deviation of each parameter within Monte Carlo error: the mean's
// standard error is sd / sqrt(ESS), the standard deviation's about sd / sqrt(2 ESS).
void ExpectMoments(const TMcmcResult& result, const std::vector<double>& means, const std::vector<double>& sds,
                   double errors)
{
    for (std::size_t j = 0; j < means.size(); ++j) {
        const auto chains = Chains(result, j);
        const std::vector<double> all = Pooled(chains);
        const double ess = EffectiveSampleSize(chains);
        // The tolerances below widen as the effective size shrinks, so poorly mixed chains could
        // pass them. This bound and the next prevent that. With a standard deviation of 0.05, 400
        // effective draws and 4.5 errors, the mean may be off by 4.5 * 0.05 / 20 = 0.01125.
        EXPECT_GT(ess, 200) << j;
        EXPECT_LT(SplitRhat(chains), 1.05) << j;
        EXPECT_NEAR(MeanOf(all), means[j], errors * sds[j] / std::sqrt(ess)) << j;
        EXPECT_NEAR(SdOf(all), sds[j], errors * sds[j] / std::sqrt(2 * ess)) << j;
    }
}

TEST(McmcTest, ACorrelatedGaussianIsRecovered)
{
    const double mean[2] = {0.4, 0.6};
    const double sd[2] = {0.05, 0.08};
    const double rho = 0.8;
    // The log density leaves out its constant, since the sampler needs just differences. The means
    // lie at least five standard deviations inside the unit box, so cutting the Gaussian off at
    // the edges does not noticeably shift its moments.
    const auto logDensity = [&](const TPoint& x) {
        const double a = (x[0] - mean[0]) / sd[0];
        const double b = (x[1] - mean[1]) / sd[1];
        return -(a * a - 2 * rho * a * b + b * b) / (2 * (1 - rho * rho));
    };
    const TMcmcResult result = Sample(logDensity, 2, 90'000);
    ExpectMoments(result, {mean[0], mean[1]}, {sd[0], sd[1]}, 4.5);
    // The moments above look at one parameter at a time and would also fit an uncorrelated sample,
    // so the correlation is checked separately.
    const auto a = Pooled(Chains(result, 0));
    const auto b = Pooled(Chains(result, 1));
    double covariance = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        covariance += (a[i] - MeanOf(a)) * (b[i] - MeanOf(b));
    covariance /= static_cast<double>(a.size() - 1);
    EXPECT_NEAR(covariance / (SdOf(a) * SdOf(b)), rho, 0.03);
}

TEST(McmcTest, ATenDimensionalGaussianIsRecovered)
{
    std::vector<double> means;
    std::vector<double> sds;
    // The means run from 0.3 to 0.66 and the standard deviations from 0.02 to 0.047, so the
    // sampler has to find a different scale in each dimension.
    for (int j = 0; j < 10; ++j) {
        means.push_back(0.3 + 0.04 * j);
        sds.push_back(0.02 + 0.003 * j);
    }
    const auto logDensity = [&](const TPoint& x) {
        double sum = 0;
        for (std::size_t j = 0; j < x.size(); ++j)
            sum += std::pow((x[j] - means[j]) / sds[j], 2);
        return -sum / 2;
    };
    ExpectMoments(Sample(logDensity, 10, 300'000), means, sds, 4.5);
}

TEST(McmcTest, BothModesOfAMixtureAreVisitedInProportion)
{
    // A third of the mass around 0.25, two thirds around 0.75, far apart for their widths.
    const auto logDensity = [](const TPoint& x) {
        // Both bumps have the same width, so their missing normalising constant is the same and
        // the weights 1/3 and 2/3 are the true shares of the mass.
        const auto bump = [&](double centre) { return std::exp(-std::pow((x[0] - centre) / 0.04, 2) / 2); };
        return std::log(bump(0.25) / 3 + 2 * bump(0.75) / 3);
    };
    const TMcmcResult result = Sample(logDensity, 1, 120'000);
    const auto all = Pooled(Chains(result, 0));
    double lower = 0;
    // The modes are 12.5 of their widths apart, so hardly any mass lies near 0.5 and the split is
    // clear. A chain must jump between the modes to get the share right, since small steps would
    // keep it in one of them.
    for (const double x : all)
        lower += x < 0.5 ? 1 : 0;
    EXPECT_NEAR(lower / static_cast<double>(all.size()), 1.0 / 3.0, 0.04);
}

TEST(McmcTest, ALinearModelWithUnknownNoiseHasItsStudentTPosterior)
{
    // y = 1 + 2x + noise; with flat priors on the coefficients and p(sigma) ~ 1/sigma integrated out,
    // the density is SSR^(-n/2) and the slope's posterior is Student-t with n - 2 degrees of freedom
    // about the least-squares slope, of scale s / sqrt(Sxx) where s^2 = SSR / (n - 2).
    TRandom noise(11);
    // Twenty points at x = 0 to 1.9. The expected posterior is derived from this very sample, so
    // the slope found need not be 2.
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i < 20; ++i) {
        x.push_back(i / 10.0);
        y.push_back(1 + 2 * x.back() + 0.3 * noise.Normal());
    }
    const double n = static_cast<double>(x.size());
    const double xMean = MeanOf(x);
    const double yMean = MeanOf(y);
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - xMean) * (x[i] - xMean);
        sxy += (x[i] - xMean) * (y[i] - yMean);
    }
    const double slope = sxy / sxx;
    const double intercept = yMean - slope * xMean;
    double ssr = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        ssr += std::pow(y[i] - intercept - slope * x[i], 2);
    const double scale = std::sqrt(ssr / (n - 2) / sxx);
    // A Student-t with v degrees of freedom has the variance v / (v - 2) times its squared scale.
    // With n = 20 this is 18 / 16, so the standard deviation is about 1.06 times the scale.
    const double sd = scale * std::sqrt((n - 2) / (n - 4));

    // The unit box mapped to intercept -2..4 and slope -2..6.
    const auto coefficients = [](const TPoint& u) { return std::pair(-2 + 6 * u[0], -2 + 8 * u[1]); };
    // Sampling evenly from the box amounts to flat priors on the coefficients. The map is linear,
    // so its constant stretch does not change the differences of the log density.
    const auto logDensity = [&](const TPoint& u) {
        const auto [a, b] = coefficients(u);
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            sum += std::pow(y[i] - a - b * x[i], 2);
        // The logarithm of SSR^(-n/2), here -10 times the logarithm of the sum. Taking the power
        // itself first could overflow or underflow.
        return -n / 2 * std::log(sum);
    };
    const TMcmcResult result = Sample(logDensity, 2, 90'000);
    auto chains = Chains(result, 1);
    // Parameter 1 is the slope on the unit scale. It is mapped back by the same formula as in the
    // density, so that it compares with the least-squares slope.
    for (auto& chain : chains)
        for (double& u : chain)
            u = -2 + 8 * u;
    const auto all = Pooled(chains);
    const double ess = EffectiveSampleSize(chains);
    EXPECT_NEAR(MeanOf(all), slope, 4.5 * sd / std::sqrt(ess));
    EXPECT_NEAR(SdOf(all), sd, 0.1 * sd);
}

TEST(McmcTest, TheSameSeedGivesTheSameDrawsAndEveryPointStaysInTheBox)
{
    // The peak of the first parameter is 0.02 from the edge, less than its standard deviation of
    // about 0.035, so many steps would leave the box and the handling of the edge is really
    // exercised.
    const auto logDensity = [](const TPoint& x) { return -std::pow((x[0] - 0.02) / 0.05, 2) - std::pow(x[1] - 0.9, 2); };
    const TMcmcResult a = Sample(logDensity, 2, 3000, 5);
    const TMcmcResult b = Sample(logDensity, 2, 3000, 5);
    // 3000 evaluations by three chains make 1000 generations.
    ASSERT_EQ(a.Generations.size(), 1000u);
    EXPECT_EQ(a.Evaluations, 3000);
    for (std::size_t g = 0; g < a.Generations.size(); ++g) {
        EXPECT_EQ(a.Generations[g].Points, b.Generations[g].Points);
        for (const TPoint& point : a.Generations[g].Points)
            for (const double u : point)
                EXPECT_TRUE(u >= 0 && u < 1) << u;
    }
    // Another seed must give other draws, otherwise the equality above would also hold for a
    // sampler that ignored its seed.
    EXPECT_NE(Sample(logDensity, 2, 3000, 6).Generations.back().Points, a.Generations.back().Points);
}

// Scores the points started so far in an order of its own: any of them may come back first, so
// that one chain runs generations ahead of another.
class TAnyOrderScorer : public TPointScorer {
public:
    // The order is drawn from a generator of its own, so choosing which point comes back takes no
    // numbers from the sampler's stream.
    TAnyOrderScorer(std::function<double(const TPoint&)> logDensity, std::uint64_t seed)
        : logDensity_(std::move(logDensity)), order_(seed)
    {
    }
    // Starting just queues the point. The ticket goes back with the score, which is how the
    // sampler can tell the points apart when they return out of order.
    void Start(std::size_t ticket, const TPoint& point) override { started_.emplace_back(ticket, point); }
    std::optional<std::pair<std::size_t, double>> Next() override
    {
        if (started_.empty())
            return std::nullopt;
        const auto pick = static_cast<std::ptrdiff_t>(order_.Below(started_.size()));
        // The pair is copied before the erase, which moves the later elements and would leave a
        // reference naming another point.
        const auto [ticket, point] = started_[static_cast<std::size_t>(pick)];
        started_.erase(started_.begin() + pick);
        return std::pair(ticket, -logDensity_(point));
    }

private:
    std::function<double(const TPoint&)> logDensity_;
    TRandom order_;
    std::vector<std::pair<std::size_t, TPoint>> started_;
};

TEST(McmcTest, TheDrawsDoNotDependOnTheOrderInWhichPointsAreScored)
{
    // Failed points (density 0) too, which are never accepted.
    const auto logDensity = [](const TPoint& x) {
        // An infinite negative log density becomes an infinite score, which stands for a failed
        // point.
        return x[1] > 0.95 ? -std::numeric_limits<double>::infinity() : -std::pow((x[0] - x[1]) / 0.1, 2);
    };
    // Two parameters, four chains, 2000 evaluations and the seed 9, which makes 500 generations.
    const TMcmcSettings settings{2, 4, 2000, 9};
    // The batch run provides the reference, since it scores whole sets of points and so leaves no
    // order to choose.
    TDensity inBatches(logDensity);
    const TMcmcResult expected = SampleDreamZs(inBatches, settings);
    ASSERT_EQ(expected.Generations.size(), 500u);
    for (const std::uint64_t order : {1, 2, 3}) {
        TAnyOrderScorer scorer(logDensity, order);
        long generations = 0;
        // The callback sees the result as it grows, so its last call must have been given the
        // complete 500 generations.
        const TMcmcResult result =
            SampleDreamZs(scorer, settings, [&](const TMcmcResult& sofar) { generations = static_cast<long>(sofar.Generations.size()); });
        EXPECT_EQ(generations, 500);
        ASSERT_EQ(result.Generations.size(), expected.Generations.size());
        for (std::size_t g = 0; g < result.Generations.size(); ++g) {
            // The draws must be identical, not just alike in distribution: a chain running ahead
            // may not change what another chain proposes or accepts.
            EXPECT_EQ(result.Generations[g].Points, expected.Generations[g].Points) << g;
            EXPECT_EQ(result.Generations[g].LogDensities, expected.Generations[g].LogDensities) << g;
        }
        EXPECT_EQ(result.Proposed, expected.Proposed);
        EXPECT_EQ(result.Accepted, expected.Accepted);
        EXPECT_EQ(result.Evaluations, 2000);
    }
}

TEST(McmcTest, DiagnosticsOfChainsWithKnownAnswers)
{
    TRandom random(2);
    // The noise is scaled so that the values settle at a variance of 1 for any phi: for 0.9, 0.81
    // + 0.19 = 1. The shift is added to the stored value alone and does not feed back into the
    // recursion.
    const auto autoregressive = [&](double phi, double shift) {
        std::vector<double> chain;
        double value = 0;
        for (int t = 0; t < 20'000; ++t) {
            value = phi * value + std::sqrt(1 - phi * phi) * random.Normal();
            chain.push_back(value + shift);
        }
        return chain;
    };
    const std::vector<std::vector<double>> independent = {autoregressive(0, 0), autoregressive(0, 0),
                                                          autoregressive(0, 0), autoregressive(0, 0)};
    EXPECT_LT(SplitRhat(independent), 1.005);
    // Four independent chains of 20,000 draws are worth all their 80,000 draws, here within a
    // tenth.
    EXPECT_NEAR(EffectiveSampleSize(independent), 80'000, 8'000);
    // An AR(1) chain's effective size is n (1 - phi) / (1 + phi).
    const std::vector<std::vector<double>> correlated = {autoregressive(0.9, 0), autoregressive(0.9, 0),
                                                         autoregressive(0.9, 0), autoregressive(0.9, 0)};
    // For phi = 0.9 this is about 4,211 of the 80,000 draws, within 15 percent.
    EXPECT_NEAR(EffectiveSampleSize(correlated), 80'000 * 0.1 / 1.9, 80'000 * 0.1 / 1.9 * 0.15);
    // Each chain is cut in two, so the half means are near 0, 0, 1, 1, 0, 0, 0 and 0. Their
    // variance is 1.5 / 7, about 0.21, against a variance of 1 within the chains, which gives a
    // value near 1.10.
    const std::vector<std::vector<double>> apart = {autoregressive(0.5, 0), autoregressive(0.5, 1),
                                                    autoregressive(0.5, 0), autoregressive(0.5, 0)};
    // One chain a standard deviation off: about sqrt(1 + 0.21) for the eight halves.
    EXPECT_NEAR(SplitRhat(apart), 1.10, 0.03);
}

TEST(McmcTest, NormalQuantilesToFullPrecision)
{
    // The cases cover the centre, a pair that must be symmetric about it, the point one standard
    // deviation up and both tails, one of them as far out as 1e-10.
    const struct {
        double p;
        double quantile;
    } cases[] = {
        {0.5, 0},
        {0.975, 1.959963984540054},
        {0.025, -1.959963984540054},
        {0.8413447460685429, 1.0},
        {1e-10, -6.361340902404056},
        {0.999, 3.090232306167813},
    };
    // The tolerance is relative for quantiles beyond 1 and absolute closer to 0, where a relative
    // one would demand an exact result for p = 0.5.
    for (const auto& c : cases)
        EXPECT_NEAR(NormalQuantile(c.p), c.quantile, 1e-14 * std::max(1.0, std::fabs(c.quantile))) << c.p;
}

}  // namespace
