/*
 * Holds the catalogue of the built-in model as constant tables and copies it into the caller's
 * model tables. The catalogues count from 0 and the model tables from 1, so row i - 1 describes
 * entry i. The process table starts with one derivative slot per state, and the catalogued
 * processes follow. Parameters are tied to processes by position alone: each process owns the next
 * ParamCount rows of the parameter catalogue. Inserting, removing or moving a row therefore
 * renumbers what comes after it.
 */
#include "model/equations.h"

#include <iterator>

namespace {

struct NameEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
};

// A process row has the three texts of a NameEntry and two settings that DefineModel copies to the
// process table.
struct ProcessEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
    // How many consecutive rows of ParamCatalogue belong to this process; 0 when it has none of
    // its own.
    int32_t ParamCount;
    bool StepEndOnly;
};

// The order here numbers the states and also their derivative slots, which DefineModel builds from
// the same entries.
const NameEntry StateCatalogue[] = {
    {"Snow Pack", "mm H2O eq.", "SP"},
    {"Soil Water", "mm", "SW"},
    {"ground water", "mm", "GW"},
    {"Extractives", "g C m-2", "CE"},
    {"Acid Sol", "g C m-2", "CS"},
    {"Acid Insol", "g C m-2", "CI"},
    {"Humus", "g C m-2", "CH"},
    {"Active N", "g N m-2", "NA"},
    {"Humus N", "g N m-2", "NH"},
    {"NH4", "g N m-2", "NH4"},
    {"NO3", "g N m-2", "NO3"},
    {"degreeDay", "oC-Day", "DD"},
    {"leaf Area Index", "m2 m-2", "LAI"},
};

// Row k - 1 goes to process 13 + k, so Snow Melt is process 14 and photosynthesis process 57.
// Changing a parameter count shifts the parameters of every later process, so ParamCatalogue has
// to change with it.
const ProcessEntry ProcessCatalogue[] = {
    {"Snow Melt", "mm day-1", "SM", 7, true},
    {"Soil Drainage", "mm day-1", "SD", 1, false},
    {"ET", "mm day-1", "ET", 6, false},
    {"Available H2O", "mm", "Aw", 3, false},
    {"Soil deficit", "MPa", "PsiD", 2, false},
    {"discharge", "mm day-1", "Q", 1, false},
    {"Snow", "mm day-1", "snow", 1, false},
    {"Canopy Conductance", "mm day-1", "gC", 0, false},
    {"Maximum Radiation", "MJ m-2 day-1", "maxrad", 0, true},
    {"net Radiation", "MJ m-2 day-1", "radnet", 0, true},
    {"rate modify", "none", "rS", 4, false},
    {"Sol to Extr", "g C day-1", "FCSE", 1, false},
    {"Extr to Insol", "g C day-1", "FCEI", 1, false},
    {"Insol to Extr", "g C day-1", "FCIE", 1, false},
    {"Insol to humus", "g C day-1", "FCIH", 1, false},
    {"Resp", "g C day-1", "RE", 1, false},
    {"Humus resp", "g C day-1", "RH", 1, false},
    {"Gross N min", "g N day-1", "FNAI", 1, false},
    {"NH4 Immob", "g N day-1", "FNIANH4", 2, false},
    {"NO3 Immob", "g N day-1", "FNIANO3", 3, false},
    {"N act to humus", "g N day-1", "FNAH", 0, false},
    {"N min humus", "g N day-1", "FNHI", 0, false},
    {"Modeled total C", "g C", "MTC", 0, false},
    {"Net min Active", "g N m-2 day-1", "Anetmin", 0, false},
    {"Total Resp", "g C day-1", "Tresp", 0, false},
    {"Total Net N min", "g N  day-1", "TNmin", 0, false},
    {"Total N", "g N day-1", "TotlN", 0, false},
    {"Total modeled insol", "g N day-1", "TMCI", 0, false},
    {"Aq. NH4", "uM", "aqNH4", 3, false},
    {"Aq. NO3", "uM", "aqNO3", 2, false},
    {"NH4 leaching", "g N day-1", "NH4leach", 0, false},
    {"NO3 leaching", "g N day-1", "NO3leach", 0, false},
    {"NH4 Uptake", "g N m-2 day-1", "UPNH4", 4, false},
    {"NO3 Uptake", "g N m-2 day-1", "UPNO3", 2, false},
    {"nitrification", "g N m-2 day-1", "nitrif", 5, false},
    {"Leaflitter C", "gC m-2 day-1", "LlitC", 7, false},
    {"Woodlitter C", "gC m-2 day-1", "WlitC", 2, false},
    {"Rootlitter C", "gC m-2 day-1", "RlitC", 2, false},
    {"NH4 deposition", "gN m-2 day-1", "NH4dep", 1, false},
    {"NO3 deposition", "gN m-2 day-1", "NO3dep", 1, false},
    {"leaflitter N", "gN m-2 day-1", "LlitN", 0, false},
    {"woodlitter N", "gN m-2 day-1", "WlitN", 0, false},
    {"rootlitter N", "gN m-2 day-1", "RlitN", 0, false},
    {"photosynthesis", "gN m-2 day-1", "Ps", 1, false},
};

// Grouped by owning process, in the order of ProcessCatalogue: the first 7 rows belong to Snow
// Melt, the eighth to Soil Drainage, the next 6 to ET. Position is what identifies a parameter,
// since names such as "N half sat" and "Max uptake" occur twice.
const NameEntry ParamCatalogue[] = {
    {"Nradcoef", "mm m2 MJ-1 = kg MJ-1", "mQ"},
    {"TempCoef", "mm C-1 day-1", "ar"},
    {"Forest cover", "fraction", "F"},
    {"snow albedo", "fraction", "alphaS"},
    {"latitude", "degrees N", "lat"},
    {"cover correction", "fraction-1", "kF"},
    {"Julian day at T=0", "days", "Sday"},
    {"drain const", "day-1", "kW"},
    {"A1", "none", "A1"},
    {"A2", "none", "A2"},
    {"A3", "MPa-1", "A3"},
    {"A3", "mbar-1", "A4"},
    {"boundary conductance", "m day-1", "gA"},
    {"canopy albedo", "fraction", "alphaC"},
    {"Wilting H2O", "mm", "WW"},
    {"Field H2O", "mm", "WF"},
    {"soil depth", "mm", "z"},
    {"Wilting Potential", "MPa", "psiW"},
    {"Field potential", "MPa", "PsiF"},
    {"decay const", "day-1", "kQ"},
    {"Critical Temp.", "C", "Tcrit"},
    {"Q10", "none", "Q10"},
    {"opt moist", "mm", "SMopt"},
    {"skewness", "none", "sk"},
    {"breadth", "none", "ms"},
    {"kSE", "day-1", "kSE"},
    {"kEI", "day-1", "kEI"},
    {"kIE", "day-1", "kIE"},
    {"kIH", "day-1", "kIH"},
    {"beta", "g C resp g-1 C metabolized", "beta"},
    {"kH", "day-1", "kH"},
    {"Min rate", "day-1", "kNA"},
    {"NH4 rate", "day-1", "VNH4"},
    {"N half sat", "uM", "kNH4"},
    {"NO3 rate", "day-1", "VNO3"},
    {"N half sat", "uM", "kNO3"},
    {"Inso:N", "g C g-1 N", "qI"},
    {"bulk density", "g dry soil m-3 soil", "rho"},
    {"Max sorbed NH4", "g N g-1 dry soil", "NH4max"},
    {"Afinity for NH4", "uM", "etaNH4"},
    {"Max sorbed NO3", "g N g-1 dry soil", "NO3max"},
    {"Afinity for NO3", "uM", "etaNO3"},
    {"Max uptake", "gN m-2 day-1", "NH4UPmax"},
    {"1/2 sat", "uM", "kUPNH4"},
    {"avail. H2O sens", "none", "gammaup"},
    {"Q10 uptake", "none", "Q10up"},
    {"Max uptake", "gN m-2 day-1", "NO3UPmax"},
    {"1/2 sat", "uM", "kUPNO3"},
    {"rate const", "gN m-2 uM-1 day-1", "nit"},
    {"breadth", "none", "msnit"},
    {"skew", "none", "sknit"},
    {"optimum moist", "mm", "SMoptnit"},
    {"Q10 nitrif.", "none", "Q10nit"},
    {"Min LAI", "m2 m-2", "LAIMin"},
    {"Max LAI", "m2 m-2", "LAIMax"},
    {"DegDay leaf start", "none", "DDSTart"},
    {"DegDay leaf end", "none", "DDend"},
    {"Crit Temp Leaf fall", "C", "tcritLAI"},
    {"C per leaf area", "g C m-2", "Cdensity"},
    {"C:N litter", "g C g-1 N", "CNLeaf"},
    {"litter C", "gC m-2 yr-1", "LWC"},
    {"litter N", "gN m-2 yr-1", "LWN"},
    {"litter C", "gC m-2 yr-1", "LRC"},
    {"litter N", "gN m-2 yr-1", "LRN"},
    {"NH4 conc.", "gN l-1 rain", "NH4c"},
    {"NO3 conc.", "gN l-1 rain", "NO3c"},
    {"foliar N conc", "gN m-2 leaf", "LAIN"},
};

const NameEntry DriverCatalogue[] = {
    {"MinTemp", "C", "Tn"},
    {"MaxTemp", "C", "Tx"},
    {"Precipitation", "mm day-1", "Ppt"},
    {"Rad", "MJ m-2 day-1", "Rad"},
    {"CO2", "ppmV", "Ca"},
};

constexpr int32_t ModelStateCount = 13;
// Counts the catalogued processes only, without the 13 derivative slots.
constexpr int32_t ModelProcessCount = 44;
constexpr int32_t ModelDriverCount = 5;
// The ParamCount column of ProcessCatalogue has to add up to this number as well; the assertion
// below compares it with the rows of ParamCatalogue.
constexpr int32_t ModelParamCount = 67;

// The loops in DefineModel run to these constants, not to the array sizes. A row added or removed
// without changing its constant stops the build here instead of being left out or read past the
// end.
static_assert(std::size(StateCatalogue) == ModelStateCount);
static_assert(std::size(ProcessCatalogue) == ModelProcessCount);
static_assert(std::size(ParamCatalogue) == ModelParamCount);
static_assert(std::size(DriverCatalogue) == ModelDriverCount);

// A template because states, processes, parameters and drivers are different types that share
// these three members.
template <class Entry>
void SetNames(Entry& entry, const NameEntry& names)
{
    entry.Name = names.Name;
    entry.Units = names.Units;
    entry.Symbol = names.Symbol;
}

}  // namespace

// The order of the steps matters: the state count places the processes, the state names feed the
// derivative slots, and the parameter total needs the count of every process.
void DefineModel(TModelTables& tables)
{
    TModelDef& def = tables.ModelDef;
    def.ModelName = "Water";
    def.VersionText = "1.0.0";
    def.TimeUnit = "days";
    def.StateCount = ModelStateCount;
    for (int i = 1; i <= def.StateCount; ++i)
        SetNames(tables.States[i], StateCatalogue[i - 1]);

    // The total includes the derivative slots: 13 + 44 = 57.
    def.ProcessCount = def.StateCount + ModelProcessCount;
    for (int k = 1; k <= ModelProcessCount; ++k) {
        const ProcessEntry& source = ProcessCatalogue[k - 1];
        Tprocessvariable& process = tables.Processes[def.StateCount + k];
        // Wraps the three texts in a temporary NameEntry, so that processes go through the same
        // helper as the other tables.
        SetNames(process, {source.Name, source.Units, source.Symbol});
        process.ParamCount = source.ParamCount;
        process.StepEndOnly = source.StepEndOnly;
        // One offset serves both the table and the catalogue, which keeps them aligned. Soil
        // Drainage comes after the 7 parameters of Snow Melt, so its offset is 7: its single
        // parameter goes to Params[8] and is read from ParamCatalogue[7], "drain const".
        const int32_t offset = ParamOffset(tables, def.StateCount + k);
        for (int j = 1; j <= process.ParamCount; ++j)
            SetNames(tables.Params[offset + j], ParamCatalogue[offset + j - 1]);
    }

    def.DriverCount = ModelDriverCount;
    for (int i = 1; i <= def.DriverCount; ++i)
        SetNames(tables.Drivers[i], DriverCatalogue[i - 1]);

    // Slots 1 to 13 take their texts from the states filled in above: "Soil Water" with symbol
    // "SW" gives "dSoil Waterdt" and "dSWdt".
    for (int i = 1; i <= def.StateCount; ++i) {
        Tprocessvariable& slot = tables.Processes[i];
        const Tstatevariable& state = tables.States[i];
        slot.Name = "d" + state.Name + "dt";
        slot.Units = state.Units + "t-1";
        slot.Symbol = "d" + state.Symbol + "dt";
        // Derivatives own no parameters, so they add nothing to the total below.
        slot.ParamCount = 0;
        slot.StepEndOnly = false;
    }

    // Starts from zero so that a second call does not add to the first total. With this catalogue
    // the sum is 67.
    def.ParamCount = 0;
    for (int p = 1; p <= def.ProcessCount; ++p)
        def.ParamCount += tables.Processes[p].ParamCount;
}
