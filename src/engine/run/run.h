// The simulation run and the checks of its time settings.
#pragma once

#include "engine/core/stypes.h"

#include <functional>
#include <optional>
#include <string>

class TDriverFile;
struct TDriverRecords;

// Raises EOutputStepTooSmall, EOutputStepTooLarge or EOutputStepNotMultiple when x does not fit the
// time step and the run length.
void CheckOutputStep(const TModelTables& tables, double x);

// Checks OutputStep and corrects it when it does not fit; returns the message that tells the user
// what was changed, or nothing when the output step was valid. The corrected value is not checked
// again. Other failures, such as a time step of 0, pass on.
std::optional<std::string> CorrectOutputStep(TModelTables& tables);

// Raises when the run's settings cannot give a run, before anything is opened: a time step of 0 or
// less, or too small to advance the run's times; start or stop times beyond what the run's time
// arithmetic holds; an output file that is the parameter file or the driver file under any name.
void CheckRunSettings(const TModelTables& tables);

// Raises, as the run would, when the driver file cannot be opened, holds no record or its first
// record does not read: what a run can check before it creates the output file. Changes nothing.
// showError shows the driver reader's message about a missing file.
void CheckRunInputs(const TModelTables& tables, const std::function<void(const std::string&)>& showError);
// The same over a driver file's records read before.
void CheckRunInputs(const TModelTables& tables, const TDriverRecords& records);

// How a run reports to whoever started it. Every call comes from inside RunSimulation.
class TRunObserver {
public:
    virtual ~TRunObserver() = default;
    virtual void RunStarted() = 0;
    // Share of the run done before the step about to be taken, 0 to 100.
    virtual void RunProgress(int position) = 0;
    // A true answer ends the run with EUserCancel before the next step.
    virtual bool CancelRequested() = 0;
    // After the clean-up, however the run ended.
    virtual void RunFinished() = 0;
};

// Where a run's output records go: the output file, metrics kept in memory, or both.
class TRecordSink {
public:
    virtual ~TRecordSink() = default;
    // Once the drivers at StartTime are read, before the first record.
    virtual void Open(const TModelTables& tables) = 0;
    // A record at `time`: tables hold its drivers, states and processes.
    virtual void Record(const TModelTables& tables, double time) = 0;
};

// The run loop that every kind of run shares: restarts the driver reader, lets openDrivers open
// driverFile (over a file or bytes in memory), reads the drivers at StartTime, which becomes
// PresentTime, then hands sink a record at StartTime and after every OutputStep until StopTime.
// Checks nothing of the settings and closes nothing; observer may be null.
void RunModel(TModelTables& tables, TDriverFile& driverFile, const std::function<void()>& openDrivers,
              TRecordSink& sink, TRunObserver* observer);

// Runs the model from StartTime to StopTime in steps of TimeStep, writing OutputFileName from the
// drivers in DriverFileName, and leaves States, Drivers, Processes and PresentTime at the end.
// Settings that CheckRunSettings refuses end it before anything happens. The output file is
// created only once the driver file has given the drivers at StartTime, so unusable drivers leave
// an old output file as it was. Both files are closed and OutputReady is set however the run ends;
// a failure then passes on to the caller, the output file keeping the whole records written so far. showError shows the driver
// reader's message about a missing file. observer may be null (a quiet run).
void RunSimulation(TModelTables& tables, TRunObserver* observer, const std::function<void(const std::string&)>& showError);
