/*
 * Each transition is a plain assignment to flags, names or times in the shared TModelTables; only
 * CheckRunReady and OutputFileChosen test anything first. No function calls another, so an event
 * that means two things needs two calls from its caller.
 */
#include "engine/core/runstate.h"

void InputsChanged(TModelTables& tables)
{
    tables.RunReady = false;
    tables.OutputReady = false;
}

void OutputInvalidated(TModelTables& tables) { tables.OutputReady = false; }

void ParamsEdited(TModelTables& tables) { tables.ParamsChanged = true; }

void StatesEdited(TModelTables& tables)
{
    tables.ParamsChanged = true;
    tables.OutputReady = false;
}

void ParamFileSynced(TModelTables& tables) { tables.ParamsChanged = false; }

void ParamsSaved(TModelTables& tables)
{
    tables.OutputReady = false;
    tables.NewParamFile = false;
}

void ParamFileCreated(TModelTables& tables) { tables.NewParamFile = true; }

void ExistingParamFileRead(TModelTables& tables) { tables.NewParamFile = false; }

void DriverFileCreated(TModelTables& tables) { tables.NewDriverFile = true; }

void ExistingDriverFileNamed(TModelTables& tables) { tables.NewDriverFile = false; }

bool CheckRunReady(TModelTables& tables, bool fileBoxesFilled)
{
    // Only ever sets the flag: equal times or an empty box leave an earlier true standing until
    // InputsChanged clears it.
    if (fileBoxesFilled && tables.StopTime > tables.StartTime)
        tables.RunReady = true;
    return tables.RunReady;
}

void ReloadRequested(TModelTables& tables) { tables.ReloadNeeded = true; }

void DisplayClosed(TModelTables& tables) { tables.ReloadNeeded = false; }

void RunEnded(TModelTables& tables) { tables.OutputReady = true; }

void InteractiveRunEnded(TModelTables& tables) { tables.DisplayFile = tables.OutputFileName; }

void OutputFileChosen(TModelTables& tables, const std::string& fileName)
{
    // The reload is requested even for an empty name, so the file already named is read again.
    if (!fileName.empty())
        tables.DisplayFile = fileName;
    tables.ReloadNeeded = true;
    tables.OutputReady = true;
}

void RestartDriverReader(TModelTables& tables)
{
    // Both times at 0 form the restart mark; the buffered driver records are left as they are.
    tables.PrevDriverTime = 0;
    tables.NextDriverTime = 0;
}

void StudyStarted(TModelTables& tables) { tables.StudyRunning = true; }

void StudyEnded(TModelTables& tables) { tables.StudyRunning = false; }
