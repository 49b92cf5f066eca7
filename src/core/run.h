// The simulation run and the checks of its time settings.
#pragma once

#include "core/stypes.h"

#include <optional>
#include <string>

// Raises EOutputStepTooSmall, EOutputStepTooLarge or EOutputStepNotMultiple when x does not fit the
// time step and the run length.
void CheckOutputStep(const TModelTables& tables, double x);

// Checks OutputStep and corrects it when it does not fit; returns the message that tells the user
// what was changed, or nothing when the output step was valid. The corrected value is not checked
// again. Other failures, such as a time step of 0, pass on.
std::optional<std::string> CorrectOutputStep(TModelTables& tables);
