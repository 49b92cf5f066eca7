#include "ui/display/tablerows.h"

#include "engine/core/numtext.h"
#include "engine/files/outputrecord.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// The writer's numbers take a field and a blank: a first guess of the rows' sizes that spares most
// of the copies of growing.
constexpr std::size_t BytesPerWrittenNumber = OutputFieldWidth + 1;
constexpr std::size_t TextBytesPerNumber = 8;

// The ends of the cells' texts are 32-bit.
constexpr std::size_t MaxTexts = UINT32_MAX;
constexpr const char* TooLarge = "The output file is too large to display";

void Reserve(TTableRows& rows, std::size_t bytes)
{
    const std::size_t numbers = bytes / BytesPerWrittenNumber;
    rows.Values.reserve(rows.Values.size() + numbers);
    rows.Ends.reserve(rows.Ends.size() + numbers);
    rows.Texts.reserve(rows.Texts.size() + numbers * TextBytesPerNumber);
}

void AddCell(TTableRows& rows, double value)
{
    AppendGeneral4(rows.Texts, value);
    rows.Ends.push_back(static_cast<uint32_t>(rows.Texts.size()));
    rows.Values.push_back(value);
}

// The rows of a part of the file that reads whole, or nothing.
bool ReadPart(const std::string& fileName, uint64_t begin, uint64_t end, const TModelTables& tables,
              TTableRows& rows) noexcept
{
    try {
        TOutputFile file;
        OpenOutputPart(file, fileName, begin, end);
        Reserve(rows, end - begin);
        ReadTableRows(file, tables, rows);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Just past the first line feed from the middle of the file on, or nothing.
std::optional<uint64_t> CutAfterMiddle(const std::string& fileName, uint64_t& size)
{
    // Far longer than a record's line.
    constexpr qint64 Searched = 1 << 20;
    QFile file(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(file.size() / 2))
        return std::nullopt;
    size = static_cast<uint64_t>(file.size());
    const QByteArray after = file.read(Searched);
    const qsizetype lineFeed = after.indexOf('\n');
    if (lineFeed < 0)
        return std::nullopt;
    return static_cast<uint64_t>(file.size() / 2 + lineFeed + 1);
}

// False, with nothing appended, where the texts would be too many.
bool Append(TTableRows& rows, const TTableRows& more)
{
    if (rows.Texts.size() + more.Texts.size() > MaxTexts)
        return false;
    const auto start = static_cast<uint32_t>(rows.Texts.size());
    rows.Texts += more.Texts;
    rows.Ends.reserve(rows.Ends.size() + more.Ends.size());
    for (const uint32_t end : more.Ends)
        rows.Ends.push_back(start + end);
    rows.Values.insert(rows.Values.end(), more.Values.begin(), more.Values.end());
    return true;
}

}  // namespace

void ReadTableRows(TOutputFile& file, const TModelTables& tables, TTableRows& rows)
{
    std::vector<double> record(static_cast<std::size_t>(OutputColumnCount(tables.ModelDef)));
    while (ReadOutputValues(file, record)) {
        if (record.front() < tables.StartTime)
            continue;
        const std::size_t texts = rows.Texts.size();
        const std::size_t cells = rows.Ends.size();
        const std::size_t values = rows.Values.size();
        for (const double value : record)
            AddCell(rows, value);
        if (rows.Texts.size() > MaxTexts) {
            // Past the ends' range: the row goes, the rows before it stay.
            rows.Texts.resize(texts);
            rows.Ends.resize(cells);
            rows.Values.resize(values);
            throw Exception(TooLarge);
        }
    }
}

bool ReadTableRowsInTwo(const std::string& fileName, const TModelTables& tables, TTableRows& rows)
{
    // A cut just past a line feed splits no number, and a record that ends on the line before it
    // reads the same in the first part as in the whole; one that goes on past it fails there.
    uint64_t size = 0;
    const std::optional<uint64_t> cut = CutAfterMiddle(fileName, size);
    if (!cut)
        return false;

    const std::size_t texts = rows.Texts.size();
    const std::size_t cells = rows.Ends.size();
    const std::size_t values = rows.Values.size();
    TTableRows secondRows;
    bool secondRead = false;
    std::thread secondReader;
    try {
        secondReader = std::thread([&] { secondRead = ReadPart(fileName, *cut, size, tables, secondRows); });
    } catch (const std::system_error&) {
        return false;
    }
    const bool firstRead = ReadPart(fileName, 0, *cut, tables, rows);
    secondReader.join();
    if (firstRead && secondRead && Append(rows, secondRows))
        return true;
    rows.Texts.resize(texts);
    rows.Ends.resize(cells);
    rows.Values.resize(values);
    return false;
}

void ReadTableRowsOfFile(const std::string& fileName, const TModelTables& tables, TTableRows& rows)
{
    // For a smaller file a second thread costs more than it saves.
    constexpr qint64 SmallestFileReadInTwo = qint64{1} << 20;
    const QFileInfo info(QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size())));
    if (info.size() >= SmallestFileReadInTwo && ReadTableRowsInTwo(fileName, tables, rows))
        return;
    const TModelDef& def = tables.ModelDef;
    TOutputFile file;
    OpenOutputFile(file, tables, fileName, def.StateCount, tables.States, def.ProcessCount, tables.Processes, false);
    ReadTableRows(file, tables, rows);
    CloseOutputFile(file);
}
