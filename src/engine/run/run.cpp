#include "engine/run/run.h"

#include "engine/core/fpmath.h"
#include "engine/core/numtext.h"
#include "engine/core/runstate.h"
#include "engine/files/fileio.h"
#include "engine/model/evaluation.h"
#include "engine/numerics/integrator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

void CheckOutputStep(const TModelTables& tables, double x)
{
    if (!(x >= tables.TimeStep))
        throw EOutputStepTooSmall();
    const long double runLength = static_cast<long double>(tables.StopTime) - tables.StartTime;
    if (!(x <= runLength))
        throw EOutputStepTooLarge();
    if (tables.TimeStep == 0.0)
        throw EZeroDivide();
    const long double quotient = static_cast<long double>(x) / tables.TimeStep;
    const long double nearest = std::nearbyint(quotient);  // halves to even
    if (!(std::fabs(quotient - nearest) <= 0.001L))
        throw EOutputStepNotMultiple();
}

std::optional<std::string> CorrectOutputStep(TModelTables& tables)
{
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

namespace {

// The largest start or stop time. Twice it (the driver reader's time after the last record) stays
// finite, the output's 15 digits still tell whole time units apart, and 100 times a run's length
// fits the progress bar's 64-bit arithmetic.
constexpr double LargestRunTime = 1e15;

}  // namespace

void CheckRunSettings(const TModelTables& tables)
{
    if (!(tables.TimeStep > 0))
        throw Exception("The time step must be greater than 0.");
    if (!(std::fabs(tables.StartTime) <= LargestRunTime && std::fabs(tables.StopTime) <= LargestRunTime))
        throw Exception("The start and stop times must lie between " + FloatToText(-LargestRunTime) + " and " +
                        FloatToText(LargestRunTime) + ".");
    // A step shorter than the spacing of doubles at the run's largest time would leave the time
    // where it is, and the run would never end.
    const double largest = std::max(std::fabs(tables.StartTime), std::fabs(tables.StopTime));
    if (std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest > tables.TimeStep)
        throw Exception("The time step is too small to advance a time of " + FloatToText(largest) + ".");
    if (SameFile(tables.OutputFileName, tables.ParamFileName))
        throw Exception("The output file cannot be the parameter file.");
    if (SameFile(tables.OutputFileName, tables.DriverFileName))
        throw Exception("The output file cannot be the driver file.");
}

namespace {

// Rounds to the nearest whole number, halves to even; beyond the int64 range, its nearest end.
int64_t RoundHalfEven(long double value)
{
    constexpr long double Beyond = 0x1p63L;
    const long double rounded = std::nearbyint(value);
    if (!(rounded < Beyond))
        return std::numeric_limits<int64_t>::max();
    if (!(rounded >= -Beyond))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

// Steps per output record. An interval below one step, or beyond any reachable step count, writes
// no record after the first one, as the largest int64 does.
int64_t OutputInterval(const TModelTables& tables)
{
    const int64_t steps = RoundHalfEven(static_cast<long double>(tables.OutputStep) / tables.TimeStep);
    return steps >= 1 ? steps : std::numeric_limits<int64_t>::max();
}

// The run's times lie within LargestRunTime, so the product cannot overflow.
int ProgressPosition(const TModelTables& tables)
{
    const int64_t done = RoundHalfEven(static_cast<long double>(tables.PresentTime) - tables.StartTime);
    const int64_t length = RoundHalfEven(static_cast<long double>(tables.StopTime) - tables.StartTime);
    // A run shorter than half a time unit rounds to length 0: it has nothing to show yet.
    if (length == 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(done * 100 / length, 0, 100));
}

// Starts the driver reader on the driver file that openDrivers opens and fills Drivers for
// StartTime, which becomes PresentTime.
void StartRunDrivers(TModelTables& tables, TDriverFile& driverFile, const std::function<void()>& openDrivers)
{
    RestartDriverReader(tables);
    openDrivers();
    tables.PresentTime = tables.StartTime;
    DriversAtTime(driverFile, tables, tables.Drivers, tables.PresentTime);
    if (!driverFile.HeldARecord())
        throw EFileError(tables.DriverFileName, "The driver file holds no records.");
}

void Step(TModelTables& tables, const TPreparedModel& model, TDriverFile& driverFile, TRecordSink& sink,
          TRunObserver* observer)
{
    const TModelDef& def = tables.ModelDef;
    const int64_t outputInterval = OutputInterval(tables);
    int64_t stepCounter = 1;
    while (static_cast<long double>(tables.PresentTime) + tables.TimeStep <= tables.StopTime) {
        if (observer && observer->CancelRequested())
            throw EUserCancel();
        ClearUpperVectorState();
        statevector y;
        for (int i = 1; i <= def.StateCount; ++i)
            y[i] = tables.States[i].Value;
        const double stepEnd = tables.PresentTime + tables.TimeStep;
        // The drivers stay as they are until the step's end.
        const TPreparedStep step(model, tables);
        TStepDerivatives derivatives = step.Derivatives();
        int32_t goodSteps = 0;
        int32_t badSteps = 0;
        ODEIntegrator(y, def.StateCount, tables.PresentTime, stepEnd, tables.Tolerance, tables.TimeStep,
                      tables.TimeStep * 0.001, goodSteps, badSteps, derivatives);
        for (int i = 1; i <= def.StateCount; ++i)
            tables.States[i].Value = y[i];
        ComputeProcesses(step, tables.States, stepEnd, tables.Processes, true);
        if (stepCounter == outputInterval) {
            sink.Record(tables, stepEnd);
            stepCounter = 0;
        }
        if (observer)
            observer->RunProgress(ProgressPosition(tables));
        tables.PresentTime += tables.TimeStep;
        DriversAtTime(driverFile, tables, tables.Drivers, tables.PresentTime);
        ++stepCounter;
    }
}

// Writes every record to the output file, created once the drivers at StartTime are read.
class TOutputFileSink : public TRecordSink {
public:
    explicit TOutputFileSink(TOutputFile& file) : file_(file) {}
    void Open(const TModelTables& tables) override
    {
        const TModelDef& def = tables.ModelDef;
        OpenOutputFile(file_, tables, tables.OutputFileName, def.StateCount, tables.States, def.ProcessCount,
                       tables.Processes, true);
    }
    void Record(const TModelTables& tables, double time) override
    {
        const TModelDef& def = tables.ModelDef;
        WriteOutputRecord(file_, tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes, time);
    }

private:
    TOutputFile& file_;
};

std::function<void()> DriverFileOpener(TModelTables& tables, TDriverFile& driverFile,
                                       const std::function<void(const std::string&)>& showError)
{
    return [&tables, &driverFile, &showError] {
        const TModelDef& def = tables.ModelDef;
        OpenDriverFile(driverFile, def, tables.DriverFileName, def.DriverCount, tables.Drivers, false, showError);
    };
}

}  // namespace

void CheckRunInputs(const TModelTables& tables, const std::function<void(const std::string&)>& showError)
{
    TModelTables copy = tables;
    TDriverFile driverFile;
    StartRunDrivers(copy, driverFile, DriverFileOpener(copy, driverFile, showError));
}

void CheckRunInputs(const TModelTables& tables, const TDriverRecords& records)
{
    TModelTables copy = tables;
    TDriverFile driverFile;
    StartRunDrivers(copy, driverFile, [&] { OpenDriverRecords(driverFile, records); });
}

void RunModel(TModelTables& tables, TDriverFile& driverFile, const std::function<void()>& openDrivers,
              TRecordSink& sink, TRunObserver* observer)
{
    ClearUpperVectorState();
    StartRunDrivers(tables, driverFile, openDrivers);
    sink.Open(tables);
    // Nothing changes a parameter while the run lasts.
    const TPreparedModel model(tables);
    ComputeProcesses(model, tables, tables.States, tables.PresentTime, tables.Processes, false);
    sink.Record(tables, tables.PresentTime);
    Step(tables, model, driverFile, sink, observer);
}

void RunSimulation(TModelTables& tables, TRunObserver* observer, const std::function<void(const std::string&)>& showError)
{
    CheckRunSettings(tables);
    if (observer)
        observer->RunStarted();
    TDriverFile driverFile;
    TOutputFile outputFile;
    std::exception_ptr failure;
    try {
        TOutputFileSink sink(outputFile);
        RunModel(tables, driverFile, DriverFileOpener(tables, driverFile, showError), sink, observer);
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
