#include "engine/files/observations.h"

#include "engine/core/numtext.h"
#include "engine/files/fileio.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Times closer than this are the same time.
constexpr double TimeTolerance = 1e-9;

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool IsMissing(std::string_view cell)
{
    const std::string lower = Lower(cell);
    return lower.empty() || lower == "na" || lower == "nan";
}

struct TLine {
    int Number;
    std::string_view Text;
};

// Lines end at CR LF, a lone CR or a lone LF; blank lines and '#' comments are dropped.
std::vector<TLine> DataLines(std::string_view text)
{
    std::vector<TLine> lines;
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        ++number;
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        const std::string_view content = Trim(line);
        if (!content.empty() && content.front() != '#')
            lines.push_back({number, line});
    }
    return lines;
}

class TFileErrors {
public:
    explicit TFileErrors(const std::string& source) : source_(source) {}

    [[noreturn]] void At(int line, const std::string& message) const
    {
        throw EObservationError(source_ + ", line " + std::to_string(line) + ": " + message);
    }
    [[noreturn]] void At(int line, std::size_t column, const std::string& message) const
    {
        throw EObservationError(source_ + ", line " + std::to_string(line) + ", column " +
                                std::to_string(column + 1) + ": " + message);
    }

private:
    const std::string& source_;
};

// Comma-separated cells; a cell in double quotes may hold commas, and "" stands for one quote.
std::vector<std::string> SplitCells(const TLine& line, const TFileErrors& errors)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.Text.size(); ++i) {
        const char c = line.Text[i];
        if (quoted) {
            if (c != '"')
                cell += c;
            else if (i + 1 < line.Text.size() && line.Text[i + 1] == '"')
                cell += line.Text[++i];
            else
                quoted = false;
        } else if (c == '"' && Trim(cell).empty() && !wasQuoted) {
            cell.clear();
            quoted = wasQuoted = true;
        } else if (c == ',') {
            cells.emplace_back(wasQuoted ? cell : std::string(Trim(cell)));
            cell.clear();
            wasQuoted = false;
        } else if (wasQuoted && c != ' ' && c != '\t') {
            errors.At(line.Number, cells.size(), "text after a closing quote");
        } else if (!wasQuoted) {
            cell += c;
        }
    }
    if (quoted)
        errors.At(line.Number, cells.size(), "a quote is not closed");
    cells.emplace_back(wasQuoted ? cell : std::string(Trim(cell)));
    return cells;
}

// The output column a heading names: a symbol as written, else a symbol or an output file title
// compared without regard to case.
TOutputColumn ResolveColumn(const std::vector<TOutputColumn>& columns, const std::string& heading, int line,
                            std::size_t column, const TFileErrors& errors)
{
    const std::string_view name = Trim(heading);
    for (const TOutputColumn& candidate : columns)
        if (candidate.Index > 0 && candidate.Symbol == name)
            return candidate;
    const std::string lower = Lower(name);
    std::vector<const TOutputColumn*> matches;
    for (const TOutputColumn& candidate : columns)
        if (candidate.Index > 0 &&
            (Lower(candidate.Symbol) == lower || Lower(Trim(candidate.Name)) == lower))
            matches.push_back(&candidate);
    if (matches.empty())
        errors.At(line, column, "'" + heading + "' is not an output of the model");
    if (matches.size() > 1) {
        std::string symbols;
        for (const TOutputColumn* match : matches)
            symbols += (symbols.empty() ? "" : ", ") + match->Symbol;
        errors.At(line, column, "'" + heading + "' names more than one output (" + symbols + "); use a symbol");
    }
    return *matches.front();
}

double ReadNumber(const std::string& cell, int line, std::size_t column, const TFileErrors& errors)
{
    try {
        return StrToFloat(cell);
    } catch (const EConvertError&) {
        errors.At(line, column, "'" + cell + "' is not a number");
    }
}

}  // namespace

std::vector<TOutputColumn> OutputColumns(const TModelTables& tables)
{
    const TModelDef& def = tables.ModelDef;
    std::vector<TOutputColumn> columns;
    columns.push_back({0, "Time", "Time", def.TimeUnit});
    auto add = [&columns](const auto& entry) {
        columns.push_back({static_cast<int>(columns.size()), entry.Symbol, PadCutLeft(entry.Name, 20), entry.Units});
        columns.back().Name = std::string(Trim(columns.back().Name));
    };
    for (int i = 1; i <= def.DriverCount; ++i)
        add(tables.Drivers[i]);
    for (int i = 1; i <= def.StateCount; ++i)
        add(tables.States[i]);
    for (int i = 1; i <= def.ProcessCount; ++i)
        add(tables.Processes[i]);
    return columns;
}

TObservations ParseObservations(std::string_view text, const std::string& source, const TModelTables& tables)
{
    const TFileErrors errors(source);
    const std::vector<TLine> lines = DataLines(text);
    if (lines.empty())
        throw EObservationError(source + ": no header line");

    const std::vector<std::string> headings = SplitCells(lines.front(), errors);
    const int headerLine = lines.front().Number;
    if (Lower(headings.front()) != "time")
        errors.At(headerLine, 0, "the first column must be the time, named 'Time'");

    const std::vector<TOutputColumn> columns = OutputColumns(tables);
    TObservations observations;
    observations.Source = source;
    std::map<int, std::size_t> seen;
    for (std::size_t c = 1; c < headings.size(); ++c) {
        TOutputColumn column = ResolveColumn(columns, headings[c], headerLine, c, errors);
        const auto [at, added] = seen.emplace(column.Index, c);
        if (!added)
            errors.At(headerLine, c, "'" + column.Symbol + "' is observed in column " +
                                         std::to_string(at->second + 1) + " already");
        observations.Series.push_back({std::move(column), {}});
    }

    std::map<double, int> timeLines;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const TLine& line = lines[l];
        const std::vector<std::string> cells = SplitCells(line, errors);
        if (cells.size() != headings.size())
            errors.At(line.Number, std::to_string(cells.size()) + " cells where the header has " +
                                       std::to_string(headings.size()));
        if (IsMissing(cells.front()))
            errors.At(line.Number, 0, "the time is missing");
        const double time = ReadNumber(cells.front(), line.Number, 0, errors);
        const auto near = timeLines.lower_bound(time - TimeTolerance);
        if (near != timeLines.end() && near->first <= time + TimeTolerance)
            errors.At(line.Number, 0, "time " + cells.front() + " is given on line " +
                                          std::to_string(near->second) + " already");
        timeLines.emplace(time, line.Number);
        observations.Times.push_back(time);
        for (std::size_t c = 1; c < cells.size(); ++c) {
            std::optional<double> value;
            if (!IsMissing(cells[c]))
                value = ReadNumber(cells[c], line.Number, c, errors);
            observations.Series[c - 1].Values.push_back(value);
        }
    }
    return observations;
}

TObservations ReadObservations(const std::string& fileName, const TModelTables& tables)
{
    std::string text;
    try {
        TTextReader reader;
        reader.Open(fileName);
        for (int c = reader.Peek(); c >= 0; c = reader.Peek()) {
            text += static_cast<char>(c);
            reader.Next();
        }
    } catch (const EInOutError& error) {
        throw EInOutError(fileName + ": " + error.Message());
    }
    return ParseObservations(text, fileName, tables);
}
