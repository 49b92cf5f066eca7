#include "engine/model/evaluation.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

using namespace formulas;

namespace {

// Preparing a step computes them as well, unchecked, and keeps them.
struct KeepTerms {
    template <class Formula>
    UncheckedReal operator()(Term term, Formula&& formula) const
    {
        const UncheckedReal value = formula();
        (*terms)[term] = value.value();
        return value;
    }
    std::array<double, TermCount>* terms;
};

// Every evaluation within the step takes them from there.
struct KeptTerms {
    template <class Formula>
    UncheckedReal operator()(Term term, Formula&&) const
    {
        return (*terms)[term];
    }
    const std::array<double, TermCount>* terms;
};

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

// The checked evaluation behind ComputeDerivatives.
void CheckedDerivatives(const EntryValues<Real>& in, statevector& dydt)
{
    Evaluation<Real> e;
    ComputeFlows(in, ComputeTerms{}, e);
    RatesOfChange(in, e);
    for (int i = 1; i <= ModelStateCount; ++i)
        dydt[i] = e.rate[i].value();
}

// After the flows: the end-of-step pass when asked for, the rates, then every value at once.
void FinishProcesses(const EntryValues<Real>& in, const LitterSharesOfParams& litterShares, Evaluation<Real>& e,
                     double time, statearray& states, processtable& processes, bool EndOfStep)
{
    if (EndOfStep)
        EndOfStepPass(in, litterShares, time, e, states);
    RatesOfChange(in, e);
    for (int i = 1; i <= ModelStateCount; ++i)
        processes[i].Value = e.rate[i].value();
    for (int k = 1; k <= ModelProcessCount; ++k)
        processes[ModelStateCount + k].Value = e.process[k].value();
}

using StateValues = std::array<double, ModelStateCount + 1>;

StateValues ValuesOf(const statearray& states)
{
    StateValues values{};
    for (int i = 1; i <= ModelStateCount; ++i)
        values[static_cast<std::size_t>(i)] = states[i].Value;
    return values;
}

// Holds everything stored in `results` to be read here, by an empty assembler statement that gcc
// and clang both keep in place and in order with the status-flag instructions: every value stored
// there is computed before this point, none is left out.
template <class Results>
void Computed(const Results& results)
{
    asm volatile("" : : "m"(results));
}

// The unchecked forms (fpmath.h), each a call of its own made after the flags were last cleared;
// every value they compute ends up in `e`, which the caller holds Computed before it reads the
// flags. The first computes a step's terms along with an evaluation, the second takes them.
[[gnu::noinline]] void KeepStepTerms(const EntryValues<UncheckedReal>& in, std::array<double, TermCount>& terms,
                                     Evaluation<UncheckedReal>& e)
{
    ComputeFlows(in, KeepTerms{&terms}, e);
    RatesOfChange(in, e);
}

[[gnu::noinline]] void UncheckedEvaluation(const EntryValues<UncheckedReal>& in,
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
    Computed(e);
    if (!FaultFlagsRaised())
        return true;
    ClearFaultFlags();
    return false;
}

// The flows of an unchecked evaluation for the checked rest of ComputeProcesses.
Evaluation<Real> Flows(const Evaluation<UncheckedReal>& unchecked)
{
    Evaluation<Real> e;
    for (int k = 1; k <= ModelProcessCount; ++k)
        e.process[k] = unchecked.process[k].value();
    e.Tm = unchecked.Tm.value();
    e.rain = unchecked.rain.value();
    return e;
}

}  // namespace

TPreparedModel::TPreparedModel(const TModelTables& tables)
{
    paramoffsets offsets{};
    ParamOffsets(tables, offsets);
    const ParamEntry* entry = std::begin(ParamCatalogue);
    for (int k = 1; k <= ModelProcessCount; ++k) {
        const int32_t offset = offsets[static_cast<std::size_t>(ModelStateCount + k)];
        for (int j = 1; j <= ProcessCatalogue[k - 1].ParamCount; ++j, ++entry) {
            const double value = tables.Params[offset + j].Value;
            params_.*entry->Field = value;
            uncheckedParams_.*entry->UncheckedField = value;
            paramsFinite_ = paramsFinite_ && std::isfinite(value);
        }
    }
    try {
        litterShares_ = {SharesOf(params_.LWC, params_.LWN), SharesOf(params_.LRC, params_.LRN)};
    } catch (const EMathError&) {
        // left unknown: the end-of-step pass faults where it always has
    }
}

void ComputeProcesses(const TPreparedModel& model, const TModelTables& tables, statearray& states, double time,
                      processtable& processes, bool EndOfStep)
{
    const DriverValues drivers = DriversOf(tables);
    const HoldFlags hold = HoldOf(states);
    const StateValues values = ValuesOf(states);
    const EntryValues<Real> in = Entry(model.params_, drivers, hold, values);
    Evaluation<Real> e;
    ComputeFlows(in, ComputeTerms{}, e);
    FinishProcesses(in, model.litterShares_, e, time, states, processes, EndOfStep);
}

void ComputeProcesses(const TModelTables& tables, statearray& states, double time, processtable& processes,
                      bool EndOfStep)
{
    ComputeProcesses(TPreparedModel(tables), tables, states, time, processes, EndOfStep);
}

void ComputeDerivatives(const TPreparedModel& model, const TModelTables& tables, const statevector& y,
                        double /*time*/, statevector& dydt)
{
    CheckedDerivatives(Entry(model.params_, DriversOf(tables), HoldOf(tables.States), y), dydt);
}

void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt)
{
    ComputeDerivatives(TPreparedModel(tables), tables, y, time, dydt);
}

TPreparedStep::TPreparedStep(const TPreparedModel& model, const TModelTables& tables)
    : model_(model), drivers_(DriversOf(tables)), hold_(HoldOf(tables.States))
{
    if (FaultFlagsRaised())
        ClearFaultFlags();
    const StateValues start = ValuesOf(tables.States);
    Evaluation<UncheckedReal> e;
    KeepStepTerms(Entry(model.uncheckedParams_, drivers_, hold_, start), terms_, e);
    Computed(terms_);
    Computed(e);
    // A fault in a term, or at the step's first states, leaves every evaluation to the checked form;
    // so does an infinite input, which no flag would tell of.
    termsSound_ = !FaultFlagsRaised() && model.paramsFinite_ && AllFinite(drivers_, ModelDriverCount);
    // Then the evaluation at the first states is the one ComputeDerivatives would make there.
    startRatesKnown_ = termsSound_ && AllFinite(start, ModelStateCount);
    for (int i = 1; i <= ModelStateCount; ++i) {
        start_[i] = start[static_cast<std::size_t>(i)];
        startRates_[i] = e.rate[i].value();
    }
}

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

void TStepDerivatives::operator()(const statevector& y, double time, statevector& dydt)
{
    if (std::exchange(firstCall_, false) && step_.RatesAtStart(y, dydt))
        return;
    ComputeDerivatives(step_, y, time, dydt);
}

void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double /*time*/, statevector& dydt)
{
    Evaluation<UncheckedReal> e;
    if (step.termsSound_ && AllFinite(y, ModelStateCount) &&
        RanUnchecked(Entry(step.model_.uncheckedParams_, step.drivers_, step.hold_, y), step.terms_, e)) {
        for (int i = 1; i <= ModelStateCount; ++i)
            dydt[i] = e.rate[i].value();
        return;
    }
    CheckedDerivatives(Entry(step.model_.params_, step.drivers_, step.hold_, y), dydt);
}

void ComputeProcesses(const TPreparedStep& step, statearray& states, double time, processtable& processes,
                      bool EndOfStep)
{
    const HoldFlags hold = HoldOf(states);
    const StateValues values = ValuesOf(states);
    const EntryValues<Real> in = Entry(step.model_.params_, step.drivers_, hold, values);
    Evaluation<Real> e;
    Evaluation<UncheckedReal> unchecked;
    if (step.termsSound_ && AllFinite(values, ModelStateCount) &&
        RanUnchecked(Entry(step.model_.uncheckedParams_, step.drivers_, hold, values), step.terms_, unchecked))
        e = Flows(unchecked);
    else
        ComputeFlows(in, ComputeTerms{}, e);
    FinishProcesses(in, step.model_.litterShares_, e, time, states, processes, EndOfStep);
}
