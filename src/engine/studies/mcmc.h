// Posterior sampling by DREAM(ZS) (ter Braak & Vrugt 2008; Vrugt 2016) over the unit box, and the
// convergence diagnostics of its chains (split R-hat and effective sample size after Vehtari et
// al. 2021). Between two growths of the archive the chains are independent, so each chain goes on
// as soon as its last proposal is scored instead of waiting for the others: no core idles at the
// end of a generation. Every random draw and decision happens on the calling thread, each proposal
// from a stream of its own seeded in a fixed order, so the draws depend on the seed only, never on
// the threads that score them or the order in which they finish.
#pragma once

#include "engine/studies/optimise.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// DREAM(ZS)'s settings from the papers: the archive starts with 10 d draws of the prior and grows by
// the chains' states every 10 generations; one proposal in 10 is a snooker update; parallel-direction
// jumps use one pair of archive states, crossover values 1/3, 2/3 and 1, gamma = 2.38 / sqrt(2 d')
// (1 with probability 0.2), lambda ~ U(-0.1, 0.1) and zeta ~ N(0, 1e-12).
inline constexpr std::size_t McmcArchivePerDimension = 10;
inline constexpr long McmcArchiveEvery = 10;
inline constexpr double McmcSnookerShare = 0.1;
inline constexpr std::size_t McmcDefaultChains = 3;

struct TMcmcSettings {
    std::size_t Dimension = 0;
    std::size_t Chains = McmcDefaultChains;
    long Budget = 0;  // evaluations at most: the chains' first states and one per chain and generation
    std::uint64_t Seed = 1;
};

// Every chain's state after one generation (the first: the chains' starting states).
struct TMcmcGeneration {
    std::vector<TPoint> Points;
    std::vector<double> LogDensities;
};

struct TMcmcResult {
    std::vector<TMcmcGeneration> Generations;
    // Per parameter: the proposals that moved it and those of them accepted.
    std::vector<long> Proposed;
    std::vector<long> Accepted;
    long Evaluations = 0;
    bool Interrupted = false;
};

// Scores points one at a time, several at once: Start hands a point over under a ticket; Next waits
// for a scored point and gives its ticket and -log density (+infinity: density 0), in any order, or
// nothing once the sampling must end. Tickets count from 0: generation g's chain c is g C + c.
class TPointScorer {
public:
    virtual ~TPointScorer() = default;
    virtual void Start(std::size_t ticket, const TPoint& point) = 0;
    virtual std::optional<std::pair<std::size_t, double>> Next() = 0;
};

// Samples the density exp(-score) on the unit box [0, 1]^d (a point valued +infinity has density 0
// and is never accepted), as many whole generations as the budget allows. Proposals that leave the
// box are folded back into it. `generationDone` sees the result after each generation.
TMcmcResult SampleDreamZs(TPointScorer& negativeLogDensity, const TMcmcSettings& settings,
                          const std::function<void(const TMcmcResult&)>& generationDone = {});
// The same with the points started since the last were scored given to the objective as one batch.
TMcmcResult SampleDreamZs(TBatchObjective& negativeLogDensity, const TMcmcSettings& settings,
                          const std::function<void(const TMcmcResult&)>& generationDone = {});

// The rank-normalised split R-hat of one parameter's chains (each a sequence of draws, all of the
// same length of at least 4): the larger of the bulk and the folded (tail) value.
double SplitRhat(const std::vector<std::vector<double>>& chains);

// The bulk effective sample size of the same chains: rank-normalised split chains, autocorrelations
// summed by Geyer's initial monotone sequence.
double EffectiveSampleSize(const std::vector<std::vector<double>>& chains);

// The standard normal quantile of p in (0, 1).
double NormalQuantile(double p);
