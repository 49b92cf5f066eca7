/*
 * Drives the model output window through its table and chart modes and checks what the user would
 * see. A test usually has the fixture write an output file from a function of time and column,
 * shows the display so that it reads the file, then selects series and calls BtnUpdateChartClick,
 * since drawing is a step of its own after reading. Results are read back from grid cells, series
 * points, the fit table, the caption and the messages the fixture's dialogs recorded. Three facts
 * recur: grid rows 0 to 2 are headers, so the first record kept is row 3; plotted series count
 * from 1 in the order of the list, which is alphabetical; and ReloadNeeded in the shared tables
 * decides whether a showing reads the file again.
 */
#include "displayfixture.h"
#include "ui/textfit.h"

#include "engine/core/numtext.h"
#include "engine/studies/fit.h"
#include "support/filetext.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <qcustomplot.h>

#include <algorithm>

namespace {

// Every column its own values: column c at time t holds c + t / 8.
double Plain(double time, int column) { return column + time / 8; }

// Grid column numbers, with Time in column 0. Five drivers fill columns 1 to 5, which is why the
// states begin at 6. The same numbers reach the functions that fill an output file, so a test can
// give one column its own values and leave the others to Plain.
constexpr int MinTemp = 1;   // first driver column
constexpr int SnowPack = 6;  // first state column
constexpr int SoilWater = 7;

// Records at whole days 0 to 10. Soil water is seen at days 2 and 6, and at 3.5 (between records)
// and 20 (after the run), which are left out; snow pack at days 2, 4, 6 and 8, one cell empty.
constexpr const char* ObservationText = "# field data\n"
                                        "Time,SW,Snow Pack\n"
                                        "6,8.0,7.1\n"
                                        "2,7.5,6.1\n"
                                        "3.5,1,2\n"
                                        "4,NA,6.4\n"
                                        "8,,6.9\n"
                                        "20,1,1\n";

// The text each fit statistic shows.
QString Shown(const std::optional<double>& value)
{
    // Uses the same four-digit format as the fit table, so that expected and shown texts can be
    // compared as strings. A statistic without a value becomes the fixed not-defined text and is
    // never dereferenced.
    return QString::fromStdString(value ? FormatGeneral(*value, 4) : std::string(NotDefinedText));
}

// The rows of the display's fit table, cell texts in column order.
QList<QStringList> FitRows(const TFmDisplayData& display)
{
    // Copies the texts out, so a result can be kept and compared after the display has changed its
    // table. It relies on the display having set an item in each cell, because QTableWidget
    // returns null for a cell without one.
    QList<QStringList> rows;
    for (int r = 0; r < display.TbFit->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < display.TbFit->columnCount(); ++c)
            row << display.TbFit->item(r, c)->text();
        rows << row;
    }
    return rows;
}

}  // namespace

// Qt Test calls each private slot as a test; a slot whose name ends in _data fills the rows for
// the slot of the same name, which then runs once per row. Each test builds its own fixture, so
// tables, files, answers and messages do not carry over from one test to the next. A failed
// QCOMPARE or QVERIFY returns from the function it stands in, which skips the rest of that test.
class DisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Checks the table at both levels: the grid's own cells, headers included, and the item model
    // that the view shows. StartTime is 1, so the record at time 0 is dropped and the five rows
    // are three header rows plus the records at 1 and 2.5.
    void tableHoldsHeadersAndFourDigitTexts()
    {
        TDisplayFixture f;
        f.tables.StartTime = 1;
        const std::string file = f.Output("run.out", {0, 1, 2.5}, [](double time, int column) {
            if (column == MinTemp)
                return 12345.678 + time;
            if (column == SnowPack)
                return -0.000123456;
            return Plain(time, column);
        });
        // Taken after the output file is written and before the display reads it, so that a
        // difference found below can only come from the reading.
        const TModelTables before = f.tables;
        f.tables.TableMode = true;
        // Called directly, which fills the table without opening a window.
        f.display->FormShow();

        TTextGrid* grid = f.display->SgModelOutput;
        QCOMPARE(grid->ColCount(), 76);
        QCOMPARE(grid->RowCount(), 5);
        QCOMPARE(f.display->windowTitle(), "Model Output - File: " + QString::fromStdString(file));
        // Some of the texts worked out: column 7 at time 1 is 7 + 1/8 = 7.125; column 75 at time
        // 2.5 is 75 + 0.3125 = 75.3125, cut to 75.31; MinTemp at time 1 is 12346.678, which in
        // four digits needs an exponent, 1.235E4; and -0.000123456 rounds to -0.0001235.
        const struct {
            int Col, Row;
            const char* Text;
        } cells[] = {
            {0, 0, "0"},          {75, 0, "75"},         {0, 1, "Time"},           {1, 1, "MinTemp"},
            {6, 1, "Snow Pack"},  {19, 1, "dSnow Packdt"}, {75, 1, "photosynthesis"}, {0, 2, "days"},
            {6, 2, "mm H2O eq."}, {0, 3, "1"},           {1, 3, "1.235E4"},        {6, 3, "-0.0001235"},
            {7, 3, "7.125"},      {0, 4, "2.5"},         {75, 4, "75.31"},
        };
        for (const auto& cell : cells)
            QCOMPARE(f.Cell(cell.Col, cell.Row), QString(cell.Text));
        // Reading went into copies: the model's own values are untouched.
        QVERIFY(f.tables.States == before.States);
        QVERIFY(f.tables.Drivers == before.Drivers);
        QVERIFY(f.tables.Processes == before.Processes);

        // The view: rows 0 and 1 head the columns, column 0 heads the rows, the units row scrolls.
        const QAbstractItemModel* view = grid->model();
        // The five grid rows lose two to the column header and the 76 columns lose one to the row
        // header. View row r is therefore grid row r + 2, and view column c is grid column c + 1:
        // index (1, 0) is grid cell (1, 3), MinTemp at time 1.
        QCOMPARE(view->rowCount(), 3);
        QCOMPARE(view->columnCount(), 75);
        QCOMPARE(view->headerData(0, Qt::Horizontal).toString(), QString("1\nMinTemp"));
        QCOMPARE(view->headerData(0, Qt::Vertical).toString(), QString("days"));
        QCOMPARE(view->headerData(2, Qt::Vertical).toString(), QString("2.5"));
        QCOMPARE(view->data(view->index(0, 0)).toString(), QString("C"));
        QCOMPARE(view->data(view->index(1, 0)).toString(), QString("1.235E4"));
        QVERIFY(!(view->flags(view->index(1, 0)) & Qt::ItemIsEditable));
    }

    // Fills the table with long four-digit texts and lets textfit collect every cell or header
    // that does not fit. The window has to be on screen first, because column widths are only
    // meaningful once the view is laid out with its real font.
    void everyFourDigitTextFitsItsColumn()
    {
        TDisplayFixture f;
        const std::vector<double> values{-5.817e-5, -0.0001235, -1.235e-300, -1.235e300, -12345678, 0.5};
        f.Output("run.out", {0, 1, 2, 3, 4, 5}, [&values](double time, int column) {
            // Column plus time, modulo the six values, moves each column on by one value per
            // record, so over six records every column holds every value once. MinTemp (column 1)
            // at time 0 takes values[1], -0.0001235, and column 2 takes values[2], -1.235E-300, as
            // checked below.
            return values[static_cast<std::size_t>(column + static_cast<int>(time)) % values.size()];
        });
        f.tables.TableMode = true;
        f.display->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.display.get()));
        TTextGrid* grid = f.display->SgModelOutput;
        QCOMPARE(f.Cell(MinTemp, 3), QString("-0.0001235"));
        QCOMPARE(f.Cell(MinTemp + 1, 3), QString("-1.235E-300"));
        // Gathers every misfit before the one check at the end, so that a failure lists all
        // clipped texts, one per line, and not just the first.
        QStringList clipped;
        textfit::CheckTableCells(grid, clipped);
        textfit::CheckHeader(grid->horizontalHeader(), clipped);
        textfit::CheckHeader(grid->verticalHeader(), clipped);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        // The user can still widen a column.
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    }

    // With StartTime 5 and records up to time 3, no record is kept. The grid must then hold just
    // its three header rows, and a chart update must cope with having no data rows.
    void recordsBeforeStartTimeLeaveOnlyTheHeaders()
    {
        TDisplayFixture f;
        f.tables.StartTime = 5;
        f.Output("early.out", {0, 1, 2, 3}, Plain);
        f.display->FormShow();
        QCOMPARE(f.display->SgModelOutput->RowCount(), 3);
        QCOMPARE(f.Cell(0, 2), QString("days"));

        // Series are made active but stay empty, without a message.
        f.Select({"Soil Water", "MinTemp"});
        f.display->BtnUpdateChartClick();
        QVERIFY(f.dialogs.Messages.empty());
        QVERIFY(f.display->Series[1]->visible());
        QVERIFY(f.display->Series[2]->visible());
        QVERIFY(f.display->Series[1]->data()->isEmpty());
        QVERIFY(!f.display->Series[3]->visible());
    }

    // The message appears once, and the grid is still shown with its three header rows, so a
    // failed reading does not leave the window without a table.
    void missingFileIsReportedAndLeavesTheHeaders()
    {
        TDisplayFixture f;
        f.tables.DisplayFile = f.dir.File("none.out");
        f.tables.TableMode = true;
        f.display->show();
        QCOMPARE(f.MessageTexts(), QStringList{"File not found"});
        QCOMPARE(f.display->SgModelOutput->RowCount(), 3);
        QVERIFY(f.display->SgModelOutput->isVisibleTo(f.display.get()));
    }

    // Two sound records are followed by one that cannot be parsed. The rows read up to then stay:
    // three headers plus times 0 and 1 make five grid rows, or three in the view, whose header
    // takes two of them.
    void unreadableRecordKeepsTheRowsBeforeIt()
    {
        TDisplayFixture f;
        const std::string file = f.Output("broken.out", {0, 1}, Plain);
        {
            // The extra block closes the file at its end, so the appended record is on disk before
            // the display reads it.
            QFile out(QString::fromStdString(file));
            QVERIFY(out.open(QIODevice::Append));
            out.write("                   2 not-a-number\r\n");
        }
        f.tables.TableMode = true;
        f.display->show();
        QCOMPARE(f.MessageTexts(), QStringList{"Invalid numeric input"});
        QCOMPARE(f.display->SgModelOutput->RowCount(), 5);
        QCOMPARE(f.display->SgModelOutput->model()->rowCount(), 3);
        QCOMPARE(f.Cell(0, 4), QString("1"));

        // The file was closed: it can be read again once it is sound.
        WriteOutput(f.tables, file, {0}, Plain);
        // Hiding does not clear ReloadNeeded, so the second showing reads the repaired file: three
        // header rows plus one record.
        f.display->hide();
        f.display->show();
        QCOMPARE(f.display->SgModelOutput->RowCount(), 4);
    }

    // Each row ends the same large file differently: with nothing, with a record that is not
    // numeric, or with one of 3 numbers where 76 are needed. The messages column holds what the
    // user must be told, an empty list meaning no message at all.
    void largeFileFillsTheTableAsASmallOne_data()
    {
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("sound") << QByteArray() << QStringList();
        QTest::newRow("a bad last record") << QByteArray("               800.5 not-a-number\r\n")
                                           << QStringList{"Invalid numeric input"};
        QTest::newRow("cut short") << QByteArray("               800.5 1 2\r\n")
                                   << QStringList{"Incomplete last record: 3 of 76 numbers"};
    }

    // A file read on two threads at once gives the rows and the message that reading it in one
    // piece gives.
    void largeFileFillsTheTableAsASmallOne()
    {
        QFETCH(QByteArray, appended);
        QFETCH(QStringList, messages);
        TDisplayFixture f;
        constexpr int Records = 800;
        std::vector<double> days(Records);
        for (int d = 0; d < Records; ++d)
            days[static_cast<std::size_t>(d)] = d;
        const std::string file = f.Output("large.out", days, Plain);
        {
            QFile out(QString::fromStdString(file));
            QVERIFY(out.open(QIODevice::Append));
            out.write(appended);
            // Over 1 MiB from 800 records means more than 1310 bytes a record on average. The
            // check makes the test fail, and not quietly turn into a small-file case, should the
            // written format ever become shorter.
            QVERIFY(out.size() > 1 << 20);
        }
        f.tables.TableMode = true;
        f.display->show();
        QCOMPARE(f.MessageTexts(), messages);
        // The same count holds for all three endings, because neither the bad nor the short last
        // record may add a row.
        QCOMPARE(f.display->SgModelOutput->RowCount(), 3 + Records);
        // Looks at the first, a middle and the last record, rows 3, 403 and 802, so that rows from
        // both ends and from the middle are known to be in their place. Row 403 is day 400, and
        // its column 40 holds 40 + 400/8 = 90. Both the text and the number behind it are
        // compared, since Value keeps more digits than the cell shows.
        for (const int row : {3, 3 + Records / 2, 2 + Records}) {
            for (const int col : {0, 1, 40, 75}) {
                const double value = col == 0 ? row - 3 : Plain(row - 3, col);
                QCOMPARE(f.Cell(col, row), QString::fromStdString(FormatGeneral4(value)));
                QCOMPARE(f.display->Value(col, row), value);
            }
        }
    }

    // Follows ReloadNeeded through the ways of leaving the window. Showing, hiding and the close
    // box leave it as it was; the Close Display button, Escape and the menu item clear it. Once it
    // is cleared, a later showing keeps the old table until something marks the display again.
    void reloadMarkIsClearedOnlyByCloseDisplay()
    {
        TDisplayFixture f;
        QVERIFY(f.tables.ReloadNeeded);
        const std::string file = f.Output("run.out", {0, 1}, Plain);
        f.tables.TableMode = true;
        f.display->show();
        // Row 4 is the record at time 1, so MinTemp is 1 + 1/8 = 1.125. The rewritten file holds 9
        // everywhere, which makes it plain below which reading the table comes from.
        QCOMPARE(f.Cell(1, 4), QString("1.125"));
        QVERIFY(f.tables.ReloadNeeded);

        f.display->BtnCloseDisplayClick();
        QVERIFY(!f.tables.ReloadNeeded);
        QVERIFY(!f.display->isVisible());

        // Not marked: the next showing keeps the table although the file changed.
        WriteOutput(f.tables, file, {0, 1}, [](double, int) { return 9.0; });
        f.display->show();
        QCOMPARE(f.Cell(1, 4), QString("1.125"));
        f.display->hide();

        // Marked by the main window: read afresh; the close box keeps the mark.
        f.tables.ReloadNeeded = true;
        f.display->show();
        QCOMPARE(f.Cell(1, 4), QString("9"));
        f.display->close();
        QVERIFY(!f.display->isVisible());
        QVERIFY(f.tables.ReloadNeeded);

        // Escape and Window, Close are Close Display.
        f.display->show();
        QTest::keyClick(f.display.get(), Qt::Key_Escape);
        QVERIFY(!f.display->isVisible());
        QVERIFY(!f.tables.ReloadNeeded);
        f.tables.ReloadNeeded = true;
        f.display->show();
        f.display->MICloseDisplay->trigger();
        QVERIFY(!f.display->isVisible());
        QVERIFY(!f.tables.ReloadNeeded);
    }

    // Switches one display from table mode to chart mode, so the second half also shows that the
    // first mode's arrangement is undone.
    void modesArrangeTheWindow()
    {
        TDisplayFixture f;
        f.Output("run.out", {0}, Plain);
        TFmDisplayData& d = *f.display;
        // isVisibleTo tells whether a widget would be visible if the display were, so the
        // arrangement can be checked after FormShow alone, with no window open. A control the user
        // can work with must be enabled as well.
        const auto shown = [&d](QWidget* w) { return w->isVisibleTo(&d) && w->isEnabled(); };

        f.tables.TableMode = true;
        d.FormShow();
        QVERIFY(shown(d.SgModelOutput));
        QVERIFY(!d.ChOutput->isVisibleTo(&d));
        QVERIFY(!d.MIChart->menuAction()->isVisible());
        QCOMPARE(d.PnBottom->height(), 40);
        QVERIFY(!d.LbxSeries->isVisibleTo(&d));
        QVERIFY(!d.LbDirections->isVisibleTo(&d));
        QVERIFY(!d.RgValueType->isVisibleTo(&d));
        QVERIFY(!d.BtnUpdateChart->isEnabled());
        QVERIFY(!d.BtnClearSeries->isVisibleTo(&d));
        QVERIFY(shown(d.BtnCloseDisplay));
        QCOMPARE(d.BtnCloseDisplay->y(), 5);
        QVERIFY(d.MINewFile->isVisible() && d.MICloseDisplay->isVisible());

        f.tables.TableMode = false;
        d.FormShow();
        QVERIFY(!d.SgModelOutput->isVisibleTo(&d));
        QVERIFY(shown(d.ChOutput));
        QVERIFY(d.MIChart->menuAction()->isVisible() && d.MIChart->isEnabled());
        QCOMPARE(d.PnBottom->height(), 210);
        QVERIFY(shown(d.LbxSeries));
        QVERIFY(d.LbDirections->isVisibleTo(&d));
        QVERIFY(shown(d.RgValueType));
        QVERIFY(shown(d.BtnUpdateChart));
        QVERIFY(shown(d.BtnClearSeries));
        QCOMPARE(d.BtnCloseDisplay->y(), 164);
    }

    // The list offers all 76 columns, Time included, since Time can be plotted like the others.
    void seriesListIsSortedWithoutRegardToCase()
    {
        TDisplayFixture f;
        QStringList items;
        for (int i = 0; i < f.display->LbxSeries->count(); ++i)
            items << f.display->LbxSeries->item(i)->text();
        QCOMPARE(items.size(), 76);
        QVERIFY(items.contains("Time") && items.contains("ground water") && items.contains("dSnow Packdt"));
        const auto caseless = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
        QVERIFY(std::is_sorted(items.begin(), items.end(), caseless));
        // This pair tells the two orders apart: by character code the capital H comes before the
        // small g, so a case-sensitive sort would put Humus first.
        QVERIFY(items.indexOf("ground water") < items.indexOf("Humus"));
        QCOMPARE(f.display->XSeries, std::string("Time"));
        QCOMPARE(f.display->ChartTitle->text(), QString("Water"));
    }

    // A plain click must add to or take from the selection without clearing the other items, so no
    // modifier key is sent. Clicks on rows 0, 3 and 0 again leave only row 3 selected.
    void eachClickTogglesOneItem()
    {
        TDisplayFixture f;
        f.Output("run.out", {0}, Plain);
        f.ShowChart();
        QVERIFY(QTest::qWaitForWindowExposed(f.display.get()));
        TListBox* list = f.display->LbxSeries;
        const auto click = [list](int row) {
            // Mouse events go to the viewport, in whose coordinates visualItemRect gives the
            // item's place. That place is known only after layout, hence the wait for the exposed
            // window above.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        };
        click(0);
        click(3);
        QCOMPARE(list->selectedItems().size(), 2);
        click(0);
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(list->item(3)->isSelected());

        f.display->BtnClearSeriesClick();
        QVERIFY(list->selectedItems().isEmpty());
    }

    // The number a is the list's width in columns of 150 pixels. The display's list and the
    // chooser's list step up at different widths: 3.56 gives 534 pixels, which is 3 columns in the
    // display but 4 in the chooser, while 3.7, or 555 pixels, gives 4 in both. At 2.5 and 4.5
    // rounding halves upwards would give 3 and 5, where 2 and 4 are expected.
    void fitListColumns_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<int>("display");
        QTest::addColumn<int>("chooser");
        QTest::newRow("3.3") << 3.3 << 3 << 3;
        QTest::newRow("3.56") << 3.56 << 3 << 4;
        QTest::newRow("3.7") << 3.7 << 4 << 4;
        QTest::newRow("2.5 halves to even") << 2.5 << 2 << 2;
        QTest::newRow("4.5") << 4.5 << 4 << 4;
        QTest::newRow("6") << 6.0 << 6 << 6;
        QTest::newRow("below one column") << 0.6 << 1 << 1;
    }
    void fitListColumns()
    {
        QFETCH(double, a);
        QFETCH(int, display);
        QFETCH(int, chooser);
        TDisplayFixture f;
        // The panel to the right takes its share of the window, so its width is added to leave a *
        // 150 pixels for the list. Rounding before the cast keeps a product such as 3.56 * 150
        // from losing a pixel when it falls just below a whole number.
        f.display->resize(static_cast<int>(std::lround(a * 150)) + f.display->PnBottomRight->width(), 600);
        f.display->FitListColumns(f.display->LbxSeries);
        QCOMPARE(f.display->LbxSeries->Columns(), display);
        f.series->resize(static_cast<int>(std::lround(a * 150)), 300);
        f.display->FitListColumns(f.series->LbxChooseSeries);
        QCOMPARE(f.series->LbxChooseSeries->Columns(), chooser);
    }

    // The type is the index in RgValueType: 0 draws the values as they are, 1 divides each by the
    // series' first value, 2 subtracts the first value. Soil Water 40, 30, 20 thus becomes 1,
    // 0.75, 0.5 or 0, -10, -20.
    void valueTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<std::vector<double>>("minTemp");
        QTest::addColumn<std::vector<double>>("soilWater");
        // MinTemp 2.46913, 4.93826, 7.40739, shown as 2.469, 4.938, 7.407 in the table, is drawn with
        // every digit; Soil Water falls 40, 30, 20.
        QTest::newRow("actual") << 0 << std::vector<double>{2.46913, 4.93826, 7.40739} << std::vector<double>{40, 30, 20};
        QTest::newRow("relative") << 1 << std::vector<double>{1, 4.93826 / 2.46913, 7.40739 / 2.46913}
                                  << std::vector<double>{1, 0.75, 0.5};
        QTest::newRow("cumulative") << 2 << std::vector<double>{0, 4.93826 - 2.46913, 7.40739 - 2.46913}
                                    << std::vector<double>{0, -10, -20};
    }
    void valueTypes()
    {
        QFETCH(int, type);
        QFETCH(std::vector<double>, minTemp);
        QFETCH(std::vector<double>, soilWater);
        TDisplayFixture f;
        f.Output("run.out", {0, 1, 2}, [](double time, int column) {
            if (column == MinTemp)
                return 2.46913 * (time + 1);
            if (column == SoilWater)
                return 40 - 10 * time;
            return Plain(time, column);
        });
        f.ShowChart();
        f.Select({"Soil Water", "MinTemp"});
        f.display->RgValueType->SetItemIndex(type);
        f.display->BtnUpdateChartClick();
        QVERIFY(f.dialogs.Messages.empty());
        QCOMPARE(f.Cell(MinTemp, 4), QString("4.938"));

        // Alphabetical: MinTemp is series 1.
        QCOMPARE(f.display->Series[1]->name(), QString("MinTemp"));
        QCOMPARE(f.display->Series[2]->name(), QString("Soil Water"));
        // A failed QCOMPARE returns from this lambda only, so series 2 is still checked when
        // series 1 is wrong. The times are 0, 1 and 2, which is why the index p serves as the
        // expected x value.
        const auto expect = [&f](int j, const std::vector<double>& values) {
            const auto points = f.Points(j);
            QCOMPARE(points.size(), values.size());
            for (std::size_t p = 0; p < values.size(); ++p) {
                QCOMPARE(points[p].first, static_cast<double>(p));
                QCOMPARE(points[p].second, values[p]);
            }
        };
        expect(1, minTemp);
        expect(2, soilWater);
    }

    // Four digits cannot tell days 36516 to 36524 apart, so a chart drawn from the cell texts
    // would put all nine points at one x. The points must come from the full numbers: x keeps each
    // day, and y runs from 516 to 524.
    void daysPastTheTableDigitsKeepTheirOwnPlace()
    {
        TDisplayFixture f;
        // A hundred-year run's last days: nine days share the table's text 3.652E4.
        std::vector<double> times;
        for (double day = 36516; day <= 36524; ++day)
            times.push_back(day);
        f.Output("run.out", times, [](double time, int column) { return column == MinTemp ? time - 36000 : 1.0; });
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.Cell(0, 3), QString("3.652E4"));
        QCOMPARE(f.Cell(0, 11), QString("3.652E4"));
        const auto points = f.Points(1);
        QCOMPARE(points.size(), times.size());
        for (std::size_t p = 0; p < times.size(); ++p)
            QCOMPARE(points[p], std::make_pair(times[p], times[p] - 36000));
    }

    // Selects two series more than the chart takes. The surplus is refused with one message per
    // series, hence two, while the first ten in list order are plotted as usual.
    void twelveSeriesPlotTheFirstTen()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 1}, Plain);
        f.ShowChart();
        TListBox* list = f.display->LbxSeries;
        // Every sixth item, so that the ten plotted are not simply the list's first ones.
        QStringList chosen;
        // Reaches item 66 of the 76 in the list. The items are picked from top to bottom, so
        // chosen is already in the order in which the series are expected.
        for (int i = 0; i < 12; ++i) {
            list->item(i * 6)->setSelected(true);
            chosen << list->item(i * 6)->text();
        }
        f.display->BtnUpdateChartClick();

        QCOMPARE(f.dialogs.Messages.size(), std::size_t(2));
        for (const auto& message : f.dialogs.Messages) {
            QCOMPARE(message.Text, QString("Cannot display series. Maximum is 10 series."));
            QCOMPARE(message.Type, TMsgDlgType::Error);
            QCOMPARE(message.Buttons, TMsgDlgButtons(TMsgDlgBtn::OK));
        }
        QCOMPARE(f.display->YSeriesCount, 10);
        for (int j = 1; j <= 10; ++j) {
            // YSeries and Series count from 1 and chosen from 0, hence the shift by one.
            QCOMPARE(QString::fromStdString(f.display->YSeries[j]), chosen[j - 1]);
            QCOMPARE(f.display->Series[j]->name(), chosen[j - 1]);
            QVERIFY(f.display->Series[j]->visible());
            QCOMPARE(f.Points(j).size(), std::size_t(2));
            QVERIFY(f.display->ChOutput->legend->hasItemWithPlottable(f.display->Series[j]));
        }
    }

    // The lower end of the dependent axis is 0 when all values are positive, so 2 to 5 is drawn
    // over 0 to 5, and the smallest value when some are negative, so -3 to 4 stays -3 to 4.
    void updateResetsBothAxes_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("axisMin");
        QTest::newRow("positive values include 0") << 2.0 << 5.0 << 0.0;
        QTest::newRow("negative values") << -3.0 << 4.0 << -3.0;
    }
    void updateResetsBothAxes()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, axisMin);
        TDisplayFixture f;
        // MinTemp runs low, high, low and so sets the extremes; CO2 stays at their mean, 3.5 in
        // the first row, and must not narrow the range.
        f.Output("run.out", {10, 11, 12}, [low, high](double time, int column) {
            if (column == MinTemp)
                return time == 11 ? high : low;
            return (low + high) / 2;
        });
        f.ShowChart();
        f.Select({"MinTemp", "CO2"});
        f.display->BtnUpdateChartClick();
        // Sets ranges far from the data, so that the update has something to undo. The check that
        // the axis starts at 100 proves the setting took hold; without it the test could pass with
        // SetAxisScale doing nothing.
        f.display->SetAxisScale(TChartAxis::Left, false, 100, 200, 0);
        f.display->SetAxisScale(TChartAxis::Bottom, false, -5, 50, 5);
        QCOMPARE(f.display->ChOutput->yAxis->range().lower, 100.0);

        f.display->BtnUpdateChartClick();
        // The two axes are reset in different ways: the dependent one gets a fixed range computed
        // from the data, the independent one goes back to automatic and spans the records, 10 to
        // 12.
        const TAxisSettings y = f.display->AxisSettings(TChartAxis::Left);
        QCOMPARE(y.Minimum, axisMin);
        QCOMPARE(y.Maximum, high);
        QVERIFY(!y.Automatic);
        const TAxisSettings x = f.display->AxisSettings(TChartAxis::Bottom);
        QVERIFY(x.Automatic);
        QCOMPARE(x.Minimum, 10.0);
        QCOMPARE(x.Maximum, 12.0);
    }

    // A range given as 8 to 3 becomes 3 to 8. Equal ends are spread to both sides, so 4 to 4 ends
    // up starting below 4 and ending above it, and the axis never has zero width.
    void fixedRangePutsAReversedPairInOrder()
    {
        TDisplayFixture f;
        f.display->SetAxisScale(TChartAxis::Left, false, 8, 3, 0);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, 3.0);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, 8.0);
        f.display->SetAxisScale(TChartAxis::Left, false, 4, 4, 0);
        QVERIFY(f.display->AxisSettings(TChartAxis::Left).Minimum < 4);
        QVERIFY(f.display->AxisSettings(TChartAxis::Left).Maximum > 4);
    }

    // A range starting at -1 makes the switch throw and leaves the axis linear. A start of exactly
    // 0 is accepted, so the limit is a negative minimum and not a non-positive one.
    void logarithmicAxisRefusesNegativeRange()
    {
        TDisplayFixture f;
        f.display->SetAxisScale(TChartAxis::Left, false, -1, 10, 0);
        QVERIFY_THROWS_EXCEPTION(Exception, f.display->SetAxisLog(TChartAxis::Left, true));
        QVERIFY(!f.display->AxisSettings(TChartAxis::Left).Logarithmic);
        f.display->SetAxisScale(TChartAxis::Left, false, 0, 10, 0);
        f.display->SetAxisLog(TChartAxis::Left, true);
        QVERIFY(f.display->AxisSettings(TChartAxis::Left).Logarithmic);
        f.display->SetAxisLog(TChartAxis::Left, false);
        QVERIFY(!f.display->AxisSettings(TChartAxis::Left).Logarithmic);
    }

    // Draws MinTemp, which here equals the time, against Soil Water. The records give x values 40,
    // 30, 20 with y values 0, 1, 2; the points are expected by ascending x, each y still with its
    // own x. The axis label and the automatic range, from 20, follow the chosen series.
    void independentSeriesNeedNotBeTime()
    {
        TDisplayFixture f;
        // Soil Water falls with time, so its points come in the reverse order of the records.
        f.Output("run.out", {0, 1, 2}, [](double time, int column) {
            if (column == SoilWater)
                return 40 - 10 * time;
            if (column == MinTemp)
                return time;
            return Plain(time, column);
        });
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->SetXSeries("Soil Water");
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.display->ChOutput->xAxis->label(), QString("Soil Water"));
        const std::vector<std::pair<double, double>> expected{{20, 2}, {30, 1}, {40, 0}};
        QCOMPARE(f.Points(1), expected);
        QCOMPARE(f.display->AxisSettings(TChartAxis::Bottom).Minimum, 20.0);
    }

    // Gives a process the name of a state, so that Soil Water occurs twice: in state column 7 and
    // in column 48. The later one wins, which is 1 for Time, 5 drivers, 13 states and the 29
    // processes before number 30. An unknown name gives -1, which cannot be mistaken for Time in
    // column 0.
    void findColumnTakesTheLastMatch()
    {
        TDisplayFixture f([](TModelTables& tables) { tables.Processes[30].Name = "Soil Water"; });
        QCOMPARE(f.Column("Soil Water"), 1 + 5 + 13 + 29);
        QCOMPARE(f.Column("Time"), 0);
        QCOMPARE(f.Column("MinTemp"), 1);
        QCOMPARE(f.Column("No such series"), -1);
    }

    // Reading a file and drawing the chart are separate. After the new run the table has six rows,
    // three headers and three records, while the chart keeps its two old points at height 1 until
    // Update Chart replaces them with three at height 2.
    void newRunKeepsTheOldCurvesUntilUpdate()
    {
        TDisplayFixture f;
        const std::string file = f.Output("run.out", {0, 1}, [](double, int) { return 1.0; });
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->BtnUpdateChartClick();
        f.display->BtnCloseDisplayClick();

        // A new run rewrites the file and marks the display.
        WriteOutput(f.tables, file, {0, 1, 2}, [](double, int) { return 2.0; });
        // Close Display cleared the mark above, so without this line the next showing would keep
        // the old table.
        f.tables.ReloadNeeded = true;
        f.tables.TableMode = true;
        f.display->show();
        QCOMPARE(f.display->SgModelOutput->RowCount(), 6);
        QCOMPARE(f.Cell(1, 3), QString("2"));
        f.display->hide();

        f.ShowChart();
        const std::vector<std::pair<double, double>> old{{0, 1}, {1, 1}};
        QCOMPARE(f.Points(1), old);
        f.display->BtnUpdateChartClick();
        const std::vector<std::pair<double, double>> fresh{{0, 2}, {1, 2}, {2, 2}};
        QCOMPARE(f.Points(1), fresh);
    }

    // Snow Pack starts at 0, so change relative to its first value is undefined. Of the three
    // series in order, MinTemp is drawn in full, Snow Pack stops the update, and Soil Water after
    // it stays empty although it has been made visible. The user gets one message, not one for
    // each series left undrawn.
    void relativeChangeFromZeroStopsTheUpdate()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 1, 2}, [](double time, int column) {
            if (column == SnowPack)
                return time;  // starts at 0
            return Plain(time, column);
        });
        f.ShowChart();
        f.Select({"MinTemp", "Snow Pack", "Soil Water"});
        f.display->RgValueType->SetItemIndex(1);
        f.display->BtnUpdateChartClick();

        QCOMPARE(f.dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(f.dialogs.Messages[0].Text, QString("Cannot update chart. Invalid series."));
        QCOMPARE(f.dialogs.Messages[0].Type, TMsgDlgType::Information);
        QCOMPARE(f.Points(1).size(), std::size_t(3));
        QVERIFY(f.Points(2).empty());
        QVERIFY(f.Points(3).empty());
        QVERIFY(f.display->Series[3]->visible());
        // Only the series drawn enter the legend, each under its own name.
        QCOMPARE(f.display->ChOutput->legend->itemCount(), 1);
        QVERIFY(f.display->ChOutput->legend->hasItemWithPlottable(f.display->Series[1]));
        QCOMPARE(f.display->Series[1]->name(), QString("MinTemp"));
        // The axes are reset all the same, over what was plotted.
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Minimum, 0.0);
        // MinTemp over its first value ends at (1 + 2/8) / 1 = 1.25, the largest value plotted,
        // and the lower end is 0 because all the values are positive.
        QCOMPARE(f.display->AxisSettings(TChartAxis::Left).Maximum, f.Points(1).back().second);
        QVERIFY(f.display->AxisSettings(TChartAxis::Bottom).Automatic);
    }

    // The first two values are equal, so their ratio is 1. The third is 1e300 / 1e-300 = 1e600,
    // far past the largest double, about 1.8e308. The update stops there, and the two points
    // already added remain under the series' own name.
    void pointsBeforeAFailureStay()
    {
        TDisplayFixture f;
        // Relative to a tiny first value the third record overflows.
        f.Output("run.out", {0, 1, 2, 3}, [](double time, int column) {
            if (column == MinTemp)
                return time < 2 ? 1e-300 : 1e300;
            return Plain(time, column);
        });
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->RgValueType->SetItemIndex(1);
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.MessageTexts(), QStringList{"Cannot update chart. Invalid series."});
        const std::vector<std::pair<double, double>> kept{{0, 1}, {1, 1}};
        QCOMPARE(f.Points(1), kept);
        QCOMPARE(f.display->Series[1]->name(), QString("MinTemp"));
    }

    // A name that matches no column is reported in the same way as a series that cannot be drawn,
    // and no points are added.
    void unknownIndependentSeriesIsAnInvalidSeries()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 1}, Plain);
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->SetXSeries("Nothing");
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.MessageTexts(), QStringList{"Cannot update chart. Invalid series."});
        QVERIFY(f.Points(1).empty());
    }

    // New File asks the main window for a file, then reads and redraws in one step, so no click on
    // Update Chart is needed here. The selected series, CO2, stays selected throughout. The files
    // hold 1, 2 and 3 everywhere, and each writing has another number of records, so every check
    // shows which one was read.
    void newFileReloadsAndUpdates()
    {
        TDisplayFixture f;
        const std::string first = f.Output("first.out", {0}, [](double, int) { return 1.0; });
        const std::string second = f.dir.File("second.out");
        WriteOutput(f.tables, second, {0, 1}, [](double, int) { return 2.0; });
        f.ShowChart();
        f.Select({"CO2"});
        f.display->BtnUpdateChartClick();
        f.display->BtnCloseDisplayClick();
        f.ShowChart();

        // The main window's From File: a chosen file becomes the one shown.
        f.ViewOutFile = [&f, &second] {
            f.tables.DisplayFile = second;
            f.tables.ReloadNeeded = true;
        };
        f.display->MINewFile->trigger();
        QCOMPARE(f.display->windowTitle(), "Model Output - File: " + QString::fromStdString(second));
        QCOMPARE(f.Points(1).size(), std::size_t(2));
        QCOMPARE(f.Points(1).front().second, 2.0);

        // A cancelled choice reads the current file again all the same.
        WriteOutput(f.tables, second, {0, 1, 2}, [](double, int) { return 3.0; });
        // An empty function is what a cancelled choice amounts to: neither name nor mark changes.
        // The three points at height 3 can then only come from reading the file again.
        f.ViewOutFile = [] {};
        f.display->MINewFileClick();
        QCOMPARE(f.Points(1).size(), std::size_t(3));
        QCOMPARE(f.Points(1).front().second, 3.0);
        QCOMPARE(QString::fromStdString(f.tables.DisplayFile), QString::fromStdString(second));
        QVERIFY(first != second);
    }

    // The four menu items share two dialogs, the series chooser and the scale dialog, and IsXAxis
    // tells the dialog which axis it is working on.
    void defineAndScaleItemsUpdateThenOpenTheirDialog_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("isX");
        QTest::addColumn<bool>("chooser");
        QTest::newRow("X define") << "MIDefineX" << true << true;
        QTest::newRow("Y define") << "MIDefineY" << false << true;
        QTest::newRow("X scale") << "MIScaleX" << true << false;
        QTest::newRow("Y scale") << "MIScaleY" << false << false;
    }
    void defineAndScaleItemsUpdateThenOpenTheirDialog()
    {
        QFETCH(QString, item);
        QFETCH(bool, isX);
        QFETCH(bool, chooser);
        TDisplayFixture f;
        f.Output("run.out", {0, 1}, Plain);
        f.ShowChart();
        f.Select({"MinTemp", "CO2"});
        bool updatedFirst = false;
        // Runs at the moment the dialog would open, so it sees whether the chart was already
        // updated. Both selected series must be in place, the second with its two points; a check
        // made after the trigger could not tell the order of the two steps.
        f.dialogs.OnShowModal = [&f, &updatedFirst](QDialog&) {
            updatedFirst = f.display->YSeriesCount == 2 && f.Points(2).size() == 2;
            return TModalResult::Cancel;
        };
        f.display->findChild<QAction*>(item)->trigger();
        QCOMPARE(f.dialogs.ShownModally.size(), std::size_t(1));
        // The casts bring the two dialog classes to one pointer type, which the conditional
        // expression needs.
        QDialog* expected = chooser ? static_cast<QDialog*>(f.series) : static_cast<QDialog*>(f.scale);
        QCOMPARE(f.dialogs.ShownModally[0], expected);
        QCOMPARE(f.display->IsXAxis, isX);
        QVERIFY(updatedFirst);
    }

    // The ampersands mark the access keys, so changing one changes the keyboard use of the window.
    // The update button is the default one, which Enter presses, and the value type starts at
    // index 0, actual values.
    void menuCaptions()
    {
        TDisplayFixture f;
        const struct {
            QAction* Item;
            const char* Caption;
        } items[] = {
            {f.display->MINewFile, "&New File"}, {f.display->MICloseDisplay, "&Close"},
            {f.display->MIDefineX, "&Define"},   {f.display->MIScaleY, "&Scale"},
            {f.display->MIUpdateChart, "&Update"}, {f.display->MIPrintChart, "&Print"},
        };
        for (const auto& item : items)
            QCOMPARE(item.Item->text(), QString(item.Caption));
        QCOMPARE(f.display->MIChart->title(), QString("&Chart"));
        QCOMPARE(f.display->BtnUpdateChart->text(), QString("&Update Chart"));
        QVERIFY(f.display->BtnUpdateChart->isDefault());
        QCOMPARE(f.display->LbDirections->text(), QString(" Select a maximum of 10 series to plot."));
        QCOMPARE(f.display->RgValueType->ItemIndex(), 0);
    }

    void printWithoutPrinterOffersAPdf()
    {
        // With a default printer the chart would go to that printer and the question about a PDF
        // file would not come up, so the test is skipped there.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        TDisplayFixture f;
        f.Output("run.out", {0, 1, 2}, Plain);
        f.ShowChart();
        f.Select({"MinTemp"});
        f.display->BtnUpdateChartClick();
        const QString pdf = QString::fromStdString(f.dir.File("chart.pdf"));
        // Queued before the trigger, because the file dialog is answered from this list while the
        // menu action is still running.
        f.dialogs.FileAnswers.push_back(pdf);
        f.display->MIPrintChart->trigger();

        QCOMPARE(f.dialogs.Messages.size(), std::size_t(2));
        QCOMPARE(f.dialogs.Messages[0].Text, QString("Print chart to the default printer?"));
        QCOMPARE(f.dialogs.Messages[0].Type, TMsgDlgType::Information);
        QCOMPARE(f.dialogs.Messages[0].Buttons, TMsgDlgBtn::OK | TMsgDlgBtn::Cancel);
        QCOMPARE(f.dialogs.Messages[1].Text,
                 QString("There is no default printer. Save the chart as a PDF file instead?"));
        QCOMPARE(f.dialogs.Messages[1].Buttons, TMsgDlgBtn::Yes | TMsgDlgBtn::No);
        QCOMPARE(f.dialogs.FileRequests.size(), std::size_t(1));
        QCOMPARE(f.dialogs.FileRequests[0].Dialog.DefaultExt, QString("pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first five bytes show that a PDF was really written, not just an empty file created
        // under that name.
        QVERIFY(file.read(5) == "%PDF-");

        // Declining either question does nothing more.
        TDisplayFixture g;
        g.dialogs.MessageAnswers = {TModalResult::Cancel};
        g.display->MIPrintChartClick();
        QCOMPARE(g.dialogs.Messages.size(), std::size_t(1));
        // The first question is accepted and the second declined. Messages add up over both
        // attempts, one from the cancelled print and two from this one, which makes three.
        g.dialogs.MessageAnswers = {TModalResult::OK, TModalResult::No};
        g.display->MIPrintChartClick();
        QCOMPARE(g.dialogs.Messages.size(), std::size_t(3));
        QVERIFY(g.dialogs.FileRequests.empty());
    }

    // Starts from an upright page on purpose: the print has to switch to landscape for the chart
    // and hand the printer back as it was given. The orientation during printing can no longer be
    // asked afterwards, so it is read from the PDF's page size.
    void printingIsLandscapeAndRestoresTheOrientation()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 1}, Plain);
        f.ShowChart();
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = QString::fromStdString(f.dir.File("printed.pdf"));
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        f.display->PrintChart(printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);

        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An A4 page is taller than wide when upright, so a page box wider than high proves
        // landscape. Latin-1 maps each byte to one character, which lets the pattern search a file
        // that is partly binary.
        const QRegularExpressionMatch box =
            QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])").match(QString::fromLatin1(file.readAll()));
        QVERIFY(box.hasMatch());
        QVERIFY(StrToFloat(box.captured(1).toStdString()) > StrToFloat(box.captured(2).toStdString()));
    }

    // The file read again while the chart keeps the curves drawn before (a new run): no fit of ours
    // is shown as this file's until Update Chart draws it, and the caption says so.
    void noFitIsShownForCurvesOfAnEarlierReading()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Plain);
        const std::string observed = f.dir.File("field.csv");
        WriteFileText(observed, ObservationText);
        f.ShowChart();
        f.Select({"Soil Water"});
        f.display->BtnUpdateChartClick();
        f.display->LoadObservations(observed);
        QCOMPARE(f.display->TbFit->rowCount(), 1);
        const QString scored = f.display->TbFit->item(0, 2)->text();

        // Rewrites the same file with every value doubled, so that a fit computed on it must
        // differ from the first one.
        f.Output("run.out", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, [](double time, int column) {
            return Plain(time, column) * 2;
        });
        f.tables.ReloadNeeded = true;
        f.display->hide();
        f.display->show();
        QCOMPARE(f.display->TbFit->rowCount(), 0);
        QVERIFY(f.display->LbFitNote->text().contains("Update Chart"));
        QVERIFY(f.display->windowTitle().endsWith(" - Chart: as read before, until Update Chart"));

        f.display->BtnUpdateChartClick();
        QCOMPARE(f.display->TbFit->rowCount(), 1);
        QVERIFY(f.display->TbFit->item(0, 2)->text() != scored);
        QVERIFY(!f.display->windowTitle().contains("Chart: as read before"));
    }

    // Loads observations through the menu and follows them into the caption, the points, their
    // look, the legend and the fit table. The file names its columns in two ways, SW and Snow
    // Pack, and both have to find their series.
    void observationsAreDrawnOverTheirSeriesAndScored()
    {
        TDisplayFixture f;
        const std::string output = f.Output("run.out", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Plain);
        const std::string observed = f.dir.File("field.csv");
        WriteFileText(observed, ObservationText);
        f.ShowChart();
        f.Select({"Soil Water", "Snow Pack", "MinTemp"});
        f.display->BtnUpdateChartClick();
        // Loaded from the display's own menu, without closing it.
        f.dialogs.FileAnswers.push_back(QString::fromStdString(observed));
        f.display->MIObservations->trigger();
        QCOMPARE(f.dialogs.FileRequests.back().Dialog.Title, QString("Open Observations"));
        QVERIFY(f.dialogs.Messages.empty());
        QVERIFY(f.display->windowTitle().endsWith(" - Observations: field.csv"));
        QVERIFY(f.display->PnFit->isVisibleTo(f.display.get()));
        QVERIFY(f.display->LbFitNote->text().contains("PBIAS > 0: model overestimates"));

        // Alphabetical: MinTemp, Snow Pack, Soil Water; MinTemp has no observations.
        QCOMPARE(f.display->YSeries[2], std::string("Snow Pack"));
        QCOMPARE(f.display->YSeries[3], std::string("Soil Water"));
        QVERIFY(!f.display->ObservedSeries[1]->visible());
        QVERIFY(f.ObservedPoints(1).empty());
        using TPoints = std::vector<std::pair<double, double>>;
        // The points are in order of time although the file starts with day 6, and the times 3.5
        // and 20 are absent. Soil Water has no points at days 4 and 8, where its cells are NA and
        // empty. The parentheses around the list keep the macro from splitting it at its commas.
        QCOMPARE(f.ObservedPoints(2), (TPoints{{2, 6.1}, {4, 6.4}, {6, 7.1}, {8, 6.9}}));
        QCOMPARE(f.ObservedPoints(3), (TPoints{{2, 7.5}, {6, 8.0}}));
        QVERIFY(f.display->ObservedSeries[3]->visible());
        // Observations are open circles in the colour of their model series, with no joining line.
        // They have no legend entry of their own; the shared colour links them to the curve.
        QCOMPARE(f.display->ObservedSeries[3]->scatterStyle().shape(), QCPScatterStyle::ssCircle);
        QCOMPARE(f.display->ObservedSeries[3]->scatterStyle().brush().style(), Qt::NoBrush);
        QCOMPARE(f.display->ObservedSeries[3]->scatterStyle().pen().color(),
                 f.display->Series[3]->scatterStyle().pen().color());
        QCOMPARE(f.display->ObservedSeries[3]->lineStyle(), QCPGraph::lsNone);
        QVERIFY(!f.display->ChOutput->legend->hasItemWithPlottable(f.display->ObservedSeries[3]));

        // Computes the fit directly from the two files, without the display, and formats it as the
        // table does. Comparing whole rows checks the statistics, their order and the order of the
        // series together. The counts 4 and 2 are then fixed as plain numbers, so an error shared
        // by both ways of computing would still show there.
        const TFitResult fit = FitOutputFile(ReadObservations(observed, f.tables), output, f.tables);
        QCOMPARE(fit.Series.size(), std::size_t(2));
        QList<QStringList> expected;
        for (const char* name : {"Snow Pack", "Soil Water"}) {
            const auto found = std::find_if(fit.Series.begin(), fit.Series.end(),
                                            [name](const TSeriesFit& s) { return s.Column.Name == name; });
            QVERIFY(found != fit.Series.end());
            const TFitStatistics& s = found->Statistics;
            expected << QStringList{name, QString::number(s.n), Shown(s.NSE), Shown(s.KGE), Shown(s.PBIAS)};
        }
        QCOMPARE(FitRows(*f.display), expected);
        QCOMPARE(expected[0][1], QString("4"));
        QCOMPARE(expected[1][1], QString("2"));

        // The dependent axis reaches the observations too.
        QVERIFY(f.display->ChOutput->yAxis->range().upper >= 8.0);
    }

    // Observations are actual values at points in time, so they are hidden when the chart shows
    // relative or cumulative values or has another series on its x axis. The note has to name the
    // reason that applies.
    void observationsAreHiddenWithANoteWhereTheyDoNotCompare_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("xSeries");
        QTest::addColumn<QString>("note");
        QTest::newRow("relative") << 1 << "Time" << "Observations are shown with actual values only.";
        QTest::newRow("cumulative") << 2 << "Time" << "Observations are shown with actual values only.";
        QTest::newRow("not against time") << 0 << "MinTemp" << "Observations are shown against Time only.";
    }
    void observationsAreHiddenWithANoteWhereTheyDoNotCompare()
    {
        QFETCH(int, type);
        QFETCH(QString, xSeries);
        QFETCH(QString, note);
        TDisplayFixture f;
        f.Output("run.out", {1, 2, 3, 4, 5, 6, 7, 8}, Plain);
        const std::string observed = f.dir.File("field.csv");
        WriteFileText(observed, ObservationText);
        f.ShowChart();
        // Loaded before a series is selected, so the update that follows has to take the
        // observations into account by itself.
        f.display->LoadObservations(observed);
        f.Select({"Soil Water"});
        f.display->XSeries = xSeries.toStdString();
        f.display->RgValueType->SetItemIndex(type);
        f.display->BtnUpdateChartClick();
        QVERIFY(f.dialogs.Messages.empty());
        // The model curve is drawn in full, one point for each of the eight records; only the
        // observations are held back, and without a message box.
        QCOMPARE(f.Points(1).size(), std::size_t(8));
        QVERIFY(f.ObservedPoints(1).empty());
        QVERIFY(!f.display->ObservedSeries[1]->visible());
        QCOMPARE(f.display->TbFit->rowCount(), 0);
        QCOMPARE(f.display->LbFitNote->text(), note);

        // Back to actual values against time, the observations return.
        f.display->XSeries = "Time";
        f.display->RgValueType->SetItemIndex(0);
        f.display->BtnUpdateChartClick();
        QCOMPARE(f.ObservedPoints(1).size(), std::size_t(2));
    }

    // Loads a good file and then a bad one. The bad one has to be refused as a whole, so that the
    // caption, points and fit rows still belong to the good file.
    void badObservationFileChangesNothing()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 2, 4, 6}, Plain);
        const std::string good = f.dir.File("field.csv");
        WriteFileText(good, ObservationText);
        const std::string bad = f.dir.File("bad.csv");
        WriteFileText(bad, "Time,SW\n2,7.5\n4,seven\n");
        f.ShowChart();
        f.Select({"Soil Water"});
        f.display->BtnUpdateChartClick();
        f.display->LoadObservations(good);
        const QString caption = f.display->windowTitle();
        const auto points = f.ObservedPoints(1);
        const QList<QStringList> rows = FitRows(*f.display);
        QCOMPARE(points.size(), std::size_t(2));

        try {
            f.display->LoadObservations(bad);
            QFAIL("a bad observation file was taken");
        } catch (const ECsvError& e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.contains("bad.csv") && message.contains("line 3"), qPrintable(message));
        }
        QCOMPARE(f.display->windowTitle(), caption);
        QCOMPARE(f.ObservedPoints(1), points);
        QCOMPARE(FitRows(*f.display), rows);
    }

    // Clearing has to undo everything that loading did: points, visibility, fit rows, the fit
    // panel and the addition to the caption. The update at the end shows that the observations are
    // gone and not merely hidden until the next drawing.
    void clearObservationsRemovesThePoints()
    {
        TDisplayFixture f;
        f.Output("run.out", {0, 2, 4, 6}, Plain);
        const std::string observed = f.dir.File("field.csv");
        WriteFileText(observed, ObservationText);
        f.ShowChart();
        f.Select({"Soil Water"});
        f.display->BtnUpdateChartClick();
        const QString caption = f.display->windowTitle();
        f.display->LoadObservations(observed);
        QCOMPARE(f.ObservedPoints(1).size(), std::size_t(2));

        f.display->ClearObservations();
        QVERIFY(!f.display->HasObservations());
        QVERIFY(f.ObservedPoints(1).empty());
        QVERIFY(!f.display->ObservedSeries[1]->visible());
        QCOMPARE(f.display->TbFit->rowCount(), 0);
        QVERIFY(!f.display->PnFit->isVisibleTo(f.display.get()));
        QCOMPARE(f.display->windowTitle(), caption);
        f.display->BtnUpdateChartClick();
        QVERIFY(f.ObservedPoints(1).empty());
    }

    // Reads the example observations named by EXAMPLE_OBSERVATIONS against a run with a record for
    // each day from 0 to 365. The equality relies on each example row up to day 365 falling on a
    // whole day and having a Soil Water value, which is worth knowing before that file is changed.
    void exampleObservationsMeetADailyRun()
    {
        TDisplayFixture f;
        std::vector<double> days(366);
        for (std::size_t d = 0; d < days.size(); ++d)
            days[d] = static_cast<double>(d);
        f.Output("run.out", days, Plain);
        f.ShowChart();
        f.Select({"Soil Water"});
        f.display->BtnUpdateChartClick();
        f.display->LoadObservations(EXAMPLE_OBSERVATIONS);
        const TObservations example = ReadObservations(EXAMPLE_OBSERVATIONS, f.tables);
        std::size_t withinTheYear = 0;
        for (double time : example.Times)
            withinTheYear += time <= 365 ? 1 : 0;
        // Without this check, a file with no times in the year would let the comparison below pass
        // as 0 equal to 0.
        QVERIFY(withinTheYear > 0);
        QCOMPARE(f.ObservedPoints(1).size(), withinTheYear);
    }
};

// The test class has Q_OBJECT and is defined in a source file, not a header, so the output of moc
// has to be included here, after the class.
DISPLAY_TEST_MAIN(DisplayTest)
#include "display_test.moc"
