// What an output record holds and how the output file lays it out. Column 0 is the time, then come
// the drivers, the states and the processes (the states' rates first), each a field of
// OutputFieldWidth characters and a blank. Two header lines give every column's title and units in
// the same fields.
#pragma once

#include "engine/core/stypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int OutputFieldWidth = 20;
constexpr int OutputHeaderLineCount = 2;
constexpr int MaxOutputColumns = 1 + MaxDrivers + MaxStates + MaxProcesses;
// The time column's title, wherever a column is shown or chosen by its title.
inline constexpr char OutputTimeTitle[] = "Time";

int OutputColumnCount(int32_t driverCount, int32_t stateCount, int32_t processCount);
int OutputColumnCount(const TModelDef& def);

// Calls visit(entry) for each driver, state and process entry of a record, in column order from
// column 1; the tables may be const or not.
template <class Drivers, class States, class Processes, class Visit>
void ForEachOutputEntry(int32_t driverCount, Drivers& drivers, int32_t stateCount, States& states,
                        int32_t processCount, Processes& processes, Visit&& visit)
{
    for (int32_t i = 1; i <= driverCount; ++i)
        visit(drivers[i]);
    for (int32_t i = 1; i <= stateCount; ++i)
        visit(states[i]);
    for (int32_t i = 1; i <= processCount; ++i)
        visit(processes[i]);
}

// The same over the model's own tables.
template <class Tables, class Visit>
void ForEachOutputEntry(Tables& tables, Visit&& visit)
{
    const TModelDef& def = tables.ModelDef;
    ForEachOutputEntry(def.DriverCount, tables.Drivers, def.StateCount, tables.States, def.ProcessCount,
                       tables.Processes, visit);
}

// A column as observations, metrics and the windows name it: Index 0 is the time.
struct TOutputColumn {
    int Index = 0;
    std::string Symbol;
    std::string Name;   // as the output file's header shows it
    std::string Units;
};
std::vector<TOutputColumn> OutputColumns(const TModelTables& tables);

// The header's lines without their line ends: the titles of the time, tables.Drivers, the given
// states and processes, then their units.
std::array<std::string, OutputHeaderLineCount> OutputHeaderLines(const TModelTables& tables, int32_t stateCount,
                                                                 const statearray& states, int32_t processCount,
                                                                 const processtable& processes);

// Appends a record's fields, without the line end: the time, the values of tables.Drivers, then of
// the given states and processes.
void AppendOutputFields(std::string& line, const TModelTables& tables, int32_t stateCount, const statearray& states,
                        int32_t processCount, const processtable& processes, double time);

// The numbers of the output record the tables hold at `time`, in column order.
void OutputRecordValues(const TModelTables& tables, double time, std::vector<double>& record);
