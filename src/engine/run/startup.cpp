/*
 * Fills the tables in a fixed order: time defaults, the model's definition, driver buffers copied
 * from the defined drivers, and last the mode flags, which depend only on the program's file name.
 */
#include "engine/run/startup.h"

#include "engine/model/catalogue.h"

std::string ProgramTitle(std::string_view programFile)
{
    const std::size_t slash = programFile.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? programFile : programFile.substr(slash + 1);
    // Without a dot the whole name stays, as find gives npos. "/opt/ModelBatch.bin" ends as
    // "modelbatch".
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (char& c : title) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return title;
}

void StartUp(TModelTables& tables, std::string_view programFile)
{
    tables.Tolerance = 0.0001;
    tables.StartTime = 0;
    tables.StopTime = 2;
    tables.TimeStep = 1;
    tables.OutputStep = 1;
    tables.CalcTime = tables.StartTime;

    DefineModel(tables);

    // Copies of Drivers, so these must follow DefineModel.
    tables.NextDriverRecord = tables.Drivers;
    tables.PrevDriverRecord = tables.Drivers;

    const std::string title = ProgramTitle(programFile);
    tables.BatchMode = title == "modelbatch";
    tables.SensitivityMode = title == "sensitivity";
}
