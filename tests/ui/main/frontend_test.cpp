// The main window and its small windows, driven as a user drives them.
#include "ui/core/ProgressBar.h"
#include "ui/core/aboutbox.h"
#include "ui/core/application.h"
#include "ui/core/filechoices.h"
#include "ui/main/frontend.h"
#include "ui/main/quickstart.h"
#include "ui/main/recentsites.h"
#include "ui/study/study.h"
#include "ui/core/qtdialogs.h"
#include "engine/core/stypes.h"
#include "ui/core/trouble.h"
#include "ui/display/display.h"
#include "ui/editors/data.h"
#include "ui/editors/driverchanges.h"
#include "ui/editors/editortest.h"
#include "ui/editors/params.h"
#include "ui/files/ReloadDlg.h"
#include "ui/files/note.h"
#include "engine/files/fileio.h"
#include "support/fakedialogs.h"
#include "support/filetext.h"
#include "support/runflags.h"
#include "support/tempdir.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QFileInfo>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTextBrowser>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Types text into a box as the user does, replacing what it held.
void Type(QLineEdit* box, const QString& text)
{
    // The text goes in as key events because typing marks a QLineEdit as modified, whereas
    // setText() clears that mark. Typing does not leave the box, so a test that wants the new
    // value taken calls the box's change handler, presses a key or moves the focus afterwards.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

}  // namespace

// Each test builds its own window with Create() and then drives it through clicks, keys, menu
// actions or direct handler calls. The fake dialogs take their answers from queues that the test
// fills beforehand and record what was asked, so a test reads as three steps: queue answers, act,
// compare the tables, the window and the record.
class FrontendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    // The model's state, which the window gets by reference. Tests write it directly to set up a
    // case and read it back to see what a handler did.
    std::unique_ptr<TModelTables> tables;
    // Stands in for message boxes, file dialogs, input boxes and modal windows. Answers must be
    // queued, or OnShowModal set, before the action that asks, since nothing waits for a user.
    std::unique_ptr<TFakeDialogs> dialogs;
    // Declared last, so when the fixture itself is destroyed the window goes first, while the
    // tables and dialogs it was built with still exist.
    std::unique_ptr<TMainForm> form;

    // The program's file name decides the mode the window works in: the default gives an ordinary
    // interactive window, a name such as Sensitivity.old.exe turns SensitivityMode on, and
    // ModelBatch.exe makes a failed run throw instead of opening the error window.
    void Create(const char* programFile = "/usr/bin/modelshell")
    {
        // A second call within one test replaces the folder along with everything else, so files
        // that must last over both calls belong in a TempDir of the test's own, as in
        // recentSitesNameTheFilesAndTimesAgain.
        dir = std::make_unique<TempDir>();
        tables = std::make_unique<TModelTables>();
        dialogs = std::make_unique<TFakeDialogs>();
        // The window is given references to the tables and dialogs, so both have to exist before
        // this line.
        form = std::make_unique<TMainForm>(*tables, *dialogs, programFile);
        form->show();
    }

    // Tests that save, edit or reload parameters work on this copy, so that the example file
    // shared by the tests stays as it is.
    std::string CopyOfExampleParams()
    {
        const std::string name = dir->File("site.par");
        // Binary mode on writing keeps the line ends exactly as FileText returned them, which
        // matters where files are compared byte by byte.
        std::ofstream(name, std::ios::binary) << FileText(EXAMPLE_PARAMS);
        return name;
    }

    // Names the three files through their boxes, as typing and leaving each box does.
    void NameFiles(const std::string& params, const std::string& drivers, const std::string& output)
    {
        // setText() alone tells the window nothing, so the handler is called with the box as its
        // sender. With a box the name comes from its text; with the menu action as sender, as in
        // newParameterFileIsCreatedAndValuesZeroed, a file dialog asks for it. An empty string
        // leaves that file unnamed, and Run then stays disabled.
        form->ParamBox->setText(QString::fromStdString(params));
        form->ChooseParamFile(form->ParamBox);
        form->DriverBox->setText(QString::fromStdString(drivers));
        form->ChooseDriver(form->DriverBox);
        form->OutputBox->setText(QString::fromStdString(output));
        form->ChooseOutputFile(form->OutputBox);
    }

    // Answers every window the main window shows modally by pressing the buttons `press` names in it,
    // one after the other, as the user does.
    void PressInModalWindows(std::function<std::vector<QPushButton*>()> press)
    {
        // The function is copied into the handler, because the handler runs later, when the window
        // under test is shown. The buttons are looked up at that moment, and the clicks are
        // delivered directly without a nested event loop. The result is read after the last click,
        // so it is what the pressed buttons left in the dialog.
        dialogs->OnShowModal = [press](QDialog& window) {
            window.show();
            for (QPushButton* button : press())
                QTest::mouseClick(button, Qt::LeftButton);
            return static_cast<TModalResult>(window.result());
        };
    }

    // What a row of handlersChangeTheRunFlags_data does to the window. The rows store the value as
    // an int, and the test casts it back before handing it to Perform.
    enum TAction {
        UpdateProcessesThenClose,
        ParameterEditorOk,
        StateTableOkUnchanged,
        ReloadOk,
        Save,
        SaveAs,
        OutputStepUnchanged,
        Run,
        CloseDisplayThenRun,
    };

    // Each case queues its answers or sets the modal handler first and triggers the action last.
    // The caller must have named the three files and refreshed the window, since a disabled
    // QAction ignores trigger() and a disabled button ignores clicks.
    void Perform(TAction action)
    {
        switch (action) {
        case UpdateProcessesThenClose:
            // Answers the message that Update processes brings up while the parameter editor is
            // open. The two buttons are then pressed in the listed order, so the editor is left by
            // Close and not by OK.
            dialogs->MessageAnswers.push_back(TModalResult::OK);
            PressInModalWindows([this] {
                return std::vector<QPushButton*>{form->FmParameter->BtnUpdateProc, form->FmParameter->BtnClose};
            });
            form->MIEditParam->trigger();
            break;
        case ParameterEditorOk:
            PressInModalWindows([this] { return std::vector<QPushButton*>{form->FmParameter->BtnOK}; });
            form->MIEditParam->trigger();
            break;
        case StateTableOkUnchanged:
            PressInModalWindows([this] { return std::vector<QPushButton*>{form->DataForm->BtnOK}; });
            form->MIEditStates->trigger();
            break;
        case ReloadOk:
            PressInModalWindows([this] { return std::vector<QPushButton*>{form->DlgReload->OKBtn}; });
            form->BtnReloadClick();
            break;
        case Save:
            form->MISaveParamClick();
            break;
        case SaveAs:
            // The new name lies in the test's folder and differs from the name of the copy, so
            // Save As writes a second file.
            dialogs->FileAnswers.push_back(QString::fromStdString(dir->File("saved as.par")));
            form->MISaveAsParamClick();
            break;
        case OutputStepUnchanged:
            // 1 is the output step a fresh window starts with, so this confirms the dialog without
            // altering the value.
            dialogs->InputAnswers.push_back(QString("1"));
            form->MIOutTimeStepClick();
            break;
        case Run:
            QTest::mouseClick(form->BtnRun, Qt::LeftButton);
            break;
        case CloseDisplayThenRun:
            // The chart window is opened and closed by its own button before the run, so a display
            // mark found afterwards was set by that second run and is not left over from the
            // earlier state.
            PressInModalWindows([this] { return std::vector<QPushButton*>{form->FmDisplayData->BtnCloseDisplay}; });
            form->MIChart->trigger();
            QTest::mouseClick(form->BtnRun, Qt::LeftButton);
            break;
        }
    }

    // Shared by the Exit menu test and the close box test, which differ in `leave` alone. It
    // fetches the columns of the calling test's current row. A failed check returns from this
    // helper and not from the caller, so the call has to remain the caller's last step.
    void LeaveWithUnsavedParameters(const std::function<void()>& leave)
    {
        QFETCH(int, answer);
        QFETCH(bool, saveDialogConfirms);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        Create();
        // This flag is what brings the question up; exitWithoutChangesAsksNothing leaves it unset
        // and gets no message.
        tables->ParamsChanged = true;
        tables->States[2].Value = 123;
        const std::string name = dir->File("saved.par");
        dialogs->MessageAnswers.push_back(static_cast<TModalResult>(answer));
        // An empty optional stands for a cancelled save dialog. The answer is queued in every row,
        // though for Cancel and No nothing is saved and the file must not exist afterwards.
        dialogs->FileAnswers.push_back(saveDialogConfirms ? std::optional<QString>(QString::fromStdString(name))
                                                          : std::nullopt);
        leave();
        // Exactly one message, so the close that follows an answered question does not ask a
        // second time.
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages.at(0).Text, QString("Save parameter file before exiting?"));
        QCOMPARE(form->isVisible(), !closed);
        QCOMPARE(std::filesystem::exists(name), saved);
        // The request is looked at in the saving row alone, because at(0) would throw where no
        // file dialog was opened.
        if (saved) {
            QCOMPARE(dialogs->FileRequests.at(0).Dialog.Title, QString("Save Parameter File"));
            QCOMPARE(tables->ParamFileName, name);
        }
    }

private slots:
    void startUpState()
    {
        Create();
        QCOMPARE(form->windowTitle(), QString("Water"));
        QCOMPARE(form->MEStartTime->text(), QString("0"));
        QCOMPARE(form->MEStopTime->text(), QString("2"));
        QCOMPARE(form->METimeStep->text(), QString("1"));
        QCOMPARE(form->PresentBox->text(), QString("0"));
        QVERIFY(!form->PresentBox->isEnabled());
        // Without the three file names there is nothing to run, and without output there is
        // nothing to chart or tabulate, so these controls start disabled.
        QVERIFY(!form->BtnRun->isEnabled());
        QVERIFY(!form->MISaveParam->isEnabled());
        QVERIFY(!form->MIChart->isEnabled());
        QVERIFY(!form->MITable->isEnabled());
        QVERIFY(!form->MICalculate->isEnabled());
        QCOMPARE(form->MISaveParam->shortcut(), QKeySequence("Ctrl+S"));
        QVERIFY(form->ParamBox->text().isEmpty());
        QCOMPARE(tables->ModelDef.StateCount, 13);
        QVERIFY(!tables->BatchMode);
    }

    void menuCaptions()
    {
        Create();
        // The captions are compared with their ampersands and in order. The marked letter is the
        // Alt key of the menu: "&Output" is what lets Alt+O open a menu in
        // onlyMovingToAnotherControlLeavesABox.
        QStringList captions;
        for (QAction* action : form->menuBar()->actions())
            captions << action->text();
        // The menus of the main window, Drivers after Edit, Study before About.
        QCOMPARE(captions, QStringList({"&Files", "&Edit", "Dri&vers", "&Calculate", "&Output", "Stud&y", "&About"}));
        QCOMPARE(form->MITable->text(), QString("Ta&ble"));
        QCOMPARE(form->MIViewOutFile->text(), QString("From &File"));
        QCOMPARE(form->MIExit->text(), QString("E&xit"));
    }

    void newParameterFileIsCreatedAndValuesZeroed()
    {
        Create();
        // Nonzero values are planted first, so the zeros found at the end show that creating the
        // file cleared them.
        tables->States[2].Value = 150;
        tables->Params[8].Value = 0.5;
        const std::string name = dir->File("new.par");
        dialogs->FileAnswers.push_back(QString::fromStdString(name));
        // The menu action as sender makes the handler ask for a name. The queued name does not
        // exist yet, and choosing it creates the file, marks it as new and enables Save.
        form->ChooseParamFile(form->MIChooseParam);
        QCOMPARE(dialogs->FileRequests.size(), std::size_t(1));
        QCOMPARE(dialogs->FileRequests[0].Dialog.Title, QString("Choose Parameter File"));
        QCOMPARE(dialogs->FileRequests[0].Dialog.Filter, QString("Parameter FIles (*.par)|*.par|All Files|*.*"));
        QVERIFY(std::filesystem::exists(name));
        QVERIFY(tables->NewParamFile);
        QCOMPARE(tables->States[2].Value, 0.0);
        QCOMPARE(tables->Params[8].Value, 0.0);
        QCOMPARE(form->ParamBox->text(), QString::fromStdString(name));
        QVERIFY(form->MISaveParam->isEnabled());
    }

    void incompatibleParameterFileEmptiesTheName()
    {
        Create();
        const std::string name = dir->File("other.par");
        // The first line names another model than the window's own, Water, which is enough for the
        // file to be refused.
        std::ofstream(name) << "Forest               1.0.0\r\n";
        tables->States[2].Value = 150;
        NameFiles(name, "", "");
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Text,
                 QString("The parameter file selected is not compatible with this model. No parameters read."));
        QVERIFY(tables->ParamFileName.empty());
        // The refusal still clears the values: the planted 150 is gone. The state therefore
        // matches no file, and the name is emptied to go with it.
        QCOMPARE(tables->States[2].Value, 0.0);
        // With the name empty, a reload has nothing to read and answers with its own message, the
        // second one of this test.
        form->BtnReloadClick();
        QCOMPARE(dialogs->Messages.back().Text, QString("Invalid parameter file. No values reloaded."));
    }

    void newDriverFileHoldsOneZeroRecordAtThePresentTime()
    {
        Create();
        // A value other than the start time 0, so the record shows which of the two times was
        // written.
        tables->PresentTime = 7.5;
        const std::string name = dir->File("new.drr");
        form->DriverBox->setText(QString::fromStdString(name));
        form->ChooseDriver(form->DriverBox);
        QVERIFY(tables->NewDriverFile);
        // Each heading, unit and number fills a field of 21 characters: 7.500000000000E+000 has
        // 19, followed by two blanks. The lines end in CR LF, so the comparison covers the width
        // of the fields and the line ends as well as the values.
        const std::string expected =
            "Time                 MinTemp              MaxTemp              Precipitation        Rad                  "
            "CO2                  \r\n"
            "days                 C                    C                    mm day-1             MJ m-2 day-1         "
            "ppmV                 \r\n"
            "7.500000000000E+000  0.000000000000E+000  0.000000000000E+000  0.000000000000E+000  "
            "0.000000000000E+000  0.000000000000E+000  \r\n";
        QCOMPARE(FileText(name), expected);
    }

    void overwriteQuestionAndItsNo()
    {
        Create();
        const std::string name = dir->File("old.out");
        std::ofstream(name) << "old";
        // Message answers and file answers are separate queues, so it does not matter which of
        // these two is pushed first. The dialog supplies the name, and the file already being
        // there raises the question.
        dialogs->MessageAnswers.push_back(TModalResult::No);
        dialogs->FileAnswers.push_back(QString::fromStdString(name));
        form->ChooseOutputFile(form->MIOutputFile);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Text, "Overwrite existing output file, " + QString::fromStdString(name) + "?");
        // After No the chosen name is dropped rather than kept for later, and the existing file
        // still holds its text.
        QVERIFY(tables->OutputFileName.empty());
        QCOMPARE(FileText(name), std::string("old"));
    }

    // What the main window's handlers do to the run's flags, each after a run of the example site.
    void handlersChangeTheRunFlags_data()
    {
        // Each state is a string of six places, a letter where a flag is set and a dash where it
        // is not. SetRunFlags puts the first string into the tables and RunFlags reads the second
        // one out. In the first row the sole difference is the C that appears, while the O stays.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("after");
        QTest::newRow("Update processes, then Close: parameters unsaved, the earlier output still viewable")
            << "RO----" << int(UpdateProcessesThenClose) << "ROC---";
        QTest::newRow("the parameter editor closed with OK: the output is stale")
            << "RO----" << int(ParameterEditorOk) << "R-C---";
        // Pressing OK counts as a change by itself: the O goes and the C appears although no cell
        // was touched.
        QTest::newRow("the state table's OK without any change") << "RO----" << int(StateTableOkUnchanged) << "R-C---";
        // Reloading takes the C away, since the values come from the file again, and the O too,
        // since the earlier output need not belong to them.
        QTest::newRow("reload with OK: nothing unsaved, the output stale") << "ROC---" << int(ReloadOk) << "R-----";
        // Saving clears the mark of a newly created file and, with it, the O, so the earlier
        // output can no longer be charted until the next run.
        QTest::newRow("a newly created parameter file saved under its name") << "RO--P-" << int(Save) << "R-----";
        QTest::newRow("Save As: saved, and the run checked again") << "ROC-P-" << int(SaveAs) << "R-----";
        QTest::newRow("the output step dialog, even with the value unchanged")
            << "RO----" << int(OutputStepUnchanged) << "R--L--";
        // This row begins without the O, so the O and the L at the end both come from the run
        // itself.
        QTest::newRow("an interactive run") << "R-----" << int(Run) << "RO-L--";
        QTest::newRow("Close Display, then a new run marks the display again")
            << "RO-L--" << int(CloseDisplayThenRun) << "RO-L--";
    }

    void handlersChangeTheRunFlags()
    {
        QFETCH(QString, before);
        QFETCH(int, action);
        QFETCH(QString, after);
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        // A real run comes first so that an output file exists for the actions that open the
        // display. Its flags are then overwritten with those of the row.
        QTest::mouseClick(form->BtnRun, Qt::LeftButton);
        SetRunFlags(*tables, before.toStdString());
        // Brings the menu items and buttons in line with the flags just written. Otherwise an
        // action could still be enabled or disabled as the run left it, and triggering a disabled
        // one does nothing.
        form->UpdateMainForm();
        Perform(static_cast<TAction>(action));
        QCOMPARE(QString::fromStdString(RunFlags(*tables)), after);
        // Whatever the action did, the chart item has to agree with OutputReady, so a handler that
        // changes the flag must refresh the window too.
        QCOMPARE(form->MIChart->isEnabled(), tables->OutputReady);
        QCOMPARE(form->BtnRun->isEnabled(), true);
    }

    void runNeedsThreeNamesAndStopAboveStart()
    {
        Create();
        const std::string params = CopyOfExampleParams();
        NameFiles(params, EXAMPLE_DRIVERS, "");
        QVERIFY(!form->BtnRun->isEnabled());
        // The third name completes the set. The start and stop times are still 0 and 2, so naming
        // the output is what makes the run ready.
        form->OutputBox->setText(QString::fromStdString(dir->File("site.out")));
        form->ChooseOutputFile(form->OutputBox);
        QVERIFY(form->BtnRun->isEnabled());
        QVERIFY(tables->RunReady);
        // Once enabled, Run stays enabled even when the stop time comes down to the start time.
        Type(form->MEStopTime, "0");
        form->StopBoxChange();
        QCOMPARE(tables->StopTime, 0.0);
        QVERIFY(form->BtnRun->isEnabled());
    }

    void stopNotAboveStartKeepsRunDisabled()
    {
        Create();
        // The same change as in the test above, but made before the files are named. Readiness is
        // judged when the names arrive, finds stop 0 not above start 0, and Run is not enabled.
        Type(form->MEStopTime, "0");
        form->StopBoxChange();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        QVERIFY(!form->BtnRun->isEnabled());
    }

    void timeStepCorrections_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("outputStep");
        // The output step starts at 1. A step of 0.3 does not divide it, as 1 / 0.3 is about 3.33,
        // so the output step becomes 0.3.
        QTest::newRow("0.3") << "0.3"
                             << "Output time step must be a multiple of simulation time step. Output time step "
                                "changed to current time step."
                             << 0.3;
        // A step of 5 is larger than the output step of 1, which is raised to 5. The stop time of
        // 2 does not lower it again here, and a single message appears.
        QTest::newRow("5") << "5"
                           << "Output time step is less than simulation time step. Output time step increased to "
                              "time step."
                           << 5.0;
        // 1 is twice 0.5, so the output step fits and stays. The empty message stands for no
        // dialog.
        QTest::newRow("0.5") << "0.5" << "" << 1.0;
    }

    void timeStepCorrections()
    {
        QFETCH(QString, step);
        QFETCH(QString, message);
        QFETCH(double, outputStep);
        Create();
        // Cleared beforehand, so that finding it set later shows the step handler asks for a
        // reload, even in the row where the output step needs no correction.
        tables->ReloadNeeded = false;
        Type(form->METimeStep, step);
        form->StepBoxChange();
        QCOMPARE(tables->TimeStep, step.toDouble());
        QCOMPARE(tables->OutputStep, outputStep);
        QVERIFY(tables->ReloadNeeded);
        if (message.isEmpty()) {
            QVERIFY(dialogs->Messages.empty());
        } else {
            QCOMPARE(dialogs->Messages.size(), std::size_t(1));
            QCOMPARE(dialogs->Messages[0].Text, message);
            QCOMPARE(dialogs->Messages[0].Type, TMsgDlgType::Information);
        }
    }

    void unreadableTimeStepChangesNothing()
    {
        Create();
        tables->ReloadNeeded = false;
        Type(form->METimeStep, "abc");
        // The handler is called directly, so its exception reaches this test. When a key press
        // leads to it instead, the application's error handler takes the exception, as in
        // defaultErrorHandlerShowsTheMessage.
        try {
            form->StepBoxChange();
            QFAIL("the text should be refused");
        } catch (const EConvertError& e) {
            QCOMPARE(QString::fromStdString(e.Message()), QString("'abc' is not a valid floating point value"));
        }
        // The conversion fails before anything is stored: the step keeps its old value and no
        // reload is asked for.
        QCOMPARE(tables->TimeStep, 1.0);
        QVERIFY(!tables->ReloadNeeded);
    }

    void enterInTheTimeStepBoxWithoutEditingStillChecks()
    {
        Create();
        // The run lasts from 0 to 2, so an output step of 10 is longer than the run and has to
        // come down to 2. It is written past the box, so no check has seen it yet.
        tables->OutputStep = 10;
        tables->ReloadNeeded = false;
        // Nothing was typed, so the box is not modified; Enter has to run the check regardless.
        QTest::keyClick(form->METimeStep, Qt::Key_Return);
        QCOMPARE(tables->OutputStep, 2.0);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Text, QString("Output time step is greater than run length. Output time step "
                                                    "decreased to run length."));
        QVERIFY(tables->ReloadNeeded);
        QCOMPARE(tables->TimeStep, 1.0);
    }

    // The time-step box holds an edited step that does not fit the output step, so leaving it
    // shows the correction and makes the output stale.
    void onlyMovingToAnotherControlLeavesABox_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Alt+O opens a menu") << "Alt+O" << false;
        QTest::newRow("Alt to the menu bar and back") << "Alt" << false;
        QTest::newRow("Tab") << "Tab" << true;
        QTest::newRow("shortcut to another box") << "Alt+T" << true;
        QTest::newRow("mouse on another box") << "click" << true;
        QTest::newRow("menu bar, then mouse on another box") << "Alt, click" << true;
    }
    void onlyMovingToAnotherControlLeavesABox()
    {
        QFETCH(QString, move);
        QFETCH(bool, leaves);
        Create();
        // Makes the chart item enabled before the move. It is disabled again as soon as the output
        // becomes stale, which gives a visible sign of whether the box was left.
        tables->OutputReady = true;
        form->UpdateMainForm();
        form->activateWindow();
        // Keyboard focus moves between widgets of the active window alone, and
        // QApplication::focusWidget() is null without one, so the test waits here before it relies
        // on either.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->METimeStep->setFocus(Qt::MouseFocusReason);
        // The output step is 1, so 0.3 is a step that will need a correction once the box counts
        // as left.
        Type(form->METimeStep, "0.3");
        if (move == "Alt+O") {
            QTest::keyClick(form->METimeStep, Qt::Key_O, Qt::AltModifier);
            QVERIFY(QApplication::activePopupWidget() != nullptr);
            // With the menu open the edit is still pending, so the items of that menu stay as they
            // were and can be chosen.
            QVERIFY(form->MIChart->isEnabled());
            // The first Escape closes the open menu. The second goes to whichever widget has the
            // focus then, so that the time-step box has it back before the checks below.
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (move == "Alt" || move == "Alt, click") {
            // Pressing and releasing Alt by itself moves the focus to the menu bar. From there the
            // path either returns to the box, which must not count as leaving, or goes on to
            // another box by mouse. In that second case the box loses its focus to the menu bar
            // first, and the check still has to run.
            QTest::keyClick(form->METimeStep, Qt::Key_Alt, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->menuBar()));
            if (move == "Alt")
                QTest::keyClick(form->menuBar(), Qt::Key_Escape);
            else
                QTest::mouseClick(form->MEStartTime, Qt::LeftButton);
        } else if (move == "Tab") {
            QTest::keyClick(form->METimeStep, Qt::Key_Tab);
        } else if (move == "Alt+T") {
            QTest::keyClick(form->METimeStep, Qt::Key_T, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->MEStopTime));
        } else {
            QTest::mouseClick(form->MEStartTime, Qt::LeftButton);
        }
        // In the rows that leave, there is one correction message, the step is 0.3 and the chart
        // is disabled. In the others the box still shows 0.3 while the tables hold 1, no message
        // has appeared and the chart stays enabled.
        QCOMPARE(QApplication::focusWidget() != form->METimeStep, leaves);
        QCOMPARE(dialogs->Messages.size(), std::size_t(leaves ? 1 : 0));
        QCOMPARE(tables->TimeStep, leaves ? 0.3 : 1.0);
        QCOMPARE(form->MIChart->isEnabled(), !leaves);
    }

    void enterPressesAFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::newRow("Run, Return") << "Run" << int(Qt::Key_Return);
        QTest::newRow("Run, Enter") << "Run" << int(Qt::Key_Enter);
        QTest::newRow("Reload, Return") << "Reload" << int(Qt::Key_Return);
    }
    void enterPressesAFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        Create();
        // Run is disabled without files, and a disabled button does not react to keys, so it is
        // enabled by hand. Reload is enabled from the start.
        form->BtnRun->setEnabled(true);
        QPushButton* pressed = button == "Run" ? form->BtnRun : form->BtnReload;
        QSignalSpy clicks(pressed, &QPushButton::clicked);
        // Both end with a message for want of files.
        QTest::keyClick(pressed, Qt::Key(key));
        // Exactly one click: the key is neither ignored nor handled twice, once by the button and
        // once by the window.
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
    }

    void tabFromTheParameterBoxGoesToTheDriverBox()
    {
        Create();
        form->activateWindow();
        // The Tab order can be observed in an active window alone, as focusWidget() is null
        // otherwise.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->ParamBox->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(form->ParamBox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->DriverBox));
        // The round comes back to where it started over the boxes and the enabled button only.
        const QList<QWidget*> stops{form->DriverBox, form->OutputBox,  form->MEStartTime, form->MEStopTime,
                                    form->METimeStep, form->BtnReload, form->ParamBox,    form->DriverBox};
        // The first stop was reached by the Tab above, so the loop starts at the second and
        // presses Tab seven times, ending on the driver box again. Run is disabled here and is
        // passed over.
        for (QWidget* stop : stops.mid(1)) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), stop);
        }
    }

    void fileDialogFiltersNameEachPatternOnce_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qt");
        // A filter comes as pairs of description and pattern divided by bars. Where the
        // description already names the pattern, as in "(*.par)|*.par", it is taken over unchanged
        // and the pattern is not added again. "All Files|*.*" becomes "All Files (*)", which also
        // matches names without a dot.
        QTest::newRow("parameter files") << DlgOpenParam().Filter
                                         << QStringList{"Parameter FIles (*.par)", "All Files (*)"};
        QTest::newRow("driver files") << DlgSaveDriver().Filter << QStringList{"Driver Files (*.drr)", "All Files (*)"};
        QTest::newRow("driver files, open") << DlgOpenDriver().Filter
                                            << QStringList{"Driver files (*.drr)", "All files (*)"};
        QTest::newRow("output files") << DlgOpenOutput().Filter << QStringList{"Output Files (*.out)", "All Files (*)"};
        // Here the description names no pattern, so the patterns are appended in brackets, with
        // the semicolon turned into the blank that Qt expects between patterns.
        QTest::newRow("patterns not in the description") << "Text|*.txt;*.log" << QStringList{"Text (*.txt *.log)"};
    }
    void fileDialogFiltersNameEachPatternOnce()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, qt);
        QCOMPARE(QtNameFilters(filter), qt);
    }

    // In Qt's own save dialog a name typed without a suffix takes that of the file type chosen, and
    // the default suffix for a type without one.
    void savedNameTakesTheChosenTypesSuffix_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // The number is the position of the type in the dialog's filter list below: 0 PNG, 1 PDF,
        // 2 SVG, 3 all files. Rows and list have to stay in step.
        QTest::newRow("PNG, the default") << 0 << "chart" << "chart.png";
        QTest::newRow("PDF") << 1 << "chart" << "chart.pdf";
        QTest::newRow("SVG") << 2 << "chart" << "chart.svg";
        QTest::newRow("a typed suffix stays") << 1 << "chart.svg" << "chart.svg";
        QTest::newRow("every file: the default suffix") << 3 << "chart" << "chart.png";
    }

    void savedNameTakesTheChosenTypesSuffix()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        // This test needs no main window, so it does not call Create() and brings its own folder
        // for the dialog to start in.
        TempDir folder;
        TFileDialog dialog;
        dialog.DialogKind = TFileDialog::Kind::Save;
        dialog.Title = "Save Chart As";
        dialog.DefaultExt = "png";
        dialog.Filter = "PNG Pictures (*.png)|*.png|PDF Files (*.pdf)|*.pdf|SVG Drawings (*.svg)|*.svg|All Files|*.*";
        // ExecuteFileDialog blocks in an event loop of its own until the dialog closes. The timer
        // is therefore set before the call and fires inside that loop, when the dialog is already
        // the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            // Both fields are found by the object names that Qt gives them inside its own file
            // dialog, so this works with Qt's dialog and not with a native one.
            auto* types = box->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            // The type is chosen with the Down key because a key press makes the combo box emit
            // activated(), as a user's choice does; setCurrentIndex() would not. Type 2 takes two
            // presses from the first entry.
            for (int k = 0; k < type; ++k)
                QTest::keyClick(types, Qt::Key_Down);
            QCOMPARE(types->currentIndex(), type);
            box->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            // accept() is protected in QFileDialog, so it is invoked by name as a slot.
            QMetaObject::invokeMethod(box, "accept");
        });
        // The name goes in as the folder without a file name and comes back as the chosen path, of
        // which the file part is compared.
        QString fileName = QString::fromStdString(folder.File(""));
        TQtDialogs qtDialogs;
        QVERIFY(qtDialogs.ExecuteFileDialog(dialog, fileName));
        QCOMPARE(QFileInfo(fileName).fileName(), chosen);
    }

    // Qt's input box shows a long default text whole (a kept run's default name is a file name and a
    // time), and answers it when cancelled.
    void inputBoxShowsItsDefaultTextWhole_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void inputBoxShowsItsDefaultTextWhole()
    {
        QFETCH(bool, accept);
        const QString name = "soil water of the calibrated site, ten years.out 3652";
        bool whole = false;
        // Set before InputBox for the same reason as in the save dialog test: the call blocks, and
        // the timer fires inside its event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto* edit = box->findChild<QLineEdit*>();
            // Measured before the text is replaced and while the box is laid out on the screen.
            // The width inside the frame has to exceed the width of the text in the box's own
            // font. The outcome is kept in a variable and checked once the box has closed.
            whole = edit->contentsRect().width() > edit->fontMetrics().horizontalAdvance(name);
            // Changing the text gives Cancel something to discard: OK returns "renamed", Cancel
            // the name passed in.
            edit->setText("renamed");
            QMetaObject::invokeMethod(box, accept ? "accept" : "reject");
        });
        TQtDialogs qtDialogs;
        QCOMPARE(qtDialogs.InputBox("Keep as Reference", "Name of the kept run:", name),
                 accept ? QString("renamed") : name);
        QVERIFY(whole);
    }

    void escapeRestoresTheMaskedBox()
    {
        Create();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->MEStartTime->setFocus();
        // Lets pending activation and focus events arrive before the typing begins, so that the
        // edit starts in a box that has properly been entered.
        QApplication::processEvents();
        Type(form->MEStartTime, "5");
        QVERIFY(form->MEStartTime->isModified());
        QTest::keyClick(form->MEStartTime, Qt::Key_Escape);
        // The text goes back to what the box held before the edit, and the modified mark goes with
        // it, so no pending edit remains.
        QCOMPARE(form->MEStartTime->text(), QString("0"));
        QVERIFY(!form->MEStartTime->isModified());
    }

    void outputStepDialogRepeatsUntilPositive()
    {
        Create();
        // With a run length of 10 and a time step of 1, an output step of 2 fits both limits, so
        // the accepted answer needs no correction afterwards.
        tables->StopTime = 10;
        tables->OutputReady = true;
        // 0 and -1 are refused and the question comes again, so three inputs are recorded. Each
        // one offers the previous entry as its default: 1 at first, then 0, then -1.
        dialogs->InputAnswers = {QString("0"), QString("-1"), QString("2")};
        form->MIOutTimeStepClick();
        QCOMPARE(dialogs->Inputs.size(), std::size_t(3));
        QCOMPARE(dialogs->Inputs[0].Caption, QString("Output Time Step"));
        QCOMPARE(dialogs->Inputs[0].Prompt, QString("Enter the time step for the output data."));
        QCOMPARE(dialogs->Inputs[0].DefaultText, QString("1"));
        QCOMPARE(dialogs->Inputs[1].DefaultText, QString("0"));
        QCOMPARE(dialogs->Inputs[2].DefaultText, QString("-1"));
        QCOMPARE(tables->OutputStep, 2.0);
        QVERIFY(!tables->OutputReady);
        QVERIFY(!form->MIChart->isEnabled());
    }

    void unreadableOutputStepAfterARefusedOneKeepsTheOldValue()
    {
        Create();
        // The refused 0 is followed by text that is no number. The exception leaves the loop, and
        // the output step must still be the 1 from before the dialog, not the refused 0.
        dialogs->InputAnswers = {QString("0"), QString("x")};
        QVERIFY_THROWS_EXCEPTION(EConvertError, form->MIOutTimeStepClick());
        QCOMPARE(tables->OutputStep, 1.0);
    }

    void sensitivityModeReadsTheParameterFileAgainWithoutADialog()
    {
        // The folder and the two suffixes are part of the case: the mode has to be recognised from
        // the file name in spite of them.
        Create("/opt/model/Sensitivity.old.exe");
        QVERIFY(tables->SensitivityMode);
        NameFiles(CopyOfExampleParams(), "", "");
        // The value as read from the file. It is then overwritten with 1, so getting it back shows
        // that the file was read a second time.
        const double soilWater = tables->States[2].Value;
        tables->States[2].Value = 1;
        // The menu action would normally open a file dialog. In this mode it uses the name already
        // set, and no answer has been queued.
        form->ChooseParamFile(form->MIChooseParam);
        QVERIFY(dialogs->FileRequests.empty());
        QCOMPARE(tables->States[2].Value, soilWater);
    }

    void exitQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveDialogConfirms");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        // Cancel keeps the window open and writes nothing. No closes it and drops the changes. Yes
        // closes it after the save; when the save dialog is cancelled, the window stays open so
        // that the changes are not lost.
        QTest::newRow("Cancel") << int(TModalResult::Cancel) << false << false << false;
        QTest::newRow("No") << int(TModalResult::No) << false << true << false;
        QTest::newRow("Yes, saved") << int(TModalResult::Yes) << true << true << true;
        QTest::newRow("Yes, save cancelled") << int(TModalResult::Yes) << false << false << false;
    }

    void exitQuestion() { LeaveWithUnsavedParameters([this] { form->MIExitClick(); }); }

    // The window's close box asks as Files > Exit does, once, with the same outcomes.
    void closeBoxQuestion_data() { exitQuestion_data(); }

    void closeBoxQuestion()
    {
        // Closes the native window, which is the way a click on the close box arrives, instead of
        // calling the widget's close(). The handle exists because Create() has already shown the
        // window.
        LeaveWithUnsavedParameters([this] { form->windowHandle()->close(); });
    }

    void exitWithoutChangesAsksNothing()
    {
        Create();
        form->MIExitClick();
        QVERIFY(dialogs->Messages.empty());
        QVERIFY(!form->isVisible());
    }

    void saveWithoutAParameterFileIsRefused()
    {
        Create();
        form->MISaveParamClick();
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Type, TMsgDlgType::Warning);
        // The beep marks a completed save, as the next test shows, so a refused one must stay
        // silent.
        QCOMPARE(dialogs->Beeps, 0);
    }

    void saveWritesTheParameterFileAndBeeps()
    {
        Create();
        const std::string name = CopyOfExampleParams();
        NameFiles(name, "", "");
        tables->States[2].Value = 222;
        tables->ParamsChanged = true;
        form->MISaveParamClick();
        QCOMPARE(dialogs->Beeps, 1);
        QVERIFY(!tables->ParamsChanged);
        // 222 is written as 2.22 times ten to the second power, with a four-digit exponent. The
        // blanks on both sides make sure that the whole field matches and not a part of a longer
        // number.
        QVERIFY(FileText(name).find(" 2.22000000000000E+0002 ") != std::string::npos);
    }

    void interactiveRunFromTheExampleFiles()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        Type(form->MEStopTime, "365");
        form->StopBoxChange();
        form->UpdateMainForm();
        QVERIFY(form->BtnRun->isEnabled());
        // Cleared so that the check at the end shows the run itself sets it: the states have moved
        // on to day 365 and no longer hold the file's initial values.
        tables->ReloadNeeded = false;
        QTest::mouseClick(form->BtnRun, Qt::LeftButton);
        QCOMPARE(form->PresentBox->text(), QString("365"));
        QVERIFY(form->MIChart->isEnabled());
        QVERIFY(form->MITable->isEnabled());
        // The main window takes no input during a run, so its being enabled again is part of a
        // proper end, like the progress window having gone.
        QVERIFY(form->isEnabled());
        QVERIFY(!form->FmProgress->isVisible());
        QCOMPARE(form->FmProgress->windowTitle(), QString("Water run progress."));
        QCOMPARE(form->FmProgress->LblBegin->text(), QString("0"));
        QCOMPARE(form->FmProgress->LblEnd->text(), QString("365"));
        // The bar stands at 99, not 100, after a complete run from 0 to 365.
        QCOMPARE(form->FmProgress->runProgressBar->value(), 99);
        QCOMPARE(tables->DisplayFile, dir->File("site.out"));
        QVERIFY(tables->ReloadNeeded);
        // No window was shown modally, so the run did not end in the error window.
        QVERIFY(dialogs->ShownModally.empty());
    }

    // Changes to the weather apply to the next runs as modelrun's --set applies them, show in the main
    // window while set, and a value a change cannot take keeps the dialog open and the changes as they were.
    void driverChangesApplyToTheNextRunsAndShowInTheMainWindow()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        Type(form->MEStopTime, "365");
        form->StopBoxChange();
        form->UpdateMainForm();
        QVERIFY(form->LbDriverChanges->isHidden());
        // The steps build on one another, since the changes stay set between them. The second is
        // refused, so its label and options equal those of the first. The third clears the factor
        // for Ppt and sets Ca to 550, while Tn and Tx stay. In the fourth, adding 0 and an empty
        // cell both count as no change, which leaves nothing to show.
        const struct {
            std::vector<std::tuple<int, int, QString>> cells;  // row (driver), column, text
            bool accepted;
            QString shown;  // empty: no label
            std::string modelrunSets;
        } steps[] = {
            {{{0, TDlgDriverChanges::ColAdd, "2"}, {1, TDlgDriverChanges::ColAdd, "2"}, {2, TDlgDriverChanges::ColMultiply, "1.1"}},
             true, "Driver changes: Tn+=2 Tx+=2 Ppt*=1.1", " --set Tn+=2 --set Tx+=2 --set Ppt*=1.1"},
            {{{2, TDlgDriverChanges::ColMultiply, "-1"}}, false, "Driver changes: Tn+=2 Tx+=2 Ppt*=1.1",
             " --set Tn+=2 --set Tx+=2 --set Ppt*=1.1"},
            {{{4, TDlgDriverChanges::ColReplace, "550"}, {2, TDlgDriverChanges::ColMultiply, ""}}, true,
             "Driver changes: Tn+=2 Tx+=2 Ca=550", " --set Tn+=2 --set Tx+=2 --set Ca=550"},
            {{{0, TDlgDriverChanges::ColAdd, "0"}, {1, TDlgDriverChanges::ColAdd, ""}, {4, TDlgDriverChanges::ColReplace, ""}},
             true, "", ""},
        };
        for (const auto& step : steps) {
            dialogs->Messages.clear();
            // Set anew in each round, because it refers to the current step. Two dialogs come
            // through here: the reload dialog, which is confirmed at once, and the driver changes,
            // whose cells are filled in. Another kind of window would make the reference cast
            // throw.
            dialogs->OnShowModal = [&step](QDialog& window) {
                if (auto* reload = dynamic_cast<TDlgReload*>(&window)) {
                    reload->OKBtnClick();
                    return TModalResult::OK;
                }
                auto& dialog = dynamic_cast<TDlgDriverChanges&>(window);
                for (const auto& [row, column, text] : step.cells)
                    dialog.TbChanges->item(row, column)->setText(text);
                // When a value is refused the dialog is not accepted, and result() reports it as
                // such, so the changes in force stay those of the step before.
                dialog.OKBtnClick();
                return static_cast<TModalResult>(dialog.result());
            };
            form->MIDriverChanges->trigger();
            // Each run from the file's states, as modelrun's.
            form->BtnReloadClick();
            // The messages were cleared at the start of the round, so one that is present now
            // comes from this step's dialog or its reload.
            QCOMPARE(dialogs->Messages.empty(), step.accepted);
            if (!step.accepted)
                QCOMPARE(dialogs->Messages.at(0).Text,
                         QString("Ppt*: -1 is below 0; Ppt is never below 0, so its factor may not be either."));
            QCOMPARE(form->LbDriverChanges->isHidden(), step.shown.isEmpty());
            if (!step.shown.isEmpty())
                QCOMPARE(form->LbDriverChanges->text(), step.shown);
            QTest::mouseClick(form->BtnRun, Qt::LeftButton);
            // modelrun writes under the same name in each round, with the same files, the same
            // stop time and the changes given as options. The two outputs then have to agree byte
            // for byte, also after the refused step.
            const std::string reference = dir->File("modelrun.out");
            const std::string command = std::string("'") + MODELRUN + "' '" + tables->ParamFileName + "' '" +
                                        EXAMPLE_DRIVERS + "' '" + reference + "' --stop 365" + step.modelrunSets +
                                        " >/dev/null 2>&1";
            QCOMPARE(std::system(command.c_str()), 0);
            QVERIFY2(FileText(dir->File("site.out")) == FileText(reference), step.modelrunSets.c_str());
        }
    }

    void progressWindowLooksEnabledWhileTheMainWindowTakesNoInput()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        // The starting values are the opposite of what is expected, so the test fails if the timer
        // does not fire during the run.
        bool looked = false;
        bool progressEnabled = false;
        bool mainTakesInput = true;
        // Runs as soon as the run lets the windows paint.
        QTimer::singleShot(0, this, [&] {
            looked = form->FmProgress->isVisible();
            progressEnabled = form->FmProgress->isEnabled();
            // Looked at while the run is going on, since everything is enabled again once
            // BtnRunClick returns. That is why the results are kept in variables and compared
            // later.
            mainTakesInput = form->DummyChart->isEnabled() || form->menuBar()->isEnabled();
        });
        form->BtnRunClick();
        QVERIFY(looked);
        QVERIFY(progressEnabled);
        QVERIFY(!mainTakesInput);
        QVERIFY(form->DummyChart->isEnabled());
        QVERIFY(form->menuBar()->isEnabled());
    }

    void failedRunShowsOnlyItsMessageInTheErrorWindow()
    {
        Create();
        const std::string drivers = dir->File("bad.drr");
        // The record for day 0 is ordinary; the one for day 1, with temperatures of -240 and
        // -237.3, leads to a division by zero. The run therefore gets as far as time 1, which the
        // present-time box shows at the end.
        std::ofstream(drivers) << "Time\r\ndays\r\n0 2 9 0 8 380\r\n1 -240 -237.3 0 9 380\r\n";
        NameFiles(CopyOfExampleParams(), drivers, dir->File("site.out"));
        // Text from an earlier failure is planted in the window, so the comparison below shows
        // that the new message replaces it instead of being added to it.
        form->FmTrouble->MmError->setPlainText("Too many steps in routine ODEIntegrator");
        form->BtnRunClick();
        QCOMPARE(dialogs->ShownModally.size(), std::size_t(1));
        QCOMPARE(dialogs->ShownModally[0], static_cast<QDialog*>(form->FmTrouble));
        QCOMPARE(form->FmTrouble->MmError->toPlainText(), QString("Floating point division by zero"));
        QVERIFY(form->isEnabled());
        // The chart stays available after the failure, so what was computed up to that point can
        // be looked at.
        QVERIFY(form->MIChart->isEnabled());
        QCOMPARE(form->PresentBox->text(), QString("1"));
    }

    void quietRunPassesTheFailureOn()
    {
        Create("ModelBatch.exe");
        const std::string drivers = dir->File("bad.drr");
        // The bad record is the very first, so the run stops at time 0.
        std::ofstream(drivers) << "Time\r\ndays\r\n0 -240 -237.3 0 8 380\r\n";
        NameFiles(CopyOfExampleParams(), drivers, dir->File("site.out"));
        // With this program name the exception goes through to the caller and no window opens,
        // because nobody is there to close one. OutputReady is set all the same, as after the
        // interactive failure.
        QVERIFY_THROWS_EXCEPTION(EZeroDivide, form->BtnRunClick());
        QVERIFY(dialogs->ShownModally.empty());
        QVERIFY(tables->OutputReady);
        QCOMPARE(form->PresentBox->text(), QString("0"));
    }

    void zeroTimeStepIsRefusedBeforeTheRun()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        // Written straight into the tables, past the checks of the time-step box, so the run has
        // to refuse it by itself.
        tables->TimeStep = 0;
        form->BtnRunClick();
        QCOMPARE(dialogs->Messages.back().Text, QString("The time step must be greater than 0."));
        // The refusal comes before the output file is opened; otherwise an empty file would be
        // left behind, or an earlier output lost.
        QVERIFY(!std::filesystem::exists(dir->File("site.out")));
    }

    void outputFileThatIsTheDriverFileIsRefusedBeforeTheRun()
    {
        Create();
        const std::string drivers = dir->File("site.drr");
        // A copy, because this test names its driver file as output too and a run that went ahead
        // would overwrite it.
        std::ofstream(drivers, std::ios::binary) << FileText(EXAMPLE_DRIVERS);
        NameFiles(CopyOfExampleParams(), drivers, drivers);
        form->BtnRunClick();
        QCOMPARE(dialogs->Messages.back().Text, QString("The output file cannot be the driver file."));
        // The driver file is unchanged to the last byte, so the names were compared before the
        // output was opened for writing.
        QCOMPARE(FileText(drivers), FileText(EXAMPLE_DRIVERS));
        QVERIFY(form->isEnabled());
    }

    void viewingAnOutputFileEnablesChartAndTable()
    {
        Create();
        // The test writes nothing at this path: naming a file is enough here to enable the chart
        // and the table.
        dialogs->FileAnswers.push_back(QString("/data/old.out"));
        form->MIViewOutFileClick();
        QCOMPARE(dialogs->FileRequests[0].Dialog.Title, QString("Open Output File"));
        QCOMPARE(tables->DisplayFile, std::string("/data/old.out"));
        QVERIFY(tables->OutputReady);
        QVERIFY(form->MIChart->isEnabled());
        // The file being viewed and the file a run writes to are separate names, so viewing an old
        // output does not make it the target of the next run.
        QVERIFY(tables->OutputFileName.empty());
    }

    // Output > From File names a file that is no output of this model and keeps the one shown.
    void fromFileRefusesAFileThatIsNoOutput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        // The first two rows fail at the header, an empty file included. The third needs a real
        // header, which the test puts in place of the word HEADER, so that reading gets as far as
        // the first number.
        QTest::newRow("another file") << "Time,SW\n1,2\n" << "its header is not this model's";
        QTest::newRow("an empty file") << "" << "its header is not this model's";
        QTest::newRow("this model's header, then no number") << "HEADER" << "Invalid numeric input";
    }

    void fromFileRefusesAFileThatIsNoOutput()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        QTest::mouseClick(form->BtnRun, Qt::LeftButton);
        const std::string shown = tables->DisplayFile;
        std::string bytes = text.toStdString();
        if (bytes == "HEADER") {
            const std::string run = FileText(shown);
            // Moves past two line ends, so `end` is the start of the third line. The text up to
            // there is the header of the run just made; the line added after it holds an x where a
            // number is expected.
            std::size_t end = 0;
            for (int line = 0; line < 2; ++line)
                end = run.find('\n', end) + 1;
            bytes = run.substr(0, end) + "  x\n";
        }
        const std::string other = dir->File("other.out");
        WriteFileText(other, bytes);
        dialogs->FileAnswers.push_back(QString::fromStdString(other));
        form->MIViewOutFileClick();
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QVERIFY2(dialogs->Messages[0].Text.startsWith(QString::fromStdString(other) + " is not output of this model: "),
                 qPrintable(dialogs->Messages[0].Text));
        QVERIFY2(dialogs->Messages[0].Text.contains(problem), qPrintable(dialogs->Messages[0].Text));
        // The refused file must not replace the one on display, which is still the output of the
        // run above.
        QCOMPARE(tables->DisplayFile, shown);
    }

    void driverEditorAndReloadDialogAreShownModally()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        tables->OutputReady = true;
        // The windows are not shown at all here; the handler returns what their OK would. What is
        // tested is how the main window reacts to that result.
        dialogs->OnShowModal = [](QDialog&) { return TModalResult::OK; };
        form->MIEditDrv2->trigger();
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->FmNote));
        QVERIFY(!tables->OutputReady);
        // Says that a ready run implies an enabled button; if the run is not ready, the button may
        // be in either state.
        QVERIFY(!tables->RunReady || form->BtnRun->isEnabled());
        tables->OutputReady = true;
        form->BtnReloadClick();
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->DlgReload));
        QVERIFY(!tables->OutputReady);
        // The flag is set again and the editor left with Cancel: the output stays valid, as no
        // driver data changed.
        dialogs->OnShowModal = [](QDialog&) { return TModalResult::Cancel; };
        tables->OutputReady = true;
        form->MIEditDrv->trigger();
        QVERIFY(tables->OutputReady);
    }

    void driverBoxShowsTheFileRunUsesAfterAFailedSave()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        QVERIFY(tables->RunReady);
        // The folder does not exist, so opening the file for writing fails with EInOutError.
        const std::string unwritable = dir->File("no such folder/site.drr");
        dialogs->FileAnswers.push_back(QString::fromStdString(unwritable));
        bool saveFailed = false;
        // The handler plays the user who tries to save, gets the error and closes the editor.
        // Calling the click handlers directly lets the exception be caught here, inside the modal
        // window, so that closing still follows.
        dialogs->OnShowModal = [this, &saveFailed](QDialog& window) {
            window.show();
            try {
                form->FmNote->BtnSaveFileClick();
            } catch (const EInOutError&) {
                saveFailed = true;
            }
            form->FmNote->BtnCloseClick();
            return static_cast<TModalResult>(window.result());
        };
        form->MIEditDrvClick();
        QVERIFY(saveFailed);
        // The failed name must not stay behind: the tables and the box both name the file from
        // before, which is the one the next run reads.
        QCOMPARE(tables->DriverFileName, std::string(EXAMPLE_DRIVERS));
        QCOMPARE(form->DriverBox->text(), QString(EXAMPLE_DRIVERS));
        QVERIFY(tables->RunReady);
    }

    void parameterEditorOkWithABadCellMakesTheOutputStale()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        tables->OutputReady = true;
        form->UpdateMainForm();
        bool refused = false;
        dialogs->OnShowModal = [this, &refused](QDialog& window) {
            window.show();
            // The first page lists parameters. The value in its first row belongs to Params[1],
            // and the second row gets text that is no number.
            TStringGrid& grid = *form->FmParameter->PageControl->Pages(0)->StringGrid;
            TypeIntoCell(grid, 2, 1, "4");
            TypeIntoCell(grid, 2, 2, "x");
            try {
                form->FmParameter->BtnOKClick();
            } catch (const EConvertError&) {
                refused = true;
            }
            form->FmParameter->BtnCloseClick();
            return static_cast<TModalResult>(window.result());
        };
        form->MIEditParamClick();
        QVERIFY(refused);
        // OK stores the cells one by one until the bad one stops it, so the 4 is already in the
        // tables. That is why the output has to become stale and the parameters count as unsaved,
        // even though the editor was left with Close.
        QCOMPARE(tables->Params[1].Value, 4.0);
        QVERIFY(!form->MIChart->isEnabled());
        QVERIFY(!form->MITable->isEnabled());
        // Cancel keeps the window open. That the question is asked at all shows the half-stored
        // edit is treated as a change.
        dialogs->MessageAnswers.push_back(TModalResult::Cancel);
        form->MIExitClick();
        QCOMPARE(dialogs->Messages.back().Text, QString("Save parameter file before exiting?"));
    }

    void editorsAreShownModally()
    {
        Create();
        NameFiles(CopyOfExampleParams(), EXAMPLE_DRIVERS, dir->File("site.out"));
        tables->OutputReady = true;
        dialogs->OnShowModal = [](QDialog&) { return TModalResult::OK; };
        form->MIEditParam->trigger();
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->FmParameter));
        QVERIFY(!tables->OutputReady);
        form->MIEditStates->trigger();
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->DataForm));
    }

    void chartAndTableShowTheDisplayInTheirMode()
    {
        Create();
        tables->OutputReady = true;
        // Enables the chart and table items to match the flag; a disabled action would ignore
        // trigger() below and no window would be recorded.
        form->UpdateMainForm();
        bool tableMode = false;
        // The mode is read at the moment the window is shown, because one display window serves
        // both menu items and the flag tells them apart.
        dialogs->OnShowModal = [&](QDialog&) {
            tableMode = tables->TableMode;
            return TModalResult::Cancel;
        };
        form->MITable->trigger();
        QVERIFY(tableMode);
        QCOMPARE(dialogs->ShownModally.back(), static_cast<QDialog*>(form->FmDisplayData));
        form->MIChart->trigger();
        QVERIFY(!tableMode);
    }

    void aboutAndErrorWindows()
    {
        Create();
        dialogs->OnShowModal = [](QDialog& window) {
            window.show();
            return TModalResult::OK;
        };
        form->MIAboutClick();
        QCOMPARE(form->FmAbout->windowTitle(), QString("About Tavrin Corvane"));
        QCOMPARE(form->FmAbout->LblModel->text(), QString("Water"));
        QCOMPARE(form->FmAbout->LblVersion->text(), QString("Version 1.0.0"));
        QCOMPARE(form->FmTrouble->windowTitle(), QString("FmTrouble"));
        QCOMPARE(form->FmTrouble->MoContact->toPlainText(),
                 QString("Having trouble \nparameterizing?\nClick the icon on the left."));
        form->FmTrouble->Image1Click();
        QCOMPARE(dialogs->Messages.back().Text, QString("Take a break, go get a beer."));
        // isHidden() is asked rather than isVisible(), which would be false for any control of a
        // window that is not on the screen.
        QVERIFY(form->FmProgress->BtnCancel->isHidden());
        QVERIFY(!form->FmProgress->BtnCancel->isEnabled());
    }

    void defaultErrorHandlerShowsTheMessage()
    {
        Create();
        // The cast is valid because main() creates a TApplication as the one application object.
        auto* app = static_cast<TApplication*>(QCoreApplication::instance());
        // Sends the application's own error messages to the fake, so that the failure can be read
        // here instead of opening a real message box.
        app->SetDialogs(dialogs.get());
        Type(form->METimeStep, "abc");
        // Leaving the box raises the conversion error inside the event loop's delivery.
        QTest::keyClick(form->METimeStep, Qt::Key_Return);
        // Taken back before the checks: a failing QCOMPARE returns at once, and the application
        // would then keep a pointer to dialogs that the next Create() destroys.
        app->SetDialogs(nullptr);
        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Text, QString("'abc' is not a valid floating point value"));
        QCOMPARE(dialogs->Messages[0].Type, TMsgDlgType::Error);
        QCOMPARE(tables->TimeStep, 1.0);
    }
    // Files > Open Example Site writes the built-in site into the user's data folder and names it,
    // ready to run ten years; the run writes what modelrun writes from the same files.
    void exampleSiteRunsAsModelrunDoes()
    {
        Create();
        // QStandardPaths takes the data folder from this variable on Linux, so the example is
        // written into the test's folder.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir->File("data")));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Checked before anything is written, so that the user's real data folder is not touched
        // if the variable has no effect.
        QVERIFY(folder.startsWith(QString::fromStdString(dir->File("data"))));
        // A stale weather file already there is replaced.
        std::filesystem::create_directories(folder.toStdString());
        WriteFileText((folder + "/site.drr").toStdString(), "stale");

        form->MIOpenExample->trigger();
        // Unset as soon as the files are written and before the first check that could end the
        // test, so later tests do not inherit it.
        qunsetenv("XDG_DATA_HOME");

        QVERIFY(dialogs->Messages.empty());
        const std::string params = form->ParamBox->text().toStdString();
        const std::string drivers = form->DriverBox->text().toStdString();
        const std::string output = form->OutputBox->text().toStdString();
        QCOMPARE(QFileInfo(QString::fromStdString(params)).absolutePath(), folder);
        QCOMPARE(QFileInfo(QString::fromStdString(drivers)).absolutePath(), folder);
        QCOMPARE(QFileInfo(QString::fromStdString(output)).absolutePath(), folder);
        QVERIFY(FileText(params) == FileText(EXAMPLE_PARAMS));
        QVERIFY(FileText(drivers) == FileText(EXAMPLE_DRIVERS));
        QVERIFY(FileText(folder.toStdString() + "/site-obs.csv") == FileText(EXAMPLE_OBSERVATIONS));
        // entryList sorts by name. Exactly three files are present: the output has been named but
        // is not written until the run.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({"site-obs.csv", "site.drr", "site.par"}));
        QVERIFY(!std::filesystem::exists(output));
        // Ten years of 365 days plus two leap days make 3652. The box and the tables are both
        // compared, since the time has to be set in both.
        QCOMPARE(form->MEStopTime->text(), QString("3652"));
        QCOMPARE(tables->StopTime, 3652.0);
        QCOMPARE(tables->ParamFileName, params);
        QVERIFY(form->BtnRun->isEnabled());

        QTest::mouseClick(form->BtnRun, Qt::LeftButton);
        QVERIFY(tables->OutputReady);
        QVERIFY(form->MIChart->isEnabled());

        // Observations start at the example's own.
        form->MIObservationsClick();
        QCOMPARE(dialogs->FileRequests.back().Dialog.Title, QString("Open Observations"));
        QCOMPARE(dialogs->FileRequests.back().Preset, folder + "/site-obs.csv");

        const std::string reference = dir->File("modelrun.out");
        // The same three inputs as the window used: the files now in the data folder and the stop
        // time of 3652. The paths are quoted for the shell.
        const std::string command = std::string("'") + MODELRUN + "' '" + params + "' '" + drivers + "' '" +
                                    reference + "' --stop 3652 >/dev/null";
        QCOMPARE(std::system(command.c_str()), 0);
        const std::string written = FileText(output);
        // Two empty files would compare equal, so the output must hold something before the
        // comparison means anything.
        QVERIFY(!written.empty());
        QVERIFY(written == FileText(reference));
    }

    // An edited parameter file of the example is replaced only when the user agrees; either way the
    // example opens on the file then there.
    void exampleSiteAsksBeforeReplacingAnEditedParameterFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes: the example's own") << int(TModalResult::Yes) << true;
        QTest::newRow("No: the edited file kept") << int(TModalResult::No) << false;
    }

    void exampleSiteAsksBeforeReplacingAnEditedParameterFile()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Create();
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir->File("data")));
        const std::string folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        std::filesystem::create_directories(folder);
        std::string edited = FileText(EXAMPLE_PARAMS);
        // Changes the first exponent from 0 to 1, which makes that value ten times as large. The
        // text keeps its length, so the layout of the file stays intact and only its content
        // differs from the example's.
        edited.replace(edited.find("E+0000"), 6, "E+0001");
        WriteFileText(folder + "/site.par", edited);
        // Queued before the menu item is triggered, as the question comes up while the files are
        // being written.
        dialogs->MessageAnswers.push_back(static_cast<TModalResult>(answer));
        form->MIOpenExample->trigger();

        QCOMPARE(dialogs->Messages.size(), std::size_t(1));
        QCOMPARE(dialogs->Messages[0].Text, QString::fromStdString("Replace " + folder + "/site.par" +
                                                                   ", changed since the example wrote it, with the "
                                                                   "example's own?"));
        QCOMPARE(dialogs->Messages[0].Type, TMsgDlgType::Confirmation);
        QVERIFY(FileText(folder + "/site.par") == (replaced ? FileText(EXAMPLE_PARAMS) : edited));
        QCOMPARE(tables->ParamFileName, folder + "/site.par");
        QVERIFY(form->BtnRun->isEnabled());

        // Asked again only while the file differs from the example's.
        dialogs->MessageAnswers.push_back(TModalResult::No);
        form->MIOpenExample->trigger();
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(dialogs->Messages.size(), std::size_t(replaced ? 1 : 2));
    }

    // Files > Recent Sites names the sites run last, from one start of the program to the next, and
    // one click names their files and times again; the window itself still starts empty.
    void recentSitesNameTheFilesAndTimesAgain()
    {
        // The list of sites has to last over two calls of Create(), so it lives in a folder of its
        // own. The variable is set before the first window is built, which gives an empty list to
        // start from.
        TempDir config;
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.File("")));
        Create();
        form->FillRecentSites();
        // An empty list is shown as one disabled entry, so the menu does not open blank.
        QCOMPARE(form->MIRecentSites->actions().size(), 1);
        QVERIFY(!form->MIRecentSites->actions()[0]->isEnabled());

        // Files that outlive the first window's folder, as a user's files outlive the program.
        TempDir files;
        const std::string params = files.File("site.par");
        WriteFileText(params, FileText(EXAMPLE_PARAMS));
        // One complete use of the window: name the files, type the stop time, run. It works
        // through `form`, so it drives whichever window is current.
        const auto run = [&](const std::string& output, const char* stop) {
            NameFiles(params, EXAMPLE_DRIVERS, output);
            Type(form->MEStopTime, stop);
            form->StopBoxChange();
            QTest::mouseClick(form->BtnRun, Qt::LeftButton);
            QVERIFY(tables->OutputReady);
        };
        const std::string first = files.File("first.out");
        const std::string second = files.File("second.out");
        run(first, "5");
        run(second, "3");
        // Running the first output again does not add a third entry: it moves that site to the
        // front and replaces its stop time, 5, by 4. The list then reads first (0 to 4), second (0
        // to 3).
        run(first, "4");

        // Stands for the next start of the program: new tables and a new window, with nothing but
        // the stored list carried over. The boxes hold their starting values until an entry is
        // chosen.
        Create();
        QVERIFY(form->ParamBox->text().isEmpty());
        QCOMPARE(form->MEStopTime->text(), QString("2"));
        form->FillRecentSites();
        const QList<QAction*> items = form->MIRecentSites->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QString("&1 site.par, site.drr, first.out (0 to 4, step 1)"));
        QCOMPARE(items[1]->text(), QString("&2 site.par, site.drr, second.out (0 to 3, step 1)"));
        QCOMPARE(items[1]->toolTip(), QString::fromStdString(params + "\n" + EXAMPLE_DRIVERS + "\n" + second));
        // Takes the older entry, whose stop time of 3 differs both from the starting 2 and from
        // the 4 of the other site, so the times found below can have come from this entry alone.
        items[1]->trigger();
        QCOMPARE(form->ParamBox->text().toStdString(), params);
        QCOMPARE(form->DriverBox->text(), QString(EXAMPLE_DRIVERS));
        QCOMPARE(form->OutputBox->text().toStdString(), second);
        QCOMPARE(tables->OutputFileName, second);
        QCOMPARE(form->MEStopTime->text(), QString("3"));
        QCOMPARE(tables->StopTime, 3.0);
        QVERIFY(form->BtnRun->isEnabled());

        // Adds two more distinct sites than the list may hold. The count stays at RecentSiteCount,
        // and the last one added, numbered RecentSiteCount + 1, stands at the front while older
        // ones drop off.
        for (int k = 0; k < RecentSiteCount + 2; ++k)
            RememberSite({params, EXAMPLE_DRIVERS, dir->File(std::to_string(k) + ".out"), 0, 2, 1});
        QCOMPARE(RecentSites().size(), std::size_t(RecentSiteCount));
        QCOMPARE(RecentSites().front().OutputFile, dir->File(std::to_string(RecentSiteCount + 1) + ".out"));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // F1 in each window opens the quick start at that window's part, over a modal window as its
    // child so that it can be read there; Help > Quick Start opens it at the start.
    void f1OpensTheQuickStartAtTheWindowsPart()
    {
        Create();
        form->MIQuickStart->trigger();
        QVERIFY(form->FmQuickStart->isVisible());
        QCOMPARE(form->FmQuickStart->ShownPart(), QString("start"));
        QVERIFY(form->FmQuickStart->Page->toPlainText().contains("Files > Open Example Site"));
        form->FmQuickStart->hide();

        // The key press goes to the window that is active, and showing and hiding the quick start
        // may have changed which one that is.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), Qt::Key_F1);
        QCOMPARE(form->FmQuickStart->ShownPart(), QString("main"));
        form->FmQuickStart->hide();

        // The part of the quick start that each modal window has to open. The study window is
        // tested after the loop, as it is shown without being modal.
        const std::pair<QDialog*, QString> windows[] = {{form->FmParameter, "parameters"},
                                                        {form->DataForm, "states"},
                                                        {form->FmNote, "drivers"},
                                                        {form->FmDisplayData, "display"}};
        for (const auto& [window, part] : windows) {
            QDialog* const shown = window;
            bool helped = false;
            // exec() blocks until the window closes, so the key press is arranged beforehand and
            // happens inside its event loop.
            QTimer::singleShot(0, [&] {
                QApplication::setActiveWindow(shown);
                QTest::keyClick(shown, Qt::Key_F1);
                // The parent is checked as well as the part, because a window that is no child of
                // the modal one would be blocked by it and could not be scrolled or closed.
                helped = form->FmQuickStart->isVisible() && form->FmQuickStart->ShownPart() == part &&
                         form->FmQuickStart->parentWidget() == shown;
                // The quick start is hidden first, so the next round finds it visible only if F1
                // opened it again. reject() then ends exec() and lets the loop go on.
                form->FmQuickStart->hide();
                shown->reject();
            });
            shown->exec();
            QVERIFY2(helped, qPrintable(part));
        }
        form->FmStudy->show();
        QApplication::setActiveWindow(form->FmStudy);
        QTest::keyClick(form->FmStudy, Qt::Key_F1);
        QCOMPARE(form->FmQuickStart->ShownPart(), QString("study"));
    }

    void exampleSiteInAnUnwritableFolderChangesNothing()
    {
        Create();
        // A file where the data folder should be: nothing can be created under it.
        WriteFileText(dir->File("data"), "");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir->File("data")));
        form->MIOpenExample->trigger();
        qunsetenv("XDG_DATA_HOME");

        // One message covers the whole attempt, although the example consists of several files.
        QCOMPARE(dialogs->Messages.size(), size_t(1));
        QVERIFY(dialogs->Messages[0].Text.startsWith("Cannot write the example site's files to "));
        QVERIFY(form->ParamBox->text().isEmpty());
        QVERIFY(form->DriverBox->text().isEmpty());
        QVERIFY(form->OutputBox->text().isEmpty());
        // The stop time keeps its starting value of 2 and does not become 3652, so the names and
        // times are set after the files have been written and not before.
        QCOMPARE(form->MEStopTime->text(), QString("2"));
        QVERIFY(tables->ParamFileName.empty());
        QVERIFY(!form->BtnRun->isEnabled());
    }
};

int main(int argc, char** argv)
{
    // Written out instead of using Qt's test macro, because the window's error handling needs a
    // TApplication: the test of the default error handler casts the running instance to it.
    TApplication app(argc, argv);
    FrontendTest test;
    // qExec returns the number of failed tests, so the process ends with 0 when they have all
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "frontend_test.moc"
