/*
 * Drives the parameter editor through Qt Test and checks what its cells, buttons and messages do
 * to the shared model tables. The TEditor bundle keeps tables, fake dialogs, process table and
 * editor together, and both windows work on the same tables, so a test can show the editor, type,
 * click and then read the outcome straight from the tables. Showing refills the cells and normally
 * computes the process values, so it matters whether a test changes or copies the tables before or
 * after Show. Answers to questions are queued beforehand, and the fake dialogs record what was
 * asked.
 */
#include "engine/core/numtext.h"
#include "engine/core/stypes.h"
#include "ui/editors/data.h"
#include "ui/editors/params.h"
#include "ui/editors/editortest.h"
#include "support/fakedialogs.h"
#include "support/tempdir.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <fstream>

namespace {

// Returned by value, so each editor gets its own copy and no test sees the changes of another.
TModelTables SiteTables()
{
    TModelTables tables;
    LoadSite(tables);
    return tables;
}

// The parameter editor with its process table, on the example site's tables.
struct TEditor {
    // Takes the tables ready-made because the editor builds its pages when constructed. A test
    // that needs other parameter counts must change the tables before this point.
    explicit TEditor(TModelTables start = SiteTables()) : tables(std::move(start)) {}

    TStringGrid& Grid(int page) { return *form.PageControl->Pages(page)->StringGrid; }
    QString ValueLabel(int page) { return form.PageControl->Pages(page)->LblValue->text(); }
    // A failed QVERIFY returns from Show only. The test is then marked as failed, but the body
    // that called Show runs on.
    void Show()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // The order of these members counts: data is built from tables and dialogs, and form from all
    // three. Destruction runs the other way, so the editor goes before what it refers to.
    TModelTables tables;
    TFakeDialogs dialogs;
    TDataForm data{tables, dialogs};
    TFmParameter form{tables, dialogs, data};
};

// Pages of the example site's parameters used below (page index, process entry).
constexpr int PageSoilDrainage = 1;   // Ts2, process 15: kW = Params[8]
// Page indexes count from 0 and pass over processes without parameters, so they cannot be worked
// out from the process number alone.
constexpr int PageAvailableH2O = 3;   // Ts4, process 17: WW, WF, z = Params[15..17]
constexpr int SoilDrainage = 15;
constexpr int AvailableH2O = 17;
// Index into Params, not Processes: WF is the second of Params[15..17] and so stands in grid row 2
// of its page.
constexpr int FieldH2O = 16;

const QString Question = "Previous parameter values will be lost if you proceed. Continue?";
const QString NoDriverFile = "No Driver File. Process values will not be calculated.";
const QString InvalidParameter = "Invalid Parameter. Process values will not be calculated.";

// Records whether a window is blocked by a modal one.
class TBlockWatch : public QObject {
public:
    // Follows the latest block or unblock event, so it tells the present state and not whether a
    // block ever happened.
    bool Blocked = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            Blocked = true;
        if (event->type() == QEvent::WindowUnblocked)
            Blocked = false;
        // Returning false passes the event on, so the watched window behaves as it would without
        // the filter.
        return false;
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads it with QFETCH, so both the slot names and
// the column names must match.
class ParamsTest : public QObject {
    Q_OBJECT
private slots:
    void onePagePerProcessWithParameters_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rows");
        // The row count includes the heading row: 8 rows stand for 7 parameters.
        QTest::newRow("first") << 0 << "Ts1" << "Snow Melt" << 8;
        QTest::newRow("one parameter") << 1 << "Ts2" << "Soil Drainage" << 2;
        // Names follow the process number and pages do not: index 7 is the eighth page but is
        // named Ts11, as three processes before it have no page.
        QTest::newRow("after processes without parameters") << 7 << "Ts11" << "rate modify" << 5;
        QTest::newRow("last") << 27 << "Ts44" << "photosynthesis" << 2;
    }
    void onePagePerProcessWithParameters()
    {
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, rows);
        TEditor e;
        QCOMPARE(e.form.PageControl->PageCount(), 28);
        const TMyTabSheet* sheet = e.form.PageControl->Pages(page);
        QCOMPARE(sheet->objectName(), name);
        QCOMPARE(sheet->Caption(), caption);
        QCOMPARE(sheet->StringGrid->RowCount(), rows);
        // The selection starts on the first parameter's value, column 2 and row 1, even before the
        // window is shown.
        QCOMPARE(sheet->StringGrid->Col(), 2);
        QCOMPARE(sheet->StringGrid->Row(), 1);
    }

    void pageShowsItsProcessAndParameters()
    {
        TEditor e;
        const TMyTabSheet& sheet = *e.form.PageControl->Pages(PageSoilDrainage);
        QCOMPARE(sheet.LblSymbol->text(), QString("SD"));
        QCOMPARE(sheet.LblUnits->text(), QString("mm day-1"));
        const QStringList expected[] = {{"Parameter", "Parameter Name", "Parameter Value", "Parameter Units"},
                                        {"kW", "drain const", "0.5", "day-1"}};
        // Row 0 holds the headings and row 1 the only parameter. Cells takes the column first,
        // while the expected lists are indexed by row first.
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(sheet.StringGrid->Cells(column, row), expected[row][column]);
        }
    }

    // The page name must come from the process and not from the position of the page. With
    // processes 14 and 15 emptied, 28 pages become 26 and the first one is Ts3, not Ts1.
    void firstPageKeepsItsProcessNumber()
    {
        TModelTables tables = SiteTables();
        tables.Processes[14].ParamCount = 0;
        tables.Processes[15].ParamCount = 0;
        // Process 16 takes over the parameters of the two emptied ones, so the total stays 14 and
        // later processes keep their places in Params. The grid then has 14 + 1 rows.
        tables.Processes[16].ParamCount = 7 + 1 + 6;
        TEditor e(tables);
        QCOMPARE(e.form.PageControl->PageCount(), 26);
        QCOMPARE(e.form.PageControl->Pages(0)->objectName(), QString("Ts3"));
        QCOMPARE(e.Grid(0).RowCount(), 15);
        QCOMPARE(e.Grid(0).Cells(0, 1), QString("mQ"));
    }

    void onlyTheValueColumnCanBeSelected()
    {
        TEditor e;
        e.Show();
        TStringGrid& grid = e.Grid(0);
        // Row 3 is clicked while row 1 is selected, so a click that moved only the row would be
        // noticed too.
        for (int column : {0, 1, 3}) {
            ClickCell(grid, column, 3);
            QCOMPARE(grid.Col(), 2);
            QCOMPARE(grid.Row(), 1);
        }
        // A model index takes the row first and does not count the heading row, so (2, 1) is the
        // name cell in grid row 3. A null index widget means the double click opened no cell
        // editor.
        const QModelIndex nameCell = grid.model()->index(2, 1);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(nameCell).center());
        QCOMPARE(grid.indexWidget(nameCell), nullptr);
        ClickCell(grid, 2, 3);
        QCOMPARE(grid.Col(), 2);
        QCOMPARE(grid.Row(), 3);
    }

    // Typed text lives in the grid alone until OK or an update writes it back, so cancelling has
    // nothing to undo in the tables.
    void typedValueIsGoneAfterCancel()
    {
        TEditor e;
        e.Show();
        TStringGrid& grid = e.Grid(PageSoilDrainage);
        TypeIntoCell(grid, 2, 1, "0.75");
        QCOMPARE(grid.Cells(2, 1), QString("0.75"));
        e.form.BtnClose->click();
        QCOMPARE(e.form.result(), int(QDialog::Rejected));
        QVERIFY(!e.form.isVisible());
        QCOMPARE(e.tables.Params[8].Value, 0.5);

        // The same window is shown again, and this must refill the grid from the tables.
        e.Show();
        QCOMPARE(grid.Cells(2, 1), QString("0.5"));
        // If a cell editor is open after the second showing, it must hold the restored text too,
        // or it could put the old input back. With none open there is nothing to check.
        if (auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.model()->index(0, 2))))
            QCOMPARE(editor->text(), QString("0.5"));
    }

    // Follows one editor through two showings. The first update asks, writes back and recomputes,
    // the second writes without asking, and a new showing starts over with the question.
    void updateThenCloseKeepsTheValues()
    {
        TEditor e;
        e.Show();
        // This is 170 / 220 = 0.772727..., shown with five significant digits.
        QCOMPARE(e.ValueLabel(PageAvailableH2O), QString("0.77273"));
        TypeIntoCell(e.Grid(PageAvailableH2O), 2, 2, "200");
        // No answer is queued here, and the fake's default lets the update go ahead.
        e.form.BtnUpdateProc->click();
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(e.dialogs.Messages[0].Text, Question);
        QCOMPARE(e.dialogs.Messages[0].Type, TMsgDlgType::Warning);
        QCOMPARE(e.dialogs.Messages[0].Buttons, TMsgDlgBtn::OK | TMsgDlgBtn::Cancel);
        QCOMPARE(e.form.BtnClose->text(), QString("&Close"));
        QVERIFY(e.form.UpdateConfirmed());
        QCOMPARE(e.tables.Params[FieldH2O].Value, 200.0);
        QVERIFY(e.tables.ParamsChanged);
        // The figures fit a water content of 250 and WW = 80. With WF = 200, drainage is 0.5 *
        // (250 - 200) = 25, and the available share of 170 / 120 is held at 1.
        QCOMPARE(e.tables.Processes[SoilDrainage].Value, 25.0);
        QCOMPARE(e.ValueLabel(PageSoilDrainage), QString("25"));
        QCOMPARE(e.ValueLabel(PageAvailableH2O), QString("1"));

        // Later updates of the same showing ask nothing.
        TypeIntoCell(e.Grid(PageAvailableH2O), 2, 2, "240");
        e.form.BtnUpdateProc->click();
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(e.tables.Params[FieldH2O].Value, 240.0);

        // Closing gives Rejected even after an update has changed the tables, so a caller cannot
        // learn from the result alone whether parameters were changed.
        e.form.BtnClose->click();
        QCOMPARE(e.form.result(), int(QDialog::Rejected));
        QCOMPARE(e.tables.Params[FieldH2O].Value, 240.0);

        e.Show();
        // The caption and the confirmed flag belong to one showing, while the updated value 240
        // stays.
        QCOMPARE(e.form.BtnClose->text(), QString("&Cancel"));
        QVERIFY(!e.form.UpdateConfirmed());
        QCOMPARE(e.Grid(PageAvailableH2O).Cells(2, 2), QString("240"));
        e.form.BtnUpdateProc->click();
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(2));
        QCOMPARE(e.dialogs.Messages[1].Text, Question);
    }

    void cancelledQuestionChangesNothing()
    {
        TEditor e;
        e.Show();
        TypeIntoCell(e.Grid(PageAvailableH2O), 2, 2, "200");
        // One answer for each click. As the first question was refused, nothing counts as
        // confirmed and the second button has to ask again.
        e.dialogs.MessageAnswers = {TModalResult::Cancel, TModalResult::Cancel};
        e.form.BtnUpdateProc->click();
        e.form.BtnShowAllProcess->click();
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(2));
        QCOMPARE(e.tables.Params[FieldH2O].Value, 300.0);
        QVERIFY(!e.tables.ParamsChanged);
        QCOMPARE(e.form.BtnClose->text(), QString("&Cancel"));
        QVERIFY(!e.form.UpdateConfirmed());
        QVERIFY(!e.data.isVisible());
        // Refusing keeps the typed text in its cell, so the user loses neither the old value nor
        // the new input.
        QCOMPARE(e.Grid(PageAvailableH2O).Cells(2, 2), QString("200"));
    }

    void cellThatIsNoNumberStopsTheWriteBack_data()
    {
        QTest::addColumn<bool>("viaOK");
        QTest::addColumn<bool>("firstCell");
        QTest::newRow("OK") << true << false;
        QTest::newRow("Update processes") << false << false;
        QTest::newRow("OK, the first cell") << true << true;
    }
    // The write-back goes through the cells in order and stops at the first text that is no
    // number. Cells before it are already in the tables, while those after it, on the same page or
    // a later one, keep their old values.
    void cellThatIsNoNumberStopsTheWriteBack()
    {
        QFETCH(bool, viaOK);
        QFETCH(bool, firstCell);
        TEditor e;
        // Set beforehand, so that the test can see whether the write-back clears it.
        e.tables.OutputReady = true;
        e.Show();
        // Copied after Show, because showing computes the process values. An earlier copy would
        // differ for that reason alone.
        const processtable computed = e.tables.Processes;
        const paramtable original = e.tables.Params;
        if (firstCell) {
            TypeIntoCell(e.Grid(0), 2, 1, "1,5");
        } else {
            TypeIntoCell(e.Grid(0), 2, 1, "4");
            TypeIntoCell(e.Grid(0), 2, 3, "1,5");
        }
        TypeIntoCell(e.Grid(0), 2, 4, "0.9");
        TypeIntoCell(e.Grid(PageSoilDrainage), 2, 1, "0.25");
        // The handlers are called directly because the exception has to reach this test. Qt does
        // not support exceptions that pass through its signal delivery, as they would with
        // click().
        try {
            if (viaOK)
                e.form.BtnOKClick();
            else
                e.form.BtnUpdateProcClick();
            QFAIL("the text was taken for a number");
        } catch (const EConvertError& error) {
            QCOMPARE(QString::fromStdString(error.Message()), QString("'1,5' is not a valid floating point value"));
        }
        // Rows of the first page match Params[1] to Params[7]. The 4 in row 1 is written before
        // the stop at row 3, unless row 1 itself holds the bad text.
        QCOMPARE(e.tables.Params[1].Value, firstCell ? original[1].Value : 4.0);
        QCOMPARE(e.tables.Params[3].Value, 0.7);
        QCOMPARE(e.tables.Params[4].Value, 0.6);
        QCOMPARE(e.tables.Params[8].Value, 0.5);
        // What was written is unsaved, and output computed before no longer matches it.
        QCOMPARE(e.tables.ParamsChanged, !firstCell);
        // With the bad text in the very first cell nothing has been written, so both flags stay as
        // they were.
        QCOMPARE(e.tables.OutputReady, firstCell);
        QCOMPARE(e.tables.Processes, computed);
        // The window stays open with what was typed, so the cell can be corrected.
        QVERIFY(e.form.isVisible());
        QCOMPARE(e.Grid(0).Cells(2, 4), QString("0.9"));
    }

    // The message names only the text; the editor turns to the page and the cell that holds it.
    void badCellIsShownWhereItStands_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("row");
        QTest::newRow("the first page, third cell") << 0 << 3;
        QTest::newRow("another page than the one shown") << int(PageSoilDrainage) << 1;
    }
    void badCellIsShownWhereItStands()
    {
        QFETCH(int, page);
        QFETCH(int, row);
        TEditor e;
        e.Show();
        TypeIntoCell(e.Grid(page), 2, row, "1,5");
        // Moves away from the bad cell first. Without this the final position could be left over
        // from the typing instead of being set by the failed OK.
        e.form.PageControl->SetActivePage(e.form.PageControl->Pages(0));
        e.Grid(0).SetCurrentCell(2, 1);
        QVERIFY_THROWS_EXCEPTION(EConvertError, e.form.BtnOKClick());
        QCOMPARE(e.form.PageControl->ActivePage(), e.form.PageControl->Pages(page));
        QCOMPARE(e.Grid(page).Col(), 2);
        QCOMPARE(e.Grid(page).Row(), row);
    }

    void newFileOpensWithoutComputingOrMessage_data()
    {
        QTest::addColumn<bool>("newParamFile");
        QTest::addColumn<bool>("newDriverFile");
        QTest::newRow("new parameter file") << true << false;
        QTest::newRow("new driver file") << false << true;
    }
    void newFileOpensWithoutComputingOrMessage()
    {
        QFETCH(bool, newParamFile);
        QFETCH(bool, newDriverFile);
        TEditor e;
        e.tables.NewParamFile = newParamFile;
        e.tables.NewDriverFile = newDriverFile;
        // Taken before Show, since the point is that showing leaves processes and drivers as they
        // were. Either flag alone is enough for that.
        const TModelTables before = e.tables;
        e.Show();
        QVERIFY(e.dialogs.Messages.empty());
        QCOMPARE(e.tables.Processes, before.Processes);
        QCOMPARE(e.tables.Drivers, before.Drivers);
        QCOMPARE(e.form.windowTitle(), "Parameters - File: " + QString(EXAMPLE_PARAMS));
        // Nothing was computed, so the label shows 0 and not the 0.77273 of a normal showing.
        QCOMPARE(e.ValueLabel(PageAvailableH2O), QString("0"));
    }

    void noDriverFileWarnsAtEveryShowingAndUpdate_data()
    {
        QTest::addColumn<bool>("newParamFile");
        QTest::newRow("parameter file read") << false;
        QTest::newRow("new parameter file") << true;
    }
    void noDriverFileWarnsAtEveryShowingAndUpdate()
    {
        QFETCH(bool, newParamFile);
        TEditor e;
        e.tables.DriverFileName.clear();
        // The warning must come for a new parameter file as well, although a new file otherwise
        // opens without a message.
        e.tables.NewParamFile = newParamFile;
        e.Show();
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(e.dialogs.Messages[0].Text, NoDriverFile);
        QCOMPARE(e.dialogs.Messages[0].Type, TMsgDlgType::Warning);
        QCOMPARE(e.dialogs.Messages[0].Buttons, TMsgDlgButtons(TMsgDlgBtn::OK));
        e.form.BtnUpdateProc->click();
        // The update adds two messages to the one from showing: the question at index 1 and the
        // repeated warning at index 2.
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(3));
        QCOMPARE(e.dialogs.Messages[2].Text, NoDriverFile);
        QCOMPARE(e.tables.Processes[AvailableH2O].Value, 0.0);
    }

    void failedComputationWarnsAndGoesOn_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("messages");
        // A missing file is reported twice, first with its own message and then with the general
        // one. The other causes give the general one only.
        QTest::newRow("driver file gone") << "missing"
                                          << QStringList({"Cannot read driver file. File does not exist.", InvalidParameter});
        QTest::newRow("driver value not a number") << "bad number" << QStringList({InvalidParameter});
        QTest::newRow("division by zero") << "bad parameter" << QStringList({InvalidParameter});
    }
    void failedComputationWarnsAndGoesOn()
    {
        QFETCH(QString, cause);
        QFETCH(QStringList, messages);
        TempDir dir;
        TEditor e;
        if (cause == "missing") {
            e.tables.DriverFileName = dir.File("gone.drr");
        } else if (cause == "bad number") {
            e.tables.DriverFileName = dir.File("bad.drr");
            // Two heading lines come before the record, which holds the time and five drivers. The
            // x stands in the place of the second driver.
            std::ofstream(e.tables.DriverFileName, std::ios::binary) << "Time\r\ndays\r\n0 -6.8 x 12.2 4.1 380\r\n";
        } else {
            // The available share is divided by WF - WW, and equal values make that divisor zero.
            e.tables.Params[15].Value = e.tables.Params[FieldH2O].Value;  // wilting = field capacity
        }
        e.Show();
        QStringList shown;
        for (const auto& message : e.dialogs.Messages)
            shown << message.Text;
        QCOMPARE(shown, messages);
        QCOMPARE(e.dialogs.Messages.back().Type, TMsgDlgType::Warning);
        QCOMPARE(e.tables.Processes[AvailableH2O].Value, 0.0);
        QCOMPARE(e.ValueLabel(PageAvailableH2O), QString("0"));
        // A failed computation does not keep the cells from being filled, so the faulty parameter
        // can be corrected in the editor.
        QCOMPARE(e.Grid(PageSoilDrainage).Cells(2, 1), QString("0.5"));
    }

    void processValuesComeFromTheDriversAtCalcTime_data()
    {
        QTest::addColumn<double>("calcTime");
        QTest::addColumn<QList<double>>("drivers");
        QTest::newRow("first record") << 0.0 << QList<double>({-6.8, -1.0, 12.2, 4.1, 380.0});
        QTest::newRow("third record") << 2.0 << QList<double>({-8.8, 2.7, 0.0, 7.8, 380.0});
    }
    void processValuesComeFromTheDriversAtCalcTime()
    {
        QFETCH(double, calcTime);
        QFETCH(QList<double>, drivers);
        TEditor e;
        e.tables.CalcTime = calcTime;
        // Copied before Show to prove that computing the processes at a given time does not move
        // the states.
        const statearray states = e.tables.States;
        e.Show();
        QVERIFY(e.dialogs.Messages.empty());
        // Drivers are numbered from 1 and the list from 0. The time of the record is not one of
        // the five.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(e.tables.Drivers[i].Value, drivers[i - 1]);
        // Computed at the time only: nothing integrated, no once-per-step change.
        QCOMPARE(e.tables.States, states);
        // Holds for both records, as the states stay put and the share does not follow the
        // drivers.
        QCOMPARE(e.tables.Processes[AvailableH2O].Value, 170.0 / 220.0);
        QCOMPARE(e.ValueLabel(PageAvailableH2O),
                 QString::fromStdString(FormatGeneral(e.tables.Processes[AvailableH2O].Value, 5)));
    }

    void okWritesBackAndHidesTheProcessTable()
    {
        TEditor e;
        e.Show();
        e.form.BtnShowAllProcess->click();
        QVERIFY(e.data.isVisible());
        TypeIntoCell(e.Grid(PageAvailableH2O), 2, 2, "200");
        // Cleared after the other steps, so that only the OK click can have set it when it is
        // checked below.
        e.tables.ParamsChanged = false;
        e.form.BtnOK->click();
        QCOMPARE(e.form.result(), int(QDialog::Accepted));
        QVERIFY(!e.form.isVisible());
        QVERIFY(!e.data.isVisible());
        QCOMPARE(e.tables.Params[FieldH2O].Value, 200.0);
        QVERIFY(e.tables.ParamsChanged);
    }

    // An update must reach a process table that is already open, without closing it or needing
    // another click there.
    void updateRefreshesTheOpenProcessTable()
    {
        TEditor e;
        e.Show();
        e.form.BtnShowAllProcess->click();
        QVERIFY(e.data.isVisible());
        QVERIFY(e.data.ShowingProcesses());
        TStringGrid& table = *e.data.AdvStringGrid1;
        // Rows of the process table are numbered like the processes, and column 3 holds the value.
        // Drainage is 0 here because a water content of 250 lies below WF = 300.
        QCOMPARE(table.Cells(3, SoilDrainage), QString("0"));
        // The table shows the full number text, unlike the five digits on the page's label.
        QCOMPARE(table.Cells(3, AvailableH2O), QString::fromStdString(FloatToText(170.0 / 220.0)));

        TypeIntoCell(e.Grid(PageAvailableH2O), 2, 2, "200");
        e.form.BtnUpdateProc->click();
        // The single question came from the button that opened the table. Its confirmation also
        // covers the update that follows.
        QCOMPARE(e.dialogs.Messages.size(), std::size_t(1));
        QVERIFY(e.data.isVisible());
        QCOMPARE(table.Cells(3, SoilDrainage), QString("25"));
        QCOMPARE(table.Cells(3, AvailableH2O), QString("1"));
    }

    void escapeHidesTheProcessTableButTheCloseBoxLeavesIt()
    {
        TEditor e;
        e.Show();
        e.form.BtnShowAllProcess->click();
        QTest::keyClick(&e.form, Qt::Key_Escape);
        QVERIFY(!e.form.isVisible());
        QCOMPARE(e.form.result(), int(QDialog::Rejected));
        QVERIFY(!e.data.isVisible());

        e.Show();
        e.form.BtnShowAllProcess->click();
        // Unlike Escape, closing the window leaves the process table open, so the two ways out
        // must not be merged without care.
        e.form.close();
        QVERIFY(!e.form.isVisible());
        QVERIFY(e.data.isVisible());
    }

    void processTableStaysUsableBesideTheModalEditor()
    {
        TModelTables tables = SiteTables();
        TFakeDialogs dialogs;
        // Declared before its two child windows so that it is destroyed after them. A parent
        // deletes the children it still has, which must not happen to objects on the stack.
        QWidget main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TDataForm data(tables, dialogs, &main);
        TFmParameter form(tables, dialogs, data, &main);
        // Must be set before the window is shown, as Qt ignores a change of modality on a visible
        // window.
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TBlockWatch watch;
        // Installed while the table is still hidden, so a block that arrives as it opens is
        // caught.
        data.installEventFilter(&watch);
        form.BtnShowAllProcess->click();
        QVERIFY(data.isVisible());
        QVERIFY(!watch.Blocked);
    }

    void ctrlTabTurnsThePageWhereverTheFocusIs()
    {
        TEditor e;
        e.Show();
        // Without an active window there may be no focus widget, and the key events below would
        // have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(&e.form));
        e.form.BtnOK->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(e.form.PageControl->ActivePage(), e.form.PageControl->Pages(1));
        // Shift with Tab reaches Qt widgets as Key_Backtab, so the way back needs its own key
        // code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e.form.PageControl->ActivePage(), e.form.PageControl->Pages(0));
    }

    void oneEscapeCancelsWhileACellIsEdited()
    {
        TEditor e;
        e.Show();
        QVERIFY(QTest::qWaitForWindowActive(&e.form));
        TStringGrid& grid = e.Grid(PageSoilDrainage);
        // The page has to be in front, since a cell editor on a hidden page cannot take the focus.
        e.form.PageControl->SetActivePage(e.form.PageControl->Pages(PageSoilDrainage));
        TypeIntoCell(grid, 2, 1, "0.75");
        QWidget* editor = grid.indexWidget(grid.currentIndex());
        QVERIFY(editor != nullptr);
        editor->setFocus();
        // A Qt item delegate normally uses Escape to close just the cell editor. Here the same key
        // press has to close the whole window and drop the text.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!e.form.isVisible());
        QCOMPARE(e.form.result(), int(QDialog::Rejected));
        QCOMPARE(e.tables.Params[8].Value, 0.5);
    }

    void ctrlTabWrapsToTheFirstPageAndTheChoiceLasts()
    {
        TEditor e;
        e.Show();
        QVERIFY(QTest::qWaitForWindowActive(&e.form));
        TMyPageControl& pages = *e.form.PageControl;
        QCOMPARE(pages.ActivePage(), pages.Pages(0));
        // Page 27 is the last of 28, so one step forward must lead to page 0 and one step back
        // from there to 27.
        pages.SetActivePage(pages.Pages(27));
        e.Grid(27).setFocus();
        QTest::keyClick(&e.Grid(27), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages.ActivePage(), pages.Pages(0));
        QTest::keyClick(&e.Grid(0), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pages.ActivePage(), pages.Pages(27));

        e.form.BtnClose->click();
        // The cells are refilled at each showing, but the chosen page is kept.
        e.Show();
        QCOMPARE(pages.ActivePage(), pages.Pages(27));
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included after
// it.
QTEST_MAIN(ParamsTest)
#include "params_test.moc"
