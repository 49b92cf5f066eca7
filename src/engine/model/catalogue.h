// The built-in model "Water": what it has (states, processes with their parameters, drivers) and
// what each is called. The formulas find everything here by symbol.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"

#include <cstdint>

// Writes the model header and the names, units, symbols and parameter counts of every table.
// Values and HoldConstant flags are left as they are.
void DefineModel(TModelTables& tables);

// Every parameter value, by its symbol, grouped by the owning process. The catalogue says which
// entry of Params fills which field. Num is Real, or UncheckedReal for the unchecked evaluation.
template <class Num>
struct TModelParamsOf {
    Num mQ, ar, F, alphaS, lat, kF, Sday;            // snow melt
    Num kW;                                         // soil drainage
    Num A1, A2, A3, A4, gA, alphaC;                 // evapotranspiration
    Num WW, WF, z;                                  // available water (mm)
    Num psiW, PsiF;                                 // soil deficit (MPa)
    Num kQ;                                         // discharge
    Num Tcrit;                                      // snow (C)
    Num Q10, SMopt, sk, ms;                         // rate modifier
    Num kSE, kEI, kIE, kIH, beta, kH, kNA;          // carbon flows, respiration, mineralisation
    Num VNH4, kNH4;                                 // ammonium immobilisation
    Num VNO3, kNO3, qI;                             // nitrate immobilisation
    Num rho, NH4max, etaNH4;                        // ammonium in solution
    Num NO3max, etaNO3;                             // nitrate in solution
    Num NH4UPmax, kUPNH4, gammaup, Q10up;           // ammonium uptake
    Num NO3UPmax, kUPNO3;                           // nitrate uptake
    Num nit, msnit, sknit, SMoptnit, Q10nit;        // nitrification
    Num LAIMin, LAIMax, DDSTart, DDend, tcritLAI, Cdensity, CNLeaf;  // leaf litter
    Num LWC, LWN;                                   // wood litter (per year)
    Num LRC, LRN;                                   // root litter (per year)
    Num NH4c;                                       // ammonium deposition
    Num NO3c;                                       // nitrate deposition
    Num LAIN;                                       // photosynthesis
};
using TModelParams = TModelParamsOf<Real>;

// The catalogue: one entry per state, process, parameter and driver, in the order of their tables.
struct NameEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
};

struct ProcessEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
    int32_t ParamCount;
    bool StepEndOnly;
};

struct ParamEntry {
    const char* Name;
    const char* Units;
    const char* Symbol;
    Real TModelParams::*Field;  // where the evaluation finds the value
    UncheckedReal TModelParamsOf<UncheckedReal>::*UncheckedField;  // the same for its unchecked form
};

inline constexpr NameEntry StateCatalogue[] = {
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

inline constexpr ProcessEntry ProcessCatalogue[] = {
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
inline constexpr ParamEntry ParamCatalogue[] = {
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

inline constexpr NameEntry DriverCatalogue[] = {
    {"MinTemp", "C", "Tn"},
    {"MaxTemp", "C", "Tx"},
    {"Precipitation", "mm day-1", "Ppt"},
    {"Rad", "MJ m-2 day-1", "Rad"},
    {"CO2", "ppmV", "Ca"},
};

// What a change to the weather must keep: these drivers never below 0, the first of the day's two
// temperatures never above the second. A record's month counts from the day of the year at time 0.
inline constexpr const char* NonNegativeDrivers[] = {"Ppt", "Rad", "Ca"};
inline constexpr const char* DailyTemperatures[] = {"Tn", "Tx"};
inline constexpr const char* StartDayParamSymbol = "Sday";

inline constexpr int32_t ModelStateCount = 13;
inline constexpr int32_t ModelProcessCount = 44;
inline constexpr int32_t ModelDriverCount = 5;
inline constexpr int32_t ModelParamCount = 67;

