// Evaluating the model "Water": every process value and rate of change, checked, and the fast path
// that a run takes over each step.
#pragma once

#include "engine/core/fpmath.h"
#include "engine/core/stypes.h"
#include "engine/model/catalogue.h"
#include "engine/model/formulas.h"

#include <array>

class TPreparedStep;

// The model made ready for many evaluations: every parameter value taken from the tables once,
// each found through its owning process (ParamOffset). A run builds one at its start; build a new
// one whenever a parameter value or a process's ParamCount changes.
class TPreparedModel {
public:
    explicit TPreparedModel(const TModelTables& tables);

private:
    friend class TPreparedStep;
    friend void ComputeProcesses(const TPreparedModel& model, const TModelTables& tables, statearray& states,
                                 double time, processtable& processes, bool EndOfStep);
    friend void ComputeDerivatives(const TPreparedModel& model, const TModelTables& tables, const statevector& y,
                                   double time, statevector& dydt);
    friend void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double time,
                                   statevector& dydt);
    friend void ComputeProcesses(const TPreparedStep& step, statearray& states, double time,
                                 processtable& processes, bool EndOfStep);

    TModelParams params_;
    TModelParamsOf<UncheckedReal> uncheckedParams_;  // the same values for the unchecked evaluation
    bool paramsFinite_ = true;
    LitterSharesOfParams litterShares_;
};

// The whole model. Computes every process value and rate of change from the drivers of `tables`,
// the parameters of `model` and the values and HoldConstant flags of `states` (a held state gets
// rate 0), and writes the Value fields of `processes` 1 to ProcessCount only once everything has
// succeeded, so a floating-point fault (EZeroDivide, EInvalidOp, EOverflow) leaves `processes` as
// it was. With EndOfStep true it also applies the once-per-step changes to `states` (snow, rain and
// melt, degree days, leaf area, litter); those made before a failing formula stay applied.
void ComputeProcesses(const TPreparedModel& model, const TModelTables& tables, statearray& states, double time,
                      processtable& processes, bool EndOfStep);
// The same with the parameters of `tables`, for a single evaluation.
void ComputeProcesses(const TModelTables& tables, statearray& states, double time, processtable& processes,
                      bool EndOfStep);

// The integrator's derivative routine: fills dydt[1..StateCount] with the rates of change for the
// state values y, using the drivers and the HoldConstant flags of the States of `tables` and the
// parameters of `model`. Touches no shared table, does not depend on `time` and allocates nothing.
void ComputeDerivatives(const TPreparedModel& model, const TModelTables& tables, const statevector& y, double time,
                        statevector& dydt);
// The same with the parameters of `tables`, for a single evaluation.
void ComputeDerivatives(const TModelTables& tables, const statevector& y, double time, statevector& dydt);

// A prepared step's derivative routine for the integrator (TPreparedStep::Derivatives): the rates
// ComputeDerivatives gives, with those the step already knows for its first call.
class TStepDerivatives {
public:
    void operator()(const statevector& y, double time, statevector& dydt);

private:
    friend class TPreparedStep;
    explicit TStepDerivatives(const TPreparedStep& step) : step_(step) {}

    const TPreparedStep& step_;
    bool firstCall_ = true;
};

// The model over one time step of a run, where drivers, parameters and HoldConstant flags stay as
// they are while the states move: the terms that depend on them alone are computed once, here, and
// each evaluation computes the rest unchecked, running the checked form again when a fault flag is
// raised (fpmath.h). Takes the drivers and flags of `tables` as they are now; must not outlive `model`.
class TPreparedStep {
public:
    TPreparedStep(const TPreparedModel& model, const TModelTables& tables);

    // The derivative routine for one integration over the step; must not outlive the step.
    TStepDerivatives Derivatives() const { return TStepDerivatives(*this); }

    // Preparing computes the rates at the step's first states, which an integrator asks for first:
    // when y holds exactly those states and that evaluation went unchecked, fills dydt with the
    // rates ComputeDerivatives would give and returns true.
    bool RatesAtStart(const statevector& y, statevector& dydt) const;

private:
    friend void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double time,
                                   statevector& dydt);
    friend void ComputeProcesses(const TPreparedStep& step, statearray& states, double time,
                                 processtable& processes, bool EndOfStep);

    const TPreparedModel& model_;
    std::array<double, MaxDrivers + 1> drivers_;
    std::array<bool, MaxStates + 1> hold_;
    std::array<double, formulas::TermCount> terms_{};
    bool termsSound_ = false;  // computed from finite inputs, no fault flag raised: evaluations may go unchecked
    statevector start_;        // the states it was prepared with
    statevector startRates_;   // their rates, if startRatesKnown_
    bool startRatesKnown_ = false;
};

// ComputeDerivatives and ComputeProcesses with the prepared model and the step's drivers: the same
// values to the last bit, and the same faults. The derivatives take the HoldConstant flags of the
// step, the processes those of `states`.
void ComputeDerivatives(const TPreparedStep& step, const statevector& y, double time, statevector& dydt);
void ComputeProcesses(const TPreparedStep& step, statearray& states, double time, processtable& processes,
                      bool EndOfStep);
