/*
 * Checks the window that edits the state variables in a grid and lists the process variables
 * read-only in the same grid. A test builds a TTable, whose form works directly on the tables
 * beside it, and then looks at those tables. The state table is modal, so ShowStates hooks the
 * fake dialogs and plays the user's part from inside the form's own modal call; the process table
 * is simply shown. Grid row 0 is the header, so row n stands for element n of the 1-based arrays,
 * while item and model rows are one less. Check boxes write to the tables at once, but typed
 * values wait for OK, and many tests turn on that difference.
 */
#include "engine/core/numtext.h"
#include "engine/core/stypes.h"
#include "ui/editors/data.h"
#include "ui/editors/editortest.h"
#include "support/fakedialogs.h"

#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// The state and process table on the example site's tables.
struct TTable {
    // The form is built before this body runs, while the tables are still unfilled, so it has to
    // take its contents from them when shown.
    TTable() { LoadSite(tables); }

    TStringGrid& Grid() { return *form.AdvStringGrid1; }
    // Items do not count the header row, hence row - 1. The change goes through the item, without
    // a mouse click.
    void Toggle(int row) { Grid().item(row - 1, 0)->setCheckState(form.CheckBoxChecked(row) ? Qt::Unchecked : Qt::Checked); }
    // Shows the state table; `user` plays the user's part while it is on screen.
    void ShowStates(const std::function<void()>& user)
    {
        // Guards against a test that passes because nothing ran: if the window is never exposed,
        // or the form never asks to be modal, this stays false and the check at the end fails.
        bool played = false;
        dialogs.OnShowModal = [&](QDialog& window) {
            window.show();
            if (QTest::qWaitForWindowExposed(&window)) {
                // A failed check inside `user` leaves only that lambda; the test is still recorded
                // as failed and the code after it goes on.
                user();
                played = true;
            }
            // The form gets back the result its own buttons or keys set, as from a real modal run.
            return static_cast<TModalResult>(window.result());
        };
        form.ShowStates();
        QVERIFY(played);
    }
    bool GridCleared()
    {
        // A cleared grid has three rows and five columns, all blank, the header row included.
        if (Grid().RowCount() != 3)
            return false;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (!Grid().Cells(column, row).isEmpty())
                    return false;
            }
        }
        return true;
    }

    TModelTables tables;
    TFakeDialogs dialogs;
    // Declared last, so it is built after the tables and dialogs it refers to and destroyed before
    // them.
    TDataForm form{tables, dialogs};
};

QStringList HeaderRow(TStringGrid& grid)
{
    QStringList headers;
    // Column 0, the check boxes, is left out because the process table hides it.
    for (int column = 1; column < 5; ++column)
        headers << grid.Cells(column, 0);
    return headers;
}

const QStringList StateHeaders = {"State Symbol", "State Variable Name", "State Variable Value", "State Variable Units"};

}  // namespace

class DataTest : public QObject {
    Q_OBJECT
private slots:
    void stateTableShowsTheStates()
    {
        TTable t;
        t.tables.States[3].HoldConstant = true;
        t.ShowStates([&] {
            TStringGrid& grid = t.Grid();
            QCOMPARE(t.form.windowTitle(), QString("State Variables"));
            QVERIFY(!t.form.ShowingProcesses());
            // 13 states and the header.
            QCOMPARE(grid.RowCount(), 14);
            QVERIFY(!grid.isColumnHidden(0));
            // The designed 80 pixels, or more where the header needs it.
            QVERIFY(grid.columnWidth(0) >= 80);
            QCOMPARE(grid.columnWidth(1), 120);
            QCOMPARE(grid.columnWidth(2), 190);
            QCOMPARE(grid.Cells(0, 0), QString("HoldConstant"));
            QCOMPARE(HeaderRow(grid), StateHeaders);
            QCOMPARE(grid.Cells(1, 1), QString("SP"));
            QCOMPARE(grid.Cells(2, 1), QString("Snow Pack"));
            // The leading blank holds the place of a minus sign, so every value takes 23
            // characters: sign, digit, point, 14 decimals, E, sign and four exponent digits.
            QCOMPARE(grid.Cells(3, 1), QString(" 3.00000000000000E+0001"));
            QCOMPARE(grid.Cells(4, 1), QString("mm H2O eq."));
            QCOMPARE(grid.Cells(3, 12), QString("-1.00000000000000E+0000"));
            for (int row = 1; row <= 13; ++row) {
                QCOMPARE(grid.Cells(3, row).size(), 23);
                QCOMPARE(t.form.CheckBoxChecked(row), row == 3);
            }
            // Editing starts on the first state's value.
            QCOMPARE(grid.Col(), 3);
            QCOMPARE(grid.Row(), 1);
            QVERIFY(t.form.BtnOK->isVisible());
            QCOMPARE(t.form.BtnCancel->text(), QString("&Cancel"));
        });
        QCOMPARE(t.dialogs.ShownModally, std::vector<QDialog*>({&t.form}));
    }

    void onlyTheValueColumnCanBeSelected()
    {
        TTable t;
        t.ShowStates([&] {
            TStringGrid& grid = t.Grid();
            for (int column : {0, 1, 2, 4}) {
                // The handler is asked directly first, then a real click shows that the grid obeys
                // it: the selection stays at column 3, row 1.
                QVERIFY(!t.form.AdvStringGrid1SelectCell(column, 2));
                ClickCell(grid, column, 2);
                QCOMPARE(grid.Col(), 3);
                QCOMPARE(grid.Row(), 1);
            }
            ClickCell(grid, 3, 5);
            QCOMPARE(grid.Row(), 5);
        });
    }

    void cellLook()
    {
        TTable t;
        QBrush grey;
        QFont font;
        // Colour and alignment take the row first, whereas Cells and SelectCell take the column
        // first. This cell supplies the grey the others are compared with.
        t.form.AdvStringGrid1GetCellColor(1, 0, grey, font);
        QVERIFY(grey.style() != Qt::NoBrush);
        QVERIFY(!font.bold());
        for (int column = 0; column < 5; ++column) {
            QBrush brush;
            t.form.AdvStringGrid1GetCellColor(2, column, brush, font);
            // The editable value column leaves the brush as it was passed in, which is still the
            // default one.
            QCOMPARE(brush, column == 3 ? QBrush() : grey);
            QFont header;
            t.form.AdvStringGrid1GetCellColor(0, column, brush, header);
            QVERIFY(header.bold());
            const Qt::Alignment centred = column <= 1 ? Qt::AlignHCenter : Qt::AlignLeft;
            QCOMPARE(t.form.AdvStringGrid1GetAlignment(2, column), centred);
        }
        // In the process table the values cannot be edited, so their column turns grey too.
        t.form.ShowProcess();
        QBrush value;
        t.form.AdvStringGrid1GetCellColor(2, 3, value, font);
        QCOMPARE(value, grey);
    }

    void cancelRestoresValuesAndCheckBoxes_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelRestoresValuesAndCheckBoxes()
    {
        QFETCH(bool, escape);
        TTable t;
        t.tables.States[4].HoldConstant = true;
        // A full copy, so the comparison at the end covers the fields the test never touches as
        // well.
        const statearray original = t.tables.States;
        t.ShowStates([&] {
            t.Toggle(2);
            t.Toggle(4);
            // The toggles are already in the tables while the window is open, so cancelling has to
            // undo them and not merely drop them.
            QVERIFY(t.tables.States[2].HoldConstant);
            QVERIFY(!t.tables.States[4].HoldConstant);
            TypeIntoCell(t.Grid(), 3, 1, "5");
            // This Escape goes to the form; oneEscapeCancelsWhileAValueIsEdited sends it to the
            // open cell editor.
            if (escape)
                QTest::keyClick(&t.form, Qt::Key_Escape);
            else
                t.form.BtnCancel->click();
        });
        QCOMPARE(t.form.result(), int(QDialog::Rejected));
        QVERIFY(!t.form.isVisible());
        QCOMPARE(t.tables.States, original);
        QVERIFY(t.GridCleared());
    }

    void closeBoxKeepsTheToggles()
    {
        TTable t;
        const double snow = t.tables.States[1].Value;
        t.ShowStates([&] {
            t.Toggle(2);
            TypeIntoCell(t.Grid(), 3, 1, "5");
            t.form.close();
        });
        QVERIFY(!t.form.isVisible());
        // Closing by the box is neither OK nor Cancel: the toggle stays, the typed 5 stays in the
        // grid without reaching the tables, and nothing is marked as changed.
        QVERIFY(t.tables.States[2].HoldConstant);
        QCOMPARE(t.tables.States[1].Value, snow);
        QCOMPARE(t.Grid().Cells(3, 1), QString("5"));
        QVERIFY(!t.tables.ParamsChanged);
    }

    void okSavesValuesTypedInAnyNotation()
    {
        TTable t;
        // Set beforehand so that the save can be seen to clear it.
        t.tables.OutputReady = true;
        t.ShowStates([&] {
            TypeIntoCell(t.Grid(), 3, 1, "2.5");
            // Blanks around the number and exponent notation are both accepted; this gives 1000.
            TypeIntoCell(t.Grid(), 3, 2, " 1e3 ");
            t.Toggle(3);
            t.form.BtnOK->click();
        });
        QCOMPARE(t.form.result(), int(QDialog::Accepted));
        QCOMPARE(t.tables.States[1].Value, 2.5);
        QCOMPARE(t.tables.States[2].Value, 1000.0);
        QVERIFY(t.tables.States[3].HoldConstant);
        QVERIFY(t.tables.ParamsChanged);
        QVERIFY(!t.tables.OutputReady);
        QVERIFY(t.GridCleared());
    }

    void okWithoutChangeStillMarksTheChange()
    {
        TTable t;
        t.tables.OutputReady = true;
        const statearray original = t.tables.States;
        t.ShowStates([&] { t.form.BtnOK->click(); });
        // Each value has been turned into text and back, and must come out equal to what was
        // loaded.
        QCOMPARE(t.tables.States, original);
        QVERIFY(t.tables.ParamsChanged);
        QVERIFY(!t.tables.OutputReady);
    }

    void valueThatIsNoNumberStopsTheSave_data()
    {
        QTest::addColumn<int>("badRow");
        // Rows are stored from the top down. With the bad text in row 4, the 7 in row 1 is stored
        // first; with it in row 1, nothing is.
        QTest::newRow("after saved rows") << 4;
        QTest::newRow("the first row") << 1;
    }
    void valueThatIsNoNumberStopsTheSave()
    {
        QFETCH(int, badRow);
        TTable t;
        t.tables.OutputReady = true;
        const statearray original = t.tables.States;
        t.ShowStates([&] {
            t.Toggle(2);
            t.Toggle(6);
            if (badRow > 1)
                TypeIntoCell(t.Grid(), 3, 1, "7");
            TypeIntoCell(t.Grid(), 3, badRow, "abc");
            // Below the bad row in both cases, so this 9 must never reach the tables.
            TypeIntoCell(t.Grid(), 3, 5, "9");
            try {
                // Called directly instead of through click(), so the exception comes straight to
                // this catch and does not have to pass through Qt's signal code.
                t.form.BtnOKClick();
                QFAIL("the text was taken for a number");
            } catch (const EConvertError& error) {
                QCOMPARE(QString::fromStdString(error.Message()), QString("'abc' is not a valid floating point value"));
            }
            // Still open with what was typed, so the value can be corrected.
            QVERIFY(t.form.isVisible());
            QCOMPARE(t.Grid().Cells(3, 5), QString("9"));
        });
        QCOMPARE(t.tables.States[1].Value, badRow > 1 ? 7.0 : original[1].Value);
        QVERIFY(t.tables.States[2].HoldConstant);
        // Row 1 has just been checked, so the loop starts at 2 when row 1 is bad. With row 4 bad
        // it covers rows 4 to 13, where nothing may have been stored.
        for (int row = std::max(badRow, 2); row <= 13; ++row)
            QCOMPARE(t.tables.States[row].Value, original[row].Value);
        QVERIFY(t.tables.States[6].HoldConstant);
        // Rows stored before the bad one are unsaved, and earlier output no longer matches them.
        const bool stored = badRow > 1;
        QCOMPARE(t.tables.ParamsChanged, stored);
        QCOMPARE(t.tables.OutputReady, !stored);
    }

    void oneEscapeCancelsWhileAValueIsEdited()
    {
        TTable t;
        const statearray original = t.tables.States;
        t.ShowStates([&] {
            TypeIntoCell(t.Grid(), 3, 2, "5");
            // TypeIntoCell leaves the editor open, and it is the widget set on the current cell.
            // Qt's item views normally spend an Escape there on closing the editor alone; here the
            // same key press must also cancel the window.
            QWidget* editor = t.Grid().indexWidget(t.Grid().currentIndex());
            QVERIFY(editor != nullptr);
            editor->setFocus();
            QTest::keyClick(editor, Qt::Key_Escape);
            QVERIFY(!t.form.isVisible());
        });
        QCOMPARE(t.form.result(), int(QDialog::Rejected));
        QCOMPARE(t.tables.States, original);
        QVERIFY(t.GridCleared());
    }

    void checkBoxIsCentredAndTakesClicks()
    {
        TTable t;
        t.ShowStates([&] {
            TStringGrid& grid = t.Grid();
            // Model row 1 is grid row 2, and so States[2].
            const QRect cell = grid.visualRect(grid.model()->index(1, 0));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
            QVERIFY(t.tables.States[2].HoldConstant);
            // Eight pixels from the left edge lies outside the centred box. If this click counted,
            // it would untick the box again.
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 8, cell.center().y()));
            QVERIFY(t.tables.States[2].HoldConstant);
            QCOMPARE(grid.Col(), 3);
            QCOMPARE(grid.Row(), 1);
        });
    }

    void processTableListsEveryProcessReadOnly()
    {
        TTable t;
        // Set before showing, to see how a value with endless decimals is displayed: 15 digits,
        // without the fixed width of the state values.
        t.tables.Processes[20].Value = 1.0 / 3.0;
        t.form.ShowProcess();
        QVERIFY(t.form.isVisible());
        QVERIFY(!t.form.isModal());
        // The process table does not go through the dialogs' modal call, so the test can go on
        // while it is open.
        QVERIFY(t.dialogs.ShownModally.empty());
        QCOMPARE(t.form.windowTitle(), QString("Process Variables"));
        QVERIFY(t.form.ShowingProcesses());
        QVERIFY(!t.form.BtnOK->isVisible());
        QVERIFY(!t.form.BtnOK->isEnabled());
        QCOMPARE(t.form.BtnCancel->text(), QString("&Close"));

        TStringGrid& grid = t.Grid();
        // 57 processes and the header. The first 13 are the states' rates of change, named from
        // the states; the others follow from row 14.
        QCOMPARE(grid.RowCount(), 58);
        QVERIFY(grid.isColumnHidden(0));
        QCOMPARE(HeaderRow(grid), QStringList({"Process Symbol", "Process Name", "Process Value", "Process Units"}));
        for (int row = 1; row <= 13; ++row)
            QCOMPARE(grid.Cells(2, row), QString::fromStdString("d" + t.tables.States[row].Name + "dt"));
        QCOMPARE(grid.Cells(1, 2), QString("dSWdt"));
        QCOMPARE(grid.Cells(4, 2), QString("mmt-1"));
        QCOMPARE(grid.Cells(2, 14), QString("Snow Melt"));
        QCOMPARE(grid.Cells(1, 14), QString("SM"));
        QCOMPARE(grid.Cells(2, 57), QString("photosynthesis"));
        QCOMPARE(grid.Cells(3, 20), QString("0.333333333333333"));

        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
        for (int column = 1; column < 5; ++column) {
            QVERIFY(!t.form.AdvStringGrid1SelectCell(column, 5));
            ClickCell(grid, column, 5);
            // No cell is current at all, unlike the state table, where a refused click leaves the
            // selection on a value.
            QCOMPARE(grid.Col(), -1);
            const QModelIndex cell = grid.model()->index(4, column);
            QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
            // A double click would normally open an editor, which would then be the cell's index
            // widget.
            QCOMPARE(grid.indexWidget(cell), nullptr);
        }
    }

    void closingTheProcessTableLeavesTheStates_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close box";
    }
    void closingTheProcessTableLeavesTheStates()
    {
        QFETCH(QString, how);
        TTable t;
        // In the state table Cancel and Escape put the states back; here the same button and key
        // must leave them alone, this flag included.
        t.tables.States[3].HoldConstant = true;
        const statearray states = t.tables.States;
        t.form.ShowProcess();
        if (how == "button")
            t.form.BtnCancel->click();
        else if (how == "escape")
            QTest::keyClick(&t.form, Qt::Key_Escape);
        else
            t.form.close();
        QVERIFY(!t.form.isVisible());
        QCOMPARE(t.tables.States, states);
    }

    void stateTableAfterTheProcessTableHasItsCheckBoxesBack()
    {
        TTable t;
        t.tables.States[5].HoldConstant = true;
        // The same form and grid serve both tables, so what the process table hides or removes
        // must be restored for the states.
        t.form.ShowProcess();
        t.form.BtnCancel->click();
        t.ShowStates([&] {
            TStringGrid& grid = t.Grid();
            QVERIFY(!grid.isColumnHidden(0));
            QCOMPARE(HeaderRow(grid), StateHeaders);
            for (int row = 1; row <= 13; ++row) {
                // A cell without a check box has no data for this role, so this tells a missing
                // box from an unticked one.
                QVERIFY(grid.item(row - 1, 0)->data(Qt::CheckStateRole).isValid());
                QCOMPARE(t.form.CheckBoxChecked(row), row == 5);
            }
            QVERIFY(t.form.BtnOK->isVisible());
            TypeIntoCell(grid, 3, 13, "2");
            t.form.BtnOK->click();
        });
        QCOMPARE(t.tables.States[13].Value, 2.0);
    }

    void openProcessTableAskedForTheStateTable()
    {
        TTable t;
        t.form.ShowProcess();
        QVERIFY(t.form.isVisible());
        // Starts as true so that the test fails if the hook is never called.
        bool visibleWhenMadeModal = true;
        t.dialogs.OnShowModal = [&](QDialog& window) {
            // Qt ignores a change of modality on a visible window until it is hidden and shown
            // again, so the form must have hidden itself by now.
            visibleWhenMadeModal = window.isVisible();
            return TModalResult::Cancel;
        };
        t.form.ShowStates();
        QVERIFY(!visibleWhenMadeModal);
        QCOMPARE(t.dialogs.ShownModally.size(), std::size_t(1));
        QVERIFY(t.dialogs.Messages.empty());
        QVERIFY(!t.form.ShowingProcesses());
        QCOMPARE(t.form.windowTitle(), QString("State Variables"));
    }
};

QTEST_MAIN(DataTest)
#include "data_test.moc"
