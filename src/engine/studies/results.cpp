/*
 * Writes results files, reads them back and joins several into one. The writer builds the text
 * from a header line and one line per run, which can also be had singly. Reading from a file or
 * from memory ends in ResultsOf, which checks the header first and then row by row, stopping at
 * the first fault. MergeResults compares rows by the lines the writer makes of them, so the
 * written format also decides which rows count as the same.
 */
#include "engine/studies/results.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"
#include "engine/studies/sampling/factors.h"

#include <array>
#include <map>
#include <set>
#include <string_view>

namespace {

// ResultsOf reads the cells by these positions, 0 to 3, and ResultsHeaderLine spells the names out
// again, so a change here has to be made in both.
constexpr std::array<std::string_view, 4> RunColumns{"run", "status", "message", "seconds"};

}  // namespace

std::string_view StatusName(TRunStatus status)
{
    switch (status) {
    case TRunStatus::Ok: return "ok";
    case TRunStatus::Error: return "error";
    case TRunStatus::Timeout: return "timeout";
    }
    // Reached only by a value outside the enumeration.
    return "error";
}

std::string ResultsHeaderLine(const std::vector<std::string>& metricNames)
{
    std::string text = "run,status,message,seconds";
    for (const std::string& name : metricNames)
        text.append(",").append(CsvField(name));
    text += '\n';
    return text;
}

// Residuals are not written, so a row read back has none. Seconds are cut to four significant
// digits, 0.123456 becoming 0.1235, while metrics go through CsvNumber.
std::string ResultLine(const TRunResult& result)
{
    std::string text = std::to_string(result.Run);
    text.append(",").append(StatusName(result.Status)).append(",");
    text.append(CsvMessage(result.Message)).append(",").append(FormatGeneral(result.Seconds, 4));
    for (const std::optional<double>& value : result.Metrics)
        text.append(",").append(CsvNumber(value));
    text += '\n';
    return text;
}

std::string ResultsText(const std::vector<std::string>& metricNames, const std::vector<std::optional<TRunResult>>& results)
{
    std::string text = ResultsHeaderLine(metricNames);
    for (const std::optional<TRunResult>& result : results) {
        if (result)
            text += ResultLine(*result);
    }
    return text;
}

namespace {

TResults ResultsOf(const TCsvTable& table)
{
    const TCsvRecord& header = table.Header();
    for (std::size_t c = 0; c < RunColumns.size(); ++c) {
        // The length is tested first, so that a short header is refused and not read past its end.
        // This and the later checks rely on Fail raising an error and not returning.
        if (c >= header.Fields.size() || header.Fields[c] != RunColumns[c])
            table.Fail(header.Line, "a results file begins with the columns run,status,message,seconds.");
    }
    if (header.Fields.size() == RunColumns.size())
        table.Fail(header.Line, "no metric column after run,status,message,seconds.");
    TResults results;
    std::set<std::string> seen;
    for (std::size_t c = RunColumns.size(); c < header.Fields.size(); ++c) {
        const std::string& name = header.Fields[c];
        if (name.empty())
            table.Fail(header, c, "a metric needs a name.");
        if (!seen.insert(name).second)
            table.Fail(header, c, "the column name appears twice.");
        results.MetricNames.push_back(name);
    }

    std::set<long> runs;
    for (const TCsvRecord& r : table.Records()) {
        TRunResult result;
        result.Run = table.RunNumber(r, 0);
        // Rows may come in any order, so a repeated run is found through the set and not by
        // comparing neighbours.
        if (!runs.insert(result.Run).second)
            table.Fail(r, 0, "run " + std::to_string(result.Run) + " appears twice.");
        const std::string& status = r.Fields[1];
        if (status == "ok")
            result.Status = TRunStatus::Ok;
        else if (status == "error")
            result.Status = TRunStatus::Error;
        else if (status == "timeout")
            result.Status = TRunStatus::Timeout;
        else
            table.Fail(r, 1, "'" + status + "' is not a status (ok, error or timeout).");
        result.Message = r.Fields[2];
        result.Seconds = table.Number(r, 3);
        // Put as a negation so that NaN, for which each comparison is false, would be refused as
        // well.
        if (!(result.Seconds >= 0))
            table.Fail(r, 3, "a run takes no negative time.");
        for (std::size_t c = RunColumns.size(); c < r.Fields.size(); ++c) {
            // A missing cell still takes its place, so that Metrics[k] belongs to MetricNames[k]:
            // the row 2,error,x,0.07,, gives two empty entries.
            if (IsMissingCell(r.Fields[c]))
                result.Metrics.push_back(std::nullopt);
            else
                result.Metrics.push_back(table.Number(r, c));
        }
        results.Runs.push_back(std::move(result));
    }
    return results;
}

}  // namespace

TResults ReadResults(const std::string& fileName)
{
    return ResultsOf(TCsvTable::Read(fileName));
}

TResults ParseResults(std::string_view text, const std::string& source)
{
    return ResultsOf(TCsvTable::Parse(text, source));
}

TMergedResults MergeResults(const std::vector<std::string>& fileNames)
{
    TMergedResults merged;
    // The map's order by run number sorts the joined rows; the string keeps the file each row came
    // from, for the message about a difference.
    std::map<long, std::pair<TRunResult, std::string>> rows;
    for (std::size_t f = 0; f < fileNames.size(); ++f) {
        TResults results = ReadResults(fileNames[f]);
        // The first file sets the columns. The order of names counts too, since metrics are
        // matched by position.
        if (f == 0)
            merged.Results.MetricNames = results.MetricNames;
        else if (results.MetricNames != merged.Results.MetricNames)
            throw ECsvError(fileNames[f] + ": other metric columns than " + fileNames[0] + ".");
        for (TRunResult& row : results.Runs) {
            // For a run already present this leaves the first file's row untouched. The row is
            // copied in, so it stays usable for the comparison below.
            const auto [at, added] = rows.try_emplace(row.Run, row, fileNames[f]);
            if (added)
                continue;
            // A copy takes over the other row's seconds, and then the whole lines must agree. Run
            // 7 with 0.52 s in one file and 0.61 s in another passes if status, message and
            // metrics are written alike.
            TRunResult kept = at->second.first;
            kept.Seconds = row.Seconds;
            if (ResultLine(kept) != ResultLine(row))
                throw ECsvError(fileNames[f] + ": run " + std::to_string(row.Run) + " differs from its row in " +
                                at->second.second + ".");
            // Added once per further file, so a run found in three files is listed twice.
            merged.Repeated.push_back(row.Run);
        }
    }
    for (auto& [run, row] : rows)
        merged.Results.Runs.push_back(std::move(row.first));
    return merged;
}
