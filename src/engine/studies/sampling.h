// What a sampling method is: one descriptor per method, which the design files, modelsweep and the
// study window read, and the samples the descriptors make. Adding a method is adding a descriptor
// (with its sampler and, for sensitivity indices, its analysis) to the table in sampling.cpp.
#pragma once

#include "engine/studies/sampling/factors.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TBootstrap;
struct TMetricIndices;

// How the results of a method's design become sensitivity indices: block by block, where a block is
// BlockRows consecutive rows of one site.
struct TSensitivityAnalysis {
    std::string_view Blocks;  // what a block is called in the tables: "blocks", "trajectories"
    bool UsesRanges = false;  // the indices are measured on the factors' ranges, not from the outputs alone
    std::span<const std::string_view> Columns;  // the indices of a factor, as SALib names them
    // Raises EStudyError, naming the block by its first run, when the rows do not follow the layout
    // the analysis needs.
    void (*CheckBlock)(const TRows& inputs, long firstRun, const TSampleSettings& settings);
    // What one complete block gives the indices.
    std::vector<double> (*BlockValues)(const TRows& inputs, const std::vector<double>& outputs,
                                       const TSampleSettings& settings);
    // The indices from the values of every complete block; raises EStudyError when there are none.
    void (*Indices)(const std::vector<std::vector<double>>& blocks, const TSampleSettings& settings,
                    const TBootstrap& bootstrap, TMetricIndices& item);
    // One factor's indices, in the order of Columns.
    std::vector<double> (*FactorIndices)(const TMetricIndices& item, std::size_t factor);
};

struct TSampleMethod {
    std::string_view Name{};       // as the command line and design files spell it
    bool UsesN = false;            // --n sets the size
    int MinimumN = 0;
    std::string_view Size{};       // how the size is set when --n does not set it
    bool UsesLevels = false;       // --levels
    int DefaultLevels = 0;         // --levels when none is given; 0: there is none
    bool TakesValues = false;      // factors given as listed values as well as ranges
    bool TakesSecondOrder = false;  // --second-order
    bool TakesCandidates = false;  // --candidates
    bool DrawsRandomNumbers = false;  // --seed
    int (*BlockRows)(const TSampleSettings& settings) = nullptr;   // 1 for methods without blocks
    long (*Rows)(const TSampleSettings& settings) = nullptr;      // the size when --n does not set it
    void (*Check)(const TSampleSettings& settings) = nullptr;     // its own refusals, after the common ones
    TRows (*Sample)(const TSampleSettings& settings) = nullptr;
    const TSensitivityAnalysis* Analysis = nullptr;              // none: no indices of its designs
};

// Every method, in the order the messages list them.
std::span<const TSampleMethod> SampleMethods();
// The method of that name, or null.
const TSampleMethod* FindSampleMethod(std::string_view name);
// The names of the methods for which `has` holds (every method for none), separated by ", " and the
// last by `last`: "grid and morris".
std::string SampleMethodNames(std::string_view last, bool (*has)(const TSampleMethod&) = nullptr);

// Refuses settings that do not make a design, naming the option at fault.
void CheckSettings(const TSampleSettings& settings);
// Rows of the sample the settings make (for one site).
long SampleRowCount(const TSampleSettings& settings);
// Rows of one analysis block: a Saltelli base row with its AB (and BA) rows, or a Morris trajectory;
// 1 for methods without blocks.
int BlockRowCount(const TSampleSettings& settings);

// The sample the settings describe, in the method's row order:
// mc, lhs: N rows; grid: every combination of levels, the first factor varying slowest;
// sobol: per base row A, AB_1..AB_D, [BA_1..BA_D,] B (AB_i is A with column i from B);
// morris: D+1 rows per trajectory, each row changing one factor by one step.
// Raises EStudyError for settings that CheckSettings refuses.
TRows Sample(const TSampleSettings& settings);
