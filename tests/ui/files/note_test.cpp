/*
 * Checks the editor for driver files: how it lays records out in fixed columns, saves them, asks
 * about unsaved edits when closing and switches to another file. NewEditor resets the tables, fake
 * dialogs and chooser callback held by the test object and builds a form on them. A test then sets
 * the driver file name, calls FormActivate to fill the text, queues the answers the dialogs will
 * give and only then clicks. Results are read from the file on disk, the tables, the form's result
 * and the recorded messages.
 */
#include "ui/files/note.h"

#include "ui/main/frontend.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "support/fakedialogs.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace {

// Six columns of 21 characters make 126. The blanks after the last name belong to the line and are
// also written to the file.
const QString TitleLine = "Time                 MinTemp              MaxTemp              Precipitation        "
                          "Rad                  CO2                  ";
const QString UnitLine = "days                 C                    C                    mm day-1             "
                         "MJ m-2 day-1         ppmV                 ";
const QString LossQuestion = "The changes you made to the drivers are about to be lost. "
                             "Do you want to save the driver file before proceeding?";

// One editor line: each text left-aligned in a 21-character column.
QString Row(const QStringList& texts)
{
    QString row;
    // The last argument cuts longer texts, so a column is exactly 21 characters wide whatever it
    // holds.
    for (const QString& text : texts)
        row += text.leftJustified(21, ' ', true);
    return row;
}

// The message of the file error that action raises, or "no error".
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

// A file in another layout than the editor's, with data after its end-of-data mark.
const std::string ForeignFile = "anything\r\n"
                                "at all\r\n"
                                "0 -2.5 4 0 8.2 350\r\n"
                                "-1.5e0   1E-6 0.1 12 3 3.5e2\r\n"
                                "0 0 0 0 0 0\r\n"
                                "9 9 9 9 9 9\r\n";
// What a save makes of ForeignFile: the two heading lines are replaced, numbers take their general
// form (-1.5e0 becomes -1.5 and 3.5e2 becomes 350), and the record of zeros is dropped with all
// that follows it.
const std::string ForeignFileInEditorLayout =
    (TitleLine + "\r\n" + UnitLine + "\r\n" + Row({"0", "-2.5", "4", "0", "8.2", "350"}) + "\r\n" +
     Row({"-1.5", "1E-6", "0.1", "12", "3", "350"}) + "\r\n")
        .toStdString();

}  // namespace

class NoteTest : public QObject {
    Q_OBJECT

    TModelTables tables;
    TFakeDialogs dialogs;
    int chooseCalls = 0;
    // What the chooser callback does in the running test. Left empty, a click is only counted.
    std::function<void()> onChoose;

    // The caller owns the form and must destroy it before the next call, since this resets the
    // tables and dialogs the form works on.
    TFmNote* NewEditor()
    {
        tables = TModelTables();
        StartUp(tables, "modelshell");
        dialogs = TFakeDialogs();
        chooseCalls = 0;
        // A test may have stored a lambda that refers to its own local variables, which are gone
        // by now.
        onChoose = nullptr;
        // The callback looks up onChoose when it is called, so a test can still set it after the
        // form exists.
        return new TFmNote(tables, dialogs, [this] {
            ++chooseCalls;
            if (onChoose)
                onChoose();
        });
    }

private slots:
    void withoutDriverFileOnlyTheHeaderLines()
    {
        std::unique_ptr<TFmNote> form(NewEditor());
        // Old text is put in first to prove that activation replaces the contents and does not add
        // to them.
        form->MoDrivers->setPlainText("left over");
        form->FormActivate();
        QCOMPARE(form->windowTitle(), QString("Driver Variables - No driver file selected"));
        QCOMPARE(form->MoDrivers->toPlainText(), TitleLine + "\n" + UnitLine);
        // Filling the editor must not count as an edit, or closing it would ask about changes
        // nobody made.
        QVERIFY(!form->MoDrivers->document()->isModified());
        QVERIFY(dialogs.Messages.empty());
    }

    // Numbers are shown with up to 15 significant digits. 0.0001 stays plain while 0.00001 becomes
    // 1E-5, and 123456789012345 stays plain while the 16 digits of 1234567890123456 are rounded to
    // 1.23456789012346E15.
    void recordsInGeneralFormCutTo21Characters()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        WriteFileText(tables.DriverFileName, "h\r\nu\r\n"
                                          "1 2.5 -5 1E-6 1.23456789012345 350\r\n"
                                          "-3 -1.23456789012345E-100 0.0001 0.00001 123456789012345 "
                                          "1234567890123456\r\n");
        form->FormActivate();
        QCOMPARE(form->windowTitle(), "Driver Variables - " + QString::fromStdString(tables.DriverFileName));
        // The text -1.23456789012345E-100 has 22 characters, so its column loses the last one and
        // reads E-10.
        const QStringList expected = {
            TitleLine,
            UnitLine,
            Row({"1", "2.5", "-5", "1E-6", "1.23456789012345", "350"}),
            Row({"-3", "-1.23456789012345E-10", "0.0001", "1E-5", "123456789012345", "1.23456789012346E15"}),
        };
        QCOMPARE(form->MoDrivers->toPlainText().split('\n'), expected);
        // The records pass through the drivers themselves: the last one stays there.
        QCOMPARE(tables.Drivers[1].Value, -1.23456789012345E-100);
        // The drivers keep the full value although the text is rounded or cut. The time is the
        // first column but no driver, so Drivers[5] belongs to the sixth column.
        QCOMPARE(tables.Drivers[5].Value, 1234567890123456.0);
        QCOMPARE(tables.Drivers[5].Name, std::string("CO2"));
        QVERIFY(!form->MoDrivers->document()->isModified());
    }

    void showingTheWindowFillsIt()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        WriteFileText(tables.DriverFileName, ForeignFile);
        form->show();
        // Two heading lines and two records. The record of zeros ends the data and is not shown.
        // No call to FormActivate is needed, as showing the window triggers the filling.
        QCOMPARE(form->MoDrivers->document()->blockCount(), 4);
        form->hide();
    }

    void savingWithoutEditsRewritesInTheEditorsLayout()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        // Set so that the test can see a successful save clear it.
        tables.NewDriverFile = true;
        WriteFileText(tables.DriverFileName, ForeignFile);
        form->FormActivate();
        dialogs.FileAnswers.push_back(QString::fromStdString(tables.DriverFileName));
        form->BtnSaveFile->click();

        // Saving writes the editor's text and not a copy of the old file, so the layout changes
        // even when the user typed nothing.
        QCOMPARE(FileText(tables.DriverFileName), ForeignFileInEditorLayout);
        QCOMPARE(form->result(), int(TModalResult::OK));
        QVERIFY(!tables.NewDriverFile);
        QCOMPARE(dialogs.FileRequests.size(), std::size_t(1));
        QCOMPARE(dialogs.FileRequests[0].Dialog.Title, QString("Save Driver File as"));
        QCOMPARE(dialogs.FileRequests[0].Dialog.DefaultExt, QString("drr"));
        QCOMPARE(dialogs.FileRequests[0].Preset, QString::fromStdString(tables.DriverFileName));
        // No helper file may remain in the folder after a save.
        QCOMPARE(dir.Entries(), std::vector<std::string>{"weather.drr"});
    }

    void savingUnderANewNameWritesTheTextAsShown()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        form->FormActivate();
        // After filling, the cursor stands at the start of the text, so the x lands in front of
        // Time.
        QTest::keyClicks(form->MoDrivers, "x");
        form->MoDrivers->appendPlainText("not a number");
        dialogs.FileAnswers.push_back(QString::fromStdString(dir.File("new.drr")));
        form->BtnSaveFileClick();

        QCOMPARE(tables.DriverFileName, dir.File("new.drr"));
        // The text is saved without checking that its lines are records. Each line, the last one
        // included, ends with CR LF on disk.
        QCOMPARE(FileText(dir.File("new.drr")), ("x" + TitleLine + "\r\n" + UnitLine + "\r\nnot a number\r\n").toStdString());
        QCOMPARE(form->result(), int(TModalResult::OK));
    }

    // Cancelling the file dialog after a click on Save leaves file, name and flag alone but still
    // gives OK. On the way through the closing question the same cancel gives Cancel, as the last
    // row of closing_data shows.
    void cancelledSaveDialogStillClosesWithOK()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        tables.NewDriverFile = true;
        WriteFileText(tables.DriverFileName, ForeignFile);
        form->FormActivate();
        // An empty answer stands for a cancelled file dialog.
        dialogs.FileAnswers.push_back(std::nullopt);
        form->BtnSaveFileClick();

        QCOMPARE(form->result(), int(TModalResult::OK));
        QCOMPARE(FileText(tables.DriverFileName), ForeignFile);
        QCOMPARE(tables.DriverFileName, dir.File("weather.drr"));
        QVERIFY(tables.NewDriverFile);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QList<int>>("answers");  // question, then save dialog (1 confirms, 0 cancels)
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::addColumn<int>("result");

        const int cancel = int(TModalResult::Cancel);
        const int yes = int(TModalResult::Yes);
        const int no = int(TModalResult::No);
        // Without edits no question is asked and no answer is queued, so the list stays empty.
        QTest::newRow("unchanged") << false << false << QList<int>{} << false << false << cancel;
        QTest::newRow("unchanged, Escape") << false << true << QList<int>{} << false << false << cancel;
        QTest::newRow("changed, No") << true << false << QList<int>{no} << true << false << cancel;
        QTest::newRow("changed, Escape, No") << true << true << QList<int>{no} << true << false << cancel;
        // The only way of closing listed here that ends with OK: the question is answered with Yes
        // and the file is really written.
        QTest::newRow("changed, Yes, saved") << true << false << QList<int>{yes, 1} << true << true
                                             << int(TModalResult::OK);
        QTest::newRow("changed, Yes, dialog cancelled") << true << false << QList<int>{yes, 0} << true << false
                                                        << cancel;
    }

    void closing()
    {
        QFETCH(bool, edit);
        QFETCH(bool, byEscape);
        QFETCH(QList<int>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        QFETCH(int, result);

        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        WriteFileText(tables.DriverFileName, ForeignFile);
        form->FormActivate();
        if (edit)
            QTest::keyClicks(form->MoDrivers, "7");
        // Answers must be waiting before the key or click below, because the dialogs are asked
        // while that call is still running.
        if (!answers.empty())
            dialogs.MessageAnswers.push_back(TModalResult(answers[0]));
        if (answers.size() > 1) {
            if (answers[1] != 0)
                dialogs.FileAnswers.push_back(QString::fromStdString(tables.DriverFileName));
            else
                dialogs.FileAnswers.push_back(std::nullopt);
        }
        if (byEscape)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            form->BtnClose->click();

        QCOMPARE(dialogs.Messages.size(), std::size_t(asked ? 1 : 0));
        if (asked) {
            QCOMPARE(dialogs.Messages[0].Text, LossQuestion);
            QCOMPARE(dialogs.Messages[0].Type, TMsgDlgType::Warning);
            QCOMPARE(dialogs.Messages[0].Buttons, TMsgDlgBtn::Yes | TMsgDlgBtn::No);
        }
        // A save puts the typed 7 before the heading and brings the file into the editor's layout.
        // In all other rows the foreign file must be unchanged to the byte.
        QCOMPARE(FileText(tables.DriverFileName),
                 written ? "7" + ForeignFileInEditorLayout : ForeignFile);
        QCOMPARE(form->result(), result);
    }

    // Fails a save in two ways, before anything can be written and in the middle of writing. The
    // old file, the name in the tables and the typed text must survive.
    void failedSaveLeavesTheOldFileWhole()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("weather.drr");
        WriteFileText(tables.DriverFileName, ForeignFile);
        form->FormActivate();
        QTest::keyClicks(form->MoDrivers, "7");

        // Into a folder that does not exist: nothing is written, and the run keeps its driver file.
        form->setResult(-1);
        const std::string unreachable = dir.File("missing/weather.drr");
        dialogs.FileAnswers.push_back(QString::fromStdString(unreachable));
        QCOMPARE(FileError([&] { form->BtnSaveFileClick(); }), QString("Path not found"));
        // The new name may be taken over only once the file has been written. Otherwise the tables
        // would point to a file that does not exist.
        QCOMPARE(tables.DriverFileName, dir.File("weather.drr"));
        QCOMPARE(form->result(), -1);

        // Over the old file, failing halfway: the file size limit stands in for a full disk.
        tables.DriverFileName = dir.File("weather.drr");
        dialogs.FileAnswers.push_back(QString::fromStdString(tables.DriverFileName));
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write itself fails and can be reported as an error.
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The heading line alone has 126 characters, so the write cannot finish. Only the soft
        // limit is lowered, which lets the process raise it again afterwards.
        small.rlim_cur = 100;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The message is kept and compared only after limit and handler are restored. A failed
        // check returns at once and would leave the limit in force for the following tests.
        const QString error = FileError([&] { form->BtnSaveFileClick(); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
        QCOMPARE(error, QString("Disk full"));

        QCOMPARE(FileText(dir.File("weather.drr")), ForeignFile);
        // The half-written output must be gone too, not just the old file kept.
        QCOMPARE(dir.Entries(), std::vector<std::string>{"weather.drr"});
        // The user's text is still there to be saved elsewhere.
        QVERIFY(form->MoDrivers->toPlainText().startsWith("7Time"));
        QVERIFY(form->MoDrivers->document()->isModified());
    }

    void missingDriverFileKeepsTheHeaderLines()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        tables.DriverFileName = dir.File("gone.drr");
        // The user sees a message and the caller still gets an error, so code that activates the
        // form has to expect both.
        QCOMPARE(FileError([&] { form->FormActivate(); }), QString("File not open"));
        QCOMPARE(dialogs.Messages.size(), std::size_t(1));
        QCOMPARE(dialogs.Messages[0].Text, QString("Cannot read driver file. File does not exist."));
        QCOMPARE(dialogs.Messages[0].Type, TMsgDlgType::Error);
        QCOMPARE(dialogs.Messages[0].Buttons, TMsgDlgButtons(TMsgDlgBtn::OK));
        // Title and heading lines are in place despite the error, so the window stays usable
        // without any records.
        QCOMPARE(form->windowTitle(), "Driver Variables - " + QString::fromStdString(tables.DriverFileName));
        QCOMPARE(form->MoDrivers->toPlainText(), TitleLine + "\n" + UnitLine);
        QVERIFY(!form->MoDrivers->document()->isModified());
    }

    void choosingAFileRefillsTheEditor()
    {
        TempDir dir;
        std::unique_ptr<TFmNote> form(NewEditor());
        const std::string chosen = dir.File("other.drr");
        WriteFileText(chosen, "h\r\nu\r\n5 1 2 3 4 5\r\n");
        form->FormActivate();
        // Plays the part of the main window, which changes the file name in the shared tables. The
        // form then refills itself from that file.
        onChoose = [&] { tables.DriverFileName = chosen; };
        form->setResult(-1);
        form->BtnChooseFile->click();

        QCOMPARE(chooseCalls, 1);
        QCOMPARE(form->windowTitle(), "Driver Variables - " + QString::fromStdString(chosen));
        QCOMPARE(form->MoDrivers->toPlainText().split('\n').last(), Row({"5", "1", "2", "3", "4", "5"}));
        // Choosing a file must not close the editor, so the result set before the click is still
        // there.
        QCOMPARE(form->result(), -1);
    }

    // Same path as the test before, but with the real main window behind the callback, so both
    // windows have to agree on one set of tables and dialogs.
    void choosingThroughTheMainWindow()
    {
        TempDir dir;
        const std::string chosen = dir.File("other.drr");
        WriteFileText(chosen, "h\r\nu\r\n5 1 2 3 4 5\r\n");
        TModelTables shared;
        TFakeDialogs sharedDialogs;
        TMainForm main(shared, sharedDialogs, "modelshell");
        // The callback needs the form's address before the form exists. It captures this pointer
        // by reference, so setting it after construction and before the click is enough.
        TFmNote* note = nullptr;
        TFmNote form(shared, sharedDialogs, [&] { main.ChooseDriver(note); });
        note = &form;
        sharedDialogs.FileAnswers.push_back(QString::fromStdString(chosen));
        form.BtnChooseFileClick();

        QCOMPARE(sharedDialogs.FileRequests.size(), std::size_t(1));
        QCOMPARE(sharedDialogs.FileRequests[0].Dialog.Title, QString("Open Driver File"));
        QCOMPARE(shared.DriverFileName, chosen);
        QCOMPARE(main.DriverBox->text(), QString::fromStdString(chosen));
        // Two heading lines and the single record of the chosen file.
        QCOMPARE(form.MoDrivers->document()->blockCount(), 3);
    }
};

QTEST_MAIN(NoteTest)
#include "note_test.moc"
