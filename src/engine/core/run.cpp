/*
 * Checks the time settings and carries a model from StartTime to StopTime. RunSimulation opens the
 * files, computes and writes the record for the start time, then hands over to a loop that
 * integrates the states one TimeStep at a time and writes a record at each output interval. The
 * stages pass their results through the shared TModelTables, so the order in which states,
 * processes, PresentTime and drivers are updated matters. A failure during the run is held until
 * the files are closed and the observer is told, then rethrown.
 */
#include "engine/core/run.h"

#include "engine/core/runstate.h"
#include "engine/files/fileio.h"
#include "engine/model/equations.h"
#include "engine/numerics/integrator.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

void CheckOutputStep(const TModelTables& tables, double x)
{
    // The comparisons are negated so that a NaN fails them too and is reported as too small.
    if (!(x >= tables.TimeStep))
        throw EOutputStepTooSmall();
    const long double runLength = static_cast<long double>(tables.StopTime) - tables.StartTime;
    if (!(x <= runLength))
        throw EOutputStepTooLarge();
    // Tested only here, so a zero time step still reports an output step that is negative or
    // beyond the run length first.
    if (tables.TimeStep == 0.0)
        throw EZeroDivide();
    const long double quotient = static_cast<long double>(x) / tables.TimeStep;
    const long double nearest = std::nearbyint(quotient);  // halves to even
    // The tolerance absorbs decimal steps that binary cannot hold: 0.3 over 0.1 comes out just
    // beside 3 and passes, while 1 over 0.3 gives 3.33, is 0.33 away from 3 and raises.
    if (!(std::fabs(quotient - nearest) <= 0.001L))
        throw EOutputStepNotMultiple();
}

std::optional<std::string> CorrectOutputStep(TModelTables& tables)
{
    // Only the three step errors are caught; EZeroDivide is not one of them and leaves with
    // OutputStep unchanged. With a run from 0 to 10, an output step of 20 becomes 10.
    try {
        CheckOutputStep(tables, tables.OutputStep);
        return std::nullopt;
    } catch (const EOutputStepTooSmall& e) {
        tables.OutputStep = tables.TimeStep;
        return e.Message() + " Output time step increased to time step.";
    } catch (const EOutputStepTooLarge& e) {
        tables.OutputStep = tables.StopTime - tables.StartTime;
        return e.Message() + " Output time step decreased to run length.";
    } catch (const EOutputStepNotMultiple& e) {
        tables.OutputStep = tables.TimeStep;
        return e.Message() + " Output time step changed to current time step.";
    }
}

void CheckRunSettings(const TModelTables& tables)
{
    if (!(tables.TimeStep > 0))
        throw Exception("The time step must be greater than 0.");
}

namespace {

// Rounds to the nearest whole number, halves to even.
int64_t RoundHalfEven(long double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// Steps per output record; an interval beyond any reachable step count writes no record after the
// first one, which the largest int32 does as well.
int32_t OutputInterval(const TModelTables& tables)
{
    // Rounding comes before the cast because the quotient may fall just short of a whole number: 1
    // over 0.1 can be slightly under 10, which a bare cast would cut to 9.
    const long double steps = std::nearbyint(static_cast<long double>(tables.OutputStep) / tables.TimeStep);
    if (steps > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(steps);
}

int ProgressPosition(const TModelTables& tables)
{
    const int64_t done = RoundHalfEven(static_cast<long double>(tables.PresentTime) - tables.StartTime);
    const int64_t length = RoundHalfEven(static_cast<long double>(tables.StopTime) - tables.StartTime);
    // A run shorter than half a time unit rounds to length 0: it has nothing to show yet.
    if (length == 0)
        return 0;
    // Multiplying before the integer division keeps the percentage: 50 of 200 gives 5000 / 200 =
    // 25, where 50 / 200 alone would be 0.
    return static_cast<int>(done * 100 / length);
}

void Step(TModelTables& tables, const TPreparedModel& model, TDriverFile& driverFile, TOutputFile& outputFile,
          TRunObserver* observer)
{
    const TModelDef& def = tables.ModelDef;
    const int32_t outputInterval = OutputInterval(tables);
    // Counts from 1 within each interval: with an interval of 3 the record is written in steps 3,
    // 6 and so on, since the reset to 0 is followed by the increment at the loop's end.
    int32_t stepCounter = 1;
    while (static_cast<long double>(tables.PresentTime) + tables.TimeStep <= tables.StopTime) {
        if (observer && observer->CancelRequested())
            throw EUserCancel();
        // The integrator works on this copy; the table receives the new values only after it
        // returns, so an integrator failure skips the copy back.
        statevector y;
        for (int i = 1; i <= def.StateCount; ++i)
            y[i] = tables.States[i].Value;
        const double stepEnd = tables.PresentTime + tables.TimeStep;
        // The drivers stay as they are until the step's end.
        const TPreparedStep step(model, tables);
        const auto derivatives = [&step](const statevector& states, double time, statevector& dydt) {
            ComputeDerivatives(step, states, time, dydt);
        };
        int32_t goodSteps = 0;
        int32_t badSteps = 0;
        ODEIntegrator(y, def.StateCount, tables.PresentTime, stepEnd, tables.Tolerance, tables.TimeStep,
                      tables.TimeStep * 0.001, goodSteps, badSteps, derivatives);
        for (int i = 1; i <= def.StateCount; ++i)
            tables.States[i].Value = y[i];
        // Runs after the states are stored, so the process values in the record belong to the same
        // moment as its states.
        ComputeProcesses(step, tables.States, stepEnd, tables.Processes, true);
        if (stepCounter == outputInterval) {
            WriteOutputRecord(outputFile, tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                              stepEnd);
            stepCounter = 0;
        }
        // PresentTime is still the start of this step, so a run of ten unit steps reports 90 last,
        // not 100.
        if (observer)
            observer->RunProgress(ProgressPosition(tables));
        tables.PresentTime += tables.TimeStep;
        DriversAtTime(driverFile, tables, tables.Drivers, tables.PresentTime);
        ++stepCounter;
    }
}

}  // namespace

void RunSimulation(TModelTables& tables, TRunObserver* observer, const std::function<void(const std::string&)>& showError)
{
    // Raises before the observer hears of the run and before either file is opened.
    CheckRunSettings(tables);
    if (observer)
        observer->RunStarted();
    const TModelDef& def = tables.ModelDef;
    TDriverFile driverFile;
    TOutputFile outputFile;
    std::exception_ptr failure;
    try {
        // Must precede the first DriversAtTime, or the reader would carry on from the times a
        // previous run left behind.
        RestartDriverReader(tables);
        OpenDriverFile(driverFile, def, tables.DriverFileName, def.DriverCount, tables.Drivers, false, showError);
        OpenOutputFile(outputFile, tables, tables.OutputFileName, def.StateCount, tables.States, def.ProcessCount,
                       tables.Processes, true);
        tables.PresentTime = tables.StartTime;
        DriversAtTime(driverFile, tables, tables.Drivers, tables.PresentTime);
        // Nothing changes a parameter while the run lasts.
        const TPreparedModel model(tables);
        ComputeProcesses(model, tables, tables.States, tables.PresentTime, tables.Processes, false);
        WriteOutputRecord(outputFile, tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                          tables.PresentTime);
        Step(tables, model, driverFile, outputFile, observer);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run's own failure is the one worth reporting; a failed close matters only after success.
    try {
        CloseDriverFile(driverFile);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        // Has its own try block, so a failed close of the driver file cannot keep the output file
        // from being closed.
        CloseOutputFile(outputFile);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    RunEnded(tables);
    if (observer)
        observer->RunFinished();
    if (failure)
        std::rethrow_exception(failure);
}
