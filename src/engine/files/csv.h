// Comma-separated files as the studies and the observations read and write them: "#" comment lines,
// a header line, one record per line; fields quoted with '"' where they hold a comma or a quote (""
// inside quotes is one quote); "\n", "\r\n" or "\r" line ends; blank lines ignored; a UTF-8
// byte-order mark at the start (a spreadsheet's "CSV UTF-8") skipped.
#pragma once

#include "engine/core/stypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The field as written: quoted only when it has to be.
std::string CsvField(std::string_view text);

// A message as a field: its line ends become blanks, so that every record stays one line.
std::string CsvMessage(std::string_view text);

// A number as a field, written so that it reads back unchanged; nothing (an empty cell, a missing
// value) for no value, an infinity or NaN: no file holds a number that is not finite.
std::string CsvNumber(std::optional<double> value);

// Whether a cell is a missing value: empty, NA or NaN in any letter case.
bool IsMissingCell(std::string_view cell);

struct TCsvRecord {
    int Line = 0;  // 1-based line in the file
    std::vector<std::string> Fields;
};

// A file that cannot be used; the message begins with the file name and names the line and column.
class ECsvError : public EInOutError {
    using EInOutError::EInOutError;
};

// A whole file, read at once. Every failure is an ECsvError.
class TCsvTable {
public:
    // Refuses a missing or unreadable file, a file without a header line, an unclosed quote and a
    // record whose field count differs from the header's.
    static TCsvTable Read(const std::string& fileName);
    // The same for the contents of a file, `source` naming it in messages.
    static TCsvTable Parse(std::string_view text, const std::string& source);

    const std::string& FileName() const { return fileName_; }
    // The text of each comment line before the header, after its '#', with its line number; comment
    // lines further down are skipped.
    const std::vector<TCsvRecord>& Comments() const { return comments_; }
    const TCsvRecord& Header() const { return header_; }
    const std::vector<TCsvRecord>& Records() const { return records_; }

    // Index of the header's column with this name, or -1.
    int Column(std::string_view name) const;

    // "<file>, line L: what".
    [[noreturn]] void Fail(int line, const std::string& what) const;
    // "<file>, line L, column C (NAME): what".
    [[noreturn]] void Fail(const TCsvRecord& record, std::size_t column, const std::string& what) const;

    // The field as a number, by the shared conversion; refuses an empty or non-numeric field.
    double Number(const TCsvRecord& record, std::size_t column) const;
    // The field as a run number: a whole number from 1 on.
    long RunNumber(const TCsvRecord& record, std::size_t column) const;

private:
    std::string fileName_;
    std::vector<TCsvRecord> comments_;
    TCsvRecord header_;
    std::vector<TCsvRecord> records_;
};

// Replaces the file with `text` only once all of it is written: a temporary file beside it, then a
// rename. Raises ECsvError naming the file when it cannot.
void ReplaceFile(const std::string& fileName, const std::string& text);
