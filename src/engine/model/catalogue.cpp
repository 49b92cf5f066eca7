/*
 * Fills the model tables with the header, names, units, symbols and parameter counts of the
 * built-in model, and proves at compile time that the catalogue arrays agree with each other. The
 * checks tie array lengths, per-process parameter counts and the fields of TModelParams together,
 * so DefineModel can index the catalogue without testing bounds. Catalogue arrays count from 0 and
 * the tables from 1, and the first StateCount process slots belong to the state rates.
 */
#include "engine/model/catalogue.h"

#include <cstddef>
#include <iterator>

namespace {

static_assert(std::size(StateCatalogue) == ModelStateCount);
static_assert(std::size(ProcessCatalogue) == ModelProcessCount);
static_assert(std::size(ParamCatalogue) == ModelParamCount);
static_assert(std::size(DriverCatalogue) == ModelDriverCount);

constexpr int32_t OwnedParamTotal()
{
    int32_t total = 0;
    for (const ProcessEntry& process : ProcessCatalogue)
        total += process.ParamCount;
    return total;
}
// Ownership is given by the counts alone, so their sum has to come out at the length of
// ParamCatalogue.
static_assert(OwnedParamTotal() == ModelParamCount);

// Together: every field of TModelParams is filled by exactly one catalogue entry.
constexpr bool FieldsAreDistinct()
{
    for (std::size_t a = 0; a < std::size(ParamCatalogue); ++a) {
        for (std::size_t b = a + 1; b < std::size(ParamCatalogue); ++b) {
            if (ParamCatalogue[a].Field == ParamCatalogue[b].Field)
                return false;
        }
    }
    return true;
}
static_assert(FieldsAreDistinct(), "two parameters fill the same field");
static_assert(sizeof(TModelParams) == std::size(ParamCatalogue) * sizeof(Real), "a field has no parameter");

template <class Entry, class Names>
void SetNames(Entry& entry, const Names& names)
{
    entry.Name = names.Name;
    entry.Units = names.Units;
    entry.Symbol = names.Symbol;
}

}  // namespace

void DefineModel(TModelTables& tables)
{
    TModelDef& def = tables.ModelDef;
    def.ModelName = "Water";
    def.VersionText = "1.0.0";
    def.TimeUnit = "days";
    def.StateCount = ModelStateCount;
    for (int i = 1; i <= def.StateCount; ++i)
        SetNames(tables.States[i], StateCatalogue[i - 1]);

    def.ProcessCount = def.StateCount + ModelProcessCount;
    for (int k = 1; k <= ModelProcessCount; ++k) {
        const ProcessEntry& source = ProcessCatalogue[k - 1];
        Tprocessvariable& process = tables.Processes[def.StateCount + k];
        SetNames(process, source);
        process.ParamCount = source.ParamCount;
        process.StepEndOnly = source.StepEndOnly;
        // One offset serves both arrays: with offset 7, Soil Drainage's kW is Params[8] and
        // ParamCatalogue[7].
        const int32_t offset = ParamOffset(tables, def.StateCount + k);
        for (int j = 1; j <= process.ParamCount; ++j)
            SetNames(tables.Params[offset + j], ParamCatalogue[offset + j - 1]);
    }

    def.DriverCount = ModelDriverCount;
    for (int i = 1; i <= def.DriverCount; ++i)
        SetNames(tables.Drivers[i], DriverCatalogue[i - 1]);

    // Runs after the state names are set, since it builds on them: state SP gives the slot symbol
    // dSPdt.
    for (int i = 1; i <= def.StateCount; ++i) {
        Tprocessvariable& slot = tables.Processes[i];
        const Tstatevariable& state = tables.States[i];
        slot.Name = "d" + state.Name + "dt";
        slot.Units = state.Units + "t-1";
        slot.Symbol = "d" + state.Symbol + "dt";
        slot.ParamCount = 0;
        slot.StepEndOnly = false;
    }

    def.ParamCount = 0;
    for (int p = 1; p <= def.ProcessCount; ++p)
        def.ParamCount += tables.Processes[p].ParamCount;
}
