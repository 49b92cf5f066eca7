/*
 * Evaluates a daily water, carbon and nitrogen model: states, drivers and parameters go in,
 * process values and rates of change come out, and an end-of-step pass writes the once-per-step
 * changes into the states. The formulas are templates run in two forms, checked with Real and
 * unchecked with UncheckedReal. A prepared model holds the parameters by field; a prepared step
 * adds the drivers, the hold flags and the terms that no state enters. Evaluations with a prepared
 * step try the unchecked form first and fall back to the checked one when an input is not finite
 * or a fault flag is up. DefineModel names the tables from the same catalogue the formulas index.
 */
#include "engine/model/equations.h"

#include "engine/core/fpmath.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <string_view>

namespace {

struct NameEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
};

struct ProcessEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
    // How many consecutive ParamCatalogue entries the process owns; 0 for a process without
    // parameters of its own.
    int32_t ParamCount;
    bool StepEndOnly;
};

// Two member pointers are needed because the Real and UncheckedReal parameter structs are
// unrelated types; TPreparedModel writes each value through both.
struct ParamEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
    Real TModelParams::*Field;  // where the evaluation finds the value
    UncheckedReal TModelParamsOf<UncheckedReal>::*UncheckedField;  // the same for its unchecked form
};

// An entry's place, counted from 1, is the state's index in the state table, the integrator's
// vector and the rates. The formulas look the place up by symbol, so symbols must stay unique.
constexpr NameEntry StateCatalogue[] = {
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

// The running sum of the parameter counts decides who owns which parameter: Snow Melt takes 7 and
// Soil Drainage 1, so the six of ET start at the ninth ParamCatalogue entry, A1.
constexpr ProcessEntry ProcessCatalogue[] = {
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

// The symbol is also the name of the field the value goes to, so the two cannot disagree.
#define PARAM(name, units, symbol) \
    ParamEntry{name, units, #symbol, &TModelParams::symbol, &TModelParamsOf<UncheckedReal>::symbol}
// Entries must stand in the order of their owning processes. Swapping two entries of different
// processes still compiles, but each would then be listed under the wrong process. Names repeat
// ("A3", "N half sat"), so the symbol is the key.
constexpr ParamEntry ParamCatalogue[] = {
    PARAM("Nradcoef", "mm m2 MJ-1 = kg MJ-1", mQ),
    PARAM("TempCoef", "mm C-1 day-1", ar),
    PARAM("Forest cover", "fraction", F),
    PARAM("snow albedo", "fraction", alphaS),
    PARAM("latitude", "degrees N", lat),
    PARAM("cover correction", "fraction-1", kF),
    PARAM("Julian day at T=0", "days", Sday),
    PARAM("drain const", "day-1", kW),
    PARAM("A1", "none", A1),
    PARAM("A2", "none", A2),
    PARAM("A3", "MPa-1", A3),
    PARAM("A3", "mbar-1", A4),
    PARAM("boundary conductance", "m day-1", gA),
    PARAM("canopy albedo", "fraction", alphaC),
    PARAM("Wilting H2O", "mm", WW),
    PARAM("Field H2O", "mm", WF),
    PARAM("soil depth", "mm", z),
    PARAM("Wilting Potential", "MPa", psiW),
    PARAM("Field potential", "MPa", PsiF),
    PARAM("decay const", "day-1", kQ),
    PARAM("Critical Temp.", "C", Tcrit),
    PARAM("Q10", "none", Q10),
    PARAM("opt moist", "mm", SMopt),
    PARAM("skewness", "none", sk),
    PARAM("breadth", "none", ms),
    PARAM("kSE", "day-1", kSE),
    PARAM("kEI", "day-1", kEI),
    PARAM("kIE", "day-1", kIE),
    PARAM("kIH", "day-1", kIH),
    PARAM("beta", "g C resp g-1 C metabolized", beta),
    PARAM("kH", "day-1", kH),
    PARAM("Min rate", "day-1", kNA),
    PARAM("NH4 rate", "day-1", VNH4),
    PARAM("N half sat", "uM", kNH4),
    PARAM("NO3 rate", "day-1", VNO3),
    PARAM("N half sat", "uM", kNO3),
    PARAM("Inso:N", "g C g-1 N", qI),
    PARAM("bulk density", "g dry soil m-3 soil", rho),
    PARAM("Max sorbed NH4", "g N g-1 dry soil", NH4max),
    PARAM("Afinity for NH4", "uM", etaNH4),
    PARAM("Max sorbed NO3", "g N g-1 dry soil", NO3max),
    PARAM("Afinity for NO3", "uM", etaNO3),
    PARAM("Max uptake", "gN m-2 day-1", NH4UPmax),
    PARAM("1/2 sat", "uM", kUPNH4),
    PARAM("avail. H2O sens", "none", gammaup),
    PARAM("Q10 uptake", "none", Q10up),
    PARAM("Max uptake", "gN m-2 day-1", NO3UPmax),
    PARAM("1/2 sat", "uM", kUPNO3),
    PARAM("rate const", "gN m-2 uM-1 day-1", nit),
    PARAM("breadth", "none", msnit),
    PARAM("skew", "none", sknit),
    PARAM("optimum moist", "mm", SMoptnit),
    PARAM("Q10 nitrif.", "none", Q10nit),
    PARAM("Min LAI", "m2 m-2", LAIMin),
    PARAM("Max LAI", "m2 m-2", LAIMax),
    PARAM("DegDay leaf start", "none", DDSTart),
    PARAM("DegDay leaf end", "none", DDend),
    PARAM("Crit Temp Leaf fall", "C", tcritLAI),
    PARAM("C per leaf area", "g C m-2", Cdensity),
    PARAM("C:N litter", "g C g-1 N", CNLeaf),
    PARAM("litter C", "gC m-2 yr-1", LWC),
    PARAM("litter N", "gN m-2 yr-1", LWN),
    PARAM("litter C", "gC m-2 yr-1", LRC),
    PARAM("litter N", "gN m-2 yr-1", LRN),
    PARAM("NH4 conc.", "gN l-1 rain", NH4c),
    PARAM("NO3 conc.", "gN l-1 rain", NO3c),
    PARAM("foliar N conc", "gN m-2 leaf", LAIN),
};
#undef PARAM

constexpr NameEntry DriverCatalogue[] = {
    {"MinTemp", "C", "Tn"},
    {"MaxTemp", "C", "Tx"},
    {"Precipitation", "mm day-1", "Ppt"},
    {"Rad", "MJ m-2 day-1", "Rad"},
    {"CO2", "ppmV", "Ca"},
};

constexpr int32_t ModelStateCount = 13;
constexpr int32_t ModelProcessCount = 44;
constexpr int32_t ModelDriverCount = 5;
constexpr int32_t ModelParamCount = 67;

// An entry added without raising its count, or the reverse, stops the build here instead of
// leaving an entry unnamed or a loop running past its array.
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
// With 67 distinct fields filled and room for just 67 Reals in the struct, no field can be left
// without a value.
static_assert(sizeof(TModelParams) == std::size(ParamCatalogue) * sizeof(Real), "a field has no parameter");

// A template because the table records and catalogue entries are different types that share these
// three member names. Values, counts and flags are not touched.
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

    // The slots 1 to 13 hold the state rates and 14 to 57 the processes proper, so process k is
    // entry StateCount + k.
    def.ProcessCount = def.StateCount + ModelProcessCount;
    for (int k = 1; k <= ModelProcessCount; ++k) {
        const ProcessEntry& source = ProcessCatalogue[k - 1];
        Tprocessvariable& process = tables.Processes[def.StateCount + k];
        SetNames(process, source);
        process.ParamCount = source.ParamCount;
        process.StepEndOnly = source.StepEndOnly;
        // The offset is used for the 1-based Params and, less one, for the 0-based ParamCatalogue;
        // both therefore have to keep the same order.
        const int32_t offset = ParamOffset(tables, def.StateCount + k);
        for (int j = 1; j <= process.ParamCount; ++j)
            SetNames(tables.Params[offset + j], ParamCatalogue[offset + j - 1]);
    }

    def.DriverCount = ModelDriverCount;
    for (int i = 1; i <= def.DriverCount; ++i)
        SetNames(tables.Drivers[i], DriverCatalogue[i - 1]);

    // Has to follow the naming of the states: the rate slot of SW gets its symbol dSWdt from that
    // entry. Rate slots own no parameters, so they add nothing to the total below.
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

namespace {

// Place of a symbol in its catalogue, counted from 1; a symbol that is not there does not compile.
template <class Entry, std::size_t N>
consteval int Position(const Entry (&catalogue)[N], std::string_view symbol)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (catalogue[i].Symbol == symbol)
            return static_cast<int>(i) + 1;
    }
    // A throw reached in a consteval function is not a constant expression, so a misspelt symbol
    // is a build error and nothing is thrown at run time.
    throw "no such symbol in the catalogue";
}

// Positions of the states and drivers in their tables.
namespace st {
consteval int S(std::string_view symbol) { return Position(StateCatalogue, symbol); }
// For instance SW is 2: States[2], y[2] and rate[2] all mean soil water.
constexpr int SP = S("SP"), SW = S("SW"), GW = S("GW"), CE = S("CE"), CS = S("CS"), CI = S("CI"), CH = S("CH"),
              NA = S("NA"), NH = S("NH"), NH4 = S("NH4"), NO3 = S("NO3"), DD = S("DD"), LAI = S("LAI");
}
namespace dr {
consteval int D(std::string_view symbol) { return Position(DriverCatalogue, symbol); }
constexpr int Tn = D("Tn"), Tx = D("Tx"), Ppt = D("Ppt"), Rad = D("Rad"), Ca = D("Ca");
}
// Process numbers: process k is Processes entry ModelStateCount + k.
namespace pr {
consteval int P(std::string_view symbol) { return Position(ProcessCatalogue, symbol); }
// SM is 1 here, and its table entry is Processes[14].
constexpr int SM = P("SM"), SD = P("SD"), ET = P("ET"), Aw = P("Aw"), PsiD = P("PsiD"), Q = P("Q"),
              snow = P("snow"), gC = P("gC"), maxrad = P("maxrad"), radnet = P("radnet"), rS = P("rS"),
              FCSE = P("FCSE"), FCEI = P("FCEI"), FCIE = P("FCIE"), FCIH = P("FCIH"), RE = P("RE"), RH = P("RH"),
              FNAI = P("FNAI"), FNIANH4 = P("FNIANH4"), FNIANO3 = P("FNIANO3"), FNAH = P("FNAH"),
              FNHI = P("FNHI"), MTC = P("MTC"), Anetmin = P("Anetmin"), Tresp = P("Tresp"), TNmin = P("TNmin"),
              TotlN = P("TotlN"), TMCI = P("TMCI"), aqNH4 = P("aqNH4"), aqNO3 = P("aqNO3"),
              NH4leach = P("NH4leach"), NO3leach = P("NO3leach"), UPNH4 = P("UPNH4"), UPNO3 = P("UPNO3"),
              nitrif = P("nitrif"), LlitC = P("LlitC"), WlitC = P("WlitC"), RlitC = P("RlitC"),
              NH4dep = P("NH4dep"), NO3dep = P("NO3dep"), LlitN = P("LlitN"), WlitN = P("WlitN"),
              RlitN = P("RlitN"), Ps = P("Ps");
}

// The terms of an evaluation that depend on the drivers and parameters alone: the same all through
// one integrator call, where the drivers stay as they are.
enum Term {
    // A formula given to one of these may read drivers, parameters and Tm, but no state: its kept
    // value would be stale as soon as the integrator tried another state vector.
    TmTerm,
    LnPsiRatioTerm,
    DeltaTerm,
    RhoATerm,
    ENTerm,
    EXTerm,
    GamTerm,
    LamTerm,
    ConductanceFactorTerm,
    EtNumeratorTerm,
    SoilOptimumTerm,
    SoilLnBreadthTerm,
    SoilTemperatureTerm,
    UptakeTemperatureTerm,
    NitrifOptimumTerm,
    NitrifLnBreadthTerm,
    NitrifTemperatureTerm,
    WoodLitterCTerm,
    RootLitterCTerm,
    WoodLitterNTerm,
    RootLitterNTerm,
    // Must stay last, since it sizes the arrays of kept terms.
    TermCount
};
// The step's own array is sized by StepTermCount and handed over as an array of TermCount, so a
// new term needs both raised.
static_assert(TermCount == StepTermCount);

// The formulas name such a term as t(Term, formula). The checked form computes it right there, in
// the order the formulas give, so that the first fault is the one it always was.
struct ComputeTerms {
    template <class Formula>
    auto operator()(Term, Formula&& formula) const
    {
        return formula();
    }
};

// Preparing a step computes them as well, unchecked, and keeps them.
struct KeepTerms {
    template <class Formula>
    UncheckedReal operator()(Term term, Formula&& formula) const
    {
        // The value is stored under its own index and also returned, so the evaluation that fills
        // the array goes on with the same numbers later ones will read.
        const UncheckedReal value = formula();
        (*terms)[term] = value.value();
        return value;
    }
    // A pointer, because the call operator is const yet has to write the array.
    std::array<double, TermCount>* terms;
};

// Every evaluation within the step takes them from there.
struct KeptTerms {
    template <class Formula>
    UncheckedReal operator()(Term term, Formula&&) const
    {
        // The formula is not run, so a fault in it cannot show here. The array must come from a
        // step whose terms were found sound.
        return (*terms)[term];
    }
    const std::array<double, TermCount>* terms;
};

// Inputs no formula changes: later formulas never see a changed input. The parameters were copied
// when the model was prepared, the drivers and HoldConstant flags of a prepared step when it was
// prepared; the states are read where they lie, in the integrator's vector, which an evaluation
// does not write, or in a copy of the state table taken at entry. 1-based, as the tables.
using DriverValues = std::array<double, MaxDrivers + 1>;
using HoldFlags = std::array<bool, MaxStates + 1>;

// Shifts the 1-based state number onto a plain pointer. It owns nothing, so the values must
// outlive the evaluation.
struct StateValuesAt {
    const double* first;  // of state 1
    double operator[](int i) const { return first[i - 1]; }
};

// Holds references and a pointer, not copies: the caller keeps parameters, drivers, flags and
// state values alive until the evaluation is over. Temporaries passed within one call expression
// last long enough.
template <class Num>
struct EntryValues {
    const TModelParamsOf<Num>& p;
    const DriverValues& driver;
    const HoldFlags& hold;
    StateValuesAt state;
};

// values[1] to values[ModelStateCount] lie one after the other in both kinds of States.
template <class Num, class States>
EntryValues<Num> Entry(const TModelParamsOf<Num>& p, const DriverValues& drivers, const HoldFlags& hold,
                       const States& values)
{
    return {p, drivers, hold, {&values[1]}};
}

// Entries 1 to count.
template <class Values>
bool AllFinite(const Values& values, int count)
{
    FiniteCheck check;
    for (int i = 1; i <= count; ++i)
        check.Add(values[i]);
    return check.AllFinite();
}

DriverValues DriversOf(const TModelTables& tables)
{
    // Zero-filled first, so entry 0 and the places past the model's drivers hold defined values.
    DriverValues drivers{};
    for (int i = 1; i <= ModelDriverCount; ++i)
        drivers[static_cast<std::size_t>(i)] = tables.Drivers[i].Value;
    return drivers;
}

HoldFlags HoldOf(const statearray& states)
{
    HoldFlags hold{};
    for (int i = 1; i <= ModelStateCount; ++i)
        hold[static_cast<std::size_t>(i)] = states[i].HoldConstant;
    return hold;
}

// Every process and rate is set before it is read.
template <class Num>
struct Evaluation {
    std::array<Num, ModelProcessCount + 1> process;  // process k at [k]
    std::array<Num, ModelStateCount + 1> rate;       // state i at [i]
    // Mean of the day's two temperatures. WaterAndEnergy sets it, and the soil formulas and the
    // end-of-step pass read it.
    Num Tm;
    // The part of Ppt that is not snow: the whole of it or 0.
    Num rain;
};

constexpr double Pi = std::numbers::pi;

Real Tan(Real x) { return Sin(x) / Cos(x); }
// Uses arccos x = pi/2 - arctan(x / sqrt(1 - x^2)). x must lie strictly between -1 and 1: at
// either end the divisor is 0, and beyond it the root has a negative argument. For x = 0 the
// result is pi/2.
Real ArcCos(Real x) { return Pi / 2.0 - ArcTan(x / Sqrt(1.0 - Sqr(x))); }

// Power(x, y) with ln x at hand.
template <class Num>
Num PowerOfLn(Num lnX, Num y)
{
    return Exp(y * lnX);
}

// Works down a chain: soil water gives Aw, Aw gives PsiD, PsiD gives gC, and gC gives ET. It has
// to run before SoilOrganicMatter, which reads Tm, SD and Aw from e.
template <class Num, class Terms>
void WaterAndEnergy(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    const Num Tn = in.driver[dr::Tn];
    const Num Tx = in.driver[dr::Tx];
    const Num Ppt = in.driver[dr::Ppt];
    const Num Rad = in.driver[dr::Rad];
    const Num SW = in.state[st::SW];
    const Num GW = in.state[st::GW];
    const Num LAI = in.state[st::LAI];
    auto& v = e.process;

    e.Tm = t(TmTerm, [&] { return (Tx + Tn) / 2.0; });
    // Drainage starts above WF and takes the fraction kW of the excess per day: SW 120, WF 100 and
    // kW 0.5 give 10 mm per day.
    v[pr::SD] = SW > p.WF ? (SW - p.WF) * p.kW : Num(0.0);
    // Relative available water: 0 at WW and 1 at WF, with the upper end capped. WW 50, WF 150 and
    // SW 100 give 0.5.
    Num Aw = (SW - p.WW) / (p.WF - p.WW);
    if (Aw > 1.0)
        Aw = 1.0;
    v[pr::Aw] = Aw;
    // How far the soil potential lies above psiW. With psiW -2 and PsiF -0.02, Aw = 1 gives about
    // 1.98 and Aw = 0 gives -0.000001. The small subtraction keeps the result off exact 0 at Aw =
    // 0, where gC would vanish and gA / gC below would divide by zero. PsiF and psiW need the same
    // sign for the logarithm.
    const Num PsiD = (1.0 - PowerOfLn(t(LnPsiRatioTerm, [&] { return Ln(p.PsiF / p.psiW); }), Aw)) * (-p.psiW) -
                     0.000001;
    v[pr::PsiD] = PsiD;

    // This is the slope of the eX formula below with respect to Tx: 6.1078 * 17.269 * 237.3 is
    // about 25029. Change the constants of one and the other has to follow.
    const Num delta = t(DeltaTerm, [&] { return 25029.0 * Exp(17.269 * Tx / (237.3 + Tx)) / Sqr(237.3 + Tx); });
    const Num rhoA = t(RhoATerm, [&] { return 353.0 / (273.2 + Tx); });
    const Num cp = 1012.0;
    const Num eN = t(ENTerm, [&] { return 6.1078 * Exp(17.269 * Tn / (237.3 + Tn)); });
    const Num eX = t(EXTerm, [&] { return 6.1078 * Exp(17.269 * Tx / (237.3 + Tx)); });
    const Num gam = t(GamTerm, [&] { return 0.646 * Exp(0.00097 * Tx); });
    const Num lam = t(LamTerm, [&] { return (2501.0 - 2.37 * Tx) / 1000.0; });

    // Split so that the kept factor holds what the drivers and parameters give, falling as the gap
    // between eX and eN widens, while LAI and PsiD enter afresh each time. The 0.1 leaves some
    // conductance at LAI 0.
    const Num gC = t(ConductanceFactorTerm, [&] { return Exp(-p.A4 * (eX - eN)); }) * ((0.1 + LAI) * p.A3 * PsiD);
    v[pr::gC] = gC;
    // The Penman-Monteith form: a radiation part plus a vapour-deficit part, over a resistance
    // part. The numerator has no state in it and is kept; the divisor contains gC and is worked
    // out each time. A smaller positive gC raises gA / gC and so lowers ET.
    v[pr::ET] = t(EtNumeratorTerm,
                  [&] { return p.A1 * delta * Rad * (1.0 - p.alphaC) + p.A2 * rhoA * cp * (eX - eN) * p.gA; }) /
                ((p.gA / gC + 1.0) * gam + delta) / lam;
    v[pr::Q] = p.kQ * GW;
    // A day's precipitation is not divided: Tn -4 and Tx 2 give Tm -1, so with Tcrit 0 a Ppt of 10
    // is all snow. A Tm equal to Tcrit counts as rain.
    if (e.Tm >= p.Tcrit) {
        v[pr::snow] = 0.0;
        e.rain = Ppt;
    } else {
        v[pr::snow] = Ppt;
        e.rain = 0.0;
    }
}

// Micromolar concentration in soil solution of a mineral nitrogen pool that is partly sorbed:
// the positive root of the balance of dissolved plus sorbed nitrogen.
template <class Num>
Num Dissolved(Num pool, Num maxSorbed, Num affinity, Num SW, Num rho, Num z)
{
    // The balance is pool = k*c + rho*z*maxSorbed*c / (affinity + c), with k = SW * 0.000014, the
    // grams of nitrogen per micromole times the litres under a square metre. Multiplied out, it is
    // a quadratic in c, and bS is minus its linear coefficient. SW must not be 0.
    const Num bS = (pool - (rho * z) * maxSorbed) - (affinity * SW) * 0.000014;
    // With maxSorbed 0, a pool of 0.14 and SW 100, k is 0.0014 and the result is 0.14 / 0.0014 =
    // 100 uM, whatever the affinity.
    return (Sqrt(Sqr(bS) + ((4.0 * SW) * 0.000014) * affinity * pool) + bS) / ((2.0 * SW) * 0.000014);
}

// The terms of one rate modifier that depend on its parameters and the temperature alone.
struct ModifierTerms {
    // The modifier is used twice with different parameters, so each use names its own three slots;
    // sharing one would hand the second use the first one's kept value.
    Term optimum;      // Wopt^s
    Term lnBreadth;    // ln m
    Term temperature;  // q^((T - 3) / 10)
};

// ln x, computed where it is first asked for, where a fault belongs, and kept for later askers.
template <class Num>
class LnOnce {
public:
    explicit LnOnce(Num x) : x_(x) {}
    Num operator()()
    {
        // The flag goes up after Ln has returned, so a logarithm that throws is not taken for a
        // known value.
        if (!known_) {
            ln_ = Ln(x_);
            known_ = true;
        }
        return ln_;
    }

private:
    Num x_;
    Num ln_{};
    bool known_ = false;
};

// Temperature and soil-water modifier of the soil rates: q^((T - 3) / 10) * m^((W^s - Wopt^s)^2),
// with lnW giving ln W.
template <class Num, class Terms>
Num RateModifierOf(Num T, LnOnce<Num>& lnW, Num m, Num s, Num Wopt, Num q, const Terms& t, ModifierTerms terms)
{
    // At W = Wopt the exponent is 0 and the moisture factor 1. With m between 0 and 1 it falls off
    // on both sides: m 0.5 and a difference of 1 between the two powers give 0.5.
    const Num moisture = PowerOfLn(t(terms.lnBreadth, [&] { return Ln(m); }),
                                   Sqr(PowerOfLn(lnW(), s) - t(terms.optimum, [&] { return Power(Wopt, s); })));
    // The reference temperature is 3 degrees, where the factor is 1; q 2 and T 23 give 2^2 = 4.
    const Num temperature = t(terms.temperature, [&] { return Exp(Ln(q) * (T - 3.0) / 10.0); });
    return temperature * moisture;
}

// The statements are ordered by need: dissolved nitrogen and the rate modifier first, then the
// carbon flows, the nitrogen flows that depend on them, and the sums last.
template <class Num, class Terms>
void SoilOrganicMatter(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    const Num Ppt = in.driver[dr::Ppt];
    const Num SW = in.state[st::SW];
    const Num CE = in.state[st::CE];
    const Num CS = in.state[st::CS];
    const Num CI = in.state[st::CI];
    const Num CH = in.state[st::CH];
    const Num NA = in.state[st::NA];
    const Num NH = in.state[st::NH];
    const Num Tm = e.Tm;
    auto& v = e.process;

    v[pr::NH4dep] = Ppt * p.NH4c;
    v[pr::NO3dep] = Ppt * p.NO3c;
    const Num aqNH4 = Dissolved(Num(in.state[st::NH4]), p.NH4max, p.etaNH4, SW, p.rho, p.z);
    v[pr::aqNH4] = aqNH4;
    const Num aqNO3 = Dissolved(Num(in.state[st::NO3]), p.NO3max, p.etaNO3, SW, p.rho, p.z);
    v[pr::aqNO3] = aqNO3;

    // Both rate modifiers need ln SW.
    LnOnce<Num> lnSW(SW);
    const Num rS = RateModifierOf(Tm, lnSW, p.ms, p.sk, p.SMopt, p.Q10, t,
                                  {SoilOptimumTerm, SoilLnBreadthTerm, SoilTemperatureTerm});
    v[pr::rS] = rS;
    v[pr::FCSE] = rS * p.kSE * CS;
    v[pr::FCEI] = rS * p.kEI * CE;
    v[pr::FCIE] = rS * p.kIE * CI;
    // The respired share beta of the three flows into and out of the extractives; RatesOfChange
    // charges all of it to CE.
    v[pr::RE] = (v[pr::FCSE] + v[pr::FCIE] + v[pr::FCEI]) * p.beta;
    v[pr::RH] = rS * p.kH * CH;
    v[pr::FNAI] = rS * p.kNA * NA;

    // The nitrogen that CI calls for at a C:N ratio of qI. With CI 100, qI 20 and NA 3 the need is
    // 5, so the shortage of 2 drives immobilisation and humus forms from NA * qI = 60 instead of
    // 100. At need = NA both branches give the same flows, so there is no jump. In both, FNAH is
    // FCIH / qI.
    const Num need = CI / p.qI;
    if (need > NA) {
        v[pr::FCIH] = rS * p.kIH * NA * p.qI;
        // Saturating in the dissolved concentration: at aqNH4 = kNH4 the last factor is half of
        // VNH4.
        v[pr::FNIANH4] = (need - NA) * rS * (p.VNH4 * aqNH4 / (p.kNH4 + aqNH4));
        v[pr::FNIANO3] = (need - NA) * rS * (p.VNO3 * aqNO3 / (p.kNO3 + aqNO3));
        v[pr::FNAH] = rS * p.kIH * NA;
    } else {
        v[pr::FCIH] = rS * p.kIH * CI;
        v[pr::FNIANH4] = 0.0;
        v[pr::FNIANO3] = 0.0;
        v[pr::FNAH] = rS * p.kIH * CI / p.qI;
    }
    v[pr::FNHI] = rS * p.kH * NH;

    v[pr::MTC] = CE + CI + CS + CH;
    // Taken after the branch above because it subtracts the immobilisation set there; a negative
    // value means more nitrogen was bound than released.
    v[pr::Anetmin] = v[pr::FNAI] - v[pr::FNIANH4] - v[pr::FNIANO3];
    v[pr::Tresp] = v[pr::RE] + v[pr::RH];
    v[pr::TNmin] = v[pr::FNAI] + v[pr::FNHI] - v[pr::FNIANH4] - v[pr::FNIANO3];
    v[pr::TotlN] = NA + NH;
    v[pr::TMCI] = CI + CH;

    // Concentration times water drained, turned from micromoles into grams: 100 uM and 10 mm per
    // day give 0.014 g N per day. Without drainage nothing leaches.
    v[pr::NH4leach] = 0.000014 * aqNH4 * v[pr::SD];
    v[pr::NO3leach] = 0.000014 * aqNO3 * v[pr::SD];

    // Uptake has its own temperature factor, again 1 at 3 degrees, and the two uptakes share it
    // together with the water factor. Aw 0.25 with gammaup 0.5 gives a water factor of 0.5; at Aw
    // 1 there is no reduction.
    const Num tU = t(UptakeTemperatureTerm, [&] { return Power(p.Q10up, (Tm - 3.0) / 10.0); });
    const Num wU = Power(v[pr::Aw], p.gammaup);
    v[pr::UPNH4] = tU * (wU * (p.NH4UPmax * aqNH4)) / (p.kUPNH4 + aqNH4);
    v[pr::UPNO3] = tU * (wU * (p.NO3UPmax * aqNO3)) / (p.kUPNO3 + aqNO3);

    // Reuses the logarithm of SW from the first modifier, but with its own parameters and term
    // slots, and grows linearly with the dissolved ammonium.
    v[pr::nitrif] = RateModifierOf(Tm, lnSW, p.msnit, p.sknit, p.SMoptnit, p.Q10nit, t,
                                   {NitrifOptimumTerm, NitrifLnBreadthTerm, NitrifTemperatureTerm}) *
                    (aqNH4 * p.nit);
}

// The values only the end-of-step pass sets start at 0; daily wood and root litter, from the annual
// amounts.
template <class Num, class Terms>
void LitterRates(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    const TModelParamsOf<Num>& p = in.p;
    auto& v = e.process;
    // The end-of-step pass sets these under conditions such as snow on the ground, leaf fall or a
    // positive lai. Where a condition fails, or the pass is not run, this 0 is what gets reported.
    for (const int k : {pr::SM, pr::maxrad, pr::radnet, pr::Ps, pr::LlitC, pr::LlitN})
        v[k] = 0.0;
    // An annual 730.5 makes 2 per day. These four are reported values; the pools receive wood and
    // root litter through AddLitter, not through their rates.
    v[pr::WlitC] = t(WoodLitterCTerm, [&] { return p.LWC / 365.25; });
    v[pr::RlitC] = t(RootLitterCTerm, [&] { return p.LRC / 365.25; });
    v[pr::WlitN] = t(WoodLitterNTerm, [&] { return p.LWN / 365.25; });
    v[pr::RlitN] = t(RootLitterNTerm, [&] { return p.LRN / 365.25; });
}

// Adds to what the state table holds now, so that successive inputs accumulate.
void Add(statearray& states, int i, Real amount) { states[i].Value = (Real(states[i].Value) + amount).value(); }

// The shares of litter carbon C with nitrogen N, by its C:N ratio; none without carbon.
TLitterShares SharesOf(Real C, Real N)
{
    Real fE = 0.0;
    Real fS = 0.0;
    // Keeps a zero C out of the divisor. Without nitrogen the shares are 0.038 and 0.79; with
    // plenty of it they tend to 0.49 and 0.4.
    if (C > 0.0) {
        fE = 0.49 - 0.452 * Exp((-190.0 * N) / (C * 2.0));
        fS = 0.39 * Exp((-310.0 * N) / (C * 2.0)) + 0.4;
    }
    return {fE.value(), fS.value()};
}

// Daily share of an annual litter input of carbon C and nitrogen N, split into the carbon pools by
// the litter's shares.
void AddLitter(statearray& states, Real C, Real N, const TLitterShares& shares)
{
    const Real fE = shares.Extractives;
    const Real fS = shares.AcidSoluble;
    // The acid-insoluble share is the remainder, so the three parts add up to C. C 365.25 with
    // shares 0.3 and 0.5 adds 0.3, 0.5 and 0.2, and all of N goes to NA.
    const Real fI = 1.0 - fE - fS;
    Add(states, st::CE, (fE * C) / 365.25);
    Add(states, st::CS, (fS * C) / 365.25);
    Add(states, st::CI, (fI * C) / 365.25);
    Add(states, st::NA, N / 365.25);
}

// The once-per-step changes, written straight into `states`.
void EndOfStepPass(const EntryValues<Real>& in, const TPreparedModel& model, double time, Evaluation<Real>& e,
                   statearray& states)
{
    // Needs the flows already computed, for Tm, rain, snow and PsiD. What it reads through `in`
    // are values from entry, so its writes to the table do not feed back into them; Add alone
    // reads the table as it stands.
    const TModelParams& p = in.p;
    const Real Tn = in.driver[dr::Tn];
    const Real Tx = in.driver[dr::Tx];
    const Real Rad = in.driver[dr::Rad];
    const Real Ca = in.driver[dr::Ca];
    const Real SP = in.state[st::SP];
    const Real SW = in.state[st::SW];
    const Real Tm = e.Tm;
    auto& v = e.process;

    const Real phi = Pi * p.lat / 180.0;
    // Solar declination in radians, swinging by about 23.45 degrees and highest when time + Sday
    // is 171.25, in June.
    const Real dec = 0.40934952276275005898 * Cos(((Real(time) - 171.25) + p.Sday) * (2.0 * Pi) / 365.25);
    // Day length in hours. At latitude 0 the tangent product is 0, ArcCos gives pi/2 and the day
    // has 12 hours.
    const Real DL = ArcCos(-Tan(phi) * Tan(dec)) * 24.0 / Pi;

    Real SM = 0.0;
    if (SP > 0.0) {
        // Radiation above the atmosphere; 0.0864 turns W m-2 into MJ m-2 per day. At the equator
        // with dec 0 it is 117.504 / pi, about 37.4.
        const Real maxrad = (Sin(Pi * DL / 24.0) * (Cos(dec) * Cos(phi)) / Pi + Sin(dec) * (Sin(phi) * DL) / 24.0) *
                            (Real(0.0864) * 1360.0);
        // Sunshine fraction, rising linearly from 0 at Rad / maxrad = 0.23 to 1 at 0.71 and held
        // to that range; a ratio of 0.47 gives 0.5.
        Real fsun = (Rad / maxrad - 0.23) / 0.48;
        if (fsun > 1.0)
            fsun = 1.0;
        if (fsun < 0.0)
            fsun = 0.0;
        const Real sigma = 4.9e-9;
        // The snow surface is taken as 2.5 degrees below the mean air temperature, but not above
        // melting: Tm 1 gives -1.5, Tm 4 gives 0.
        Real Ts = Tm - 2.5;
        if (Ts > 0.0)
            Ts = 0.0;
        const Real Ka = Sqr(Sqr(273.15 + Tm));
        const Real Ks = Sqr(Sqr(273.15 + Ts));
        // Short-wave radiation dimmed by the canopy, plus long-wave exchange in two parts: the
        // forested share F at full air emission, and the open share at 0.76 of it, weakened when
        // the sky is overcast. The fourth powers need Kelvin, hence 273.15.
        const Real radnet = Exp(-p.kF * p.F) * ((1.0 - p.alphaS) * Rad) + (Ka - Ks) * (p.F * sigma) +
                            (0.76 * Ka - Ks) * ((1.0 - p.F) * sigma) * (0.9 * fsun + 0.1);
        // A negative balance melts nothing and freezes nothing back; warmth above 0 degrees then
        // adds its own melt of ar per degree.
        if (radnet > 0.0)
            SM = p.mQ * radnet;
        if (Tm > 0.0)
            SM = p.ar * Tm + SM;
        v[pr::maxrad] = maxrad;
        v[pr::radnet] = radnet;
    }
    // Melt is limited to the pack from entry, so new snow stays lying: SP 5, new snow 3 and a
    // computed melt of 9 give SM 5 and a pack of 3.
    if (SM > SP)
        SM = SP;
    v[pr::SM] = SM;

    if (!in.hold[st::SP])
        states[st::SP].Value = ((SP + v[pr::snow]) - SM).value();
    // Rain and melt enter soil water here; the rate of SW has just drainage and
    // evapotranspiration, so adding them there too would count them twice.
    if (!in.hold[st::SW])
        states[st::SW].Value = ((SW + e.rain) + SM).value();
    // Nitrogen arrives with liquid water, at the same concentration for rain and melt, so snowfall
    // brings its share when it melts.
    if (!in.hold[st::NH4])
        Add(states, st::NH4, (e.rain + SM) * p.NH4c);
    if (!in.hold[st::NO3])
        Add(states, st::NO3, (e.rain + SM) * p.NO3c);

    const Real yfrac = (Real(time) + p.Sday) / 365.25;
    // Day within the year from the year's fraction: time + Sday = 400 gives 400 - 365.25 = 34.75.
    const Real doy = (yfrac - Trunc(yfrac)) * 365.25;

    // A negative dd marks that leaf fall has begun.
    Real dd = in.state[st::DD];
    Real lai = in.state[st::LAI];
    // Degree-days are held at 0 until day 100 and then gather each positive Tm up to day 250. The
    // reset also ends the negative mark left by the previous autumn.
    if (doy < 100.0)
        dd = 0.0;
    if (doy >= 100.0 && doy < 250.0 && Tm > 0.0)
        dd = dd + Tm;
    if (doy < 250.0) {
        // Leaves grow in proportion to degree-days: DDSTart 100, DDend 500, LAIMin 1, LAIMax 5 and
        // dd 300 give 3. Outside the interval lai keeps its value.
        if (dd > p.DDSTart && dd < p.DDend)
            lai = (p.LAIMax - p.LAIMin) * (dd - p.DDSTart) / (p.DDend - p.DDSTart) + p.LAIMin;
    } else {
        // One cold day is enough: nothing raises dd again from day 250 on, so the mark lasts until
        // the reset in the new year.
        if (Tm < p.tcritLAI)
            dd = -1.0;
        Real fall = (p.LAIMax - p.LAIMin) / 44.0;
        // The last portion is cut so that lai ends on LAIMin: with LAIMin 1 and LAIMax 5.4 a
        // portion is 0.1, but at lai 1.05 it becomes 0.05.
        if (lai - fall < p.LAIMin)
            fall = lai - p.LAIMin;
        if (dd < 0.0)
            lai = lai - fall;
        // The same curves as in SharesOf, with 1 / CNLeaf in place of N / C; a change to the
        // constants belongs in both places.
        const Real fE = 0.49 - 0.452 * Exp(-190.0 / (p.CNLeaf * 2.0));
        const Real fS = 0.39 * Exp(-310.0 / (p.CNLeaf * 2.0)) + 0.4;
        const Real fI = 1.0 - fE - fS;
        Add(states, st::CE, (fE * fall) * p.Cdensity);
        Add(states, st::CS, (fS * fall) * p.Cdensity);
        Add(states, st::CI, (fI * fall) * p.Cdensity);
        // A fall of 0.1 at Cdensity 50 is 5 g of carbon, and at CNLeaf 25 it carries 0.2 g of
        // nitrogen.
        Add(states, st::NA, (fall * p.Cdensity) / p.CNLeaf);
        v[pr::LlitC] = fall * p.Cdensity;
        v[pr::LlitN] = (fall * p.Cdensity) / p.CNLeaf;
    }
    states[st::DD].Value = dd.value();
    states[st::LAI].Value = lai.value();

    // Index 0 is wood and 1 is root, as the TPreparedModel constructor stores them. When they
    // could not be computed there, SharesOf runs again here and its fault comes out at this point.
    const auto& shares = model.LitterShares();
    AddLitter(states, p.LWC, p.LWN, shares ? (*shares)[0] : SharesOf(p.LWC, p.LWN));
    AddLitter(states, p.LRC, p.LRN, shares ? (*shares)[1] : SharesOf(p.LRC, p.LRN));

    // Uses lai as just updated, not the entry value. At lai 0 or below, Ps keeps its 0.
    if (lai > 0.0) {
        // Abs is needed because PsiD can be just below 0, where a fractional power has no real
        // value. The 0.06 keeps the divisor above 0 when Tx equals Tn.
        const Real gs = Power(Abs(v[pr::PsiD]), 1.156) / ((Tx - Tn) * 0.5 + 0.06);
        const Real pp = Exp(0.004 * Tx) * (((p.LAIN * lai) / gs) * 11.04);
        const Real e0 = (Sqr(lai) * 3.332) / (Sqr(lai) + 1.549);
        const Real mC = Ca - 995.4 - pp;
        // The positive root of ci^2 - mC * ci - 995.4 * Ca = 0.
        const Real ci = (Sqrt(Sqr(mC) + Real(4.0) * 995.4 * Ca) + mC) * 0.5;
        const Real gCO2 = (Ca - ci) * gs;
        // Product over sum, so the result stays under both the light-limited and the CO2-limited
        // rate when these are positive: 6 and 3 give 2.
        const Real Acan = ((gCO2 * e0) * Rad) / (e0 * Rad + gCO2);
        v[pr::Ps] = (0.03 * DL + 0.216) * Acan;
    }
}

// Rates from the entry values; the end-of-step changes do not enter them.
template <class Num>
void RatesOfChange(const EntryValues<Num>& in, Evaluation<Num>& e)
{
    // Flows between pools appear once with each sign, so they cancel in the totals. With nothing
    // held, the four carbon rates add up to -(RE + RH), and the four nitrogen rates to minus
    // uptake and leaching. A new flow should keep these sums; holding a pool breaks them.
    const auto& v = e.process;
    auto& r = e.rate;
    // SP, DD and LAI change only at step ends; a held state keeps rate 0.
    r[st::SP] = r[st::DD] = r[st::LAI] = 0.0;
    r[st::SW] = in.hold[st::SW] ? Num(0.0) : -v[pr::SD] - v[pr::ET];
    r[st::GW] = in.hold[st::GW] ? Num(0.0) : v[pr::SD] - v[pr::Q];
    r[st::CE] = in.hold[st::CE] ? Num(0.0) : v[pr::FCSE] + v[pr::FCIE] - v[pr::FCEI] - v[pr::RE];
    r[st::CS] = in.hold[st::CS] ? Num(0.0) : -v[pr::FCSE];
    r[st::CI] = in.hold[st::CI] ? Num(0.0) : v[pr::FCEI] - v[pr::FCIE] - v[pr::FCIH];
    r[st::CH] = in.hold[st::CH] ? Num(0.0) : v[pr::FCIH] - v[pr::RH];
    r[st::NA] = in.hold[st::NA] ? Num(0.0) : v[pr::FNIANH4] + v[pr::FNIANO3] - v[pr::FNAH] - v[pr::FNAI];
    r[st::NH] = in.hold[st::NH] ? Num(0.0) : v[pr::FNAH] - v[pr::FNHI];
    r[st::NH4] = in.hold[st::NH4] ? Num(0.0)
                                  : v[pr::FNAI] + v[pr::FNHI] - v[pr::FNIANH4] - v[pr::UPNH4] - v[pr::NH4leach] -
                                        v[pr::nitrif];
    r[st::NO3] =
        in.hold[st::NO3] ? Num(0.0) : v[pr::nitrif] - v[pr::FNIANO3] - v[pr::UPNO3] - v[pr::NO3leach];
}

// Everything that does not depend on the time or change a state.
template <class Num, class Terms>
void ComputeFlows(const EntryValues<Num>& in, const Terms& t, Evaluation<Num>& e)
{
    // The order matters twice: later functions read what earlier ones put in e, and the first
    // fault met is the one a checked caller sees.
    WaterAndEnergy(in, t, e);
    SoilOrganicMatter(in, t, e);
    LitterRates(in, t, e);
}

// The checked evaluation behind ComputeDerivatives.
void CheckedDerivatives(const EntryValues<Real>& in, statevector& dydt)
{
    Evaluation<Real> e;
    ComputeFlows(in, ComputeTerms{}, e);
    RatesOfChange(in, e);
    // Copied out after all formulas have run, so a fault thrown by one of them leaves dydt as it
    // was.
    for (int i = 1; i <= ModelStateCount; ++i)
        dydt[i] = e.rate[i].value();
}

// After the flows: the end-of-step pass when asked for, the rates, then every value at once.
void FinishProcesses(const EntryValues<Real>& in, const TPreparedModel& model, Evaluation<Real>& e, double time,
                     statearray& states,
                     processtable& processes, bool EndOfStep)
{
    // Goes before the copying below because it fills in SM, Ps, the radiation and leaf litter
    // values. The rates do not notice its changes to the states, since they use the entry values.
    if (EndOfStep)
        EndOfStepPass(in, model, time, e, states);
    RatesOfChange(in, e);
    for (int i = 1; i <= ModelStateCount; ++i)
        processes[i].Value = e.rate[i].value();
    for (int k = 1; k <= ModelProcessCount; ++k)
        processes[ModelStateCount + k].Value = e.process[k].value();
}

using StateValues = std::array<double, ModelStateCount + 1>;

StateValues ValuesOf(const statearray& states)
{
    // A copy, so that EndOfStepPass can write the table while the formulas go on reading the entry
    // values.
    StateValues values{};
    for (int i = 1; i <= ModelStateCount; ++i)
        values[static_cast<std::size_t>(i)] = states[i].Value;
    return values;
}

// The unchecked forms, out of the compiler's sight (fpmath.h): every value they compute ends up in
// `e`. The first computes a step's terms along with an evaluation, the second takes them.
[[gnu::noipa]] void KeepStepTerms(const EntryValues<UncheckedReal>& in, std::array<double, TermCount>& terms,
                                  Evaluation<UncheckedReal>& e)
{
    ComputeFlows(in, KeepTerms{&terms}, e);
    RatesOfChange(in, e);
}

// With noipa GCC neither inlines the function nor analyses across the call, which keeps its
// arithmetic between the caller's steps and ahead of the flag test that follows.
[[gnu::noipa]] void UncheckedEvaluation(const EntryValues<UncheckedReal>& in,
                                        const std::array<double, TermCount>& terms, Evaluation<UncheckedReal>& e)
{
    ComputeFlows(in, KeptTerms{&terms}, e);
    RatesOfChange(in, e);
}

// The unchecked evaluation with a step's terms. False, with the flags cleared, when a fault flag is
// raised after it, whether by it or left from before: then the checked form must decide.
bool RanUnchecked(const EntryValues<UncheckedReal>& in, const std::array<double, TermCount>& terms,
                  Evaluation<UncheckedReal>& e)
{
    UncheckedEvaluation(in, terms, e);
    if (!FaultFlagsRaised())
        return true;
    // Fault flags stay up until cleared; left standing, they would turn down the next unchecked
    // evaluation as well. After a false result e must not be used.
    ClearFaultFlags();
    return false;
}

// The flows of an unchecked evaluation for the checked rest of ComputeProcesses.
Evaluation<Real> Flows(const Evaluation<UncheckedReal>& unchecked)
{
    // The rates are left out because FinishProcesses computes them again in checked form from
    // these flows.
    Evaluation<Real> e;
    for (int k = 1; k <= ModelProcessCount; ++k)
        e.process[k] = unchecked.process[k].value();
    e.Tm = unchecked.Tm.value();
    e.rain = unchecked.rain.value();
    return e;
}

}  // namespace

double RateModifier(double T, double W, double m, double s, double Wopt, double q)
{
    // Shares the formula with the soil rates. ComputeTerms ignores the term names, so the ones
    // passed here merely fill the argument.
    LnOnce<Real> lnW(W);
    return RateModifierOf<Real>(T, lnW, m, s, Wopt, q, ComputeTerms{},
                                {SoilOptimumTerm, SoilLnBreadthTerm, SoilTemperatureTerm})
        .value();
}

TPreparedModel::TPreparedModel(const TModelTables& tables)
{
    paramoffsets offsets{};
    ParamOffsets(tables, offsets);
    // One pointer walks through the whole catalogue while the loops go through the processes,
    // which works because the parameter counts add up to its length. The values come from Params
    // at the table's own offsets, so the tables must have been defined beforehand.
    const ParamEntry* entry = std::begin(ParamCatalogue);
    for (int k = 1; k <= ModelProcessCount; ++k) {
        const int32_t offset = offsets[static_cast<std::size_t>(ModelStateCount + k)];
        for (int j = 1; j <= ProcessCatalogue[k - 1].ParamCount; ++j, ++entry) {
            const double value = tables.Params[offset + j].Value;
            params_.*entry->Field = value;
            uncheckedParams_.*entry->UncheckedField = value;
            // One infinite or NaN parameter makes this false for good, and steps prepared from the
            // model then use the checked form throughout.
            paramsFinite_ = paramsFinite_ && std::isfinite(value);
        }
    }
    try {
        // Computed once, as they depend on parameters alone. The assignment happens after both
        // succeed, so a fault in either leaves both unknown.
        litterShares_ = {SharesOf(params_.LWC, params_.LWN), SharesOf(params_.LRC, params_.LRN)};
    } catch (const EMathError&) {
        // left unknown: the end-of-step pass faults where it always has
    }
}

void ComputeProcesses(const TPreparedModel& model, const TModelTables& tables, statearray& states, double time,
                      processtable& processes, bool EndOfStep)
{
    // Drivers come from the tables, while hold flags and values come from the `states` argument,
    // which may be a different state table from the one in `tables`.
    const DriverValues drivers = DriversOf(tables);
    const HoldFlags hold = HoldOf(states);
    const StateValues values = ValuesOf(states);
    const EntryValues<Real> in = Entry(model.Params(), drivers, hold, values);
    Evaluation<Real> e;
    ComputeFlows(in, ComputeTerms{}, e);
    FinishProcesses(in, model, e, time, states, processes, EndOfStep);
}

void ComputeProcesses(const TModelTables& tables, statearray& states, double time, processtable& processes,
                      bool EndOfStep)
{
    // Prepares the model anew for this one call; repeated callers save that work by keeping a
    // TPreparedModel.
    ComputeProcesses(TPreparedModel(tables), tables, states, time, processes, EndOfStep);
}

void ComputeDerivatives(const TPreparedModel& model, const TModelTables& tables, const statevector& y,
                        double /*time*/, statevector& dydt)
{
    // States are read from y; of the state table just the hold flags are used. Time has no part in
    // the flows, so it is ignored.
    CheckedDerivatives(Entry(model.Params(), DriversOf(tables), HoldOf(tables.States), y), dydt);
}

void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt)
{
    ComputeDerivatives(TPreparedModel(tables), tables, y, time, dydt);
}

TPreparedStep::TPreparedStep(const TPreparedModel& model, const TModelTables& tables)
    : model_(model), drivers_(DriversOf(tables)), hold_(HoldOf(tables.States))
{
    // Flags left over from earlier arithmetic would otherwise be taken for faults in the terms
    // computed below.
    if (FaultFlagsRaised())
        ClearFaultFlags();
    const StateValues start = ValuesOf(tables.States);
    Evaluation<UncheckedReal> e;
    KeepStepTerms(Entry(model.UncheckedParams(), drivers_, hold_, start), terms_, e);
    // A fault in a term, or at the step's first states, leaves every evaluation to the checked form;
    // so does an infinite input, which no flag would tell of.
    termsSound_ = !FaultFlagsRaised() && model.ParamsFinite() && AllFinite(drivers_, ModelDriverCount);
    // Then the evaluation at the first states is the one ComputeDerivatives would make there.
    startRatesKnown_ = termsSound_ && AllFinite(start, ModelStateCount);
    // Stored even if unusable; RatesAtStart tests startRatesKnown_ before handing them out.
    for (int i = 1; i <= ModelStateCount; ++i) {
        start_[i] = start[static_cast<std::size_t>(i)];
        startRates_[i] = e.rate[i].value();
    }
}

// Saves an evaluation when y is still the state the step was prepared with. On false dydt is
// untouched and the caller has to compute the rates.
bool TPreparedStep::RatesAtStart(const statevector& y, statevector& dydt) const
{
    if (!startRatesKnown_)
        return false;
    // Bit for bit: -0 and 0 are different inputs.
    for (int i = 1; i <= ModelStateCount; ++i) {
        if (std::bit_cast<uint64_t>(y[i]) != std::bit_cast<uint64_t>(start_[i]))
            return false;
    }
    for (int i = 1; i <= ModelStateCount; ++i)
        dydt[i] = startRates_[i];
    return true;
}

void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double /*time*/, statevector& dydt)
{
    Evaluation<UncheckedReal> e;
    // The conditions run from left to right: unsound terms or a state that is not finite skip the
    // unchecked attempt altogether. An infinity can pass through arithmetic without raising a
    // flag, which is why the states are tested first.
    if (step.termsSound_ && AllFinite(y, ModelStateCount) &&
        RanUnchecked(Entry(step.model_.UncheckedParams(), step.drivers_, step.hold_, y), step.terms_, e)) {
        for (int i = 1; i <= ModelStateCount; ++i)
            dydt[i] = e.rate[i].value();
        return;
    }
    // Starts over from the same inputs, so a real fault is reported by the checked formulas and a
    // stale flag costs no more than time.
    CheckedDerivatives(Entry(step.model_.Params(), step.drivers_, step.hold_, y), dydt);
}

void ComputeProcesses(const TPreparedStep& step, statearray& states, double time, processtable& processes,
                      bool EndOfStep)
{
    // Read again from `states` instead of taken from the step, as are the values; the drivers
    // remain those of the prepared step.
    const HoldFlags hold = HoldOf(states);
    const StateValues values = ValuesOf(states);
    const EntryValues<Real> in = Entry(step.model_.Params(), step.drivers_, hold, values);
    Evaluation<Real> e;
    Evaluation<UncheckedReal> unchecked;
    if (step.termsSound_ && AllFinite(values, ModelStateCount) &&
        RanUnchecked(Entry(step.model_.UncheckedParams(), step.drivers_, hold, values), step.terms_, unchecked))
        e = Flows(unchecked);
    else
        ComputeFlows(in, ComputeTerms{}, e);
    // Continues in checked form whichever way the flows were obtained, so end-of-step faults are
    // reported as without a prepared step.
    FinishProcesses(in, step.model_, e, time, states, processes, EndOfStep);
}
