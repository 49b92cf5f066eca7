/*
 * Reads CSV text into a header, records and leading comments, and formats values for writing it.
 * Read loads a file and passes it to Parse, which cuts the text into lines first and only then
 * splits each line into fields, so a quoted field cannot span lines. Records keep their line
 * number, which the Fail methods put into the ECsvError message. The number readers work on a
 * record's cell and report through the same path.
 */
#include "engine/files/csv.h"

#include "engine/core/numtext.h"
#include "engine/files/fileio.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

bool IsBlankLine(std::string_view line)
{
    // An empty text counts as blank as well; Number relies on this for empty cells.
    for (const char c : line) {
        if (!IsBlankOrControl(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The fields of one line, or nullopt when a quote is left open.
std::optional<std::vector<std::string>> SplitFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::string field;
    std::size_t i = 0;
    for (;;) {
        field.clear();
        // A quote is special only as the field's first character; in 5" pipe it is kept as
        // ordinary text.
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i == line.size())
                    return std::nullopt;
                if (line[i] == '"') {
                    // A doubled quote stands for one: "a""b" yields a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Text after a closing quote belongs to the same field, as spreadsheets read it.
            while (i < line.size() && line[i] != ',')
                field += line[i++];
        } else {
            while (i < line.size() && line[i] != ',')
                field += line[i++];
        }
        fields.push_back(field);
        // Tested after the field is stored, so a line ending in a comma gets a last empty field:
        // a, gives two fields.
        if (i == line.size())
            return fields;
        ++i;  // the comma
    }
}

}  // namespace

std::string CsvMessage(std::string_view text)
{
    std::string line(text);
    // Parse ends a line at any line break, even inside quotes, so a message must be flattened
    // before it is written as a field.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return CsvField(line);
}

std::string CsvNumber(std::optional<double> value)
{
    // An absent, infinite or NaN value becomes an empty cell, which IsMissingCell recognises.
    if (!value || !std::isfinite(*value))
        return {};
    return FormatShortest(*value);
}

bool IsMissingCell(std::string_view cell)
{
    const auto is = [cell](std::string_view word) {
        // Only the cell is lowered, so the words passed in must be lower case. Blanks are not
        // trimmed: a cell holding a space and NA is not missing.
        return cell.size() == word.size() && std::equal(cell.begin(), cell.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    return cell.empty() || is("na") || is("nan");
}

std::string CsvField(std::string_view text)
{
    // A leading # is quoted too, because at the start of a line Parse would take it for a comment.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos && (text.empty() || text.front() != '#'))
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

TCsvTable TCsvTable::Read(const std::string& fileName)
{
    std::string text;
    try {
        TTextReader reader;
        reader.Open(fileName);
        for (int c = reader.Peek(); c >= 0; c = reader.Peek()) {
            text += static_cast<char>(c);
            reader.Next();
        }
    } catch (const EInOutError& e) {
        throw ECsvError(fileName + ": " + e.Message());
    }
    return Parse(text, fileName);
}

TCsvTable TCsvTable::Parse(std::string_view text, const std::string& source)
{
    TCsvTable table;
    table.fileName_ = source;
    bool inHeader = true;  // before the header line: comments are kept
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::size_t pos = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    // Comment and blank lines advance the count as well, so reported numbers match the file.
    for (int line = 1; pos < text.size(); ++line) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view content = text.substr(pos, end - pos);
        pos = end + 1;
        // A CR LF pair is one line end; without this skip it would count as two lines.
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        if (!content.empty() && content.front() == '#') {
            // Comments after the header line are dropped without being stored.
            if (inHeader)
                table.comments_.push_back({line, {std::string(content.substr(1))}});
            continue;
        }
        if (IsBlankLine(content))
            continue;
        std::optional<std::vector<std::string>> fields = SplitFields(content);
        if (!fields)
            table.Fail(line, "a quote is not closed.");
        if (inHeader) {
            table.header_ = {line, std::move(*fields)};
            inHeader = false;
            continue;
        }
        // Guarantees that a column index valid for the header is valid in every stored record.
        if (fields->size() != table.header_.Fields.size())
            table.Fail(line, std::to_string(fields->size()) + " fields where the header has " +
                                 std::to_string(table.header_.Fields.size()) + ".");
        table.records_.push_back({line, std::move(*fields)});
    }
    // Reached for an empty text or one with nothing but comments and blank lines.
    if (inHeader)
        throw ECsvError(source + ": no header line.");
    return table;
}

int TCsvTable::Column(std::string_view name) const
{
    // Names must match exactly, case included; of two equal names the first wins, and -1 means
    // absent.
    for (std::size_t i = 0; i < header_.Fields.size(); ++i) {
        if (header_.Fields[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

void TCsvTable::Fail(int line, const std::string& what) const
{
    throw ECsvError(fileName_ + ", line " + std::to_string(line) + ": " + what);
}

void TCsvTable::Fail(const TCsvRecord& record, std::size_t column, const std::string& what) const
{
    // Column indexes count from 0, the message from 1: index 0 is shown as column 1.
    throw ECsvError(fileName_ + ", line " + std::to_string(record.Line) + ", column " +
                      std::to_string(column + 1) + " (" + header_.Fields[column] + "): " + what);
}

double TCsvTable::Number(const TCsvRecord& record, std::size_t column) const
{
    const std::string& text = record.Fields[column];
    if (IsBlankLine(text))
        Fail(record, column, "no value.");
    try {
        return StrToFloat(text);
    } catch (const EConvertError& e) {
        Fail(record, column, e.Message() + ".");
    }
}

long TCsvTable::RunNumber(const TCsvRecord& record, std::size_t column) const
{
    const std::string& text = record.Fields[column];
    long run = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), run);
    // The whole cell must be used up: 2.5 parses as 2 but stops at the point and is refused, as
    // are 0, a leading blank and a number too large for long.
    if (error != std::errc() || end != text.data() + text.size() || run < 1)
        Fail(record, column, "'" + text + "' is not a run number (a whole number from 1 on).");
    return run;
}

void ReplaceFile(const std::string& fileName, const std::string& text)
{
    try {
        TTextWriter writer;
        writer.Create(fileName, true);
        writer.Write(text);
        // Closing inside the try turns an EInOutError raised there into an ECsvError with the file
        // name as well.
        writer.Close();
    } catch (const EInOutError& e) {
        throw ECsvError(fileName + ": " + e.Message());
    }
}
