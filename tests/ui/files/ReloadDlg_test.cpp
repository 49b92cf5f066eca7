/*
 * Checks the dialog that reads the parameter file again and replaces parameters, states, both or
 * neither in the shared tables. Each test starts with PrepareTables, which writes a file with one
 * set of numbers and then puts another set into the tables, so every value compared later shows
 * where it came from. The tables, fake dialogs and folder belong to the test object and live
 * through all tests, which is why the preparation must come before a dialog is built.
 */
#include "ui/files/ReloadDlg.h"

#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "support/fakedialogs.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <fstream>

namespace {

// Turns the file error that action raises into its message, so a test can compare it as text.
// Other kinds of exception pass through and fail the test.
template <class Action>
QString FileError(Action&& action)
{
    try {
        action();
    } catch (const EInOutError& e) {
        return QString::fromStdString(e.Message());
    }
    return "no error";
}

// Values the file holds and values the program holds, told apart by sign.
double InFile(int i) { return 100.25 * i; }
// For i = 2 the file has 200.5 and the program -2. Only i from 1 upward works, as both functions
// give zero for 0.
double Held(int i) { return -i; }

}  // namespace

class ReloadTest : public QObject {
    Q_OBJECT

    TModelTables tables;
    TFakeDialogs dialogs;
    TempDir dir;

    // The current parameter file holds InFile values; the tables hold Held values.
    void PrepareTables()
    {
        // Starts from empty tables because earlier tests or data rows have changed them. StartUp
        // then supplies the model definition, whose counts the loops below need.
        tables = TModelTables();
        StartUp(tables, "modelshell");
        dialogs = TFakeDialogs();
        const TModelDef& def = tables.ModelDef;
        for (int i = 1; i <= def.StateCount; ++i)
            tables.States[i].Value = InFile(i);
        for (int i = 1; i <= def.ParamCount; ++i)
            tables.Params[i].Value = InFile(i);
        tables.ParamFileName = dir.File("site.par");
        // Writes what the tables hold at this moment, so the change to Held values has to come
        // afterwards.
        WriteParamFile(tables, tables.ParamFileName, def.ParamCount, tables.Params, def.StateCount, tables.States);
        for (int i = 1; i <= def.StateCount; ++i)
            tables.States[i].Value = Held(i);
        for (int i = 1; i <= def.ParamCount; ++i)
            tables.Params[i].Value = Held(i);
        // Set to true so that a test can see the dialog clear it.
        tables.ParamsChanged = true;
    }

private slots:
    void startsWithBothBoxesChecked()
    {
        PrepareTables();
        TDlgReload dialog(tables, dialogs);
        QCOMPARE(dialog.windowTitle(), QString("Dialog"));
        QVERIFY(dialog.CbParams->isChecked());
        QVERIFY(dialog.CbState->isChecked());
        // The blanks before the line breaks are part of the expected text.
        QCOMPARE(dialog.MoDirections->toPlainText(), QString("Choose which items to reload from the parameter file.  \n"
                                                             "Changes to parameters or state variables which \n"
                                                             "haven't been saved will be lost when you reload."));
    }

    void reloadsWhatTheBoxesName_data()
    {
        QTest::addColumn<bool>("params");
        QTest::addColumn<bool>("states");
        QTest::newRow("both") << true << true;
        QTest::newRow("parameters only") << true << false;
        QTest::newRow("states only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void reloadsWhatTheBoxesName()
    {
        QFETCH(bool, params);
        QFETCH(bool, states);
        PrepareTables();
        // Copied before the click, because the dialog writes into these same tables.
        const statearray statesBefore = tables.States;
        const paramtable paramsBefore = tables.Params;
        TDlgReload dialog(tables, dialogs);
        dialog.CbParams->setChecked(params);
        dialog.CbState->setChecked(states);
        dialog.OKBtn->click();

        QCOMPARE(dialog.result(), int(TModalResult::OK));
        // The flag is cleared in all four cases, even when neither box is checked.
        QVERIFY(!tables.ParamsChanged);
        QVERIFY(dialogs.Messages.empty());
        const TModelDef& def = tables.ModelDef;
        for (int i = 1; i <= def.StateCount; ++i) {
            QCOMPARE(tables.States[i].Value, states ? InFile(i) : Held(i));
            // A reload replaces the values only. Names, and units below, must come through
            // unchanged.
            QCOMPARE(tables.States[i].Name, statesBefore[i].Name);
        }
        for (int i = 1; i <= def.ParamCount; ++i) {
            QCOMPARE(tables.Params[i].Value, params ? InFile(i) : Held(i));
            QCOMPARE(tables.Params[i].Units, paramsBefore[i].Units);
        }
        // The dialog is reused: the boxes keep the user's choice.
        QCOMPARE(dialog.CbParams->isChecked(), params);
        QCOMPARE(dialog.CbState->isChecked(), states);
    }

    // A file that can be read but does not fit the model leads to a message, and the dialog still
    // ends with OK. The two entries written here are far from a full set for the model.
    void incompatibleFileChangesNothing()
    {
        PrepareTables();
        WriteFileText(tables.ParamFileName, "Water                1.0\r\nSnow Pack           5\r\n");
        const statearray statesBefore = tables.States;
        const paramtable paramsBefore = tables.Params;
        TDlgReload dialog(tables, dialogs);
        dialog.OKBtnClick();

        QCOMPARE(dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(dialogs.Messages[0].Text,
                 QString("The parameter file selected is not compatible with this model. No parameters read."));
        QCOMPARE(dialogs.Messages[0].Type, TMsgDlgType::Error);
        QCOMPARE(dialogs.Messages[0].Buttons, TMsgDlgButtons(TMsgDlgBtn::OK));
        QVERIFY(tables.States == statesBefore);
        QVERIFY(tables.Params == paramsBefore);
        QVERIFY(!tables.ParamsChanged);
        QCOMPARE(dialog.result(), int(TModalResult::OK));
    }

    void unreadableFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");  // empty: no file at all
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << QByteArray() << "File not found";
        QTest::newRow("not a number after a good value")
            << QByteArray("Water                1.0.0\r\nSnow Pack           1.5\r\nSoil Water          abc\r\n")
            << "Invalid numeric input";
    }

    // Unlike an incompatible file, a file that cannot be read raises an error to the caller. The
    // dialog shows no message of its own and sets no result.
    void unreadableFileChangesNothing()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        PrepareTables();
        if (contents.isEmpty())
            std::filesystem::remove(tables.ParamFileName);
        else
            WriteFileText(tables.ParamFileName, contents.toStdString());
        const statearray statesBefore = tables.States;
        const paramtable paramsBefore = tables.Params;
        TDlgReload dialog(tables, dialogs);
        // Neither OK nor Cancel has this value, so finding it again proves that the handler did
        // not touch the result.
        dialog.setResult(-1);

        // Called directly and not by click(), so that the exception reaches FileError without
        // crossing Qt's signal delivery.
        QCOMPARE(FileError([&] { dialog.OKBtnClick(); }), error);
        // Values read before the error must not reach the tables: a reload takes effect as a whole
        // or not at all.
        QVERIFY(tables.States == statesBefore);
        QVERIFY(tables.Params == paramsBefore);
        QVERIFY(dialogs.Messages.empty());
        QCOMPARE(dialog.result(), -1);
    }
};

QTEST_MAIN(ReloadTest)
#include "ReloadDlg_test.moc"
