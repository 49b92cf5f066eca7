// What is ready and what has changed: the flags of TModelTables (RunReady, OutputReady,
// ParamsChanged, ReloadNeeded, NewParamFile, NewDriverFile), the output display's DisplayFile and
// the driver reader's restart mark. The windows change them only through these transitions, each
// named after the event; the main window's refresh derives its controls from the result.
#pragma once

#include "engine/core/stypes.h"

#include <string>

// A file name or a time setting changed, or the driver file was edited: the next refresh checks
// again whether a run can start, and earlier output is stale.
void InputsChanged(TModelTables& tables);

// Earlier output no longer matches the values in memory (parameter editor or reload dialog
// closed with OK, a new output step).
void OutputInvalidated(TModelTables& tables);

// The parameter editor wrote its cells into Params. The output stays viewable until the editor
// closes with OK.
void ParamsEdited(TModelTables& tables);

// The state table stored its values: unsaved, and earlier output is stale.
void StatesEdited(TModelTables& tables);

// Values were read from or written to the parameter file, so nothing is left unsaved. A read
// counts from its start, even when it then fails.
void ParamFileSynced(TModelTables& tables);

// Files, Parameter File, Save wrote the file under its name.
void ParamsSaved(TModelTables& tables);

// The chosen parameter file did not exist and was made from the current values, which are then
// zeroed: process values are not computed from it.
void ParamFileCreated(TModelTables& tables);

// The chosen parameter file existed and was read.
void ExistingParamFileRead(TModelTables& tables);

// The chosen driver file did not exist and is made with one all-zero record.
void DriverFileCreated(TModelTables& tables);

// The driver file named is one with the user's records: an existing file was chosen, or the
// driver editor saved under this name.
void ExistingDriverFileNamed(TModelTables& tables);

// Refresh: Run becomes possible, once, when the three file boxes are filled and the stop time is
// above the start time. Nothing but InputsChanged takes that back, and the main window never
// disables Run again. Answers RunReady.
bool CheckRunReady(TModelTables& tables, bool fileBoxesFilled);

// The output display must read DisplayFile again at its next showing (an interactive run starts,
// the time-step box was left, the display was created or loads a file).
void ReloadRequested(TModelTables& tables);

// Close Display: the next showing keeps the table as it is unless something asks for a reload.
void DisplayClosed(TModelTables& tables);

// A run ended, however: its output file holds the records written and can be viewed.
void RunEnded(TModelTables& tables);

// An interactive run ended: the display shows its output file.
void InteractiveRunEnded(TModelTables& tables);

// Output, From File with a file chosen: the display shows it (an empty name keeps DisplayFile),
// reads it afresh, and Chart and Table become available without a run.
void OutputFileChosen(TModelTables& tables, const std::string& fileName);

// The next driver request reads the driver file from its beginning.
void RestartDriverReader(TModelTables& tables);

// A study started its runs from the files and settings named here: until it ends, nothing that
// would change them is taken.
void StudyStarted(TModelTables& tables);

// The study's runs ended, finished, failed or cancelled.
void StudyEnded(TModelTables& tables);
