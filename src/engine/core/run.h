// The simulation run and the checks of its time settings.
#pragma once

#include "engine/core/stypes.h"

#include <functional>
#include <optional>
#include <string>

// Raises EOutputStepTooSmall, EOutputStepTooLarge or EOutputStepNotMultiple when x does not fit the
// time step and the run length.
void CheckOutputStep(const TModelTables& tables, double x);

// Checks OutputStep and corrects it when it does not fit; returns the message that tells the user
// what was changed, or nothing when the output step was valid. The corrected value is not checked
// again. Other failures, such as a time step of 0, pass on.
std::optional<std::string> CorrectOutputStep(TModelTables& tables);

// Raises when the run's settings cannot give a run: a time step of 0 or less would never advance.
void CheckRunSettings(const TModelTables& tables);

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

// Runs the model from StartTime to StopTime in steps of TimeStep, writing OutputFileName from the
// drivers in DriverFileName, and leaves States, Drivers, Processes and PresentTime at the end.
// Both files are closed and OutputReady is set however the run ends; a failure then passes on to
// the caller, the output file keeping the records written so far. showError shows the driver
// reader's message about a missing file. observer may be null (a quiet run).
void RunSimulation(TModelTables& tables, TRunObserver* observer, const std::function<void(const std::string&)>& showError);
