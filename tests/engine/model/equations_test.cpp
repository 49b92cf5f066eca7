/*
 * Checks the model's equations: process values, rates and end-of-step state changes against fixed
 * numbers, and the ways of evaluating them against each other. The fixture fills the tables with
 * one forest day; a test changes some values by symbol, evaluates and compares. The equations run
 * straight from the tables, from a prepared model with its parameters fixed, or from a prepared
 * step with drivers and hold flags fixed too, and all must agree in values and faults. An
 * end-of-step evaluation writes into the states, so tests that run several of them first put a
 * saved copy of the tables back.
 */
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/model/allocations.h"
#include "engine/model/evaluation.h"
#include "engine/model/symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Expected values below were worked out independently of this code: a separate Python transcription
// of the model's formulas (IEEE double arithmetic, each formula in its stated order and grouping,
// powers as exp(y * ln x), the C library's exp/log/sin/cos/atan/sqrt, which on these inputs give the
// correctly rounded values the engine computes), run on the inputs given here and printed as
// shortest round-trip decimals. They are therefore compared exactly.

// A value by its symbol: a state symbol gives the state's current value, a process symbol (or a
// rate slot such as dSWdt) the value in Processes.
double& Lookup(TModelTables& t, std::string_view symbol)
{
    // The result is a reference into the tables, so the same function serves to set inputs and to
    // read results. An unknown symbol throws, so a misspelt entry in a case list fails its test
    // instead of being passed over.
    const auto ref = FindSymbol(t, symbol);
    if (!ref)
        throw std::invalid_argument("no symbol " + std::string(symbol));
    return SymbolValue(t, *ref);
}

// Accepts state symbols only. A process symbol such as dSWdt is refused, because its index counts
// in another table and would pick the wrong state.
int StateIndex(const TModelTables& t, std::string_view symbol)
{
    const auto ref = FindSymbol(t, symbol);
    if (!ref || ref->Kind != TSymbolKind::State)
        throw std::invalid_argument("no state " + std::string(symbol));
    return ref->Index;
}

// Serves both as an input to write and as a result to expect; the symbol alone decides which table
// it concerns.
struct Setting {
    const char* symbol;
    double value;
};

// A temperate deciduous forest at 42.7 degrees N on day 121 (time 30 with Sday 91): a cool spring
// day with rain, 41.3 mm of snow left under the canopy, soil water between wilting point and field
// capacity, leaves growing (DD past DDSTart), soil carbon in the thousands of g C m-2, and an
// acid-insoluble pool whose nitrogen demand CI / qI = 100.325 exceeds NA = 81.3 (immobilisation).
// Values are deliberately not round, so that a changed grouping of a formula shows in the last bits.
const std::vector<Setting> Forest = {
    // drivers: C, C, mm day-1, MJ m-2 day-1, ppmV
    {"Tn", 2.3}, {"Tx", 12.6}, {"Ppt", 4.2}, {"Rad", 18.7}, {"Ca", 381.5},
    // states: mm, g C m-2, g N m-2, degree days, m2 m-2
    {"SP", 41.3}, {"SW", 128.4}, {"GW", 52.4}, {"CE", 1213.0}, {"CS", 2487.0}, {"CI", 4013.0}, {"CH", 8021.0},
    {"NA", 81.3}, {"NH", 402.7}, {"NH4", 2.07}, {"NO3", 0.83}, {"DD", 251.3}, {"LAI", 1.43},
    // parameters, in catalogue order
    {"mQ", 0.26}, {"ar", 2.1}, {"F", 0.6}, {"alphaS", 0.6}, {"lat", 42.7}, {"kF", 0.5}, {"Sday", 91.0},
    {"kW", 0.1}, {"A1", 0.83}, {"A2", 0.0001}, {"A3", 2.1}, {"A4", 0.05}, {"gA", 2.2}, {"alphaC", 0.15},
    {"WW", 61.0}, {"WF", 182.0}, {"z", 520.0}, {"psiW", -1.5}, {"PsiF", -0.033}, {"kQ", 0.05}, {"Tcrit", 0.0},
    {"Q10", 2.5}, {"SMopt", 152.0}, {"sk", 0.8}, {"ms", 0.99}, {"kSE", 0.0021}, {"kEI", 0.0011}, {"kIE", 0.00053},
    {"kIH", 0.00031}, {"beta", 0.4}, {"kH", 5.2e-05}, {"kNA", 0.0012}, {"VNH4", 0.002}, {"kNH4", 50.0},
    {"VNO3", 0.001}, {"kNO3", 80.0}, {"qI", 40.0}, {"rho", 1310000.0}, {"NH4max", 5e-09}, {"etaNH4", 213.0},
    {"NO3max", 1e-09}, {"etaNO3", 487.0}, {"NH4UPmax", 0.1}, {"kUPNH4", 100.0}, {"gammaup", 0.5}, {"Q10up", 2.0},
    {"NO3UPmax", 0.08}, {"kUPNO3", 150.0}, {"nit", 0.0001}, {"msnit", 0.98}, {"sknit", 0.8}, {"SMoptnit", 143.0},
    {"Q10nit", 2.2}, {"LAIMin", 0.5}, {"LAIMax", 5.0}, {"DDSTart", 100.0}, {"DDend", 800.0}, {"tcritLAI", 8.0},
    {"Cdensity", 61.0}, {"CNLeaf", 41.0}, {"LWC", 120.0}, {"LWN", 0.6}, {"LRC", 250.0}, {"LRN", 3.0},
    {"NH4c", 0.0004}, {"NO3c", 0.0006}, {"LAIN", 1.8},
};
constexpr double ForestTime = 30.0;

// Every rate and process value of the forest day, end-of-step pass included.
const std::vector<Setting> ForestProcesses = {
    {"dSPdt", 0.0}, {"dSWdt", -2.8228320028638327}, {"dGWdt", -2.62}, {"dCEdt", 2.326371770948572},
    {"dCSdt", -4.780178353884832}, {"dCIdt", -1.6481350572738154}, {"dCHdt", 0.5409499400960891},
    {"dNAdt", -0.07035397226708938}, {"dNHdt", 0.003901428045124073}, {"dNH4dt", -0.008817560191274713},
    {"dNO3dt", -0.04855260984463823}, {"dDDdt", 0.0}, {"dLAIdt", 0.0}, {"SM", 17.309704885846507}, {"SD", 0.0},
    {"ET", 2.8228320028638327}, {"Aw", 0.5570247933884298}, {"PsiD", 1.3210292648852644}, {"Q", 2.62},
    {"snow", 0.0}, {"gC", 2.934729970244771}, {"maxrad", 37.826215720971305}, {"radnet", 6.402711099409638},
    {"rS", 0.9152695643795034}, {"FCSE", 4.780178353884832}, {"FCEI", 1.2212441797515714},
    {"FCIE", 1.946677683783122}, {"FCIH", 0.9227015532422649}, {"RE", 3.1792400869678104},
    {"RH", 0.3817516131461758}, {"FNAI", 0.08929369870086433}, {"FNIANH4", 0.028135657145384775},
    {"FNIANO3", 0.013871608119446804}, {"FNAH", 0.02306753883105662}, {"FNHI", 0.01916611078593255},
    {"MTC", 15734.0}, {"Anetmin", 0.047286433436032754}, {"Tresp", 3.560991700113986},
    {"TNmin", 0.0664525442219653}, {"TotlN", 484.0}, {"TMCI", 12034.0}, {"aqNH4", 210.27044977995425},
    {"aqNO3", 313.35915426358025}, {"NH4leach", 0.0}, {"NO3leach", 0.0}, {"UPNH4", 0.06885467609085573},
    {"UPNO3", 0.05496803816702252}, {"nitrif", 0.020287036441831087}, {"LlitC", 0.0},
    {"WlitC", 0.32854209445585214}, {"RlitC", 0.6844626967830253}, {"NH4dep", 0.00168},
    {"NO3dep", 0.0025199999999999997}, {"LlitN", 0.0}, {"WlitN", 0.0016427104722792608},
    {"RlitN", 0.008213552361396304}, {"Ps", 4.293717236043445},
};

// The states after the forest day's end-of-step pass.
const std::vector<Setting> ForestStatesAfter = {
    {"SP", 23.99029511415349}, {"SW", 149.9097048858465}, {"GW", 52.4}, {"CE", 1213.3050770843863},
    {"CS", 2487.5057878669722}, {"CI", 4013.20213983988}, {"CH", 8021.0}, {"NA", 81.30985626283368}, {"NH", 402.7},
    {"NH4", 2.0786038819543387}, {"NO3", 0.8429058229315078}, {"DD", 258.75}, {"LAI", 1.5205357142857143},
};

// Values that stay 0 unless the end-of-step pass runs. The list is longer than the catalogue's
// StepEndOnly marks, which cover only SM, maxrad and radnet: Ps and the leaf litter LlitC and
// LlitN are also computed in that pass, so a change to the marks does not by itself change this
// list.
const char* const StepEndOnlyValues[] = {"SM", "maxrad", "radnet", "Ps", "LlitC", "LlitN"};

bool IsStepEndValue(std::string_view symbol)
{
    for (const char* s : StepEndOnlyValues)
        if (symbol == s)
            return true;
    return false;
}

// Turns the arithmetic fault of a call into its name, or "" if there was none, so that two
// evaluations can be compared by one string. Any other exception, such as the one Lookup throws
// for an unknown symbol, passes through and fails the test.
template <class F>
std::string Caught(F&& f)
{
    try {
        f();
    } catch (const EZeroDivide&) {
        return "EZeroDivide";
    } catch (const EInvalidOp&) {
        return "EInvalidOp";
    } catch (const EOverflow&) {
        return "EOverflow";
    }
    return "";
}

// The test framework builds a new fixture for each test, so every test starts from the unchanged
// forest day whatever an earlier one did to its tables.
class Equations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before Apply, which finds its entries by symbol and throws if the tables have
        // no names yet.
        StartUp(t, "modelshell");
        Apply(Forest);
    }

    // Writes the values directly, without a range check, which lets the fault cases set impossible
    // ones. Settings are applied in order, so a later entry for the same symbol wins; cases rely
    // on this when they override part of the forest day.
    void Apply(const std::vector<Setting>& settings)
    {
        for (const Setting& s : settings)
            Lookup(t, s.symbol) = s.value;
    }

    // The comparison is exact, with no tolerance, though it takes -0 and 0 as equal; tests that
    // must tell them apart compare bit patterns instead. It goes on after a mismatch, so one run
    // lists every symbol that is off.
    void ExpectValues(const std::vector<Setting>& expected)
    {
        for (const Setting& e : expected)
            EXPECT_EQ(Lookup(t, e.symbol), e.value) << e.symbol;
    }

    // Nothing here releases a state again; tests that run several cases do so by restoring the
    // whole tables.
    void Hold(const char* symbol) { t.States[StateIndex(t, symbol)].HoldConstant = true; }

    // States and processes are read from and written to the fixture's own tables. With endOfStep
    // true the states themselves change, so a second call would start from other values than the
    // first.
    void Compute(double time, bool endOfStep) { ComputeProcesses(t, t.States, time, t.Processes, endOfStep); }

    // Copies the current state values into the form the integrator uses, with the same indices
    // from 1. Entries past StateCount are not set here, so callers compare or read only the first
    // StateCount.
    statevector StateVector()
    {
        statevector y;
        for (int i = 1; i <= t.ModelDef.StateCount; ++i)
            y[i] = t.States[i].Value;
        return y;
    }

    TModelTables t;
};

// The settings are laid over the forest day, so parameters not named keep their forest values.
struct WholeDay {
    const char* name;
    std::vector<Setting> settings;  // changes to the forest day
    double time;
    std::vector<Setting> expected;  // every rate and process value, then every state after the pass
};

// Three days that take different branches: melt under rain, drainage with leaf fall, and snowfall.
// In winter, time 300 plus Sday 91 is 391, which is day 26 of the next year, so DD goes from -1
// back to 0. The mean temperature of -5.55 is below Tcrit, so all 3.3 mm fall as snow: SP becomes
// 63.8 + 3.3 - 0.371 = 66.729, and SW gains only the melt of 0.371.
TEST_F(Equations, WholeDaysGiveEveryProcessRateAndStepEndChange)
{
    // The symbols of processes and states differ, so one list can hold both: first the values
    // computed from the old states, then the states the pass left behind.
    std::vector<Setting> forestDay = ForestProcesses;
    forestDay.insert(forestDay.end(), ForestStatesAfter.begin(), ForestStatesAfter.end());
    // The autumn figures can be followed by hand. SW 196.3 is 14.3 above WF, so SD = 0.1 * 14.3 =
    // 1.43; Q = 0.05 * 87.9 = 4.395, and dGWdt = 1.43 - 4.395 = -2.965. The pass adds the rain to
    // SW, 196.3 + 11.7 = 208, but not the drainage, which is a rate and left to the integrator.
    // The mean temperature of 7.2 is below tcritLAI 8 on day 271, so leaf fall starts and DD
    // becomes -1.
    const WholeDay days[] = {
        {"spring day with snow melting", {}, ForestTime, forestDay},
        {"autumn day: wet soil draining, first cold day of leaf fall",
         {{"Tn", 3.1}, {"Tx", 11.3}, {"Ppt", 11.7}, {"Rad", 9.3}, {"Ca", 383.2}, {"SP", 0.0}, {"SW", 196.3},
          {"GW", 87.9}, {"CE", 1187.4}, {"CS", 2611.9}, {"CI", 4102.6}, {"CH", 8043.1}, {"NA", 112.9},
          {"NH", 405.3}, {"NH4", 1.73}, {"NO3", 0.61}, {"DD", 1433.7}, {"LAI", 4.37}},
         180.0,
         {{"dSPdt", 0.0}, {"dSWdt", -3.2140251913123983}, {"dGWdt", -2.964999999999999},
          {"dCEdt", 0.8171163091701419}, {"dCSdt", -1.6197450722650322}, {"dCIdt", -0.6319657325592842},
          {"dCHdt", 0.25206196887485444}, {"dNAdt", -0.049397191230046746}, {"dNHdt", 0.0031655369087999485},
          {"dNH4dt", -0.03462548673470664}, {"dNO3dt", -0.05837052362486019}, {"dDDdt", 0.0}, {"dLAIdt", 0.0},
          {"SM", 0.0}, {"SD", 1.4300000000000013}, {"ET", 1.7840251913123968}, {"Aw", 1.0},
          {"PsiD", 1.4669990000000002}, {"Q", 4.3950000000000005}, {"snow", 0.0}, {"gC", 10.325318833937073},
          {"maxrad", 0.0}, {"radnet", 0.0}, {"rS", 0.2953050182890091}, {"FCSE", 1.6197450722650322},
          {"FCEI", 0.3857096965880064}, {"FCIE", 0.6421047350572191}, {"FCIH", 0.3755706940900716},
          {"RE", 1.0590238015641031}, {"RH", 0.12350872521521714}, {"FNAI", 0.040007923877794956},
          {"FNIANH4", 0.0}, {"FNIANO3", 0.0}, {"FNAH", 0.00938926735225179}, {"FNHI", 0.0062237304434518415},
          {"MTC", 15945.0}, {"Anetmin", 0.040007923877794956}, {"Tresp", 1.1825325267793203},
          {"TNmin", 0.0462316543212468}, {"TotlN", 518.2}, {"TMCI", 12145.7}, {"aqNH4", 139.35094327702706},
          {"aqNO3", 160.51708280710298}, {"NH4leach", 0.0027898058844060838}, {"NO3leach", 0.003213551997798204},
          {"UPNH4", 0.07789460289696118}, {"UPNO3", 0.05532970390164816}, {"nitrif", 0.00017273227458617271},
          {"LlitC", 6.238636363636364}, {"WlitC", 0.32854209445585214}, {"RlitC", 0.6844626967830253},
          {"NH4dep", 0.00468}, {"NO3dep", 0.007019999999999999}, {"LlitN", 0.1521618625277162},
          {"WlitN", 0.0016427104722792608}, {"RlitN", 0.008213552361396304}, {"Ps", 6.972055544215498},
          {"SP", 0.0}, {"SW", 208.0}, {"GW", 87.9}, {"CE", 1190.4840785266097}, {"CS", 2614.9567444959653},
          {"CI", 4103.710818132301}, {"CH", 8043.1}, {"NA", 113.0620181253614}, {"NH", 405.3}, {"NH4", 1.73468},
          {"NO3", 0.61702}, {"DD", -1.0}, {"LAI", 4.267727272727273}}},
        {"winter day: snowing on the pack",
         {{"Tn", -9.4}, {"Tx", -1.7}, {"Ppt", 3.3}, {"Rad", 6.2}, {"Ca", 384.9}, {"SP", 63.8}, {"SW", 171.2},
          {"GW", 61.3}, {"CE", 1250.3}, {"CS", 2533.7}, {"CI", 4151.2}, {"CH", 8047.6}, {"NA", 79.4},
          {"NH", 404.1}, {"NH4", 1.41}, {"NO3", 0.97}, {"DD", -1.0}, {"LAI", 0.5}},
         300.0,
         {{"dSPdt", 0.0}, {"dSWdt", -0.5072299356894269}, {"dGWdt", -3.065}, {"dCEdt", 0.8666272767357814},
          {"dCSdt", -1.7823652780173014}, {"dCIdt", -0.6061060962276235}, {"dCHdt", 0.18962854848703636},
          {"dNAdt", -0.022545569661885107}, {"dNHdt", 0.0012062052847773347}, {"dNH4dt", -0.0011073759962603913},
          {"dNO3dt", -0.033061871839403234}, {"dDDdt", 0.0}, {"dLAIdt", 0.0}, {"SM", 0.3710290775834946},
          {"SD", 0.0}, {"ET", 0.5072299356894269}, {"Aw", 0.9107438016528925}, {"PsiD", 1.453604874831685},
          {"Q", 3.065}, {"snow", 3.3}, {"gC", 1.6247400192593096}, {"maxrad", 14.454922833464893},
          {"radnet", 1.4270349137826717}, {"rS", 0.3349825829752652}, {"FCSE", 1.7823652780173014},
          {"FCEI", 0.4607115958433715}, {"FCIE", 0.7370072401768679}, {"FCIH", 0.32981045189412705},
          {"RE", 1.1920336456150162}, {"RH", 0.1401819034070907}, {"FNAI", 0.03191714050588327},
          {"FNIANH4", 0.011182833946679618}, {"FNIANO3", 0.0064339981946717195}, {"FNAH", 0.008245261297353177},
          {"FNHI", 0.007039056012575842}, {"MTC", 15982.8}, {"Anetmin", 0.01430030836453193},
          {"Tresp", 1.332215549022107}, {"TNmin", 0.021339364377107775}, {"TotlN", 483.5}, {"TMCI", 12198.8},
          {"aqNH4", 108.55187904053122}, {"aqNO3", 297.031931650814}, {"NH4leach", 0.0}, {"NO3leach", 0.0},
          {"UPNH4", 0.027462540105616624}, {"UPNO3", 0.028046072107154776}, {"nitrif", 0.0014181984624232623},
          {"LlitC", 0.0}, {"WlitC", 0.32854209445585214}, {"RlitC", 0.6844626967830253}, {"NH4dep", 0.00132},
          {"NO3dep", 0.0019799999999999996}, {"LlitN", 0.0}, {"WlitN", 0.0016427104722792608},
          {"RlitN", 0.008213552361396304}, {"Ps", 0.7015095041921984}, {"SP", 66.7289709224165},
          {"SW", 171.5710290775835}, {"GW", 61.3}, {"CE", 1250.6050770843863}, {"CS", 2534.205787866972},
          {"CI", 4151.40213983988}, {"CH", 8047.6}, {"NA", 79.40985626283369}, {"NH", 404.1},
          {"NH4", 1.4101484116310332}, {"NO3", 0.97022261744655}, {"DD", 0.0}, {"LAI", 0.5}}},
    };
    const TModelTables fresh = t;
    for (const WholeDay& day : days) {
        SCOPED_TRACE(day.name);
        // Each day's pass changes the states, and its settings would otherwise carry over into the
        // next day.
        t = fresh;
        Apply(day.settings);
        Compute(day.time, true);
        ExpectValues(day.expected);
    }
}

TEST_F(Equations, WithoutStepEndTheStepEndValuesAreZeroAndStatesStay)
{
    // On day 271 with snow and leaves, so the pass would set every one of them.
    const statearray before = t.States;
    Compute(180.0, false);
    // The expected numbers were worked out for time 30 but are checked at time 180. This holds
    // because only the end-of-step pass uses the time; every other value depends on states,
    // drivers and parameters alone.
    for (const Setting& e : ForestProcesses)
        EXPECT_EQ(Lookup(t, e.symbol), IsStepEndValue(e.symbol) ? 0.0 : e.value) << e.symbol;
    // Compares whole entries, so names, units and hold flags must be unchanged as well as the
    // values.
    EXPECT_EQ(t.States, before);
}

TEST_F(Equations, ParametersAreFoundThroughTheirOwningProcess)
{
    // Snow Melt owns one more parameter: every later parameter moves up by one place.
    const int count = t.ModelDef.ParamCount;
    const int snowMelt = FindSymbol(t, "SM").value().Index;
    // The place right after the last parameter of Snow Melt: the next process has offset 7, so the
    // spare goes to 8 and kW moves from 8 to 9.
    const int spare = ParamOffset(t, snowMelt + 1) + 1;
    // Runs from the top down, so that each entry is copied up before its own place is overwritten.
    for (int i = count; i >= spare; --i)
        t.Params[i + 1] = t.Params[i];
    // The value is far from that of the parameter it displaces, so an equation that used a fixed
    // parameter index instead of its process's offset would give visibly different results.
    t.Params[spare] = {"spare", 1e9, "none", "spare"};
    // Offsets are sums of these counts, so raising this one shifts the offset of every later
    // process by one.
    t.Processes[snowMelt].ParamCount += 1;
    t.ModelDef.ParamCount = count + 1;
    Compute(ForestTime, true);
    ExpectValues(ForestProcesses);
}

// The caller's table receives values only. Parameter offsets must come from the counts in the
// model tables, which is why absurd counts in the private table may not matter.
TEST_F(Equations, PrivateProcessTableGetsOnlyItsValues)
{
    processtable own;
    for (int i = 1; i <= MaxProcesses; ++i) {
        own[i].Name = "kept";
        own[i].Value = -7.0;
        own[i].ParamCount = 12345;  // never consulted
    }
    ComputeProcesses(t, t.States, ForestTime, own, true);
    for (int i = 1; i <= t.ModelDef.ProcessCount; ++i) {
        // The list counts from 0 and the table from 1. The symbol check below makes sure that the
        // list really is in table order, which other tests that index it also rely on.
        const Setting& e = ForestProcesses[static_cast<std::size_t>(i - 1)];
        ASSERT_EQ(t.Processes[i].Symbol, e.symbol);
        EXPECT_EQ(own[i].Value, e.value) << e.symbol;
        EXPECT_EQ(own[i].Name, "kept");
        EXPECT_EQ(own[i].ParamCount, 12345);
    }
    // The entry past the last process must not be written.
    EXPECT_EQ(own[t.ModelDef.ProcessCount + 1].Value, -7.0);
}

// Only the values named in a case are checked, those that its edge affects or must leave alone.
struct EdgeCase {
    const char* name;
    std::vector<Setting> settings;
    std::vector<const char*> held;
    double time;
    std::vector<Setting> expected;  // processes, rates and states after the call
};

// Each case puts one value on or beside a limit where a formula changes branch. Several limits are
// strict: SW equal to WF does not drain, a mean temperature equal to Tcrit gives rain, a demand
// equal to NA (4012 / 40 = 100.3) causes no immobilisation, and DD equal to DDSTart or DDend
// leaves LAI alone. The days around the leaf season come from time + Sday: time 0 is day 91,
// before day 100, and time 180 is day 271, after day 250.
TEST_F(Equations, EdgeCases)
{
    // Two cases worked through. With SW 200, SD = 0.1 * (200 - 182) = 1.8 and dGWdt = 1.8 - 2.62 =
    // -0.82. With a pack of 2 mm and 4.25 mm of snowfall, melt is cut to 2, so SP = 2 - 2 + 4.25 =
    // 4.25, SW = 128.4 + 2 = 130.4 and NH4 = 2.07 + 0.0004 * 2 = 2.0708. Holding a state zeroes
    // its rate and stops the direct changes of SP, SW, NH4 and NO3, but litter still reaches the
    // carbon pools and NA, and DD and LAI still move.
    const EdgeCase cases[] = {
        // PsiD = (1 - PsiF / psiW) * (-psiW) - 0.000001 = 1.466999 up to the rounding of the power
        {"SW above field capacity: drainage, Aw clamped to 1, leaching",
         {{"SW", 200.0}}, {}, 30.0,
         {{"SD", 1.8}, {"Aw", 1.0}, {"PsiD", 1.4669990000000002}, {"ET", 2.8899110735465876},
          {"NH4leach", 0.004556193270448035}, {"NO3leach", 0.005558759112518739}, {"dSWdt", -4.689911073546588},
          {"dGWdt", -0.8200000000000001}, {"dNH4dt", -0.07190286225966443}, {"dNO3dt", -0.07347931799495443}}},
        {"SW at field capacity: no drainage, Aw 1",
         {{"SW", 182.0}}, {}, 30.0,
         {{"SD", 0.0}, {"Aw", 1.0}, {"NH4leach", 0.0}, {"NO3leach", 0.0}, {"dSWdt", -2.8899110735465876},
          {"dGWdt", -2.62}}},
        {"Tm equal to Tcrit: all precipitation is rain",
         {{"Tcrit", 7.449999999999999}}, {}, 30.0,
         {{"snow", 0.0}, {"SP", 23.99029511415349}, {"SW", 149.9097048858465}, {"NH4", 2.0786038819543387}}},
        {"Tm below Tcrit, no pack: SP grows by Ppt, SW, NH4 and NO3 stay",
         {{"Tcrit", 10.0}, {"SP", 0.0}}, {}, 30.0,
         {{"snow", 4.2}, {"SM", 0.0}, {"maxrad", 0.0}, {"radnet", 0.0}, {"SP", 4.2}, {"SW", 128.4}, {"NH4", 2.07},
          {"NO3", 0.83}}},
        {"rain without a pack: SW gains only the rain",
         {{"SP", 0.0}}, {}, 30.0,
         {{"SM", 0.0}, {"maxrad", 0.0}, {"radnet", 0.0}, {"SP", 0.0}, {"SW", 132.6}, {"NH4", 2.0716799999999997},
          {"NO3", 0.8325199999999999}}},
        {"melt larger than the pack: SM cut to SP",
         {{"SP", 2.0}, {"Ppt", 4.25}, {"Tcrit", 10.0}}, {}, 30.0,
         {{"SM", 2.0}, {"snow", 4.25}, {"SP", 4.25}, {"SW", 130.4}, {"NH4", 2.0707999999999998},
          {"NO3", 0.8311999999999999}}},
        // maxrad is 37.8 on this day: Rad 30 is above 0.71 * maxrad, Rad 5 below 0.23 * maxrad
        {"bright day: fsun held at 1",
         {{"Rad", 30.0}}, {}, 30.0,
         {{"radnet", 9.07347480675099}, {"SM", 18.004103449755256}, {"SP", 23.29589655024474}}},
        {"dull day: fsun held at 0",
         {{"Rad", 5.0}}, {}, 30.0,
         {{"radnet", 3.1739268275352512}, {"SM", 16.470220975159165}, {"SP", 24.829779024840832}}},
        {"insoluble pool not nitrogen-limited",
         {{"NA", 150.0}}, {}, 30.0,
         {{"FCIH", 1.1386227961750335}, {"FNIANH4", 0.0}, {"FNIANO3", 0.0}, {"FNAH", 0.028465569904375838},
          {"Anetmin", 0.16474852158831058}, {"TNmin", 0.18391463237424313}, {"dNAdt", -0.19321409149268642},
          {"dNH4dt", 0.09477291984155631}}},
        {"nitrogen demand exactly NA: no immobilisation",
         {{"CI", 4012.0}, {"NA", 100.3}}, {}, 30.0,
         {{"FCIH", 1.1383390626100758}, {"FNIANH4", 0.0}, {"FNIANO3", 0.0}, {"FNAH", 0.028458476565251894},
          {"dCIdt", -1.8632874737725051}, {"dCHdt", 0.7565874494639}, {"dNAdt", -0.1386203213339689},
          {"dNHdt", 0.009292365779319346}}},
        {"no ammonium: nothing dissolved",
         {{"NH4", 0.0}}, {}, 30.0,
         {{"aqNH4", 0.0}, {"FNIANH4", 0.0}, {"UPNH4", 0.0}, {"nitrif", 0.0}, {"dNH4dt", 0.10845980948679687},
          {"dNO3dt", -0.06883964628646932}}},
        {"every state held: rates 0, values still computed, only direct changes skipped",
         {}, {"SP", "SW", "GW", "CE", "CS", "CI", "CH", "NA", "NH", "NH4", "NO3", "DD", "LAI"}, 30.0,
         {{"dSWdt", 0.0}, {"dGWdt", 0.0}, {"dCEdt", 0.0}, {"dCSdt", 0.0}, {"dCIdt", 0.0}, {"dCHdt", 0.0},
          {"dNAdt", 0.0}, {"dNHdt", 0.0}, {"dNH4dt", 0.0}, {"dNO3dt", 0.0}, {"ET", 2.8228320028638327},
          {"SM", 17.309704885846507}, {"Ps", 4.293717236043445}, {"SP", 41.3}, {"SW", 128.4}, {"NH4", 2.07},
          {"NO3", 0.83}, {"CE", 1213.3050770843863}, {"CS", 2487.5057878669722}, {"CI", 4013.20213983988},
          {"NA", 81.30985626283368}, {"DD", 258.75}, {"LAI", 1.5205357142857143}}},
        {"SW held while it rains: rain and melt lost, SP still melts",
         {}, {"SW"}, 30.0,
         {{"dSWdt", 0.0}, {"SW", 128.4}, {"SP", 23.99029511415349}, {"NH4", 2.0786038819543387}}},
        {"before day 100: DD reset, LAI kept",
         {}, {}, 0.0,
         {{"DD", 0.0}, {"LAI", 1.43}, {"LlitC", 0.0}, {"maxrad", 30.55768946268865}, {"Ps", 3.7906759765883264}}},
        {"negative time: negative day of year counts as before day 100",
         {}, {}, -100.0,
         {{"DD", 0.0}, {"LAI", 1.43}, {"maxrad", 11.420551263411015}}},
        {"degree days reach DDSTart exactly: LAI kept",
         {{"DDSTart", 258.75}}, {}, 30.0,
         {{"DD", 258.75}, {"LAI", 1.43}, {"Ps", 4.0578352006397775}}},
        {"degree days reach DDend exactly: LAI kept",
         {{"DDend", 258.75}}, {}, 30.0,
         {{"DD", 258.75}, {"LAI", 1.43}}},
        {"leaf fall under way (DD negative, mild day)",
         {{"DD", -1.0}, {"LAI", 3.0}, {"tcritLAI", 5.0}}, {}, 180.0,
         {{"DD", -1.0}, {"LAI", 2.897727272727273}, {"LlitC", 6.238636363636364}, {"LlitN", 0.1521618625277162},
          {"CE", 1216.0840785266096}, {"CS", 2490.056744495965}, {"CI", 4014.1108181323007},
          {"NA", 81.4620181253614}, {"Ps", 6.5467077746819475}}},
        {"leaf fall starts on the first cold day after day 250",
         {{"DD", 1500.0}, {"LAI", 3.0}}, {}, 180.0,
         {{"DD", -1.0}, {"LAI", 2.897727272727273}, {"LlitC", 6.238636363636364}, {"CE", 1216.0840785266096}}},
        {"after day 250 without negative DD: LAI kept, litter still added",
         {{"DD", 1500.0}, {"LAI", 3.0}, {"tcritLAI", 5.0}}, {}, 180.0,
         {{"DD", 1500.0}, {"LAI", 3.0}, {"LlitC", 6.238636363636364}, {"LlitN", 0.1521618625277162},
          {"CE", 1216.0840785266096}, {"NA", 81.4620181253614}, {"Ps", 6.720060200889872}}},
        {"LAI at LAIMin: no fall, no leaf litter",
         {{"DD", -1.0}, {"LAI", 0.5}}, {}, 180.0,
         {{"DD", -1.0}, {"LAI", 0.5}, {"LlitC", 0.0}, {"LlitN", 0.0}, {"CE", 1213.3050770843863},
          {"NA", 81.30985626283368}}},
        {"no wood carbon: only wood nitrogen reaches the soil",
         {{"LWC", 0.0}, {"LRC", 0.0}, {"LRN", 0.0}}, {}, 30.0,
         {{"WlitC", 0.0}, {"CE", 1213.0}, {"CS", 2487.0}, {"CI", 4013.0}, {"NA", 81.30164271047228}}},
    };
    const TModelTables fresh = t;
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        t = fresh;
        Apply(c.settings);
        // Held after the tables are restored, since restoring them also clears the flags of the
        // previous case.
        for (const char* symbol : c.held)
            Hold(symbol);
        // A fault would leave old values in the process table, so the comparison below only makes
        // sense without one; the test stops here instead.
        ASSERT_EQ(Caught([&] { Compute(c.time, true); }), "");
        ExpectValues(c.expected);
    }
}

// The changed states are those the end-of-step pass had already written when the fault came.
struct FaultCase {
    const char* name;
    std::vector<Setting> settings;
    double time;
    const char* fault;
    std::vector<Setting> changedStates;  // every other state keeps its value
};

// A fault must reach the caller as an exception, and the process table must then still hold the
// values from before the call. States are not rolled back: what the pass changed before the fault
// stays changed.
TEST_F(Equations, FaultsSurfaceAndLeaveTheProcessTable)
{
    // The first four cases fault before any state is changed. The polar night, day 356 at latitude
    // 89, faults inside the pass but also before its first change. The last case faults later, at
    // the leaf litter's nitrogen, when melt and rain are already booked: SP fell by 17.13 and SW
    // rose by that plus 4.2 of rain.
    const FaultCase cases[] = {
        {"SW at wilting point: power of Aw = 0",
         {{"SW", 61.0}}, 30.0, "EZeroDivide",
         {}},
        {"wilting point equal to field capacity",
         {{"WF", 61.0}}, 30.0, "EZeroDivide",
         {}},
        // bS = -1 + 1.3828 - 0.3829 is about 0, so bS^2 + 4 * 0.000014 * SW * etaNH4 * NH4 < 0
        {"negative ammonium with a negative discriminant",
         {{"NH4", -1.0}, {"NH4max", -2.03e-09}}, 30.0, "EInvalidOp",
         {}},
        {"carbon flow too large",
         {{"CS", 1e+308}, {"kSE", 10.0}}, 30.0, "EOverflow",
         {}},
        {"polar night at the step end",
         {{"lat", 89.0}}, 265.0, "EInvalidOp",
         {}},
        {"leaf C:N of 0 after day 250: earlier direct changes stay",
         {{"CNLeaf", 0.0}}, 180.0, "EZeroDivide",
         {{"SP", 24.166506123189894}, {"SW", 149.7334938768101}, {"NH4", 2.078533397550724},
          {"NO3", 0.842800096326086}}},
    };
    // Fills the process table with real values first, so that a faulting call which cleared or
    // partly wrote it would be noticed.
    Compute(ForestTime, false);
    const TModelTables fresh = t;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        t = fresh;
        Apply(c.settings);
        // Taken after the settings are applied, since those are part of the state the call starts
        // from.
        const statearray entry = t.States;
        const processtable before = t.Processes;
        EXPECT_EQ(Caught([&] { Compute(c.time, true); }), c.fault);
        EXPECT_EQ(t.Processes, before);
        statearray expected = entry;
        for (const Setting& s : c.changedStates)
            expected[StateIndex(t, s.symbol)].Value = s.value;
        EXPECT_EQ(t.States, expected);
    }
}

// Litter shares depend on parameters alone and are worked out once per run, but one that overflows
// must still fault at its place in the end-of-step pass: every change before it stays, as if that
// litter and any after it added nothing.
TEST_F(Equations, LitterSharesThatOverflowFaultAfterTheChangesBeforeThem)
{
    // The second list for each litter zeroes it and whatever comes after it in the pass. Wood
    // comes before roots, so an overflow in wood loses both, while one in the roots still leaves
    // the wood litter added.
    const struct {
        const char* what;
        const char* carbon;
        std::vector<Setting> addingNothing;
    } cases[] = {
        {"wood", "LWC", {{"LWC", 0.0}, {"LWN", 0.0}, {"LRC", 0.0}, {"LRN", 0.0}}},
        {"root", "LRC", {{"LRC", 0.0}, {"LRN", 0.0}}},
    };
    const TModelTables forest = t;
    for (const auto& c : cases) {
        // At time 30 there is no leaf litter; at 180, day 271, leaf litter is added before wood
        // and roots and must survive their fault.
        for (const double time : {30.0, 180.0}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(time));
            t = forest;
            Apply(c.addingNothing);
            // A run without any fault supplies the expected states, so the test needs no fixed
            // numbers of its own.
            Compute(time, true);
            const statearray expected = t.States;

            t = forest;
            Lookup(t, c.carbon) = 1e308;
            // Kept for the second half: the faulting call below changes the states, and the
            // prepared form must start from the same ones.
            const statearray entry = t.States;
            EXPECT_EQ(Caught([&] { Compute(time, true); }), "EOverflow");
            EXPECT_EQ(t.States, expected);

            t.States = entry;
            // Built outside Caught, so an overflow raised during preparation would fail the test;
            // it has to wait until the pass reaches that litter.
            const TPreparedModel model(t);
            const TPreparedStep step(model, t);
            EXPECT_EQ(Caught([&] { ComputeProcesses(step, t.States, time, t.Processes, true); }), "EOverflow");
            EXPECT_EQ(t.States, expected);
        }
    }
}

TEST_F(Equations, DerivativesAreTheRatesAndTouchNothing)
{
    // Taken before the states are overwritten below, so that y holds the forest day and the tables
    // do not.
    statevector y = StateVector();
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        t.States[i].Value = -1.0;  // the routine must read y, not States
    const TModelTables before = t;
    const statevector yBefore = y;

    // The rates must be the same at every time, negative ones included, since time enters only the
    // end-of-step pass.
    for (const double time : {0.0, ForestTime, 180.0, -1234.5}) {
        statevector dydt;
        // A marker value in all slots, so that the check on those past StateCount can show that
        // they were not written.
        for (int i = 1; i <= MaxStates; ++i)
            dydt[i] = 99.0;
        ComputeDerivatives(t, y, time, dydt);
        // The first StateCount entries of the list are the rates, in state order.
        for (int i = 1; i <= t.ModelDef.StateCount; ++i)
            EXPECT_EQ(dydt[i], ForestProcesses[static_cast<std::size_t>(i - 1)].value) << "state " << i << " at " << time;
        for (int i = t.ModelDef.StateCount + 1; i <= MaxStates; ++i)
            EXPECT_EQ(dydt[i], 99.0) << i;
    }
    EXPECT_TRUE(t.States == before.States);
    EXPECT_TRUE(t.Processes == before.Processes);
    EXPECT_EQ(y, yBefore);
}

// Holding a state zeroes its own rate only: GW still loses 2.62 although SW beside it is held.
TEST_F(Equations, DerivativesHonourHeldStates)
{
    Hold("SW");
    Hold("NO3");
    const statevector y = StateVector();
    statevector dydt;
    ComputeDerivatives(t, y, ForestTime, dydt);
    EXPECT_EQ(dydt[StateIndex(t, "SW")], 0.0);
    EXPECT_EQ(dydt[StateIndex(t, "NO3")], 0.0);
    EXPECT_EQ(dydt[StateIndex(t, "GW")], -2.62);
}

// Parameters are fixed when the model is prepared, so a changed one needs a new TPreparedModel.
// Drivers and hold flags are read from the tables passed to each call.
TEST_F(Equations, APreparedModelKeepsItsParametersButReadsDriversAndHoldsAtEachCall)
{
    const TPreparedModel prepared(t);
    Lookup(t, "kQ") = 0.5;
    const int GW = StateIndex(t, "GW");
    statevector dydt;
    ComputeDerivatives(prepared, t, StateVector(), ForestTime, dydt);
    // Still 0.05 * 52.4 = 2.62, with the old kQ; the model prepared after the change gives 0.5 *
    // 52.4 = 26.2.
    EXPECT_EQ(dydt[GW], -2.62);
    ComputeDerivatives(TPreparedModel(t), t, StateVector(), ForestTime, dydt);
    EXPECT_EQ(dydt[GW], -26.2);

    Lookup(t, "Ppt") = 0.0;
    Hold("GW");
    ComputeProcesses(prepared, t, t.States, ForestTime, t.Processes, false);
    // Q shows that the old kQ is still in use, while the rate of 0 comes from the new hold flag
    // and the deposition of 0 from the new Ppt.
    EXPECT_EQ(Lookup(t, "Q"), 2.62);
    EXPECT_EQ(Lookup(t, "dGWdt"), 0.0);
    EXPECT_EQ(Lookup(t, "NH4dep"), 0.0);
}

// In the single evaluation's checked form, and in the prepared step's unchecked one.
TEST_F(Equations, DerivativesAtWiltingPointFailWithZeroDivide)
{
    statevector y = StateVector();
    // With SW equal to WW, Aw is 0, and a power of 0 is taken through its logarithm, which faults.
    y[StateIndex(t, "SW")] = Lookup(t, "WW");
    const TPreparedModel model(t);
    const TPreparedStep step(model, t);
    // The two lambdas have different types, so they are wrapped to share one array.
    const std::function<void(statevector&)> forms[] = {
        [&](statevector& dydt) { ComputeDerivatives(t, y, ForestTime, dydt); },
        [&](statevector& dydt) { ComputeDerivatives(step, y, ForestTime, dydt); },
    };
    for (const auto& form : forms) {
        statevector dydt;
        for (int i = 1; i <= MaxStates; ++i)
            dydt[i] = 99.0;
        const statevector dydtBefore = dydt;
        EXPECT_EQ(Caught([&] { form(dydt); }), "EZeroDivide");
        // A faulting call may not leave some of the rates written; the caller's vector must be
        // exactly as it was.
        EXPECT_EQ(dydt, dydtBefore);
    }
}

TEST_F(Equations, DerivativesAllocateNothing)
{
    const statevector y = StateVector();
    statevector dydt;
    // Read after both vectors exist, so that only the evaluation itself is counted.
    const std::size_t before = AllocationCount();
    ComputeDerivatives(t, y, ForestTime, dydt);
    EXPECT_EQ(AllocationCount(), before);
}

// A prepared step goes further than a prepared model: it also fixes drivers and hold flags. NO3,
// held before the step was made, has rate 0, while the later changes to Tx and to the hold on SW
// must have no effect on this step.
TEST_F(Equations, APreparedStepGivesTheForestDaysRatesAndKeepsItsDrivers)
{
    Hold("NO3");
    const TPreparedModel model(t);
    const TPreparedStep step(model, t);
    Lookup(t, "Tx") = 30.0;  // the step was made with the drivers before this change
    Hold("SW");
    statevector dydt;
    for (int i = 1; i <= MaxStates; ++i)
        dydt[i] = 99.0;
    // The vector passed to the call is built inside the counted stretch, so StateVector must not
    // allocate either.
    const std::size_t allocations = AllocationCount();
    ComputeDerivatives(step, StateVector(), ForestTime, dydt);
    EXPECT_EQ(AllocationCount(), allocations);
    for (int i = 1; i <= t.ModelDef.StateCount; ++i) {
        const double expected = i == StateIndex(t, "NO3") ? 0.0 : ForestProcesses[static_cast<std::size_t>(i - 1)].value;
        EXPECT_EQ(dydt[i], expected) << "state " << i;
    }
    EXPECT_EQ(dydt[t.ModelDef.StateCount + 1], 99.0);
}

// The integrator's first call at a step asks for the rates at the states the step was prepared
// with: the step knows them, but only for exactly those states and only when their evaluation was
// sound; then they are ComputeDerivatives' rates.
TEST_F(Equations, APreparedStepKnowsTheRatesAtItsFirstStatesOnly)
{
    const int SP = StateIndex(t, "SP");
    const int SW = StateIndex(t, "SW");
    // The states must match bit for bit. A change of the last bit in SW is refused, and so is -0
    // where the step has 0, although the two compare as equal. At the wilting point the states do
    // match, but their evaluation faults, so the step has no rates to offer and the caller must
    // compute them and meet the fault.
    const struct {
        const char* what;
        std::function<void()> prepare;       // changes to the tables before the step is prepared
        std::function<void(statevector&)> ask;  // changes to the first states asked about
        bool known;
    } cases[] = {
        {"the first states", [] {}, [](statevector&) {}, true},
        {"a held state", [&] { Hold("NO3"); }, [](statevector&) {}, true},
        {"soil water one bit more", [] {}, [&](statevector& y) { y[SW] = std::nextafter(y[SW], 1e9); }, false},
        {"no snow asked as minus zero", [&] { Lookup(t, "SP") = 0.0; }, [&](statevector& y) { y[SP] = -0.0; }, false},
        {"the first states at the wilting point", [&] { Lookup(t, "SW") = Lookup(t, "WW"); }, [](statevector&) {},
         false},
    };
    const TModelTables forest = t;
    for (const auto& c : cases) {
        t = forest;
        // Changes the fixture's tables, so it has to run before the model and the step are made
        // from them.
        c.prepare();
        const TPreparedModel model(t);
        const TPreparedStep step(model, t);
        statevector y = StateVector();
        c.ask(y);
        statevector known;
        for (int i = 1; i <= MaxStates; ++i)
            known[i] = 99.0;
        const statevector before = known;
        ASSERT_EQ(step.RatesAtStart(y, known), c.known) << c.what;
        if (!c.known) {
            // When the step declines, the vector must be untouched, so the caller can pass it on
            // to a real evaluation.
            EXPECT_EQ(known, before) << c.what;
            continue;
        }
        // Starts from the same marker values, so the comparison also covers the slots past
        // StateCount, which neither routine may write.
        statevector computed = before;
        ComputeDerivatives(step, y, ForestTime, computed);
        EXPECT_EQ(known, computed) << c.what;
    }
}

// The routine a run hands the integrator gives ComputeDerivatives' rates at every call, whether its
// first call asks at the step's first states or elsewhere.
TEST_F(Equations, AStepsDerivativeRoutineGivesTheRatesOfComputeDerivatives)
{
    const TPreparedModel model(t);
    const TPreparedStep step(model, t);
    const statevector first = StateVector();
    statevector moved = first;
    moved[StateIndex(t, "SW")] *= 0.9;
    const struct {
        const char* what;
        // Pointers to the vectors above, in the order in which the routine is asked about them.
        // Both orders come back to an earlier vector after another one, so a result kept from a
        // previous call would show.
        std::vector<const statevector*> calls;
    } cases[] = {
        {"first states first", {&first, &moved, &first}},
        {"other states first", {&moved, &first, &moved}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that each sequence really begins with a routine's first
        // call.
        TStepDerivatives derivatives = step.Derivatives();
        for (const statevector* y : c.calls) {
            statevector routine;
            statevector computed;
            for (int i = 1; i <= MaxStates; ++i)
                routine[i] = computed[i] = 99.0;
            derivatives(*y, ForestTime, routine);
            ComputeDerivatives(step, *y, ForestTime, computed);
            EXPECT_EQ(routine, computed) << c.what;
        }
    }
}

// Bit patterns, so that a changed last bit shows and -0 differs from 0.
uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Takes only the first count entries, since those beyond are not set by every caller.
std::vector<uint64_t> Bits(const statevector& v, int count)
{
    std::vector<uint64_t> bits;
    for (int i = 1; i <= count; ++i)
        bits.push_back(Bits(v[i]));
    return bits;
}

// Every process value, then every state value.
std::vector<uint64_t> Bits(const TModelDef& def, const processtable& processes, const statearray& states)
{
    std::vector<uint64_t> bits;
    for (int i = 1; i <= def.ProcessCount; ++i)
        bits.push_back(Bits(processes[i].Value));
    for (int i = 1; i <= def.StateCount; ++i)
        bits.push_back(Bits(states[i].Value));
    return bits;
}

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
// Fewer samples are run in builds with assertions or AddressSanitizer, where each one takes
// longer.
constexpr int ModelSamples = 20000;
#else
constexpr int ModelSamples = 1000;
#endif

// Random drivers, parameters and states around the forest day, many at the edges where formulas
// fault (zeros, negatives, the ends of the double range) and some held: the prepared step, which
// computes unchecked and falls back on a fault flag, must give the checked form's rates to the last
// bit and its first fault, both at the states the step was made with and elsewhere, and so must its
// process values and end-of-step changes.
TEST_F(Equations, APreparedStepAgreesWithTheCheckedFormEverywhere)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so the sample
    // number in a failure message leads back to the same inputs.
    std::mt19937_64 random(42);
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e-200, 5e-324, 1e200, -1e200, 1.7e308, -1.7e308,
                            237.3, -237.3, -273.2, 1e20};
    // Half of the time it returns an edge value; otherwise it scales by a factor between -9 and 11
    // in steps of 0.01, which can also turn a value negative or zero: a draw of 900 gives 1 + (900
    // - 1000) / 100 = 0. The inner cast to int comes before the subtraction because the draw is
    // unsigned and would wrap below zero.
    const auto changed = [&](double value) {
        if (random() % 2)
            return edges[random() % std::size(edges)];
        return value * (1.0 + static_cast<double>(static_cast<int>(random() % 2001) - 1000) / 100.0);
    };
    const TModelTables forest = t;
    const TModelDef& def = forest.ModelDef;
    // Each form's own tables, whose values alone are set for each sample.
    statearray checkedStates = t.States;
    statearray fastStates = t.States;
    processtable checkedProcesses = t.Processes;
    processtable fastProcesses = t.Processes;
    for (int sample = 0; sample < ModelSamples; ++sample) {
        // Each sample starts from the forest day again, so changes do not pile up; at most three
        // values differ, as two draws may hit the same one.
        t = forest;
        for (int change = 0; change < 3; ++change) {
            switch (random() % 3) {
            case 0: {
                Tstatevariable& state = t.States[1 + static_cast<int>(random() % def.StateCount)];
                state.Value = changed(state.Value);
                break;
            }
            case 1: {
                Tparamvariable& param = t.Params[1 + static_cast<int>(random() % def.ParamCount)];
                param.Value = changed(param.Value);
                break;
            }
            default: {
                Tparamvariable& driver = t.Drivers[1 + static_cast<int>(random() % def.DriverCount)];
                driver.Value = changed(driver.Value);
            }
            }
        }
        // Each state is held with a chance of one in eight. This comes before the preparation,
        // because the step takes its hold flags from the tables at that moment.
        for (int i = 1; i <= def.StateCount; ++i)
            t.States[i].HoldConstant = random() % 8 == 0;
        // Both are made outside Caught although the inputs may be extreme: preparation must not
        // throw, and a fault has to wait for the evaluation.
        const TPreparedModel model(t);
        const TPreparedStep step(model, t);
        for (const bool endOfStep : {false, true}) {
            // The pass before may have changed the states, even if it faulted halfway, so both
            // forms get the sample's states again. The process tables are not reset: after a fault
            // each must still hold its earlier values, which are the same in both as long as the
            // forms agree.
            for (int i = 1; i <= def.StateCount; ++i) {
                checkedStates[i].Value = fastStates[i].Value = t.States[i].Value;
                checkedStates[i].HoldConstant = fastStates[i].HoldConstant = t.States[i].HoldConstant;
            }
            const std::string checkedFault = Caught([&] {
                ComputeProcesses(model, t, checkedStates, ForestTime, checkedProcesses, endOfStep);
            });
            const std::string fastFault =
                Caught([&] { ComputeProcesses(step, fastStates, ForestTime, fastProcesses, endOfStep); });
            // The first fault must be of the same kind in both forms, so the order in which faults
            // are noticed matters too.
            ASSERT_EQ(fastFault, checkedFault) << "sample " << sample << ", end of step " << endOfStep;
            // Compared after faults as well, which covers the state changes made before them. Bit
            // patterns also let two equal NaNs match, which an ordinary comparison would not.
            ASSERT_EQ(Bits(def, fastProcesses, fastStates), Bits(def, checkedProcesses, checkedStates))
                << "sample " << sample << ", end of step " << endOfStep;
        }
        // The passes above worked on separate tables, so these are still the states the step was
        // prepared with.
        statevector y = StateVector();
        for (int at = 0; at < 3; ++at) {
            statevector checked;
            statevector fast;
            // Both start equal, so that the vectors can still be compared when a fault left them
            // unwritten.
            for (int i = 1; i <= MaxStates; ++i)
                checked[i] = fast[i] = 0.0;
            const std::string checkedFault = Caught([&] { ComputeDerivatives(model, t, y, ForestTime, checked); });
            const std::string fastFault = Caught([&] { ComputeDerivatives(step, y, ForestTime, fast); });
            ASSERT_EQ(fastFault, checkedFault) << "sample " << sample << ", states " << at;
            ASSERT_EQ(Bits(fast, def.StateCount), Bits(checked, def.StateCount)) << "sample " << sample;
            statevector known;
            // Not asserted to succeed, as the step may decline. When it does answer, the checked
            // form must have had no fault, and the rates must agree to the last bit.
            if (step.RatesAtStart(y, known)) {
                ASSERT_EQ(checkedFault, "") << "sample " << sample << ", states " << at;
                ASSERT_EQ(Bits(known, def.StateCount), Bits(checked, def.StateCount)) << "sample " << sample;
            }
            const int moved = 1 + static_cast<int>(random() % def.StateCount);
            // The changes add up: the first round asks at the step's own states, the second with
            // one state redrawn, the third with up to two.
            y[moved] = changed(y[moved]);
        }
    }
}

// The first case is the neutral point, T = 3 with W equal to Wopt, where the result is exactly 1;
// the second moves both away from it.
TEST(RateModifier, Values)
{
    const struct {
        double T, W, m, s, Wopt, q;
        double expected;
    } cases[] = {
        {3.0, 150.0, 0.99, 0.8, 150.0, 2.0, 1.0},  // both factors exp(0)
        {12.6, 100.0, 0.99, 0.8, 150.0, 2.5, 0.2324912483061824},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateModifier(c.T, c.W, c.m, c.s, c.Wopt, c.q), c.expected) << c.T << " " << c.W;
}

// The kind of fault depends on the sign of the value whose logarithm is taken: zero gives
// EZeroDivide, as with q or W at 0, and a negative one gives EInvalidOp, as with m at -0.5.
TEST(RateModifier, NonPositiveArgumentsFault)
{
    EXPECT_EQ(Caught([] { RateModifier(12.0, 100.0, 0.99, 0.8, 150.0, 0.0); }), "EZeroDivide");
    EXPECT_EQ(Caught([] { RateModifier(12.0, 100.0, -0.5, 0.8, 150.0, 2.0); }), "EInvalidOp");
    EXPECT_EQ(Caught([] { RateModifier(12.0, 0.0, 0.99, 0.8, 150.0, 2.0); }), "EZeroDivide");
}

}  // namespace
