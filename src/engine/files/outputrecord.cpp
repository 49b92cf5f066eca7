/*
 * Defines the columns of an output record and produces its header, its text fields and its plain
 * numbers. The time is always put first and the other entries come from ForEachOutputEntry, so
 * titles, units and values share one column order.
 */
#include "engine/files/outputrecord.h"

#include "engine/core/numtext.h"

#include <span>
#include <string_view>
#include <utility>

// A record's numbers fill the fields the header's titles take.
static_assert(Exp20Width == OutputFieldWidth);

int OutputColumnCount(int32_t driverCount, int32_t stateCount, int32_t processCount)
{
    // The 1 is the time column: 3 drivers, 5 states and 7 processes make 16 columns.
    return 1 + driverCount + stateCount + processCount;
}

int OutputColumnCount(const TModelDef& def)
{
    return OutputColumnCount(def.DriverCount, def.StateCount, def.ProcessCount);
}

std::vector<TOutputColumn> OutputColumns(const TModelTables& tables)
{
    std::vector<TOutputColumn> columns;
    columns.push_back({0, OutputTimeTitle, OutputTimeTitle, tables.ModelDef.TimeUnit});
    ForEachOutputEntry(tables, [&columns](const auto& entry) {
        // Cut before trimming, so the name is what fits in the header field, without its padding.
        const std::string_view shown = TrimBlanks(std::string_view(entry.Name).substr(0, OutputFieldWidth));
        // The size before the push is the new column's index: the time took 0, so the first driver
        // gets 1.
        columns.push_back({static_cast<int>(columns.size()), entry.Symbol, std::string(shown), entry.Units});
    });
    return columns;
}

namespace {

void AppendHeaderField(std::string& line, std::string_view text)
{
    // With the blank, every field takes 21 characters, as in the record lines below.
    line += PadCutRight(text, OutputFieldWidth);
    line += ' ';
}

}  // namespace

std::array<std::string, OutputHeaderLineCount> OutputHeaderLines(const TModelTables& tables, int32_t stateCount,
                                                                 const statearray& states, int32_t processCount,
                                                                 const processtable& processes)
{
    std::string titles;
    std::string units;
    AppendHeaderField(titles, OutputTimeTitle);
    AppendHeaderField(units, tables.ModelDef.TimeUnit);
    ForEachOutputEntry(tables.ModelDef.DriverCount, tables.Drivers, stateCount, states, processCount, processes,
                       [&](const auto& entry) {
                           AppendHeaderField(titles, entry.Name);
                           AppendHeaderField(units, entry.Units);
                       });
    return {std::move(titles), std::move(units)};
}

void AppendOutputFields(std::string& line, const TModelTables& tables, int32_t stateCount, const statearray& states,
                        int32_t processCount, const processtable& processes, double time)
{
    AppendGeneral20(line, time);
    line += ' ';
    // Gathered first, so that the record's numbers are written in one pass into room made once.
    double values[MaxOutputColumns - 1];
    // The counts must stay within MaxDrivers, MaxStates and MaxProcesses, which size the array;
    // the time is not in it.
    std::size_t count = 0;
    ForEachOutputEntry(tables.ModelDef.DriverCount, tables.Drivers, stateCount, states, processCount, processes,
                       [&](const auto& entry) { values[count++] = entry.Value; });
    // Taken after the time's field, because line may already hold text that must be kept.
    const std::size_t start = line.size();
    // Each number needs its width and a blank: 15 values add 315 characters.
    line.resize(start + count * (Exp20Width + 1));
    WriteExp20Fields(line.data() + start, std::span<const double>(values, count));
}

void OutputRecordValues(const TModelTables& tables, double time, std::vector<double>& record)
{
    // Sized once and filled in place: a run fills one record a day.
    record.resize(static_cast<std::size_t>(OutputColumnCount(tables.ModelDef)));
    // The writes below are not bounds-checked. They fit because the size and the walk use the same
    // ModelDef counts, so a column added to one must be added to the other.
    double* value = record.data();
    *value++ = time;
    ForEachOutputEntry(tables, [&value](const auto& entry) { *value++ = entry.Value; });
}
