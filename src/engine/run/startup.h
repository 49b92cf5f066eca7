// The start-up sequence: settings' defaults, the model catalogue, the driver reader's buffers and
// the running mode.
#pragma once

#include "engine/core/stypes.h"

#include <string>
#include <string_view>

// The program's title: its file name without folder, cut at the first dot, in lower case.
std::string ProgramTitle(std::string_view programFile);

// programFile is the running program's file as it was started (a copy or link keeps its own name).
void StartUp(TModelTables& tables, std::string_view programFile);
