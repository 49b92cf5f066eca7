// Every window at its default size shows its captions, labels, headers and cells whole.
#include "engine/run/run.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "support/fakedialogs.h"
#include "support/tempdir.h"
#include "ui/core/ProgressBar.h"
#include "ui/core/aboutbox.h"
#include "ui/core/application.h"
#include "ui/main/frontend.h"
#include "ui/core/trouble.h"
#include "ui/display/ScaleDlg.h"
#include "ui/display/SeriesForm.h"
#include "ui/display/display.h"
#include "ui/editors/data.h"
#include "ui/editors/params.h"
#include "ui/files/ReloadDlg.h"
#include "ui/files/note.h"
#include "ui/textfit.h"

#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The tabs of a page control lie inside its tab row, each caption within its tab.
void CheckTabRow(const QWidget* w, QStringList& clipped)
{
    // The cast gives null for other kinds of widget, so the check can be handed any widget and
    // adds nothing for those.
    const auto* row = qobject_cast<const TMyTabRow*>(w);
    if (row == nullptr)
        return;
    const std::vector<TMyTabSheet*> tabs = row->Tabs();
    // Computed for the row's present width and read below by the same index as the tabs, so both
    // lists must keep the same order.
    const std::vector<QRect> rects = row->TabRects(row->width());
    // The style's horizontal padding counts as part of the need: a caption 40 pixels wide with 24
    // of padding needs 64, so a tab of 60 is reported.
    const int space = row->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, row);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const int need = textfit::TextSize(row->font(), tabs[i]->Caption()).width() + space;
        if (!row->visibleRegion().contains(rects[i]) || need > rects[i].width())
            clipped << "tab: " + tabs[i]->Caption();
    }
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TModelTables> tables;
    std::unique_ptr<TFakeDialogs> dialogs;
    // Members are destroyed in reverse order, so at the end of the test object the form goes
    // before the dialogs and tables it was built with.
    std::unique_ptr<TMainForm> form;

    // The program as a user has it after a month's run of the example site: every window has
    // something to show.
    void Create()
    {
        dir = std::make_unique<TempDir>();
        tables = std::make_unique<TModelTables>();
        dialogs = std::make_unique<TFakeDialogs>();
        form = std::make_unique<TMainForm>(*tables, *dialogs, "modelshell");
        const TModelDef& def = tables->ModelDef;
        // The array sizes come from the model definition. Both a reported message and a plain
        // false result end in an exception, so no window is checked against half-read parameters.
        if (!ReadParamFile(*tables, EXAMPLE_PARAMS, def.ParamCount, tables->Params, def.StateCount, tables->States,
                           [](const std::string& message) { throw std::runtime_error(message); }))
            throw std::runtime_error("the example parameter file was not read");
        tables->ParamFileName = EXAMPLE_PARAMS;
        tables->DriverFileName = EXAMPLE_DRIVERS;
        // The run writes its output into the temporary directory, and the display is then pointed
        // at that same file, so the run has to come first.
        tables->OutputFileName = dir->File("site.out");
        tables->StopTime = 30;
        RunSimulation(*tables, nullptr, ErrorBox(*dialogs));
        tables->DisplayFile = tables->OutputFileName;
        tables->ReloadNeeded = true;
        // Modal windows stay on screen for the check.
        dialogs->OnShowModal = [](QDialog& window) {
            // Unlike exec, show returns at once, so the caller gets Cancel while the window is
            // still visible.
            window.show();
            return TModalResult::Cancel;
        };
    }

    static QStringList Clipped(QWidget& window)
    {
        window.show();
        // A window that never appears yields one entry instead of an empty list, which would count
        // as a pass.
        if (!QTest::qWaitForWindowExposed(&window))
            return {"not shown"};
        return textfit::ClippedTexts(window, CheckTabRow);
    }

    static void Expect(QWidget& window)
    {
        const QStringList clipped = Clipped(window);
        // A failed QVERIFY2 returns only from this function; the calling test is marked as failed
        // but carries on with its next statement.
        QVERIFY2(clipped.isEmpty(), qPrintable(window.windowTitle() + ":\n" + clipped.join('\n')));
    }

private slots:
    void windowShowsItsTextsWhole_data()
    {
        QTest::addColumn<QString>("window");
        // Each name must match a branch in the test below, since an unmatched one would pass with
        // nothing checked.
        for (const char* name : {"main window", "About", "error window", "progress window", "reload dialog",
                                 "driver editor", "state table", "process table", "output table", "output chart",
                                 "independent axis scale", "dependent axis scale", "series chooser"})
            QTest::newRow(name) << QString(name);
    }
    void windowShowsItsTextsWhole()
    {
        QFETCH(QString, window);
        Create();
        if (window == "main window") {
            Expect(*form);
        } else if (window == "About") {
            Expect(*form->FmAbout);
        } else if (window == "error window") {
            form->FmTrouble->MmError->setPlainText("Too many steps in routine ODEIntegrator");
            Expect(*form->FmTrouble);
        } else if (window == "progress window") {
            // The run in Create has already ended at 30, so this large value costs no simulation
            // time.
            tables->StopTime = 99999;
            Expect(*form->FmProgress);
        } else if (window == "reload dialog") {
            Expect(*form->DlgReload);
        } else if (window == "driver editor") {
            Expect(*form->FmNote);
        } else if (window == "state table") {
            form->DataForm->ShowStates();
            Expect(*form->DataForm);
            QCOMPARE(form->DataForm->AdvStringGrid1->horizontalScrollBar()->value(), 0);
        } else if (window == "process table") {
            form->DataForm->ShowProcess();
            Expect(*form->DataForm);
        } else if (window == "output table" || window == "output chart") {
            tables->TableMode = window == "output table";
            Expect(*form->FmDisplayData);
        } else if (window.endsWith("axis scale")) {
            // "independent axis scale" gives true and "dependent axis scale" false, because the
            // match is made at the start of the name.
            form->FmDisplayData->IsXAxis = window.startsWith("independent");
            Expect(*form->FmDisplayData->DlgScale);
        } else if (window == "series chooser") {
            Expect(*form->FmDisplayData->FmSeries);
        }
    }

    void everyPageOfTheParameterEditorShowsItsTextsWhole()
    {
        Create();
        TFmParameter& editor = *form->FmParameter;
        TMyPageControl& pages = *editor.PageControl;
        QStringList clipped;
        editor.show();
        // Pins the default size that the page checks rely on; a deliberate change of that size
        // must be made here too.
        QCOMPARE(editor.size(), QSize(652, 492));
        for (int k = 0; k < pages.PageCount(); ++k) {
            pages.SetActivePage(pages.Pages(k));
            clipped += Clipped(editor);
        }
        // A short window keeps every row of tabs.
        editor.resize(editor.width(), 1);
        clipped += Clipped(editor);
        // A text outside the pages can be reported once for each page, so repeats are dropped
        // before the single verdict lists everything.
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    // Declared after the application, so the test and its windows are destroyed while the
    // application still exists.
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windowfit_test.moc"
