/*
 * Builds the main window, takes the run's file names and time settings from its boxes and menus,
 * and starts the run. Handlers work on the shared model tables in one pattern: refuse if a running
 * study depends on the setting, change the tables, report the change through InputsChanged or
 * OutputInvalidated, then call UpdateMainForm to bring the controls into line. New files and times
 * go through InputsChanged, edited values through OutputInvalidated. The example site and the
 * recent sites fill the boxes and call the same handlers, so they get the same checks as typed
 * input.
 */
#include "ui/main/frontend.h"
#include "ui/main/quickstart.h"

#include "ui/core/ProgressBar.h"
#include "ui/core/aboutbox.h"
#include "ui/core/filechoices.h"
#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/core/runstate.h"
#include "engine/run/startup.h"
#include "ui/core/trouble.h"
#include "ui/display/display.h"
#include "engine/run/driverchanges.h"
#include "ui/editors/data.h"
#include "ui/editors/driverchanges.h"
#include "ui/editors/params.h"
#include "ui/files/ReloadDlg.h"
#include "engine/files/fileio.h"
#include "ui/files/note.h"
#include "ui/study/study.h"

#include "examplesite.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// An empty name gives false. A path that exists counts whatever it is, since its kind is not
// examined.
bool FileExists(const std::string& fileName) { return std::filesystem::exists(std::filesystem::path(fileName)); }

// Clears only Value, in entries 1 to the count, so the rest of the catalogue entries stay usable.
// ChooseParamFile calls it when the tables must not keep values from a former or rejected file.
void ZeroValues(TModelTables& tables)
{
    for (int i = 1; i <= tables.ModelDef.StateCount; ++i)
        tables.States[i].Value = 0;
    for (int i = 1; i <= tables.ModelDef.ParamCount; ++i)
        tables.Params[i].Value = 0;
}

// Shows the progress of an interactive run and keeps the main window's controls and menus disabled
// meanwhile. The window itself stays enabled: the progress window is its child and would be greyed
// out with it.
class TInteractiveRun : public TRunObserver {
public:
    TInteractiveRun(TModelTables& tables, TMainForm& form) : tables_(tables), form_(form) {}

    // Input is shut off before the run begins, and the final ShowNow paints the progress window
    // and the greyed controls, which would otherwise wait until the run gave the event loop a
    // turn.
    void RunStarted() override
    {
        form_.FmProgress->show();
        TakeInput(false);
        ReloadRequested(tables_);
        ShowNow();
    }

    void RunProgress(int position) override
    {
        // Handling events costs time, so a repeated position is dropped. Reports of 41, 41 and 42
        // repaint for the first 41 and for 42 only.
        if (position == form_.FmProgress->Position())
            return;
        form_.FmProgress->SetPosition(position);
        ShowNow();
    }

    // This observer never asks the run to stop.
    bool CancelRequested() override { return false; }

    void RunFinished() override
    {
        // The tables are settled first, because UpdateMainForm reads their flags. The present time
        // is written after UpdateMainForm, which puts "0" in that box when no output is ready and
        // would otherwise overwrite the time.
        InteractiveRunEnded(tables_);
        form_.UpdateMainForm();
        TakeInput(true);
        form_.PresentBox->setText(ToQt(FormatGeneral(tables_.PresentTime, 5)));
        form_.FmProgress->hide();
    }

private:
    // The run keeps the event loop waiting until it ends: let the windows paint, but take no input.
    static void ShowNow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    // RunStarted calls it with false and RunFinished with true. Disabling the two parents leaves
    // each child's own setting alone, so a Chart item that was off before the run does not come on
    // merely because input is taken again.
    void TakeInput(bool enabled)
    {
        form_.centralWidget()->setEnabled(enabled);
        form_.menuBar()->setEnabled(enabled);
    }

    TModelTables& tables_;
    TMainForm& form_;
};

}  // namespace

// The order matters. StartUp prepares the tables that give the title and that the other windows
// read, CreateControls makes the panel whose width is adjusted to the menus, and only then can the
// size be fixed.
TMainForm::TMainForm(TModelTables& tables, IDialogs& dialogs, std::string_view programFile, QWidget* parent)
    // A fixed-size window with a system menu and a minimize button, but no maximize button.
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      tables_(tables), dialogs_(dialogs)
{
    StartUp(tables_, programFile);
    setWindowTitle(ToQt(tables_.ModelDef.ModelName));

    CreateControls();
    CreateMenus();
    // The panel's designed size, or more where the fonts or the menus need it: no menu may hide
    // behind the menu bar's overflow button.
    DummyChart->setMinimumWidth(std::max(DummyChart->minimumWidth(), menuBar()->sizeHint().width()));
    // Taken once the panel's minimum width is final. With a designed width of 364 and a menu bar
    // that wants 410, the panel's minimum is 410 and the window is fixed around it.
    setFixedSize(minimumSizeHint());
    // There may be no primary screen, and the window then stays where the system puts it.
    // Otherwise the centres are matched: an available area of 1920 by 1040 at the origin has its
    // centre at (959, 519), a 400 by 300 window has its own at (199, 149), and the window moves to
    // (760, 370).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The other windows build themselves from the model, so they come after the start-up.
    DlgReload = new TDlgReload(tables_, dialogs_, this);
    DlgDriverChanges = new TDlgDriverChanges(tables_, dialogs_, this);
    // The parameter editor shows its processes in the state table's window, so that one comes first.
    DataForm = new TDataForm(tables_, dialogs_, this);
    FmParameter = new TFmParameter(tables_, dialogs_, *DataForm, this);
    // The lambda reads the FmNote member when it is called, by which time the assignment is done.
    // FmNote is not a line edit, so ChooseDriver opens the file dialog instead of reading the
    // Driver box.
    FmNote = new TFmNote(tables_, dialogs_, [this] { ChooseDriver(FmNote); }, this);
    FmDisplayData = new TFmDisplayData(tables_, dialogs_, [this] { MIViewOutFileClick(); }, this);
    FmAbout = new TFmAbout(tables_, dialogs_, this);
    FmTrouble = new TFmTrouble(tables_, dialogs_, this);
    FmProgress = new TFmProgress(tables_, this);
    // Takes the display window by reference, so it must be made after FmDisplayData.
    FmStudy = new TFmStudy(tables_, dialogs_, *FmDisplayData, this);

    // F1 in each window opens the quick start at that window's part.
    FmQuickStart = new TFmQuickStart(this);
    const std::pair<QWidget*, const char*> helpParts[] = {
        {this, "main"},       {FmParameter, "parameters"},  {DataForm, "states"},
        {FmNote, "drivers"},  {FmDisplayData, "display"},   {FmStudy, "study"}};
    for (const auto& [window, part] : helpParts) {
        // Each shortcut belongs to its own window, so F1 answers for the window that is active and
        // brings up that window's part.
        auto* help = new QShortcut(QKeySequence::HelpContents, window);
        // The part is copied into a QString held by the lambda, because the loop variable is gone
        // when the key is pressed.
        connect(help, &QShortcut::activated, this, [this, part = QString(part)] { FmQuickStart->ShowPart(part); });
    }
}

// Creates the panel with its boxes, labels and buttons and connects them to the handlers. Nothing
// is read from the tables here; file names appear when UpdateMainForm runs.
void TMainForm::CreateControls()
{
    QFont font;
    // The size is in pixels, not points, so it does not follow the screen's dots per inch. The
    // child widgets inherit the font, and their size hints feed into the fixed window size.
    font.setPixelSize(10);
    font.setBold(true);
    setFont(font);

    DummyChart = new TGradientPanel(QColor(128, 255, 255), QColor(64, 64, 255), this);
    DummyChart->setMinimumSize(364, 221);
    setCentralWidget(DummyChart);

    // The file boxes in one column with their labels on the left; below them two rows of three:
    // the time boxes under their labels, then Run, the present time and Reload. The designed
    // sizes are the least; larger fonts widen the columns.
    auto* files = new QGridLayout;
    files->setHorizontalSpacing(3);
    files->setVerticalSpacing(9);
    files->setColumnMinimumWidth(0, 90);
    // Label and box are references to the member pointers, so the helper fills the members
    // themselves. The buddy link makes the label's Alt key put the focus in the box.
    auto fileRow = [&](TClickLabel*& label, TEditBox*& box, const char* caption, int row) {
        label = new TClickLabel(caption, DummyChart);
        box = new TEditBox(DummyChart);
        box->setMinimumSize(247, 21);
        label->setBuddy(box);
        files->addWidget(label, row, 0);
        files->addWidget(box, row, 1);
    };
    fileRow(ParamLabel, ParamBox, "&Parameter File", 0);
    fileRow(DriverLabel, DriverBox, "&Driver File", 1);
    fileRow(OutputLabel, OutputBox, "O&utput File", 2);
    // Each label and its box share one handler and pass themselves as the sender. The handler
    // casts the sender to QLineEdit: a box means the typed text counts, anything else opens the
    // file dialog.
    connect(ParamLabel, &TClickLabel::clicked, this, [this] { ChooseParamFile(ParamLabel); });
    connect(ParamBox, &TEditBox::exited, this, [this] { ChooseParamFile(ParamBox); });
    connect(DriverLabel, &TClickLabel::clicked, this, [this] { ChooseDriver(DriverLabel); });
    connect(DriverBox, &TEditBox::exited, this, [this] { ChooseDriver(DriverBox); });
    connect(OutputLabel, &TClickLabel::clicked, this, [this] { ChooseOutputFile(OutputLabel); });
    connect(OutputBox, &TEditBox::exited, this, [this] { ChooseOutputFile(OutputBox); });

    auto* times = new QGridLayout;
    times->setHorizontalSpacing(20);
    times->setVerticalSpacing(2);
    for (int column = 0; column < 3; ++column)
        times->setColumnMinimumWidth(column, 100);
    // Works like fileRow, but puts the label above the box in the given column of the grid.
    auto timeBox = [&](QLabel*& label, TEditBox*& box, const char* caption, const char* mask, const char* text,
                       int column) {
        label = new QLabel(caption, DummyChart);
        box = new TEditBox(DummyChart);
        box->setMinimumHeight(21);
        box->setInputMask(mask);
        box->setMaxLength(5);
        // Only shown, not stored: setText leaves the box unmodified, and TimeBoxChange ignores an
        // unmodified box.
        box->setText(text);
        label->setBuddy(box);
        times->addWidget(label, 0, column);
        times->addWidget(box, 1, column);
    };
    // The masks differ on purpose. Start and stop accept up to five digits, so no sign or decimal
    // point can be typed and 99999 is the largest value. The step accepts five characters of other
    // kinds too, so that a fraction such as 0.25 can be entered.
    timeBox(StartLabel, MEStartTime, "&Start Time", "00000; ", "0", 0);
    timeBox(StopLabel, MEStopTime, "S&top Time", "00000; ", "2", 1);
    timeBox(StepLabel, METimeStep, "Ti&me Step", "xxxxx; ", "1", 2);
    // Both signals lead to the same handler, so Enter takes a time without the user leaving the
    // box.
    connect(MEStartTime, &TEditBox::exited, this, &TMainForm::StartBoxChange);
    connect(MEStartTime, &TEditBox::enterPressed, this, &TMainForm::StartBoxChange);
    connect(MEStopTime, &TEditBox::exited, this, &TMainForm::StopBoxChange);
    connect(MEStopTime, &TEditBox::enterPressed, this, &TMainForm::StopBoxChange);
    connect(METimeStep, &TEditBox::exited, this, &TMainForm::StepBoxChange);
    connect(METimeStep, &TEditBox::enterPressed, this, &TMainForm::StepBoxChange);
    // Row 2 holds no widget; it is the gap between the time boxes and the run controls.
    times->setRowMinimumHeight(2, 11);

    BtnRun = new QPushButton("&Run", DummyChart);
    BtnRun->setMinimumHeight(27);
    // Stays off until UpdateMainForm finds all three file boxes filled and CheckRunReady agrees.
    BtnRun->setEnabled(false);
    // Enter presses a focused button, as in a dialog.
    BtnRun->setAutoDefault(true);
    connect(BtnRun, &QPushButton::clicked, this, &TMainForm::BtnRunClick);

    PresentLabel = new QLabel("Present Time", DummyChart);
    PresentBox = new QLineEdit("0", DummyChart);
    PresentBox->setMinimumHeight(21);
    PresentBox->setEnabled(false);
    PresentBox->setFocusPolicy(Qt::NoFocus);
    QPalette presentPalette = PresentBox->palette();
    // The box only displays a value, so it takes the window's colour instead of the white of an
    // input field.
    presentPalette.setColor(QPalette::Base, palette().color(QPalette::Inactive, QPalette::Window));
    PresentBox->setPalette(presentPalette);

    BtnReload = new QPushButton("Re&load", DummyChart);
    BtnReload->setMinimumHeight(27);
    BtnReload->setAutoDefault(true);
    connect(BtnReload, &QPushButton::clicked, this, &TMainForm::BtnReloadClick);

    times->addWidget(PresentLabel, 3, 1);
    times->addWidget(BtnRun, 4, 0);
    times->addWidget(PresentBox, 4, 1);
    times->addWidget(BtnReload, 4, 2);

    // Hidden while no driver changes are set. UpdateMainForm shows it and writes its text.
    LbDriverChanges = new QLabel(DummyChart);
    LbDriverChanges->setObjectName("LbDriverChanges");
    LbDriverChanges->setWordWrap(true);
    LbDriverChanges->hide();

    auto* layout = new QVBoxLayout(DummyChart);
    layout->setContentsMargins(12, 14, 12, 16);
    layout->setSpacing(13);
    layout->addLayout(files);
    layout->addLayout(times);
    layout->addWidget(LbDriverChanges);
    layout->addStretch(1);

    // Each call places the second widget directly after the first, so the calls must follow the
    // chain in order. The last one leads from Reload back to the parameter box.
    QWidget::setTabOrder(DriverBox, OutputBox);
    QWidget::setTabOrder(OutputBox, MEStartTime);
    QWidget::setTabOrder(MEStartTime, MEStopTime);
    QWidget::setTabOrder(MEStopTime, METimeStep);
    QWidget::setTabOrder(METimeStep, BtnRun);
    QWidget::setTabOrder(BtnRun, BtnReload);
    QWidget::setTabOrder(BtnReload, ParamBox);
}

// Builds the menus and connects their items. Items whose availability depends on the tables start
// disabled, and UpdateMainForm turns them on.
void TMainForm::CreateMenus()
{
    // The object name is more than a label: DisplayOutput compares it with "MITable" to tell the
    // table from the chart.
    auto item = [this](QMenu* menu, const char* caption, const char* name) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QMenu* files = menuBar()->addMenu("&Files");
    QMenu* paramFile = files->addMenu("&Parameter File");
    MIChooseParam = item(paramFile, "&Choose...", "MIChooseParam");
    MISaveParam = item(paramFile, "&Save...", "MISaveParam");
    MISaveParam->setShortcut(QKeySequence("Ctrl+S"));
    // There is nothing to save to until a parameter file is named; UpdateMainForm enables the item
    // then.
    MISaveParam->setEnabled(false);
    MISaveAsParam = item(paramFile, "Save &As", "MISaveAsParam");
    QMenu* driverFile = files->addMenu("&Driver File");
    MIChooseDrv = item(driverFile, "&Choose...", "MIChooseDrv");
    MIEditDrv = item(driverFile, "&Edit...", "MIEditDrv");
    MIOutputFile = item(files, "&Output File", "MIOutputFile");
    MIOpenExample = item(files, "Open &Example Site", "MIOpenExample");
    MIRecentSites = files->addMenu("Recent &Sites");
    MIRecentSites->setObjectName("MIRecentSites");
    // Filled each time the submenu opens, so a site that has run since the last opening is listed.
    connect(MIRecentSites, &QMenu::aboutToShow, this, &TMainForm::FillRecentSites);
    files->addSeparator();
    MIExit = item(files, "E&xit", "MIExit");

    QMenu* edit = menuBar()->addMenu("&Edit");
    MIEditParam = item(edit, "&Parameters", "MIEditParam");
    MIEditStates = item(edit, "&State Variables", "MIEditStates");
    MIEditDrv2 = item(edit, "&Drivers", "MIEditDrv2");

    QMenu* drivers = menuBar()->addMenu("Dri&vers");
    MIDriverChanges = item(drivers, "&Change...", "MIDriverChanges");

    MICalculate = menuBar()->addMenu("&Calculate");
    MICalculate->setObjectName("MICalculate");
    MICalTime = item(MICalculate, "&At Time", "MICalTime");
    MICalcSS = item(MICalculate, "&Steady State", "MICalcSS");
    MICalculate->setEnabled(false);
    MICalculate->menuAction()->setEnabled(false);

    QMenu* output = menuBar()->addMenu("&Output");
    // Chart and Table both follow OutputReady, which UpdateMainForm copies to them at every call.
    MIChart = item(output, "&Chart", "MIChart");
    MIChart->setEnabled(false);
    MITable = item(output, "Ta&ble", "MITable");
    MITable->setEnabled(false);
    MIViewOutFile = item(output, "From &File", "MIViewOutFile");
    MIOutTimeStep = item(output, "&Time Step", "MIOutTimeStep");
    output->addSeparator();
    MIObservations = item(output, "&Observations...", "MIObservations");
    MIClearObservations = item(output, "C&lear Observations", "MIClearObservations");

    QMenu* study = menuBar()->addMenu("Stud&y");
    MIStudy = item(study, "&Sensitivity and Uncertainty...", "MIStudy");

    MIAbout = menuBar()->addAction("&About");
    MIAbout->setObjectName("MIAbout");

    // Help sits in the menu bar's corner, beside the main window's own menus.
    auto* help = new QToolButton(menuBar());
    help->setObjectName("BtnHelp");
    help->setText("&Help");
    help->setAutoRaise(true);
    // Reached by Alt+H and F1, outside the main window's Tab order.
    help->setFocusPolicy(Qt::NoFocus);
    help->setPopupMode(QToolButton::InstantPopup);
    auto* helpMenu = new QMenu(help);
    // The text after the tab is only displayed in the shortcut column. The working F1 shortcuts
    // are made in the constructor, one for each window, and a second F1 on this item would make
    // the key ambiguous in the main window.
    MIQuickStart = item(helpMenu, "&Quick Start\tF1", "MIQuickStart");
    help->setMenu(helpMenu);
    menuBar()->setCornerWidget(help);

    // The action is passed as the sender. It is no line edit, so ChooseParamFile opens the file
    // dialog.
    connect(MIChooseParam, &QAction::triggered, this, [this] { ChooseParamFile(MIChooseParam); });
    connect(MISaveParam, &QAction::triggered, this, &TMainForm::MISaveParamClick);
    connect(MISaveAsParam, &QAction::triggered, this, &TMainForm::MISaveAsParamClick);
    connect(MIChooseDrv, &QAction::triggered, this, [this] { ChooseDriver(MIChooseDrv); });
    connect(MIEditDrv, &QAction::triggered, this, &TMainForm::MIEditDrvClick);
    connect(MIOutputFile, &QAction::triggered, this, [this] { ChooseOutputFile(MIOutputFile); });
    connect(MIOpenExample, &QAction::triggered, this, &TMainForm::MIOpenExampleClick);
    connect(MIQuickStart, &QAction::triggered, this, [this] { FmQuickStart->ShowPart("start"); });
    connect(MIExit, &QAction::triggered, this, &TMainForm::MIExitClick);
    connect(MIEditParam, &QAction::triggered, this, &TMainForm::MIEditParamClick);
    connect(MIEditStates, &QAction::triggered, this, &TMainForm::MIEditStatesClick);
    // The Edit menu's Drivers item opens the same editor as Edit under Driver File.
    connect(MIEditDrv2, &QAction::triggered, this, &TMainForm::MIEditDrvClick);
    connect(MIDriverChanges, &QAction::triggered, this, &TMainForm::MIDriverChangesClick);
    connect(MIChart, &QAction::triggered, this, [this] { DisplayOutput(MIChart); });
    connect(MITable, &QAction::triggered, this, [this] { DisplayOutput(MITable); });
    connect(MIViewOutFile, &QAction::triggered, this, &TMainForm::MIViewOutFileClick);
    connect(MIOutTimeStep, &QAction::triggered, this, &TMainForm::MIOutTimeStepClick);
    connect(MIObservations, &QAction::triggered, this, &TMainForm::MIObservationsClick);
    connect(MIClearObservations, &QAction::triggered, this, &TMainForm::MIClearObservationsClick);
    connect(MIStudy, &QAction::triggered, this, &TMainForm::MIStudyClick);
    connect(MIAbout, &QAction::triggered, this, &TMainForm::MIAboutClick);
}

// Brings the controls into line with the tables. Handlers call it last, after InputsChanged or
// OutputInvalidated, because it acts on the flags as they stand. The file boxes and the Run button
// are looked at only while RunReady is false; the output items, the driver-change label and the
// present time are brought up to date at every call.
void TMainForm::UpdateMainForm()
{
    if (!tables_.RunReady) {
        // Set even when the name is empty, so the name of a rejected parameter file disappears
        // from the box.
        ParamBox->setText(ToQt(tables_.ParamFileName));
        if (!tables_.ParamFileName.empty())
            MISaveParam->setEnabled(true);
        if (!tables_.DriverFileName.empty())
            DriverBox->setText(ToQt(tables_.DriverFileName));
        if (!tables_.OutputFileName.empty())
            OutputBox->setText(ToQt(tables_.OutputFileName));
        // Judged by the boxes, not by the tables. It is only one input to CheckRunReady, which has
        // the last word.
        const bool filled =
            !DriverBox->text().isEmpty() && !ParamBox->text().isEmpty() && !OutputBox->text().isEmpty();
        if (CheckRunReady(tables_, filled))
            BtnRun->setEnabled(true);
    }
    MIChart->setEnabled(tables_.OutputReady);
    MITable->setEnabled(tables_.OutputReady);
    LbDriverChanges->setVisible(tables_.DriverChanges != nullptr);
    if (tables_.DriverChanges)
        LbDriverChanges->setText("Driver changes: " + ToQt(DriverChangesText(*tables_.DriverChanges)));
    if (!tables_.OutputReady)
        PresentBox->setText("0");
    if (focusWidget() == ParamBox)
        DummyChart->setFocus();
}

// Stores a typed time in the setting passed by reference. Typing 365 into the stop box puts 365 in
// StopTime, reports changed inputs and refreshes the window.
void TMainForm::TimeBoxChange(TEditBox* box, double& setting)
{
    // Leaving a box that was not edited must not count as a change, or merely tabbing through
    // would report new inputs. Code that fills a box has to set the modified flag itself to get
    // past this test.
    if (box->text().isEmpty() || !box->isModified())
        return;
    if (RefusedWhileStudyRuns()) {
        // The refused text gives way to the setting still in force, and the cleared flag keeps the
        // next exit from asking again.
        box->setText(ToQt(FloatToText(setting)));
        box->setModified(false);
        return;
    }
    setting = StrToFloat(box->text().toStdString());
    InputsChanged(tables_);
    UpdateMainForm();
}

void TMainForm::StartBoxChange() { TimeBoxChange(MEStartTime, tables_.StartTime); }

void TMainForm::StopBoxChange() { TimeBoxChange(MEStopTime, tables_.StopTime); }

void TMainForm::CorrectOutputStepWithMessage()
{
    // A message comes back only when there is something to tell the user; otherwise nothing is
    // shown.
    if (const auto message = CorrectOutputStep(tables_))
        dialogs_.MessageDlg(ToQt(*message), TMsgDlgType::Information, TMsgDlgBtn::OK);
}

void TMainForm::StepBoxChange()
{
    TimeBoxChange(METimeStep, tables_.TimeStep);
    // The output step is checked after the new time step is stored, since the check works on the
    // values in the tables. It runs even if the box was left unedited.
    CorrectOutputStepWithMessage();
    ReloadRequested(tables_);
}

void TMainForm::MIOutTimeStepClick()
{
    if (RefusedWhileStudyRuns())
        return;
    // The answer is taken only once it is positive, so an unreadable answer after a refused one
    // leaves the output step as it was.
    double answer = tables_.OutputStep;
    do {
        const QString text = dialogs_.InputBox("Output Time Step", "Enter the time step for the output data.",
                                               ToQt(FloatToText(answer)));
        answer = StrToFloat(text.toStdString());
    } while (!(answer > 0));
    tables_.OutputStep = answer;
    CorrectOutputStepWithMessage();
    ReloadRequested(tables_);
    OutputInvalidated(tables_);
    UpdateMainForm();
}

void TMainForm::DisplayOutput(QObject* sender)
{
    // Set before the window is shown, so that the display opens in the right mode. A null sender,
    // or one with another name, means the chart.
    tables_.TableMode = sender && sender->objectName() == "MITable";
    dialogs_.ShowModal(*FmDisplayData);
}

// Serves the menu item and also the display window, which received it as a callback in the
// constructor. A cancelled dialog changes nothing.
void TMainForm::MIViewOutFileClick()
{
    QString fileName;
    if (!dialogs_.ExecuteFileDialog(DlgOpenOutput(), fileName))
        return;
    // A file that is no output of this model is named and refused; the display keeps its file. One
    // that cannot be opened is taken as before, and the display says so when it loads it.
    const std::string name = fileName.toStdString();
    if (const std::optional<std::string> problem = FileExists(name) ? OutputFileProblem(tables_, name) : std::nullopt) {
        dialogs_.MessageDlg(fileName + " is not output of this model: " + ToQt(*problem) + ".", TMsgDlgType::Warning,
                            TMsgDlgBtn::OK);
        return;
    }
    OutputFileChosen(tables_, name);
    UpdateMainForm();
}

void TMainForm::MIObservationsClick() { FmDisplayData->MIObservationsClick(); }

void TMainForm::MIClearObservationsClick() { FmDisplayData->ClearObservations(); }

// Takes a parameter file by typed name or by dialog and loads it into the tables. An existing file
// is read, a missing one is created, and a rejected one leaves no name and zero values. An
// unchanged name does nothing more than refresh the window, except in sensitivity mode, where the
// file is read again without a dialog.
void TMainForm::ChooseParamFile(QObject* sender)
{
    const bool typed = qobject_cast<QLineEdit*>(sender);
    // A typed name equal to the current one passes without the study warning, so tabbing through
    // the box during a study stays silent. Labels and menu items are refused at once, before a
    // dialog opens.
    if ((!typed || ParamBox->text().toStdString() != tables_.ParamFileName) && RefusedWhileStudyRuns()) {
        ParamBox->setText(ToQt(tables_.ParamFileName));
        return;
    }
    const std::string remembered = tables_.ParamFileName;
    if (typed) {
        tables_.ParamFileName = ParamBox->text().toStdString();
    } else if (!tables_.SensitivityMode) {
        QString fileName = ToQt(tables_.ParamFileName);
        if (dialogs_.ExecuteFileDialog(DlgOpenParam(), fileName))
            tables_.ParamFileName = fileName.toStdString();
    }
    // A cancelled dialog leaves the name equal to the remembered one, and so ends here without
    // reading anything.
    if (tables_.ParamFileName != remembered || tables_.SensitivityMode) {
        const std::string& fileName = tables_.ParamFileName;
        const TModelDef& def = tables_.ModelDef;
        if (!fileName.empty()) {
            if (!FileExists(fileName)) {
                WriteParamFile(tables_, fileName, def.ParamCount, tables_.Params, def.StateCount, tables_.States);
                ParamFileCreated(tables_);
                ZeroValues(tables_);
            } else if (ReadParamFile(tables_, fileName, def.ParamCount, tables_.Params, def.StateCount,
                                     tables_.States, ErrorBox(dialogs_))) {
                ExistingParamFileRead(tables_);
            } else {
                // Here the file is read straight into the tables, unlike in the reload dialog, so
                // a rejected one may have replaced some values. Zeroing them all and dropping the
                // name keeps a mixture of two files from being taken for either.
                ZeroValues(tables_);
                tables_.ParamFileName.clear();
            }
        }
        // Reached for an empty name too: taking the file away is a change of inputs as well.
        InputsChanged(tables_);
    }
    UpdateMainForm();
}

// Follows the same path as ChooseParamFile for the driver file. An existing file is only
// registered here, not read; a missing one is created with a single record.
void TMainForm::ChooseDriver(QObject* sender)
{
    const bool typed = qobject_cast<QLineEdit*>(sender);
    if ((!typed || DriverBox->text().toStdString() != tables_.DriverFileName) && RefusedWhileStudyRuns()) {
        DriverBox->setText(ToQt(tables_.DriverFileName));
        return;
    }
    const std::string remembered = tables_.DriverFileName;
    if (typed) {
        tables_.DriverFileName = DriverBox->text().toStdString();
    } else {
        QString fileName = ToQt(tables_.DriverFileName);
        if (dialogs_.ExecuteFileDialog(DlgOpenDriver(), fileName))
            tables_.DriverFileName = fileName.toStdString();
    }
    if (tables_.DriverFileName != remembered) {
        const std::string& fileName = tables_.DriverFileName;
        if (!fileName.empty()) {
            if (FileExists(fileName)) {
                ExistingDriverFileNamed(tables_);
            } else {
                DriverFileCreated(tables_);
                const int32_t count = tables_.ModelDef.DriverCount;
                // The new file's one record holds the present time and a zero for each driver, so
                // with two drivers it is the time, 0 and 0. The zeros must be in the table before
                // the record is written from it.
                for (int i = 1; i <= count; ++i)
                    tables_.Drivers[i].Value = 0;
                TDriverFile file;
                // The true argument opens the file for writing; the driver editor passes false to
                // read.
                OpenDriverFile(file, tables_.ModelDef, fileName, count, tables_.Drivers, true, ErrorBox(dialogs_));
                WriteDriverRecord(file, tables_.PresentTime, count, tables_.Drivers);
                CloseDriverFile(file);
            }
        }
        InputsChanged(tables_);
    }
    UpdateMainForm();
}

// Takes the output file's name without asking whether a study is running, because a study holds
// only the parameter file, the driver file and the time settings fixed.
void TMainForm::ChooseOutputFile(QObject* sender)
{
    const std::string remembered = tables_.OutputFileName;
    if (qobject_cast<QLineEdit*>(sender)) {
        tables_.OutputFileName = OutputBox->text().toStdString();
    } else {
        QString fileName = ToQt(tables_.OutputFileName);
        if (dialogs_.ExecuteFileDialog(DlgSaveOutput(), fileName))
            tables_.OutputFileName = fileName.toStdString();
    }
    if (tables_.OutputFileName != remembered) {
        // Asked only when the name has changed, so leaving the box with the same name raises no
        // question. The file itself is not touched here; a No just drops the name from the tables.
        if (!tables_.OutputFileName.empty() && FileExists(tables_.OutputFileName) &&
            dialogs_.MessageDlg("Overwrite existing output file, " + ToQt(tables_.OutputFileName) + "?",
                                TMsgDlgType::Confirmation, TMsgDlgBtn::Yes | TMsgDlgBtn::No) == TModalResult::No)
            tables_.OutputFileName.clear();
        InputsChanged(tables_);
    }
    UpdateMainForm();
}

// Writes the example's files to the user's application data folder and then names them one after
// another through the ordinary handlers.
void TMainForm::MIOpenExampleClick()
{
    if (RefusedWhileStudyRuns())
        return;
    TExampleSiteFiles files;
    try {
        // The callback is asked about a file that was changed since the example wrote it; true
        // lets the example's own replace it. If writing fails, the exception's text is shown and
        // the current site stays as it is.
        files = WriteExampleSite(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString(),
            [this](const std::string& fileName) {
                return dialogs_.MessageDlg("Replace " + ToQt(fileName) +
                                               ", changed since the example wrote it, with the example's own?",
                                           TMsgDlgType::Confirmation,
                                           TMsgDlgBtn::Yes | TMsgDlgBtn::No) == TModalResult::Yes;
            });
    } catch (const std::exception& e) {
        dialogs_.MessageDlg(ToQt(e.what()), TMsgDlgType::Warning, TMsgDlgBtn::OK);
        return;
    }
    // Observations start at the example's own.
    FmDisplayData->SetObservationsPreset(files.Observations);
    // The files are named as if typed into their boxes, so they are read and checked as any others.
    ParamBox->setText(ToQt(files.Params));
    ChooseParamFile(ParamBox);
    DriverBox->setText(ToQt(files.Drivers));
    ChooseDriver(DriverBox);
    OutputBox->setText(ToQt(files.Output));
    ChooseOutputFile(OutputBox);
    // All ten years of the example's weather.
    MEStopTime->setText("3652");
    // Needed because setText clears the flag, and TimeBoxChange would then ignore the new stop
    // time.
    MEStopTime->setModified(true);
    StopBoxChange();
}

void TMainForm::FillRecentSites()
{
    // Entries from the last opening are removed first, or they would be listed twice.
    MIRecentSites->clear();
    const std::vector<TRecentSite> sites = RecentSites();
    if (sites.empty()) {
        // A disabled line explains the empty list, so the submenu never opens blank.
        MIRecentSites->addAction("(none yet: a site appears here once it has run)")->setEnabled(false);
        return;
    }
    for (std::size_t k = 0; k < sites.size(); ++k) {
        // The index counts from 0 and the caption from 1, so the first site is passed 1.
        QAction* action = MIRecentSites->addAction(RecentSiteCaption(sites[k], static_cast<int>(k) + 1));
        action->setToolTip(RecentSiteTip(sites[k]));
        action->setStatusTip(RecentSiteTip(sites[k]));
        // The site is copied into the lambda, because the list is local and gone by the time an
        // entry is clicked.
        connect(action, &QAction::triggered, this, [this, site = sites[k]] { OpenRecentSite(site); });
    }
    // Menus do not show tool tips unless told to.
    MIRecentSites->setToolTipsVisible(true);
}

// Replays a remembered run's names and times through the boxes. A site's output file usually
// exists from its earlier run, so ChooseOutputFile asks about overwriting it unless it is already
// the current one.
void TMainForm::OpenRecentSite(const TRecentSite& site)
{
    if (RefusedWhileStudyRuns())
        return;
    // Named and timed as if typed into the boxes, so they are read and checked as any others.
    ParamBox->setText(ToQt(site.ParamFile));
    ChooseParamFile(ParamBox);
    DriverBox->setText(ToQt(site.DriverFile));
    ChooseDriver(DriverBox);
    OutputBox->setText(ToQt(site.OutputFile));
    ChooseOutputFile(OutputBox);
    const std::pair<TEditBox*, double> times[] = {
        {MEStartTime, site.StartTime}, {MEStopTime, site.StopTime}, {METimeStep, site.TimeStep}};
    for (const auto& [box, value] : times) {
        box->setText(ToQt(FloatToText(value)));
        // Marks the value as typed; otherwise the three handlers below would skip it.
        box->setModified(true);
    }
    StartBoxChange();
    StopBoxChange();
    // The step comes last, so the output step is checked with the site's times already stored.
    StepBoxChange();
}

// Writes the tables to the named file and returns false, after a warning, when no file is named.
// It does not report the save to the tables; the menu handlers call ParamsSaved after a true
// result.
bool TMainForm::SaveParams()
{
    if (tables_.ParamFileName.empty()) {
        dialogs_.MessageDlg("No parameter file is named. Use Save As to name one.", TMsgDlgType::Warning,
                            TMsgDlgBtn::OK);
        return false;
    }
    const TModelDef& def = tables_.ModelDef;
    WriteParamFile(tables_, tables_.ParamFileName, def.ParamCount, tables_.Params, def.StateCount, tables_.States);
    return true;
}

void TMainForm::MISaveParamClick()
{
    if (!SaveParams())
        return;
    ParamsSaved(tables_);
    UpdateMainForm();
    // The only sign of success, since saving opens no window.
    dialogs_.Beep();
}

// Asks for a name and saves under it; false when the user cancels.
bool TMainForm::SaveParamsAs()
{
    QString fileName = ToQt(tables_.ParamFileName);
    if (!dialogs_.ExecuteFileDialog(DlgSaveParam(), fileName))
        return false;
    tables_.ParamFileName = fileName.toStdString();
    return SaveParams();
}

void TMainForm::MISaveAsParamClick()
{
    if (RefusedWhileStudyRuns())
        return;
    if (!SaveParamsAs())
        return;
    // Saved under a new name: the parameter file changed as well.
    ParamsSaved(tables_);
    InputsChanged(tables_);
    UpdateMainForm();
}

// Returns true when the window may close. Unchanged parameters need no question. After a Yes the
// answer depends on the save, so cancelling the file dialog keeps the program open instead of
// losing the changes.
bool TMainForm::LeavingConfirmed()
{
    if (!tables_.ParamsChanged)
        return true;
    switch (dialogs_.MessageDlg("Save parameter file before exiting?", TMsgDlgType::Confirmation,
                                TMsgDlgBtn::Yes | TMsgDlgBtn::No | TMsgDlgBtn::Cancel)) {
    case TModalResult::Yes:
        return SaveParamsAs();
    case TModalResult::No:
        return true;
    // Covers Cancel and any other result that is neither Yes nor No.
    default:
        return false;
    }
}

// Goes through closeEvent, so the menu item asks the same question as the title bar's close
// button.
void TMainForm::MIExitClick() { close(); }

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!LeavingConfirmed()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Checks the settings, then runs the simulation to its end before returning. An interactive run
// gets an observer for progress and reports errors in a window; in batch or sensitivity mode there
// is no observer and errors go on to the caller.
void TMainForm::BtnRunClick()
{
    try {
        // Bad settings are reported before any progress window appears or input is shut off.
        CheckRunSettings(tables_);
    } catch (const Exception& e) {
        dialogs_.MessageDlg(ToQt(e.Message()), TMsgDlgType::Warning, TMsgDlgBtn::OK);
        return;
    }
    const bool interactive = !tables_.BatchMode && !tables_.SensitivityMode;
    TInteractiveRun observer(tables_, *this);
    // Taken before the run, so the list remembers the settings the run started with. It is stored
    // only if RunSimulation returns normally; a cancelled or failed run leaves the list alone.
    const TRecentSite site{tables_.ParamFileName, tables_.DriverFileName, tables_.OutputFileName,
                           tables_.StartTime,     tables_.StopTime,       tables_.TimeStep};
    try {
        RunSimulation(tables_, interactive ? &observer : nullptr, ErrorBox(dialogs_));
        if (interactive)
            RememberSite(site);
    } catch (const EUserCancel&) {
    } catch (const std::exception& e) {
        // Nobody may be at the screen to close an error window, so the exception is passed on.
        if (!interactive)
            throw;
        FmTrouble->ShowError(QString::fromStdString(e.what()));
    }
}

void TMainForm::MIAboutClick() { dialogs_.ShowModal(*FmAbout); }

// The study window opens beside this one instead of modally, so the main window's controls can
// still be used during a study. That is why handlers check RefusedWhileStudyRuns.
void TMainForm::MIStudyClick() { FmStudy->ShowBeside(*this); }

// True means the user has been told and the caller must return without changing anything. A caller
// that was reached from an edited box also puts the old text back.
bool TMainForm::RefusedWhileStudyRuns()
{
    if (!tables_.StudyRunning)
        return false;
    dialogs_.MessageDlg("A study is running from the parameter file, the driver file and the time settings. They "
                        "cannot change until the study ends or is cancelled.",
                        TMsgDlgType::Warning, TMsgDlgBtn::OK);
    return true;
}

void TMainForm::MIEditParamClick()
{
    if (RefusedWhileStudyRuns())
        return;
    if (dialogs_.ShowModal(*FmParameter) == TModalResult::OK)
        OutputInvalidated(tables_);
    // An OK refused at a bad cell has already written the cells before it and made the output
    // stale, whichever way the editor closes then.
    UpdateMainForm();
}

// Opens the state table in the window that the parameter editor uses for its processes. The main
// window is refreshed however the table was closed.
void TMainForm::MIEditStatesClick()
{
    if (RefusedWhileStudyRuns())
        return;
    DataForm->ShowStates();
    UpdateMainForm();
}

void TMainForm::MIEditDrvClick()
{
    if (RefusedWhileStudyRuns())
        return;
    const std::string remembered = tables_.DriverFileName;
    // A save that failed half-way has already renamed the driver file, and the editor then closes
    // with Cancel: a new name is a changed driver file all the same, so the Driver box shows it.
    if (dialogs_.ShowModal(*FmNote) == TModalResult::OK || tables_.DriverFileName != remembered)
        InputsChanged(tables_);
    UpdateMainForm();
}

void TMainForm::MIDriverChangesClick()
{
    if (RefusedWhileStudyRuns())
        return;
    // The output shown was made without the new changes.
    if (dialogs_.ShowModal(*DlgDriverChanges) == TModalResult::OK)
        OutputInvalidated(tables_);
    UpdateMainForm();
}

void TMainForm::BtnReloadClick()
{
    if (RefusedWhileStudyRuns())
        return;
    // Checked before the dialog opens, because the dialog reads whatever file the tables name.
    if (tables_.ParamFileName.empty()) {
        dialogs_.MessageDlg("Invalid parameter file. No values reloaded.", TMsgDlgType::Warning, TMsgDlgBtn::OK);
        return;
    }
    if (dialogs_.ShowModal(*DlgReload) == TModalResult::OK) {
        // The output was made from the values before the reload, so it no longer matches the
        // tables. Cancel skips this and keeps the output.
        OutputInvalidated(tables_);
        UpdateMainForm();
    }
}
