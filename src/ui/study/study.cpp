/*
 * Lets a user choose model parameters and weather changes to vary, runs a study over them off the
 * window thread, and shows and exports what comes out. The controls hold the set-up:
 * TickedFactors, Settings and MetricTexts turn them into checked study input, both for the
 * estimate in UpdateRunCount and for BtnRunClick. A sampled study is prepared on the window thread
 * and computed by worker_, which reports through queued calls to ShowProgress and Finished.
 * Finished joins the thread and moves the outcome into outcome_, from which the pictures, exports
 * and button states are derived. The threads share stop_ and failures_, and StudyStarted in
 * BeginWork is matched by StudyEnded after the join.
 */
#include "ui/study/study.h"

#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/run/setup.h"
#include "engine/core/runstate.h"
#include "engine/files/csv.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/studies/batch.h"
#include "engine/studies/kernel.h"
#include "engine/studies/metrics.h"
#include "engine/studies/report.h"
#include "ui/core/usersettings.h"
#include "ui/display/chartexport.h"
#include "ui/display/display.h"
#include "ui/study/studyplots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHideEvent>
#include <QHeaderView>
#include <QLabel>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// The studies the window offers, in the order of its method list, and the sampling method of each.
struct TStudyChoice {
    // Decides which settings are shown, which steps the worker takes and which result pages
    // appear.
    TStudyKind Kind;
    const char* Title;
    std::string_view Method;
    const char* NLabel;  // what N counts
};
// The changes to the weather a study varies most often, with ranges a user starts from: warmer
// days and nights, wetter or drier, brighter or duller, and a CO2 level throughout.
struct TClimateFactor {
    // In the notation DriverChangeOfName reads. It also serves as the factor's name in the text
    // TickedFactors builds.
    const char* Name;
    // The range is kept as text because it goes into the list's cells as it stands and is parsed
    // from there, like a range the user typed.
    const char* Low;
    const char* High;
};
// FillParams leaves out an entry for which DriverChangeOfName finds no change in the loaded model,
// so an entry here need not suit every model.
constexpr TClimateFactor ClimateFactors[] = {
    {"Tn+", "0", "4"}, {"Tx+", "0", "4"}, {"Ppt*", "0.8", "1.2"}, {"Rad*", "0.9", "1.1"}, {"Ca", "380", "700"},
};

// What a change leaves the driver at: nothing changed (0 added, multiplied by 1), or the file's
// values for a constant.
std::string ClimateCaption(const TModelTables& tables, const TSettable& change, std::string& neutral)
{
    // The change must be one of a driver, since its symbol index is used directly as an index into
    // Drivers.
    const Tparamvariable& driver = tables.Drivers[change.Symbol.Index];
    switch (change.Kind) {
    case TOverrideKind::Add:
        neutral = "0";
        return "added to " + driver.Name + " (" + driver.Units + ")";
    case TOverrideKind::Multiply:
        neutral = "1";
        return driver.Name + " multiplied by";
    // Leaves the switch for the return at the end, which also gives the function a result on the
    // path the compiler sees after the switch.
    case TOverrideKind::Set:
        break;
    }
    // No single number stands for a file's values, so the Value cell of such a change stays blank.
    neutral.clear();
    return driver.Name + " throughout, instead of the driver file's (" + driver.Units + ")";
}

// The position of a row here is its index in CbMethod, which CreateControls fills from this array
// in order. Studies[CbMethod->currentIndex()] relies on the two staying in step.
constexpr TStudyChoice Studies[] = {
    {TStudyKind::Morris, "Morris screening", "morris", "Trajectories"},
    {TStudyKind::Sobol, "Sobol' indices", "sobol", "Base rows N"},
    {TStudyKind::MonteCarlo, "Monte Carlo uncertainty", "mc", "Runs"},
    {TStudyKind::Bayes, "Bayesian calibration", "", "Budget (runs)"},
};

// The lookup is dereferenced without a test, so the study's Method must be a name FindSampleMethod
// knows. Bayes has no sampling method to look up, and the callers deal with that kind before they
// come here.
const TSampleMethod& MethodOf(const TStudyChoice& study) { return *FindSampleMethod(study.Method); }
bool DrawsRandomNumbers(const TStudyChoice& study)
{
    // The order of the two tests matters: the short circuit keeps a Bayes study from reaching
    // MethodOf.
    return study.Kind == TStudyKind::Bayes || MethodOf(study).DrawsRandomNumbers;
}
// The studies that end in a band of an output.
bool MakesBand(TStudyKind kind) { return kind == TStudyKind::MonteCarlo || kind == TStudyKind::Bayes; }
// Columns of the parameter list.
enum { ColName, ColValue, ColLow, ColHigh, ColLog };
// Columns of the metric table.
enum { ColSymbol, ColStat, ColFrom, ColTo };

// Seconds to two digits, minutes from one minute on, hours with a tenth from an hour on.
std::string DurationText(double seconds)
{
    // The limits lie where rounding would reach the next unit. 59.4 gives "59 s", while 59.5 goes
    // on to the minutes and gives "1 min" instead of "60 s". Very short times are shown as 0.1 s,
    // not as 0.
    if (seconds < 59.5)
        return FormatGeneral(std::max(seconds, 0.1), 2) + " s";
    // 3569 s is 59.48 minutes and shows as "59 min"; 3570 s would round to 60 minutes, so it goes
    // on to the hours as 1 h.
    if (seconds < 3570)
        return std::to_string(std::lround(seconds / 60)) + " min";
    // Dividing by 360 counts tenths of an hour: 5400 s is 15 tenths, shown as 1.5 h.
    return FormatGeneral(std::round(seconds / 360) / 10, 3) + " h";
}

TFileDialog CsvDialog(const QString& title)
{
    TFileDialog dialog;
    dialog.DialogKind = TFileDialog::Kind::Save;
    dialog.Title = title;
    dialog.DefaultExt = "csv";
    dialog.Filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
    // The save functions replace the chosen file, so the question about overwriting has to come
    // from the dialog.
    dialog.PromptOverwrite = true;
    return dialog;
}

// The entries show symbol and name, but carry the bare symbol as their data. Callers read
// currentData, so the caption can change without touching the study input. The box has no parent
// yet; the table or layout that receives it becomes its owner.
QComboBox* SymbolBox(const TModelTables& tables, const std::string& chosen)
{
    auto* box = new QComboBox;
    for (const TOutputColumn& column : OutputColumns(tables))
        box->addItem(ToQt(column.Symbol + "  (" + column.Name + ")"), ToQt(column.Symbol));
    // findData gives -1 for a symbol the model does not have, and the first entry is then chosen
    // instead.
    box->setCurrentIndex(std::max(0, box->findData(ToQt(chosen))));
    return box;
}

}  // namespace

TFmStudy::TFmStudy(TModelTables& tables, IDialogs& dialogs, TFmDisplayData& display, QWidget* parent)
    : QDialog(parent, Qt::Window), tables_(tables), dialogs_(dialogs), display_(display)
{
    setWindowTitle("Study");
    setObjectName("FmStudy");
    // The order is needed: AddMetric fills a table made here, and MethodChange then hides the rows
    // the first method does not use and writes the first run count. The parameter list is still
    // empty at that point, so the label shows the request to tick a parameter.
    CreateControls();
    AddMetric("SW", "mean");
    MethodChange();
    resize(980, 720);
}

// A window destroyed during a study has to wait for its thread. The thread uses stop_, failures_
// and this, and destroying a std::thread that is still joinable ends the program.
TFmStudy::~TFmStudy()
{
    if (!worker_.joinable())
        return;
    // Set before the join, so that the wait is for the runs under way and not for the rest of the
    // study.
    stop_.store(true);
    worker_.join();
    // Finished does this at a normal end. Here its queued call is dropped with the window, so the
    // study has to be marked as ended in its place.
    StudyEnded(tables_);
}

// Widgets are made without a parent and get their owner when the layouts and tabs are put together
// at the end. Values are set before signals are connected, because UpdateRunCount and MethodChange
// use controls that are created further down.
void TFmStudy::CreateControls()
{
    TvParams = new QTreeWidget;
    TvParams->setColumnCount(5);
    TvParams->setHeaderLabels({"Parameter", "Value", "Low", "High", "Log"});
    TvParams->setRootIsDecorated(true);
    // Names whole; the other columns fit their texts.
    TvParams->header()->setSectionResizeMode(ColName, QHeaderView::ResizeToContents);
    TvParams->header()->setStretchLastSection(true);
    TvParams->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    // Ticks and edits both arrive here, as either can change the number of runs or make the set-up
    // invalid. FillParams blocks this signal while it writes to the list itself.
    connect(TvParams, &QTreeWidget::itemChanged, this, [this] { UpdateRunCount(); });

    CbMethod = new QComboBox;
    // Filled before the connect below: the first item added to an empty box makes index 0 current,
    // which would call MethodChange while the controls it needs do not exist.
    for (const TStudyChoice& study : Studies)
        CbMethod->addItem(study.Title);
    connect(CbMethod, &QComboBox::currentIndexChanged, this, &TFmStudy::MethodChange);
    LbN = new QLabel("Trajectories");
    EdN = new QSpinBox;
    EdN->setRange(2, 100000);
    EdN->setValue(10);
    connect(EdN, &QSpinBox::valueChanged, this, &TFmStudy::UpdateRunCount);
    EdSeed = new QSpinBox;
    // Not connected to UpdateRunCount, since a seed changes which numbers are drawn and not how
    // many runs there are. The same holds for the burn-in.
    EdSeed->setRange(1, std::numeric_limits<int>::max());
    EdSeed->setValue(1);
    EdBudget = new QSpinBox;
    // The lower limit leaves room for two generations at the default number of chains, as a
    // generation takes one run per chain.
    EdBudget->setRange(2 * static_cast<int>(McmcDefaultChains), 10000000);
    EdBudget->setValue(3000);
    connect(EdBudget, &QSpinBox::valueChanged, this, &TFmStudy::UpdateRunCount);
    EdChains = new QSpinBox;
    // The default is also the least number of chains the window accepts.
    EdChains->setRange(static_cast<int>(McmcDefaultChains), 100);
    EdChains->setValue(static_cast<int>(McmcDefaultChains));
    connect(EdChains, &QSpinBox::valueChanged, this, &TFmStudy::UpdateRunCount);
    EdBurnIn = new QSpinBox;
    EdBurnIn->setRange(0, 99);
    EdBurnIn->setValue(50);
    EdBurnIn->setSuffix(" % of the generations");
    TbFits = new QTableWidget(0, 2);
    TbFits->setHorizontalHeaderLabels({"Observed output", "Error sd (empty: unknown)"});
    TbFits->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    TbFits->verticalHeader()->setVisible(false);
    // Two observed outputs in view, three at most before it scrolls.
    const int fitsHeader = TbFits->horizontalHeader()->sizeHint().height() + 4;
    TbFits->setMinimumHeight(fitsHeader + 2 * TbFits->verticalHeader()->defaultSectionSize());
    TbFits->setMaximumHeight(fitsHeader + 3 * TbFits->verticalHeader()->defaultSectionSize());
    LbFits = new QLabel;
    LbFits->setWordWrap(true);
    // Table and note share one widget so that they form a single row of the form. MethodChange
    // reaches this widget as the parent of LbFits to show or hide the two together.
    auto* fits = new QWidget;
    auto* fitsLayout = new QVBoxLayout(fits);
    fitsLayout->setContentsMargins(0, 0, 0, 0);
    fitsLayout->addWidget(TbFits);
    fitsLayout->addWidget(LbFits);

    TbMetrics = new QTableWidget(0, 4);
    TbMetrics->setHorizontalHeaderLabels({"Symbol", "Statistic", "From", "To"});
    TbMetrics->horizontalHeader()->setSectionResizeMode(ColSymbol, QHeaderView::Stretch);
    TbMetrics->verticalHeader()->setVisible(false);
    // Three metrics in view at any size.
    TbMetrics->setMinimumHeight(TbMetrics->horizontalHeader()->sizeHint().height() +
                                4 * TbMetrics->verticalHeader()->defaultSectionSize());
    BtnAddMetric = new QPushButton("Add Metric");
    connect(BtnAddMetric, &QPushButton::clicked, this, &TFmStudy::BtnAddMetricClick);
    BtnRemoveMetric = new QPushButton("Remove Metric");
    connect(BtnRemoveMetric, &QPushButton::clicked, this, &TFmStudy::BtnRemoveMetricClick);
    CbFit = new QCheckBox("Fit statistics against the observations in the output display");
    CbBandSeries = SymbolBox(tables_, "SW");
    LbTimes = new QLabel;
    LbRunCount = new QLabel;
    // Desktop runs continue from the states the last one ended with; a study never does.
    LbStartsFrom = new QLabel("the parameter file on disk, its parameters and initial states: not the states "
                              "the last desktop run ended with");
    LbStartsFrom->setWordWrap(true);

    auto* settings = new QFormLayout;
    // Kept because setRowVisible is a method of the form layout: it hides a field together with
    // its label, which hiding the field alone would not do.
    settingsForm_ = settings;
    settings->addRow("Method", CbMethod);
    settings->addRow(LbN, EdN);
    settings->addRow("Budget (runs)", EdBudget);
    settings->addRow("Chains", EdChains);
    settings->addRow("Burn-in", EdBurnIn);
    settings->addRow("Fits", fits);
    settings->addRow("Seed", EdSeed);
    settings->addRow("Band of", CbBandSeries);
    settings->addRow("Times", LbTimes);
    settings->addRow("Runs", LbRunCount);
    settings->addRow("Starts from", LbStartsFrom);
    auto* metricButtons = new QHBoxLayout;
    metricButtons->addWidget(BtnAddMetric);
    metricButtons->addWidget(BtnRemoveMetric);
    metricButtons->addStretch(1);
    // One panel around the table, its buttons and the fit box lets MethodChange hide, and
    // SetUpEnabled disable, the whole group at once.
    PnMetrics = new QWidget;
    auto* metrics = new QVBoxLayout(PnMetrics);
    metrics->setContentsMargins(0, 0, 0, 0);
    metrics->addWidget(new QLabel("Metrics (a window From-To is optional)"));
    metrics->addWidget(TbMetrics, 1);
    metrics->addLayout(metricButtons);
    metrics->addWidget(CbFit);
    auto* right = new QVBoxLayout;
    right->addLayout(settings);
    right->addWidget(PnMetrics, 1);
    right->addStretch(0);
    auto* setUp = new QHBoxLayout;
    setUp->addWidget(TvParams, 3);
    setUp->addLayout(right, 2);

    BtnRun = new QPushButton("&Run Study");
    connect(BtnRun, &QPushButton::clicked, this, &TFmStudy::BtnRunClick);
    BtnCancel = new QPushButton("&Cancel");
    BtnCancel->setEnabled(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFmStudy::BtnCancelClick);
    PbRuns = new QProgressBar;
    // A range of 0 to 1 at value 0 draws an empty bar. With a range of 0 to 0 Qt would show a busy
    // indicator before a study has started.
    PbRuns->setRange(0, 1);
    PbRuns->setValue(0);
    LbProgress = new QLabel;
    auto* running = new QHBoxLayout;
    running->addWidget(BtnRun);
    running->addWidget(BtnCancel);
    running->addWidget(PbRuns, 1);
    running->addWidget(LbProgress, 1);

    CbResultMetric = new QComboBox;
    connect(CbResultMetric, &QComboBox::currentIndexChanged, this, &TFmStudy::ShowPictures);
    TabPictures = new QTabWidget;
    ChScatter = new QCustomPlot;
    ChRanking = new QCustomPlot;
    ChSobol = new QCustomPlot;
    // A label and not a plot: the band itself is drawn in the output display, and this page only
    // says whether there is one.
    LbBand = new QLabel;
    LbBand->setAlignment(Qt::AlignCenter);
    LbBand->setWordWrap(true);
    // ShowPictures addresses the pages by index, through constants from TabScatter to TabTraces.
    // The order of the addTab calls has to agree with them, so a new page needs its constant at
    // the same position.
    TabPictures->addTab(ChScatter, "mu* and sigma");
    TabPictures->addTab(ChRanking, "Ranking");
    TabPictures->addTab(ChSobol, "Sobol' indices");
    TabPictures->addTab(LbBand, "Band");
    TxSummary = new QPlainTextEdit;
    TxSummary->setReadOnly(true);
    TxSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxSummary->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ChMarginals = new QCustomPlot;
    CbPairX = new QComboBox;
    CbPairY = new QComboBox;
    connect(CbPairX, &QComboBox::currentIndexChanged, this, &TFmStudy::ShowPairs);
    connect(CbPairY, &QComboBox::currentIndexChanged, this, &TFmStudy::ShowPairs);
    ChPairs = new QCustomPlot;
    // This page is a panel with the plot inside it, which is why CurrentPlot treats it apart from
    // the pages that are plots themselves.
    PnPairs = new QWidget;
    auto* pairChoice = new QHBoxLayout;
    pairChoice->addWidget(new QLabel("Across"));
    pairChoice->addWidget(CbPairX, 1);
    pairChoice->addWidget(new QLabel("up"));
    pairChoice->addWidget(CbPairY, 1);
    auto* pairs = new QVBoxLayout(PnPairs);
    pairs->setContentsMargins(0, 0, 0, 0);
    pairs->addLayout(pairChoice);
    pairs->addWidget(ChPairs, 1);
    ChTraces = new QCustomPlot;
    TabPictures->addTab(TxSummary, "Summary");
    TabPictures->addTab(ChMarginals, "Marginals");
    TabPictures->addTab(PnPairs, "Pairs");
    TabPictures->addTab(ChTraces, "Traces");
    BtnSaveDesign = new QPushButton("Save &Design...");
    BtnSaveDesign->setToolTip("The design of the last study, or of the set-up when none has run, as modelsweep reads it");
    connect(BtnSaveDesign, &QPushButton::clicked, this, &TFmStudy::BtnSaveDesignClick);
    BtnSaveResults = new QPushButton("Save R&esults...");
    connect(BtnSaveResults, &QPushButton::clicked, this, &TFmStudy::BtnSaveResultsClick);
    BtnExportPicture = new QPushButton("Export &Picture...");
    connect(BtnExportPicture, &QPushButton::clicked, this, &TFmStudy::BtnExportPictureClick);
    BtnExportNumbers = new QPushButton("Export &Numbers...");
    connect(BtnExportNumbers, &QPushButton::clicked, this, &TFmStudy::BtnExportNumbersClick);
    BtnShowBand = new QPushButton("Show &Band");
    connect(BtnShowBand, &QPushButton::clicked, this, &TFmStudy::BtnShowBandClick);
    auto* resultButtons = new QHBoxLayout;
    resultButtons->addWidget(new QLabel("Metric"));
    resultButtons->addWidget(CbResultMetric, 1);
    for (QPushButton* button : {BtnSaveDesign, BtnSaveResults, BtnExportPicture, BtnExportNumbers, BtnShowBand})
        resultButtons->addWidget(button);

    auto* setUpBox = new QGroupBox("Set-up");
    setUpBox->setLayout(setUp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(setUpBox, 2);
    layout->addLayout(running);
    layout->addWidget(TabPictures, 3);
    layout->addLayout(resultButtons);
    // No page has anything to show before a study has ended. ShowPictures later makes the pages of
    // the study's kind visible.
    for (int tab = 0; tab < TabPictures->count(); ++tab)
        TabPictures->setTabVisible(tab, false);
}

void TFmStudy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Only a show by the program refreshes the parameters and times.
    if (!event->spontaneous())
        FormShow();
}

// The size and place are worked out only when the window was hidden. A window already open keeps
// where the user put it and just comes to the front.
void TFmStudy::ShowBeside(const QWidget& main)
{
    if (!isVisible()) {
        // Without a saved size the conversion gives an invalid QSize, and the size set in the
        // constructor is used.
        const QSize kept = UserSettings("windows.ini").value("study/size").toSize();
        const QSize wanted = kept.isValid() ? kept : size();
        show();
        // The frame is known once shown: the window with its frame fits the screen.
        const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QSize frame = frameGeometry().size() - size();
        // The room is reduced by the frame because resize sets the size without it.
        resize(wanted.boundedTo(room.size() - frame));
        const QSize outer = size() + frame;
        const QRect beside = main.frameGeometry();
        // QRect::right() is the last column inside the rectangle, so a window 1000 wide at 0 has
        // right() 999 and the first free column is 1000.
        const int right = beside.right() + 1;
        // Tries the right side, then the left, then the right edge of the screen with an overlap.
        // With a main window from 0 to 999 on a screen 1920 wide, a framed width of 900 fits at
        // 1000. A width of 996 would end at 1996 and does not fit on the left either, so it goes
        // to 1920 - 996 = 924.
        const int x = right + outer.width() <= room.right() + 1       ? right
                      : beside.left() - outer.width() >= room.left() ? beside.left() - outer.width()
                                                                      : room.right() + 1 - outer.width();
        // std::clamp requires its lower limit not to exceed the upper one, so the window has to be
        // bounded to the room before it is placed.
        move(std::max(room.left(), x), std::clamp(beside.top(), room.top(), room.bottom() + 1 - outer.height()));
    }
    show();
    raise();
    activateWindow();
}

void TFmStudy::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Minimising is a spontaneous hide and saves nothing. Only the size is kept, as ShowBeside
    // works out the position from the main window each time.
    if (!event->spontaneous())
        UserSettings("windows.ini").setValue("study/size", size());
}

void TFmStudy::FormShow()
{
    // During a study the list and the times stay as they were when the window was last shown.
    if (Running())
        return;
    FillParams();
    std::string times = "start ";
    times.append(FloatToText(tables_.StartTime)).append(", stop ").append(FloatToText(tables_.StopTime));
    times.append(", step ").append(FloatToText(tables_.TimeStep)).append(", output step ");
    times.append(FloatToText(tables_.OutputStep)).append(" (from the main window)");
    LbTimes->setText(ToQt(times));
    // Needed explicitly, because FillParams blocks the signals that would otherwise renew the
    // count.
    UpdateRunCount();
}

// The parameters grouped by their process, then the changes to the weather (Climate); a parameter
// keeps its tick and range while its value stays as it was, and gets the value +-20% when the value
// changed.
void TFmStudy::FillParams()
{
    // Without this, each cell written below would emit itemChanged and call UpdateRunCount, which
    // can even start a trial run of the model.
    const QSignalBlocker quiet(TvParams);
    const TModelDef& def = tables_.ModelDef;
    // The rows are created once and afterwards only refreshed, which is what keeps the ticks, log
    // marks and ranges between two showings.
    if (TvParams->topLevelItemCount() == 0) {
        const auto addItem = [](QTreeWidgetItem* group, const std::string& symbol, const std::string& caption) {
            auto* item = new QTreeWidgetItem(group, {ToQt(symbol + "  " + caption)});
            // The symbol is stored apart from the visible text, which has the caption in it and
            // can be edited. Lookups and the study input read this data, so an edit of the name
            // has no effect on them.
            item->setData(ColName, Qt::UserRole, ToQt(symbol));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            item->setCheckState(ColName, Qt::Unchecked);
            item->setCheckState(ColLog, Qt::Unchecked);
            return item;
        };
        // Processes is counted from 1 and has the states first, so the parameter groups begin
        // right after StateCount.
        for (int p = def.StateCount + 1; p <= def.ProcessCount; ++p) {
            const Tprocessvariable& process = tables_.Processes[p];
            if (process.ParamCount == 0)
                continue;
            auto* group = new QTreeWidgetItem(TvParams, {ToQt(process.Name)});
            // Group rows can be neither selected, edited nor ticked, as they only head their
            // parameters.
            group->setFlags(Qt::ItemIsEnabled);
            for (int k = 1; k <= process.ParamCount; ++k) {
                // Params is one list for all processes: ParamOffset gives the place before the
                // first parameter of process p, and k counts from 1.
                const Tparamvariable& param = tables_.Params[ParamOffset(tables_, p) + k];
                addItem(group, param.Symbol, param.Name);
            }
        }
        auto* climate = new QTreeWidgetItem(TvParams, {"Climate"});
        climate->setFlags(Qt::ItemIsEnabled);
        for (const TClimateFactor& factor : ClimateFactors) {
            const auto change = DriverChangeOfName(tables_, factor.Name);
            if (!change)
                continue;
            std::string neutral;
            const std::string caption = ClimateCaption(tables_, *change, neutral);
            QTreeWidgetItem* item = addItem(climate, factor.Name, caption);
            // Set here once, because the refresh below passes over weather changes.
            item->setText(ColValue, ToQt(neutral));
            item->setText(ColLow, factor.Low);
            item->setText(ColHigh, factor.High);
        }
        TvParams->expandAll();
    }
    for (int g = 0; g < TvParams->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = TvParams->topLevelItem(g);
        for (int k = 0; k < group->childCount(); ++k) {
            QTreeWidgetItem* item = group->child(k);
            const auto ref = FindSymbol(tables_, item->data(ColName, Qt::UserRole).toString().toStdString());
            // A weather change either is no symbol of the tables or names a driver. Neither has a
            // single current value to compare with, so its row keeps what the user left there.
            if (!ref || ref->Kind == TSymbolKind::Driver)
                continue;
            const double value = SymbolValue(tables_, *ref);
            const QString text = ToQt(FloatToText(value));
            // Compared as text, in the form the cell was written. In a new row the cell is empty,
            // so each parameter gets its value and range the first time through.
            if (item->text(ColValue) == text)
                continue;
            item->setText(ColValue, text);
            const double low = value * 0.8;
            const double high = value * 1.2;
            // min and max keep the range in order for a negative value: -2 gives -1.6 and -2.4,
            // which are entered as -2.4 to -1.6. A value of 0 gives 0 at both ends.
            item->setText(ColLow, ToQt(FormatGeneral(std::min(low, high), 6)));
            item->setText(ColHigh, ToQt(FormatGeneral(std::max(low, high), 6)));
        }
    }
    for (int c = ColValue; c <= ColLog; ++c)
        TvParams->resizeColumnToContents(c);
}

// Searches by the stored symbol and not by the visible text. The result is null when no row has
// the symbol; the tree remains the owner of the item.
QTreeWidgetItem* TFmStudy::ParamItem(const std::string& symbol) const
{
    for (int g = 0; g < TvParams->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = TvParams->topLevelItem(g);
        for (int k = 0; k < group->childCount(); ++k)
            if (group->child(k)->data(ColName, Qt::UserRole).toString().toStdString() == symbol)
                return group->child(k);
    }
    return nullptr;
}

// Appends a row; the table takes ownership of the boxes and items. A symbol the model does not
// have falls back to the first entry of its box.
void TFmStudy::AddMetric(const std::string& symbol, const std::string& stat, const QString& from, const QString& to)
{
    const int row = TbMetrics->rowCount();
    TbMetrics->insertRow(row);
    TbMetrics->setCellWidget(row, ColSymbol, SymbolBox(tables_, symbol));
    auto* stats = new QComboBox;
    for (const TMetricStatName& statistic : MetricStatistics())
        stats->addItem(statistic.Name);
    stats->setCurrentText(ToQt(stat));
    TbMetrics->setCellWidget(row, ColStat, stats);
    TbMetrics->setItem(row, ColFrom, new QTableWidgetItem(from));
    TbMetrics->setItem(row, ColTo, new QTableWidgetItem(to));
}

void TFmStudy::BtnAddMetricClick() { AddMetric("SW", "mean"); }

void TFmStudy::BtnRemoveMetricClick()
{
    const int row = TbMetrics->currentRow();
    // Without a current row the last one goes. On an empty table this asks for row -1, which Qt
    // ignores.
    TbMetrics->removeRow(row >= 0 ? row : TbMetrics->rowCount() - 1);
}

TStudyKind TFmStudy::Kind() const { return Studies[CbMethod->currentIndex()].Kind; }

// Adapts the form to the chosen method. The run count comes last, since a sampled study takes it
// from EdN and a Bayesian one from the budget and the chains.
void TFmStudy::MethodChange()
{
    const TStudyChoice& study = Studies[CbMethod->currentIndex()];
    const bool bayes = study.Kind == TStudyKind::Bayes;
    LbN->setText(study.NLabel);
    settingsForm_->setRowVisible(EdN, !bayes);
    for (QWidget* row : std::initializer_list<QWidget*>{EdBudget, EdChains, EdBurnIn, LbFits->parentWidget()})
        settingsForm_->setRowVisible(row, bayes);
    // The sampler fits the observations: it computes no metric.
    PnMetrics->setVisible(!bayes);
    EdSeed->setEnabled(DrawsRandomNumbers(study));
    CbBandSeries->setEnabled(MakesBand(study.Kind));
    UpdateRunCount();
}

// Writes each ticked row as factor text and lets ParseFactor read it: symbol X with 0.8, 1.2 and a
// log tick becomes "X=0.8:1.2:log". Bad input ends in an exception, whose message the callers show
// to the user, so a call can also serve purely as a check.
std::vector<TFactor> TFmStudy::TickedFactors() const
{
    std::vector<TFactor> factors;
    for (int g = 0; g < TvParams->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = TvParams->topLevelItem(g);
        for (int k = 0; k < group->childCount(); ++k) {
            const QTreeWidgetItem* item = group->child(k);
            if (item->checkState(ColName) != Qt::Checked)
                continue;
            const QString text = item->data(ColName, Qt::UserRole).toString() + "=" + item->text(ColLow).trimmed() +
                                 ":" + item->text(ColHigh).trimmed() +
                                 (item->checkState(ColLog) == Qt::Checked ? ":log" : "");
            factors.push_back(ParseFactor(text.toStdString()));
            // Only factors that change the weather get this further check of their range against
            // the driver.
            if (const auto change = DriverChangeOfName(tables_, factors.back().Name))
                CheckFactorValues(tables_, factors.back(), *change);
        }
    }
    if (factors.empty())
        throw EStudyError("Tick at least one parameter to vary.");
    return factors;
}

// Builds the settings of a sampled study from the controls, and throws when they do not make a
// valid one. UpdateRunCount, BtnRunClick and BtnSaveDesignClick share it, so the estimate, the
// study and the saved design follow the same rules.
TSampleSettings TFmStudy::Settings() const
{
    const TStudyChoice& study = Studies[CbMethod->currentIndex()];
    // Has to come before MethodOf, which needs a study that has a sampling method.
    if (study.Kind == TStudyKind::Bayes)
        throw EStudyError("A Bayesian calibration samples no design.");
    TSampleSettings settings;
    settings.Method = &MethodOf(study);
    // The window has no control for the levels, so the method's own default applies.
    settings.Levels = settings.Method->DefaultLevels;
    settings.N = EdN->value();
    // A method that draws nothing keeps the default seed, whatever the disabled seed box shows.
    if (settings.Method->DrawsRandomNumbers)
        settings.Seed = static_cast<std::uint64_t>(EdSeed->value());
    settings.Factors = TickedFactors();
    CheckSettings(settings);
    return settings;
}

// One text per row, in the form ParseMetric reads: SW with mean from 100 to 200 becomes
// "SW:mean@100:200". With only From filled in it becomes "SW:mean@100:", and with neither the part
// from "@" on is left out.
std::vector<std::string> TFmStudy::MetricTexts() const
{
    std::vector<std::string> texts;
    for (int row = 0; row < TbMetrics->rowCount(); ++row) {
        std::string text = qobject_cast<QComboBox*>(TbMetrics->cellWidget(row, ColSymbol))->currentData().toString().toStdString() +
                           ":" + qobject_cast<QComboBox*>(TbMetrics->cellWidget(row, ColStat))->currentText().toStdString();
        // A table cell may have no item at all, which counts as an empty limit.
        const QString from = TbMetrics->item(row, ColFrom) ? TbMetrics->item(row, ColFrom)->text().trimmed() : QString();
        const QString to = TbMetrics->item(row, ColTo) ? TbMetrics->item(row, ColTo)->text().trimmed() : QString();
        if (!from.isEmpty() || !to.isEmpty())
            text.append("@").append(from.toStdString()).append(":").append(to.toStdString());
        texts.push_back(text);
    }
    return texts;
}

// Runs the model once, on the window thread, to learn the seconds per time step. The result is
// reused until the files, the period or the time step change, so that editing a range or N does
// not start a run each time.
void TFmStudy::TimeOneRun()
{
    // The line breaks keep neighbouring parts from running together, so that two different set-ups
    // do not give the same key.
    const std::string site = tables_.ParamFileName + "\n" + tables_.DriverFileName + "\n" +
                             FloatToText(tables_.StartTime) + "\n" + FloatToText(tables_.StopTime) + "\n" +
                             FloatToText(tables_.TimeStep);
    if (site == timedSite_ || Running())
        return;
    // Noted before the run, so that a site that fails is not tried again at each change in the
    // window.
    timedSite_ = site;
    secondsPerStep_.reset();
    try {
        CheckRunSettings(tables_);
        const TRunInputs inputs = ReadRunInputs(tables_, true);
        const std::optional<TRunResult> run = RunKernel(inputs, {}, {}, "");
        // A started step counts as a whole one: 0 to 100 in steps of 0.3 gives 333.3 and so 334,
        // and the count is at least 1. UpdateRunCount and Finished use the same formula, and
        // seconds per step mean the same in all three places only while they agree.
        const double steps = std::max(1.0, std::ceil((tables_.StopTime - tables_.StartTime) / tables_.TimeStep));
        if (run && run->Status == TRunStatus::Ok)
            secondsPerStep_ = run->Seconds / steps;
    } catch (const std::exception&) {
        // A site that cannot run gives no estimate; the study says why when it is started.
    }
}

// Recounts the runs and the expected time after a change in the set-up. When the set-up is not
// valid yet, the reason takes the place of the count.
void TFmStudy::UpdateRunCount()
{
    const bool bayes = Kind() == TStudyKind::Bayes;
    FillFits();
    long runs = 0;
    std::size_t together = 0;  // runs that wait for each other: a generation of the sampler
    try {
        if (bayes) {
            // Called for its checks alone; the factors do not affect the number of runs of the
            // sampler.
            TickedFactors();
            const long chains = EdChains->value();
            // Whole generations only: the integer division cuts a budget of 3000 with 7 chains to
            // 428 * 7 = 2996 runs.
            runs = EdBudget->value() / chains * chains;
            together = static_cast<std::size_t>(chains);
        } else {
            runs = SampleRowCount(Settings());
            // The runs of a design do not depend on each other, so they form a single group.
            together = static_cast<std::size_t>(runs);
        }
    } catch (const Exception& e) {
        LbRunCount->setText(ToQt(e.Message()));
        return;
    }
    const unsigned cores = JobCount(0, together);
    std::string text = std::to_string(runs) + " runs, ";
    if (bayes)
        text = std::to_string(runs) + " runs and " + std::to_string(PredictiveBandDraws) + " for the predictive band, ";
    // Comes after the checks above, so that an incomplete set-up does not cost a trial run.
    TimeOneRun();
    if (secondsPerStep_) {
        const double steps = std::max(1.0, std::ceil((tables_.StopTime - tables_.StartTime) / tables_.TimeStep));
        // Counts how often the cores are filled. A design of 100 runs on 8 cores is one group of
        // ceil(12.5) = 13 rounds. With 3 chains on 2 cores, 3000 runs are 1000 generations of 2
        // rounds each, as a generation waits for its slowest chain; the runs for the predictive
        // band are added to that.
        const double rounds = static_cast<double>(runs / static_cast<long>(together)) *
                                  std::ceil(static_cast<double>(together) / cores) +
                              (bayes ? std::ceil(static_cast<double>(PredictiveBandDraws) / cores) : 0.0);
        const double seconds = rounds * steps * *secondsPerStep_;
        text += "about " + DurationText(seconds);
    } else {
        text += "time not known until a run of the site is possible";
    }
    LbRunCount->setText(ToQt(text + " on " + std::to_string(cores) + (cores == 1 ? " core" : " cores")));
}

// Returns nothing, so that a handler can write "return Warn(...)" to show the message and leave in
// one statement.
void TFmStudy::Warn(const QString& text) { dialogs_.MessageDlg(text, TMsgDlgType::Warning, TMsgDlgBtn::OK); }

// Switches between setting up and running. It reads outcome_ to decide which exports are on offer,
// so Finished has to store the new outcome before calling it.
void TFmStudy::SetUpEnabled(bool enabled)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{TvParams, CbMethod, EdN, EdBudget, EdChains, EdBurnIn,
                                                           TbFits, PnMetrics, BtnRun, BtnSaveResults,
                                                           BtnExportNumbers})
        widget->setEnabled(enabled);
    BtnCancel->setEnabled(!enabled);
    // What the chosen method takes, and what the last study's results offer.
    const TStudyChoice& study = Studies[CbMethod->currentIndex()];
    const bool bayes = study.Kind == TStudyKind::Bayes;
    EdSeed->setEnabled(enabled && DrawsRandomNumbers(study));
    CbBandSeries->setEnabled(enabled && MakesBand(study.Kind));
    const bool band = outcome_ && MakesBand(outcome_->Kind);
    // The tests run from left to right: band is true only when there is an outcome, which makes
    // the access to outcome_ valid.
    BtnShowBand->setEnabled(enabled && band && outcome_->Band.Runs > 0);
    // A Monte Carlo study has no plot in this window; its band is exported from the output
    // display.
    BtnExportPicture->setEnabled(enabled && outcome_ && outcome_->Kind != TStudyKind::MonteCarlo);
    // The sampler has no design; before any study the set-up's design is saved.
    BtnSaveDesign->setEnabled(enabled && (outcome_ ? outcome_->Kind != TStudyKind::Bayes : !bayes));
}

// Must be called before the worker thread starts, because it clears the stop flag and the failure
// count that the thread uses. Clearing them later could lose a failure already counted.
void TFmStudy::BeginWork(std::size_t runs)
{
    runCount_ = runs;
    stop_.store(false);
    failures_.store(0);
    PbRuns->setRange(0, static_cast<int>(runCount_));
    PbRuns->setValue(0);
    LbProgress->setText(ToQt("0 of " + std::to_string(runCount_) + " runs"));
    StudyStarted(tables_);
    SetUpEnabled(false);
    started_ = std::chrono::steady_clock::now();
}

// Prepares and starts a study. All that can fail on the user's input happens before BeginWork, so
// a warning leaves the window as it was and there is nothing to undo.
void TFmStudy::BtnRunClick()
{
    if (Running())
        return;
    if (tables_.ParamFileName.empty() || tables_.DriverFileName.empty())
        return Warn("Name a parameter file and a driver file in the main window first.");
    // The inputs are read from the files, so unsaved changes would be missing from the study
    // without a sign of it.
    if (tables_.ParamsChanged)
        return Warn("The parameters have changes that are not saved. Save the parameter file first: a study runs "
                    "from the files, as modelsweep does.");
    const TStudyKind kind = Kind();
    if (kind == TStudyKind::Bayes)
        return StartBayes();
    // Shared because the worker fills it and the queued call to Finished takes it over. The
    // pointer keeps it alive between the two without copying the results.
    auto outcome = std::make_shared<TStudyOutcome>();
    outcome->Kind = kind;
    TSampleSettings settings;
    TBatchOptions batch;
    TKernelOptions& kernel = batch.Kernel;
    std::vector<TSettable> columns;
    TBatchInputs sites;
    // The kernel options hold a plain pointer to the observations, so the study has its own copy
    // of them. The worker captures this shared pointer, which keeps that address valid after this
    // function has returned.
    auto observations = std::make_shared<std::optional<TObservations>>();
    const TModelTables base = tables_;
    try {
        settings = Settings();
        CheckRunSettings(base);
        for (const std::string& text : MetricTexts())
            kernel.Metrics.push_back(ParseMetric(text, base));
        if (CbFit->isChecked() && !display_.Observations())
            throw EStudyError("No observations are loaded: load them in the output display (Output, Observations...) "
                              "or untick the fit statistics.");
        if (CbFit->isChecked())
            *observations = *display_.Observations();
        kernel.Observations = *observations ? &**observations : nullptr;
        // Only a method with an analysis needs a metric. Statistics of the fit count as metrics
        // too, so ticking CbFit can be enough.
        if (settings.Method->Analysis && MetricNames(kernel.Metrics, kernel.Observations).empty())
            throw EStudyError("Add at least one metric to analyse.");
        if (kind == TStudyKind::MonteCarlo) {
            const std::string symbol = CbBandSeries->currentData().toString().toStdString();
            // The box was filled from the same OutputColumns, so its symbol is found here and
            // gives the index of the series to keep.
            for (const TOutputColumn& column : OutputColumns(base))
                if (column.Symbol == symbol)
                    batch.SeriesColumn = column.Index;
            outcome->BandColumn = batch.SeriesColumn;
        }
        // The design is made once and kept in the outcome, so that the runs, the analysis and a
        // later Save Design use the same one.
        outcome->Design = MakeDesign(settings, {});
        columns = DesignColumns(base, outcome->Design, "design");
        sites = ReadBatchInputs(base, outcome->Design, 0, outcome->Design.Runs.size(), tables_.ParamFileName,
                               tables_.DriverFileName, {});
    } catch (const std::exception& e) {
        return Warn(ToQt(e.what()));
    }
    outcome->MetricNames = MetricNames(kernel.Metrics, kernel.Observations);

    // The batch gets addresses of members of this window. They stay valid because the destructor
    // joins the thread before the members go.
    batch.Failures = &failures_;
    kernel.Stop = &stop_;
    // Widgets may be used only on the window thread, so the report is queued to it. The count
    // travels by value, while the failures are read when the report is delivered.
    batch.Progress = [this](std::size_t done) {
        QMetaObject::invokeMethod(this, [this, done] { ShowProgress(done, failures_.load()); }, Qt::QueuedConnection);
    };
    BeginWork(outcome->Design.Runs.size());
    // Every long step, the analysis and the band included, happens off the window thread; the
    // window hears of the end through its event queue.
    worker_ = std::thread([this, outcome, observations, sites = std::move(sites), columns, batch] {
        // The captured batch is const inside the lambda, so a copy takes the pointer to the
        // series. That pointer leads into the outcome, which the lambda keeps alive.
        TBatchOptions options = batch;
        if (outcome->Kind == TStudyKind::MonteCarlo)
            options.Series = &outcome->Series;
        outcome->Results = RunBatch(outcome->Design, columns, sites, options);
        // Read right after the runs, so that a click on Cancel during the analysis does not mark a
        // completed batch as cancelled.
        outcome->Cancelled = stop_.load();
        if (outcome->Kind == TStudyKind::MonteCarlo) {
            outcome->Band = MakeBand(outcome->Results, outcome->Series);
            // The band has been made from the series, so their memory is released here and not
            // kept with the outcome.
            outcome->Series = {};
        } else {
            TResults results{outcome->MetricNames, {}};
            // A run without a result is skipped, so the analysis gets only the runs that have one,
            // also after a cancel.
            for (const std::optional<TRunResult>& result : outcome->Results)
                if (result)
                    results.Runs.push_back(*result);
            try {
                outcome->Analysis = Analyse(outcome->Design, results, {});
            } catch (const Exception& e) {
                // An exception that left the thread function would end the program. The message is
                // kept instead, and ShowPictures puts it where the plot would be.
                outcome->AnalysisProblem = e.Message();
            }
        }
        QMetaObject::invokeMethod(this, [this, outcome] { Finished(outcome); }, Qt::QueuedConnection);
    });
}

// Only asks for the stop. The window stays in its running state until the worker has ended and
// Finished is called, and ShowProgress leaves this message standing meanwhile.
void TFmStudy::BtnCancelClick()
{
    stop_.store(true);
    LbProgress->setText("Cancelling: the runs under way end at their next step...");
}

void TFmStudy::ShowProgress(std::size_t done, std::size_t failed)
{
    // Reports wait in the event queue and can arrive after a cancel or after the end, when they
    // would overwrite the later text.
    if (!Running() || stop_.load())
        return;
    PbRuns->setValue(static_cast<int>(done));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string text = std::to_string(done) + " of " + std::to_string(runCount_) + " runs, " + std::to_string(failed) +
                       " failed";
    if (done > 0 && done < runCount_) {
        // Assumes the remaining runs go as fast as those so far: 30 of 120 runs in 10 s leave 10 /
        // 30 * 90 = 30 s. The condition above keeps the division away from a count of 0.
        const long left = std::lround(seconds / static_cast<double>(done) * static_cast<double>(runCount_ - done));
        text.append(", about ").append(std::to_string(left)).append(" s left");
    }
    LbProgress->setText(ToQt(text));
}

// Runs on the window thread once the worker has queued its result. It reports the totals, makes
// the outcome the current one and opens the set-up again.
void TFmStudy::Finished(std::shared_ptr<TStudyOutcome> outcome)
{
    // Queueing this call is the last thing the worker does, so the wait is short. It is still
    // needed: assigning a new thread to worker_ while the old one is joinable would end the
    // program.
    worker_.join();
    StudyEnded(tables_);
    outcome->Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (outcome->Kind == TStudyKind::Bayes) {
        const long runs = outcome->Posterior.Evaluations;
        PbRuns->setValue(static_cast<int>(runs));
        std::string text = std::to_string(runs) + " runs in " + std::to_string(outcome->Posterior.Generations.size()) +
                           " generations, " + std::to_string(failures_.load()) + " failed, " +
                           FormatGeneral(outcome->Seconds, 3) + " s";
        if (outcome->Cancelled)
            text = "Cancelled: " + text + "; the draws so far are kept";
        LbProgress->setText(ToQt(text));
        // The outcome is moved from here on, so what the progress text needs is read before.
        outcome_ = std::move(*outcome);
        SetUpEnabled(true);
        // The sampler computes no metric, so the names of an earlier study must not stay in the
        // list.
        CbResultMetric->clear();
        ShowPictures();
        UpdateRunCount();
        return;
    }
    std::size_t done = 0;
    double runSeconds = 0;
    for (const std::optional<TRunResult>& result : outcome->Results) {
        if (!result)
            continue;
        ++done;
        runSeconds += result->Seconds;
    }
    const double steps = std::max(1.0, std::ceil((tables_.StopTime - tables_.StartTime) / tables_.TimeStep));
    // The mean over the study's own runs replaces the single trial run as the basis of later
    // estimates. When no run finished, the old value stays.
    if (done > 0)
        secondsPerStep_ = runSeconds / static_cast<double>(done) / steps;
    PbRuns->setValue(static_cast<int>(done));
    std::string text = std::to_string(done) + " of " + std::to_string(runCount_) + " runs, " +
                       std::to_string(failures_.load()) + " failed, " + FormatGeneral(outcome->Seconds, 3) + " s";
    if (outcome->Cancelled)
        text = "Cancelled: " + text + "; the finished runs are kept";
    LbProgress->setText(ToQt(text));
    outcome_ = std::move(*outcome);
    SetUpEnabled(true);

    // The first name added would become current and call ShowPictures. Blocked, the pictures are
    // drawn once, by the call below, when the list is complete.
    const QSignalBlocker quiet(CbResultMetric);
    CbResultMetric->clear();
    for (const std::string& name : outcome_->MetricNames)
        CbResultMetric->addItem(ToQt(name));
    ShowPictures();
    UpdateRunCount();
}

// Redraws the result pages from outcome_. It is called at the end of a study and when another
// metric is chosen, so it depends on nothing but the stored outcome and the metric box.
void TFmStudy::ShowPictures()
{
    if (!outcome_)
        return;
    const TStudyKind kind = outcome_->Kind;
    TabPictures->setTabVisible(TabScatter, kind == TStudyKind::Morris);
    TabPictures->setTabVisible(TabRanking, kind == TStudyKind::Morris);
    TabPictures->setTabVisible(TabSobol, kind == TStudyKind::Sobol);
    TabPictures->setTabVisible(TabBand, MakesBand(kind));
    for (const int tab : {TabSummary, TabMarginals, TabPairs, TabTraces})
        TabPictures->setTabVisible(tab, kind == TStudyKind::Bayes);
    if (kind == TStudyKind::Bayes)
        return ShowBayesPictures();
    if (kind == TStudyKind::MonteCarlo) {
        const TBand& band = outcome_->Band;
        LbBand->setText(band.Runs == 0 ? QString("No run finished: there is no band.")
                                       : QString("The band of %1 runs over %2 record times is ready: Show Band draws "
                                                 "it in the output display.")
                                             .arg(band.Runs)
                                             .arg(band.Time.size()));
        TabPictures->setCurrentIndex(TabBand);
        return;
    }
    const std::string metric = CbResultMetric->currentText().toStdString();
    // Points into the analysis held by outcome_, so it must not outlive this call. It stays null
    // when there is no analysis or the list has no such metric.
    const TMetricIndices* item = nullptr;
    if (outcome_->Analysis)
        for (const TMetricIndices& candidate : outcome_->Analysis->Items)
            if (candidate.Metric == metric)
                item = &candidate;
    const std::vector<std::string>& names = outcome_->Design.Names;
    // The reasons go from the general to the particular: no analysis at all, no such metric in it,
    // then the metric's own problem. The last is empty when there is something to draw, and the
    // text is then not used.
    const QString problem = !outcome_->Analysis ? ToQt(outcome_->AnalysisProblem)
                            : !item             ? QString("No metric to show")
                                                : ToQt(item->Problem);
    if (kind == TStudyKind::Morris) {
        if (!item || !item->Problem.empty()) {
            DrawNothing(*ChScatter, problem);
            DrawNothing(*ChRanking, problem);
        } else {
            const QString title = ToQt(metric + ": " + std::to_string(item->Blocks) + " trajectories");
            DrawMorrisScatter(*ChScatter, names, item->Morris, title);
            DrawMorrisRanking(*ChRanking, names, item->Morris, title);
        }
        // Keeps the user's choice between the scatter and the ranking when the metric changes. It
        // moves to the scatter only from a page of another kind of study.
        if (TabPictures->currentIndex() > TabRanking)
            TabPictures->setCurrentIndex(TabScatter);
    } else {
        if (!item || !item->Problem.empty())
            DrawNothing(*ChSobol, problem);
        else
            DrawSobolBars(*ChSobol, names, item->Sobol, ToQt(metric + ": " + std::to_string(item->Blocks) + " blocks"));
        TabPictures->setCurrentIndex(TabSobol);
    }
}

// After a study this saves the design that was run, even if the controls have changed since.
// Before the first one it samples the design from the set-up, which can fail on the user's input
// and then gives a warning.
void TFmStudy::BtnSaveDesignClick()
{
    TDesign design;
    try {
        design = outcome_ ? outcome_->Design : MakeDesign(Settings(), {});
    } catch (const Exception& e) {
        return Warn(ToQt(e.Message()));
    }
    QString fileName = "design.csv";
    if (!dialogs_.ExecuteFileDialog(CsvDialog("Save Design"), fileName))
        return;
    WriteDesign(fileName.toStdString(), design);
}

void TFmStudy::BtnSaveResultsClick()
{
    if (!outcome_)
        return Warn("No study has run yet: there are no results to save.");
    const bool bayes = outcome_->Kind == TStudyKind::Bayes;
    QString fileName = bayes ? "draws.csv" : "results.csv";
    if (!dialogs_.ExecuteFileDialog(CsvDialog("Save Results"), fileName))
        return;
    // Runs without a result are passed on as they are, unlike for the analysis, so ResultsText
    // gets the full list in the order of the design.
    ReplaceFile(fileName.toStdString(), bayes ? DrawsCsvText(outcome_->Bayes, outcome_->Posterior)
                                              : ResultsText(outcome_->MetricNames, outcome_->Results));
}

void TFmStudy::BtnExportNumbersClick()
{
    if (!outcome_)
        return Warn("No study has run yet: there are no numbers to export.");
    // A Bayesian calibration exports its band from the band's page, its summary from the others.
    const bool band = outcome_->Kind == TStudyKind::MonteCarlo ||
                      (outcome_->Kind == TStudyKind::Bayes && TabPictures->currentIndex() == TabBand);
    // The text is made before the dialog opens, so that a study with nothing to export does not
    // first ask for a file name.
    std::string text;
    if (band && outcome_->Band.Runs == 0)
        return Warn(ToQt("There is no band: " + outcome_->BandNote));
    if (band)
        text = BandCsv(outcome_->Band);
    else if (outcome_->Kind == TStudyKind::Bayes)
        text = SummaryCsvText(outcome_->Summary);
    else if (outcome_->Analysis)
        text = IndicesCsv(*outcome_->Analysis);
    else
        return Warn(ToQt("There are no indices: " + outcome_->AnalysisProblem));
    QString fileName = band ? "band.csv" : outcome_->Kind == TStudyKind::Bayes ? "summary.csv" : "indices.csv";
    if (!dialogs_.ExecuteFileDialog(CsvDialog("Export Numbers"), fileName))
        return;
    ReplaceFile(fileName.toStdString(), text);
}

void TFmStudy::BtnExportPictureClick()
{
    QCustomPlot* plot = CurrentPlot();
    // There is no plot on the band and summary pages, nor before a study has run.
    if (!outcome_ || !plot)
        return Warn("No picture to export: the band is exported from the output display.");
    TFileDialog dialog;
    dialog.DialogKind = TFileDialog::Kind::Save;
    dialog.Title = "Export Picture";
    dialog.DefaultExt = "png";
    dialog.Filter = PictureFilter();
    dialog.PromptOverwrite = true;
    QString fileName = "study.png";
    if (!dialogs_.ExecuteFileDialog(dialog, fileName))
        return;
    // The ending of the name the user chose decides the format, whichever filter was selected in
    // the dialog. Another ending is refused before anything is written.
    const std::optional<TPictureFormat> format = PictureFormatOf(fileName);
    if (!format)
        return Warn("A picture is saved as a .png, .pdf or .svg file.");
    // At the size it has on the screen.
    SavePicture(*plot, fileName, *format, {plot->width(), plot->height(), 96});
}

QCustomPlot* TFmStudy::CurrentPlot() const
{
    if (TabPictures->currentWidget() == PnPairs)
        return ChPairs;
    // The cast gives null for a page that is not a plot, such as the band's label or the summary
    // text, and BtnExportPictureClick relies on that.
    return qobject_cast<QCustomPlot*>(TabPictures->currentWidget());
}

void TFmStudy::BtnShowBandClick()
{
    // A calibration can end without a band and gives its reason in BandNote, so it is handled
    // before the general message, which speaks of Monte Carlo runs.
    if (outcome_ && outcome_->Kind == TStudyKind::Bayes && outcome_->Band.Runs == 0)
        return Warn(ToQt("There is no band: " + outcome_->BandNote));
    if (!outcome_ || !MakesBand(outcome_->Kind) || outcome_->Band.Runs == 0)
        return Warn("No Monte Carlo run has finished: there is no band to show.");
    // Without an output file there is no table to load: the display opens on the band alone.
    if (tables_.DisplayFile.empty())
        DisplayClosed(tables_);
    tables_.TableMode = false;
    // The band is handed over before the display opens, together with the output column it belongs
    // to.
    display_.ShowBand(outcome_->Band, outcome_->BandColumn);
    dialogs_.ShowModal(display_);
}
