/*
 * Holds the table of sampling methods and the functions that work from it: lookup by name, lists
 * of names for messages, checks of the settings, the size of a design and the sample itself. The
 * functions go by a descriptor's flags and function pointers, not by method names. An analysis
 * plugs in the same way, in steps: check a block's rows, turn its outputs into block values, turn
 * the values of the blocks into indices, and give one factor's indices as a row. Sample runs
 * CheckSettings before it draws; the size functions use the settings as given.
 */
#include "engine/studies/sampling.h"

#include "engine/studies/indices.h"
#include "engine/studies/sampling/grid.h"
#include "engine/studies/sampling/latin.h"
#include "engine/studies/sampling/montecarlo.h"
#include "engine/studies/sampling/morris.h"
#include "engine/studies/sampling/sobol.h"

#include <algorithm>
#include <array>
#include <unistd.h>

namespace {

// For methods whose rows stand alone; with one row per block, the product in SampleRowCount is N
// itself.
int OneRow(const TSampleSettings&) { return 1; }

// FactorIndices below must give its values in this order. The descriptor holds only a view of the
// array, which therefore has to outlive it.
constexpr std::string_view SobolColumns[] = {"S1", "S1_conf", "ST", "ST_conf"};

const TSensitivityAnalysis SobolAnalysis{
    .Blocks = "blocks",
    .Columns = SobolColumns,
    .CheckBlock =
        [](const TRows& inputs, long firstRun, const TSampleSettings& s) {
            // The inputs alone decide. With three factors a block has 5 rows (A, three AB, B), or
            // 8 with the BA rows.
            if (!FollowsSaltelliLayout(inputs, s.SecondOrder))
                throw EStudyError("run " + std::to_string(firstRun) +
                                  " begins a block whose rows do not follow the Saltelli layout (A, AB_1..AB_D" +
                                  (s.SecondOrder ? ", BA_1..BA_D" : "") + ", B).");
        },
    .BlockValues = [](const TRows&, const std::vector<double>& outputs, const TSampleSettings&) { return outputs; },
    .Indices =
        [](const std::vector<std::vector<double>>& blocks, const TSampleSettings& s, const TBootstrap& bootstrap,
           TMetricIndices& item) {
            // SobolIndices takes one flat list in which a value's position tells its row's role,
            // so blocks must be whole and in order. With two factors and no BA rows, entries 0 to
            // 3 are A, AB_1, AB_2 and B of the first block, and 4 to 7 those of the second.
            std::vector<double> outputs;
            for (const std::vector<double>& block : blocks)
                outputs.insert(outputs.end(), block.begin(), block.end());
            item.Sobol = SobolIndices(outputs, s.Factors.size(), s.SecondOrder, bootstrap);
        },
    .FactorIndices =
        [](const TMetricIndices& item, std::size_t i) {
            const TSobolIndices& s = item.Sobol;
            return std::vector<double>{s.S1[i], s.S1Conf[i], s.ST[i], s.STConf[i]};
        },
};

constexpr std::string_view MorrisColumns[] = {"mu", "mu_star", "sigma", "mu_star_conf"};

const TSensitivityAnalysis MorrisAnalysis{
    .Blocks = "trajectories",
    .UsesRanges = true,
    .Columns = MorrisColumns,
    // Whatever the outputs: the steps are in the inputs.
    .CheckBlock =
        [](const TRows& inputs, long firstRun, const TSampleSettings& s) {
            // Run only for the errors ElementaryEffects raises on rows it cannot use: the zeros,
            // one per row, fill the place of the outputs, and the effects are thrown away.
            try {
                ElementaryEffects(inputs, std::vector<double>(inputs.size(), 0.0), s.Factors, s.Levels);
            } catch (const EStudyError& e) {
                // ElementaryEffects is not told where the block lies in the design, so the first
                // run is added to its message here.
                throw EStudyError("the trajectory from run " + std::to_string(firstRun) + ": " + e.Message());
            }
        },
    .BlockValues =
        [](const TRows& inputs, const std::vector<double>& outputs, const TSampleSettings& s) {
            // Unlike Sobol' blocks, which pass their outputs on unchanged, a trajectory is reduced
            // to its effects here, and MorrisIndices receives the blocks unjoined.
            return ElementaryEffects(inputs, outputs, s.Factors, s.Levels);
        },
    .Indices =
        [](const std::vector<std::vector<double>>& blocks, const TSampleSettings&, const TBootstrap& bootstrap,
           TMetricIndices& item) { item.Morris = MorrisIndices(blocks, bootstrap); },
    .FactorIndices =
        [](const TMetricIndices& item, std::size_t i) {
            const TMorrisIndices& m = item.Morris;
            return std::vector<double>{m.Mu[i], m.MuStar[i], m.Sigma[i], m.MuStarConf[i]};
        },
};

// Sobol' indices and Morris statistics need a spread over at least two blocks.
const std::array<TSampleMethod, 5> Methods{{
    {.Name = "mc",
     .UsesN = true,
     .MinimumN = 1,
     .DrawsRandomNumbers = true,
     .BlockRows = OneRow,
     .Sample = SampleMonteCarlo},
    {.Name = "lhs",
     .UsesN = true,
     .MinimumN = 1,
     .DrawsRandomNumbers = true,
     .BlockRows = OneRow,
     .Sample = SampleLatinHypercube},
    {.Name = "grid",
     .Size = "its size is the product of the levels",
     .UsesLevels = true,
     .TakesValues = true,
     .BlockRows = OneRow,
     .Rows = GridRows,
     .Check = CheckGrid,
     .Sample = SampleGrid},
    {.Name = "sobol",
     .UsesN = true,
     .MinimumN = 2,
     .TakesSecondOrder = true,
     .BlockRows = SaltelliBlockRows,
     .Check = CheckSaltelli,
     .Sample = SampleSaltelli,
     .Analysis = &SobolAnalysis},
    {.Name = "morris",
     .UsesN = true,
     .MinimumN = 2,
     .UsesLevels = true,
     .DefaultLevels = 4,
     .TakesCandidates = true,
     .DrawsRandomNumbers = true,
     .BlockRows = MorrisBlockRows,
     .Check = CheckMorris,
     .Sample = SampleMorris,
     .Analysis = &MorrisAnalysis},
}};

// The rows of a design that half of this machine's memory holds, with each value kept as a number
// and read back as text (about 40 bytes a value).
long RowsThatFitInMemory(std::size_t factors)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot give; then the general row limit alone applies.
    if (pages <= 0 || pageSize <= 0)
        return MaxSampleRows;
    const double bytes = static_cast<double>(pages) * static_cast<double>(pageSize) / 2;
    // Eight factors count as 10 values, or 400 bytes a row, so 16e9 bytes of memory allow 8e9 /
    // 400 = 20 million rows, or MaxSampleRows if that is less. The minimum is taken before the
    // cast, which keeps the converted value within the limit.
    return static_cast<long>(std::min<double>(MaxSampleRows, bytes / (40.0 * static_cast<double>(factors + 2))));
}

}  // namespace

std::span<const TSampleMethod> SampleMethods() { return Methods; }

const TSampleMethod* FindSampleMethod(std::string_view name)
{
    const auto found =
        std::find_if(Methods.begin(), Methods.end(), [name](const TSampleMethod& m) { return m.Name == name; });
    // Points into the constant table, so the result stays valid while the program runs and methods
    // can be compared by address.
    return found == Methods.end() ? nullptr : &*found;
}

std::string SampleMethodNames(std::string_view last, bool (*has)(const TSampleMethod&))
{
    std::vector<std::string_view> names;
    for (const TSampleMethod& m : Methods) {
        if (!has || has(m))
            names.push_back(m.Name);
    }
    std::string text;
    // Testing for the first name before the final one lets a single name stand alone. With " and "
    // for `last`, all the methods read "mc, lhs, grid, sobol and morris".
    for (std::size_t i = 0; i < names.size(); ++i)
        text.append(i == 0 ? "" : i + 1 == names.size() ? last : ", ").append(names[i]);
    return text;
}

// The order matters: the common refusals come before the method's own Check, and the row counts
// are worked out only from settings that passed both. The method pointer must already be set.
void CheckSettings(const TSampleSettings& s)
{
    const TSampleMethod& m = *s.Method;
    const std::string method(m.Name);
    if (s.Factors.empty())
        throw EStudyError("No parameter to sample: give at least one --param.");
    for (std::size_t i = 0; i < s.Factors.size(); ++i) {
        // Looks only at earlier factors, so each pair is compared once and no factor with itself.
        for (std::size_t j = 0; j < i; ++j) {
            if (s.Factors[i].Name == s.Factors[j].Name)
                throw EStudyError("Parameter " + s.Factors[i].Name + " is given twice.");
        }
        if (!s.Factors[i].IsRange() && !m.TakesValues)
            throw EStudyError(s.Factors[i].Name + ": listed values suit only the " +
                              SampleMethodNames(" and ", [](const TSampleMethod& t) { return t.TakesValues; }) +
                              " method; " + method + " needs LOW:HIGH.");
    }
    // Zero means the option was not given, here and for levels and candidates. The message ends
    // with Size, which a method that does not use N therefore has to supply.
    if (!m.UsesN && s.N != 0)
        throw EStudyError("--n does not apply to " + method + ": " + std::string(m.Size) + ".");
    if (!m.UsesLevels && s.Levels != 0)
        throw EStudyError("--levels applies only to " +
                          SampleMethodNames(" and ", [](const TSampleMethod& t) { return t.UsesLevels; }) + ".");
    if (s.SecondOrder && !m.TakesSecondOrder)
        throw EStudyError("--second-order applies only to " +
                          SampleMethodNames(" and ", [](const TSampleMethod& t) { return t.TakesSecondOrder; }) + ".");
    if (s.Candidates != 0 && !m.TakesCandidates)
        throw EStudyError("--candidates applies only to " +
                          SampleMethodNames(" and ", [](const TSampleMethod& t) { return t.TakesCandidates; }) + ".");
    // This also catches an N left at 0, since the methods that use it have a minimum of 1 or 2.
    if (m.UsesN && s.N < m.MinimumN)
        throw EStudyError("--n: " + method + " needs at least " + std::to_string(m.MinimumN) + ".");
    if (m.Check)
        m.Check(s);
    const long perBlock = m.BlockRows(s);
    // Dividing the limit avoids a product that might overflow, and bounds the one SampleRowCount
    // forms next. Were the limit 1000, blocks of 6 rows would allow N up to 166, or 996 rows.
    // BlockRows must not return 0.
    if (m.UsesN && s.N > MaxSampleRows / perBlock)
        throw EStudyError("The design would have more than " + std::to_string(MaxSampleRows) + " rows.");
    const long rows = SampleRowCount(s);
    const long fit = RowsThatFitInMemory(s.Factors.size());
    // RowsThatFitInMemory never exceeds MaxSampleRows, so this also holds grid, which the test on
    // N passes over, to the general limit.
    if (rows > fit)
        throw EStudyError("The design would have " + std::to_string(rows) + " rows; this machine's memory holds at most " +
                          std::to_string(fit) + " of " + std::to_string(s.Factors.size()) + " parameters.");
}

long SampleRowCount(const TSampleSettings& s)
{
    // Rows is null for the methods that use N, so the flag has to be tested before the call.
    // Multiplying as long gives, for sobol with N = 100 and three factors without BA rows, 100 * 5
    // = 500.
    return s.Method->UsesN ? static_cast<long>(s.N) * s.Method->BlockRows(s) : s.Method->Rows(s);
}

int BlockRowCount(const TSampleSettings& s) { return s.Method->BlockRows(s); }

TRows Sample(const TSampleSettings& settings)
{
    // Must come first: the samplers are then called only with settings that passed the common
    // checks, the method's own and the size limits.
    CheckSettings(settings);
    return settings.Method->Sample(settings);
}
