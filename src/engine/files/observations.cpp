/*
 * Turns a CSV table of measurements into observations tied to the model's output columns. The two
 * public readers differ only in where the table comes from; ObservationsOf does the rest. It
 * settles every heading before it converts any number, so that each later cell already has its
 * series. The result is built in a local and returned at the end, so a refusal on the way hands
 * nothing back.
 */
#include "engine/files/observations.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Times closer than this are the same time.
constexpr double TimeTolerance = 1e-9;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    // The byte passes as unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The output column a heading names: a symbol as written, else a symbol or an output file title
// compared without regard to case.
TOutputColumn ResolveColumn(const std::vector<TOutputColumn>& columns, const TCsvTable& table, std::size_t column)
{
    const std::string& heading = table.Header().Fields[column];
    const std::string_view name = TrimBlanks(heading);
    // An exact symbol wins at once, even if it also equals another output's title. Index 0, the
    // time, cannot be observed.
    for (const TOutputColumn& candidate : columns)
        if (candidate.Index > 0 && candidate.Symbol == name)
            return candidate;
    const std::string lower = Lower(name);
    // All matches are gathered, since titles may coincide once cut to the header's field width. A
    // heading longer than that cut title does not match it.
    std::vector<const TOutputColumn*> matches;
    for (const TOutputColumn& candidate : columns)
        if (candidate.Index > 0 &&
            (Lower(candidate.Symbol) == lower || Lower(TrimBlanks(candidate.Name)) == lower))
            matches.push_back(&candidate);
    if (matches.empty())
        table.Fail(table.Header(), column, "not an output of the model.");
    if (matches.size() > 1) {
        std::string symbols;
        for (const TOutputColumn* match : matches)
            symbols += (symbols.empty() ? "" : ", ") + match->Symbol;
        table.Fail(table.Header(), column, "names more than one output (" + symbols + "); use a symbol.");
    }
    return *matches.front();
}

TObservations ObservationsOf(const TCsvTable& table, const TModelTables& tables)
{
    const std::vector<std::string>& headings = table.Header().Fields;
    if (Lower(TrimBlanks(headings.front())) != "time")
        table.Fail(table.Header(), 0, "the first column must be the time, named 'Time'.");

    const std::vector<TOutputColumn> columns = OutputColumns(tables);
    TObservations observations;
    observations.Source = table.FileName();
    // Keyed by output index, not heading text, so one output given by symbol and again by title is
    // caught.
    std::map<int, std::size_t> seen;
    for (std::size_t c = 1; c < headings.size(); ++c) {
        TOutputColumn column = ResolveColumn(columns, table, c);
        const auto [at, added] = seen.emplace(column.Index, c);
        // CSV columns count from 0 here but from 1 in messages: a first use at 2 is reported as
        // column 3.
        if (!added)
            table.Fail(table.Header(), c, "'" + column.Symbol + "' is observed in column " +
                                              std::to_string(at->second + 1) + " already.");
        observations.Series.push_back({std::move(column), {}});
    }

    std::map<double, int> timeLines;
    for (const TCsvRecord& record : table.Records()) {
        if (IsMissingCell(TrimBlanks(record.Fields.front())))
            table.Fail(record, 0, "the time is missing.");
        const double time = table.Number(record, 0);
        // Rows may come in any order, so each time is checked against all earlier ones. With 10
        // stored, 10.0000000005 searches from 9.9999999995, finds 10 and is refused.
        const auto near = timeLines.lower_bound(time - TimeTolerance);
        if (near != timeLines.end() && near->first <= time + TimeTolerance)
            table.Fail(record, 0, "time " + record.Fields.front() + " is given on line " +
                                      std::to_string(near->second) + " already.");
        timeLines.emplace(time, record.Line);
        observations.Times.push_back(time);
        for (std::size_t c = 1; c < record.Fields.size(); ++c) {
            std::optional<double> value;
            if (!IsMissingCell(TrimBlanks(record.Fields[c])))
                value = table.Number(record, c);
            // A missing cell still adds an empty value, which keeps each series as long as Times.
            // Column 0 is the time, hence c - 1.
            observations.Series[c - 1].Values.push_back(value);
        }
    }
    return observations;
}

}  // namespace

TObservations ParseObservations(std::string_view text, const std::string& source, const TModelTables& tables)
{
    return ObservationsOf(TCsvTable::Parse(text, source), tables);
}

TObservations ReadObservations(const std::string& fileName, const TModelTables& tables)
{
    return ObservationsOf(TCsvTable::Read(fileName), tables);
}
