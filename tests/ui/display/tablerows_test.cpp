// Reading an output file into the table's rows in two parts at once must give what reading it in
// one piece gives, or nothing at all.
#include "displayfixture.h"

#include "engine/core/numtext.h"
#include "ui/display/tablerows.h"

#include <QFile>

#include <bit>
#include <cmath>
#include <functional>

namespace {

// Values of every kind and magnitude, a different one in every cell.
double Varied(double time, int column)
{
    // The exponent runs from -15 to 15 with the column: column 1 is scaled by 1e-14, column 15 by
    // 1, column 30 by 1e15. With whole times and at most 76 columns, time * 76 + column is a
    // different integer in each cell, so a value put in the wrong place shows.
    const double x = std::sin(time * 76 + column) * std::pow(10.0, column % 31 - 15);
    return column % 7 == 0 ? 0.0 : x;
}

std::string Bytes(const std::string& fileName)
{
    // Opened without the Text flag, so the line ends the cases below alter come back exactly as
    // they are on disk.
    QFile file(QString::fromStdString(fileName));
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

void SetBytes(const std::string& fileName, const std::string& bytes)
{
    QFile file(QString::fromStdString(fileName));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The rows read in one piece, and the failure's message if it failed.
struct TOnePiece {
    TTableRows Rows;
    std::string Failure;
};

TOnePiece ReadInOnePiece(const std::string& fileName, const TModelTables& tables, const TTableRows& before)
{
    // Reading starts from a copy of `before`, since the reader appends. After a failure Rows may
    // hold part of the file, so it counts only when Failure is empty.
    TOnePiece read{before, {}};
    TOutputFile file;
    try {
        const TModelDef& def = tables.ModelDef;
        // The last argument is false to read; WriteOutput passes true to write.
        OpenOutputFile(file, tables, fileName, def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                       false);
        ReadTableRows(file, tables, read.Rows);
    } catch (const Exception& e) {
        read.Failure = e.Message();
    }
    return read;
}

bool SameRows(const TTableRows& a, const TTableRows& b)
{
    if (a.Texts != b.Texts || a.Ends != b.Ends || a.Values.size() != b.Values.size())
        return false;
    for (std::size_t k = 0; k < a.Values.size(); ++k) {
        // Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, which == would not do.
        if (std::bit_cast<uint64_t>(a.Values[k]) != std::bit_cast<uint64_t>(b.Values[k]))
            return false;
    }
    return true;
}

// Applies change to each record line (the header's two lines are left).
std::string EachRecordLine(const std::string& bytes, const std::function<std::string(const std::string&)>& change)
{
    // The bytes must end in CR LF: the last line end is what brings start to the size and stops
    // the loop.
    std::string out;
    std::size_t start = 0;
    for (int line = 0; start < bytes.size(); ++line) {
        const std::size_t end = bytes.find("\r\n", start);
        const std::string text = bytes.substr(start, end - start);
        out += line < 2 ? text : change(text);
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

}  // namespace

class TableRowsTest : public QObject {
    Q_OBJECT
private slots:
    // inTwo is whether the two-part reader should accept the file. False does not mean the file is
    // bad: kinds 4 and 8 read well in one piece and are only refused in two.
    void twoPartsReadAsOne_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("inTwo");
        QTest::newRow("as written") << 0 << true;
        QTest::newRow("records before the start time past the cut") << 1 << true;
        QTest::newRow("blank lines between records") << 2 << true;
        QTest::newRow("numbers past a record's end on its line") << 3 << true;
        QTest::newRow("a record on two lines across the cut") << 4 << false;
        QTest::newRow("a bad number in the first part") << 5 << false;
        QTest::newRow("a bad number in the last record") << 6 << false;
        QTest::newRow("cut short inside the last record") << 7 << false;
        QTest::newRow("carriage returns only") << 8 << false;
        QTest::newRow("the header only") << 9 << true;
        QTest::newRow("lone line feeds") << 10 << true;
    }

    void twoPartsReadAsOne()
    {
        QFETCH(int, kind);
        QFETCH(bool, inTwo);
        TDisplayFixture f;
        std::vector<double> times;
        // 41 records for times 0 to 40, or none for kind 9, which leaves the header alone.
        for (int t = 0; t < (kind == 9 ? 0 : 41); ++t)
            times.push_back(t);
        const std::string file = f.Output("run.out", times, Varied);
        std::string bytes = Bytes(file);
        switch (kind) {
        case 1:
            // Times 0 to 29 fall before the start, about three quarters of the records, so the
            // skipping goes on beyond the middle of the file.
            f.tables.StartTime = 30;
            break;
        case 2:
            bytes = EachRecordLine(bytes, [](const std::string& line) { return line + "\r\n \t\r\n"; });
            break;
        case 3:
            // The x is no number, yet the read must succeed, so whatever follows a record's last
            // number has to be passed over unread.
            bytes = EachRecordLine(bytes, [](const std::string& line) { return line + " 7 x"; });
            break;
        case 4:
            // A line end inside the record that holds the middle, the first one past it.
            bytes.insert(bytes.find(' ', bytes.size() / 2 + 1), "\r\n");
            break;
        case 5:
            // Searching backwards from a quarter of the size finds an exponent well inside the
            // first half; without its E the number cannot be read.
            bytes.replace(bytes.rfind("E", bytes.size() / 4), 1, "x");
            break;
        case 6:
            bytes.replace(bytes.rfind("E"), 1, "x");
            break;
        case 7:
            bytes.resize(bytes.size() - 100);
            break;
        case 8:
            std::erase(bytes, '\n');
            break;
        case 10:
            std::erase(bytes, '\r');
            break;
        }
        SetBytes(file, bytes);

        // Rows there before stay first; header rows have texts without numbers.
        TTableRows before;
        before.Texts = "123";
        // Three ends but one value, so the two lists differ in length before the first record is
        // added.
        before.Ends = {1, 2, 3};
        before.Values = {5};
        const TOnePiece one = ReadInOnePiece(file, f.tables, before);
        TTableRows rows = before;
        const bool readInTwo = ReadTableRowsInTwo(file, f.tables, rows);
        QCOMPARE(readInTwo, inTwo);
        // A refusal must leave the caller's rows untouched, even if one part had already been
        // read.
        QVERIFY(SameRows(rows, readInTwo ? one.Rows : before));
        // Only the bad numbers and the cut file, kinds 5 to 7, fail in one piece.
        QCOMPARE(one.Failure.empty(), kind < 5 || kind > 7);
        if (kind == 0)
            QCOMPARE(one.Rows.Values.size(), 1 + times.size() * 76);
    }
};

// The fixture casts the application instance to TApplication, so QTEST_MAIN, which makes a plain
// QApplication, would not do.
DISPLAY_TEST_MAIN(TableRowsTest)
#include "tablerows_test.moc"
