/*
 * Shows a model's output as a text grid or as a chart of selected columns, with observations, kept
 * runs, printing and export. LoadOutput fills the grid and values_ together; plotting, scoring and
 * export use the full-precision values_, not the grid's texts. UpdateChart turns the list's
 * selection into curves, then describes and arranges them and sets both axes. Grid rows 0 to 2
 * hold numbers, names and units, so records start at row 3 throughout. drawnXColumn_,
 * drawnValueType_ and chartOfEarlierOutput_ tell what the chart shows when controls or table have
 * moved on.
 */
#include "ui/display/display.h"

#include "engine/core/fpmath.h"
#include "engine/core/numtext.h"
#include "engine/core/runstate.h"
#include "ui/display/RunsForm.h"
#include "ui/display/ScaleDlg.h"
#include "ui/display/SeriesForm.h"
#include "ui/display/chartexport.h"
#include "ui/display/chartinteraction.h"
#include "ui/display/chartseries.h"
#include "ui/display/keptruns.h"
#include "ui/display/tablerows.h"
#include "engine/files/fileio.h"
#include "engine/files/outputrecord.h"
#include "engine/studies/fit.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// The length is passed along because a string_view need not end in a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The width in pixels that FitListColumns allows for one column of a series list.
constexpr int ListColumnWidth = 150;

// Colour is the pen of the graph itself, while Outline and Fill draw its markers. They can differ:
// the third look has a yellow pen but blue markers.
struct TSeriesLook {
    QCPScatterStyle::ScatterShape Shape;
    QColor Colour;
    QColor Fill;
    QColor Outline;
};

// Indexed from 0, whereas Series and ObservedSeries count from 1, so series j takes entry j - 1.
// The observed circles of a series use the same entry's Outline, which ties them to the model's
// markers by colour.
const TSeriesLook SeriesLooks[MaxPlotSeries] = {
    {QCPScatterStyle::ssSquare, QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)},
    {QCPScatterStyle::ssCircle, QColor(0, 128, 0), QColor(0, 128, 0), QColor(0, 128, 0)},
    {QCPScatterStyle::ssTriangle, QColor(255, 255, 0), QColor(0, 128, 192), QColor(0, 128, 192)},
    {QCPScatterStyle::ssPlus, QColor(0, 0, 255), QColor(0, 0, 255), QColor(0, 0, 255)},
    {QCPScatterStyle::ssTriangleInverted, Qt::white, QColor(128, 0, 64), QColor(128, 0, 64)},
    {QCPScatterStyle::ssTriangle, Qt::white, QColor(128, 255, 128), QColor(128, 255, 128)},
    {QCPScatterStyle::ssCircle, Qt::white, QColor(128, 255, 255), QColor(128, 255, 255)},
    {QCPScatterStyle::ssDiamond, Qt::white, QColor(128, 128, 0), QColor(128, 0, 64)},
    {QCPScatterStyle::ssSquare, Qt::white, QColor(255, 128, 0), QColor(255, 128, 0)},
    {QCPScatterStyle::ssTriangleInverted, Qt::white, QColor(128, 0, 64), QColor(64, 128, 128)},
};

// Pointers of half-size 2 around a centre pixel.
constexpr double PointerSize = 5;

// The widest text "%.4g" gives in a font: a negative number with a negative three-digit exponent
// (or with three zeros after the point), written with the font's widest digit.
QString WidestFourDigitText(const QFontMetrics& metrics)
{
    // Digits may differ in width in a proportional font, so each is measured. If 8 were the
    // widest, the candidates would be "-8.888E-888" and "-0.0008888", and the wider of the two in
    // this font is returned.
    QString digit = "0";
    for (char d = '1'; d <= '9'; ++d) {
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(digit))
            digit = QChar(d);
    }
    const QString scientific = "-" + digit + "." + digit.repeated(3) + "E-" + digit.repeated(3);
    const QString fixed = "-0.000" + digit.repeated(4);
    return metrics.horizontalAdvance(scientific) >= metrics.horizontalAdvance(fixed) ? scientific : fixed;
}

QString StatisticText(const std::optional<double>& value)
{
    // A statistic without a value shows NotDefinedText in its cell instead of a number.
    return ToQt(value ? FormatGeneral(*value, 4) : std::string(NotDefinedText));
}

// A logarithmic axis shows no negative range: the chart would mirror it and draw nothing.
void RefuseNegativeLogRange(bool logarithmic, double minimum, double maximum)
{
    // Zero passes the test, as the message says; only a value below zero raises.
    if (logarithmic && (minimum < 0 || maximum < 0))
        throw Exception("Logarithmic Axis Min and Max values should be >= 0");
}

// A reversed pair is put in order and an empty range widened a little, as the chart's own range
// setting does.
void SetRange(QCPAxis* axis, double a, double b)
{
    double lower = std::min(a, b);
    double upper = std::max(a, b);
    if (!QCPRange::validRange(lower, upper)) {
        // The margin is 1% of the value, or 1 at zero, where a percentage would add nothing: 5 and
        // 5 become 4.95 to 5.05, and 0 and 0 become -1 to 1. This is what a chart without points
        // gets from SetAxisScale.
        const double margin = lower == 0 ? 1 : std::fabs(lower) * 0.01;
        lower -= margin;
        upper += margin;
    }
    axis->setRange(lower, upper);
}

}  // namespace

TFmDisplayData::TFmDisplayData(TModelTables& tables, IDialogs& dialogs, std::function<void()> viewOutFile,
                               QWidget* parent)
    : QDialog(parent), tables_(tables), dialogs_(dialogs), viewOutFile_(std::move(viewOutFile))
{
    setWindowTitle("Model Output Display");
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The order matters. CreateChartTools needs the chart made here, and CreateMenus connects
    // actions to Interaction, which must exist by then. FormCreate fills the grid and the series
    // list, and the two dialogs made last are handed this finished display.
    CreateControls();
    CreateChartTools();
    CreateMenus();
    // The bottom axis starts as automatic, so switching it to logarithmic before any scaling fits
    // it to the data again.
    bottom_.Automatic = true;
    FormCreate();
    DlgScale = new TDlgScale(*this, this);
    FmSeries = new TFmSeries(*this, this);
}

void TFmDisplayData::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    SgModelOutput = new TTextGrid(this);
    QPalette gridPalette = SgModelOutput->palette();
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Inactive, QPalette::Window));
    SgModelOutput->setPalette(gridPalette);
    layout->addWidget(SgModelOutput, 1);

    CreateChart();
    layout->addWidget(ChOutput, 1);

    PnBottom = new QWidget(this);
    layout->addWidget(PnBottom);
    auto* bottomLayout = new QHBoxLayout(PnBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);

    PnBottomLeft = new QWidget(PnBottom);
    bottomLayout->addWidget(PnBottomLeft, 1);
    auto* leftLayout = new QVBoxLayout(PnBottomLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    LbDirections = new QLabel(" Select a maximum of 10 series to plot.", PnBottomLeft);
    QFont directionsFont = LbDirections->font();
    directionsFont.setPixelSize(15);
    LbDirections->setFont(directionsFont);
    leftLayout->addWidget(LbDirections);
    LbxSeries = new TListBox(PnBottomLeft);
    LbxSeries->setSelectionMode(QAbstractItemView::MultiSelection);
    LbxSeries->SetColumns(6);
    leftLayout->addWidget(LbxSeries, 1);

    PnFit = new QWidget(PnBottom);
    bottomLayout->addWidget(PnFit);
    auto* fitLayout = new QVBoxLayout(PnFit);
    fitLayout->setContentsMargins(4, 2, 4, 2);
    LbFitNote = new QLabel(PnFit);
    LbFitNote->setWordWrap(true);
    fitLayout->addWidget(LbFitNote);
    TbFit = new QTableWidget(0, 5, PnFit);
    TbFit->setHorizontalHeaderLabels({"Series", "n", "NSE", "KGE", "PBIAS"});
    TbFit->verticalHeader()->setVisible(false);
    TbFit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TbFit->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fitLayout->addWidget(TbFit, 1);
    // The fit panel stays hidden until observations are loaded; FormShow also hides it in table
    // mode.
    PnFit->setVisible(false);

    PnBottomRight = new QWidget(PnBottom);
    bottomLayout->addWidget(PnBottomRight);
    RgValueType = new TRadioGroup(
        "Plot as", {"&Actual Values (y)", "&Relative Change (y/y0)", "Cu&mmulative Change (y-y0)"}, 1, PnBottomRight);
    // A small font keeps the captions within the panel's designed width where the fonts allow.
    QFont choiceFont = RgValueType->font();
    choiceFont.setPixelSize(10);
    RgValueType->setFont(choiceFont);
    RgValueType->layout()->setContentsMargins(2, 4, 0, 4);
    RgValueType->SetItemIndex(0);
    BtnUpdateChart = new QPushButton("&Update Chart", PnBottomRight);
    BtnUpdateChart->setDefault(true);
    BtnClearSeries = new QPushButton("Clear &Selection", PnBottomRight);
    BtnCloseDisplay = new QPushButton("Close &Display", PnBottomRight);
    ArrangeBottomRight();

    connect(BtnUpdateChart, &QPushButton::clicked, this, &TFmDisplayData::BtnUpdateChartClick);
    connect(BtnClearSeries, &QPushButton::clicked, this, &TFmDisplayData::BtnClearSeriesClick);
    connect(BtnCloseDisplay, &QPushButton::clicked, this, &TFmDisplayData::BtnCloseDisplayClick);
}

// Places the right panel's controls by hand and records two measures that FormShow needs to switch
// between modes. It reads size hints, so it has to run after the fonts and captions are set. When
// every text fits, the group is 168 by 94, the panel 170 wide, and the buttons stand at 100, 132
// and 164.
void TFmDisplayData::ArrangeBottomRight()
{
    // The designed places (a 170-pixel panel, buttons 32 pixels apart under a 94-pixel group),
    // moved apart where the texts need more room.
    const QSize group = RgValueType->sizeHint().expandedTo(QSize(168, 94));
    const int buttonHeight = std::max(27, BtnUpdateChart->sizeHint().height());
    int buttonWidth = 160;
    for (const QPushButton* button : {BtnUpdateChart, BtnClearSeries, BtnCloseDisplay})
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    const int width = std::max(group.width() + 2, buttonWidth + 10);
    PnBottomRight->setFixedWidth(width);
    RgValueType->setGeometry(1, 2, width - 2, group.height());
    int top = 2 + group.height() + 4;
    for (QPushButton* button : {BtnUpdateChart, BtnClearSeries, BtnCloseDisplay}) {
        button->setGeometry(5, top, width - 10, buttonHeight);
        top += buttonHeight + 5;
    }
    closeTopInChartMode_ = BtnCloseDisplay->y();
    // With the smallest sizes the Close button ends at pixel 190, and 20 more gives 210, the same
    // as the minimum. Taller texts push the panel's height beyond that.
    bottomHeightInChartMode_ = std::max(210, BtnCloseDisplay->geometry().bottom() + 20);
}

void TFmDisplayData::CreateChart()
{
    ChOutput = new QCustomPlot(this);
    // The new first row moves the plot area down to row 1 and leaves row 0 for the title. The
    // legend's place outside the plot depends on this, as it is put in row 1, column 1.
    ChOutput->plotLayout()->insertRow(0);
    ChartTitle = new QCPTextElement(ChOutput, "Model Output", QFont(font().family(), 12, QFont::Bold));
    ChOutput->plotLayout()->addElement(0, 0, ChartTitle);
    ChOutput->legend->setVisible(false);
    // Axis labels "#,##0.0" and "#,##0.000": fixed decimals with thousands separators.
    QLocale labels = QLocale::c();
    // The C locale leaves out group separators by default. Clearing its options brings them back,
    // so 1234.5 on the bottom axis reads "1,234.5".
    labels.setNumberOptions(QLocale::DefaultNumberOptions);
    ChOutput->setLocale(labels);
    ChOutput->xAxis->setNumberFormat("f");
    ChOutput->xAxis->setNumberPrecision(1);
    ChOutput->xAxis->setLabel("Time");
    ChOutput->yAxis->setNumberFormat("f");
    ChOutput->yAxis->setNumberPrecision(3);
    // All graphs are created once and reused: an update clears, hides and refills them but never
    // deletes them, so pointers in Series stay good. They leave the legend at once because
    // addGraph enters them there, and PlotSeries puts a series back when it has points.
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        const TSeriesLook& look = SeriesLooks[j - 1];
        QCPGraph* series = ChOutput->addGraph();
        series->setLineStyle(QCPGraph::lsNone);
        series->setPen(QPen(look.Colour));
        series->setScatterStyle(QCPScatterStyle(look.Shape, look.Outline, look.Fill, PointerSize));
        series->setName(ToQt("Series" + FloatToText(j)));
        series->setVisible(false);
        series->removeFromLegend();
        Series[j] = series;
    }
    // The observed graphs come after all model series, so their circles are drawn over the model's
    // markers. At twice the marker size and without a fill they leave the marker beneath visible.
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        QCPGraph* observed = ChOutput->addGraph();
        observed->setLineStyle(QCPGraph::lsNone);
        observed->setPen(QPen(SeriesLooks[j - 1].Outline));
        observed->setBrush(Qt::NoBrush);
        observed->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(SeriesLooks[j - 1].Outline),
                                                  QBrush(Qt::NoBrush), 2 * PointerSize));
        observed->setVisible(false);
        observed->removeFromLegend();
        ObservedSeries[j] = observed;
    }
}

// Builds the menu bar and the grid's context menu and connects their actions. The object names
// give each action a fixed handle that does not depend on its caption.
void TFmDisplayData::CreateMenus()
{
    auto* menuBar = new QMenuBar(this);
    layout()->setMenuBar(menuBar);
    const auto item = [this](QMenu* menu, const QString& caption, const char* name) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QMenu* window = menuBar->addMenu("&Window");
    MINewFile = item(window, "&New File", "MINewFile");
    MICloseDisplay = item(window, "&Close", "MICloseDisplay");
    MIObservations = item(window, "&Observations...", "MIObservations");
    MIChart = menuBar->addMenu("&Chart");
    MIChart->setObjectName("MIChart");
    QMenu* xAxis = MIChart->addMenu("&X-axis");
    MIDefineX = item(xAxis, "&Define", "MIDefineX");
    MIScaleX = item(xAxis, "&Scale", "MIScaleX");
    QMenu* yAxis = MIChart->addMenu("&Y-axis");
    MIDefineY = item(yAxis, "&Define", "MIDefineY");
    MIScaleY = item(yAxis, "&Scale", "MIScaleY");
    MIUpdateChart = item(MIChart, "&Update", "MIUpdateChart");
    MIPrintChart = item(MIChart, "&Print", "MIPrintChart");
    MIChart->addSeparator();
    MIResetZoom = item(MIChart, "Reset &Zoom", "MIResetZoom");
    MIResetZoom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    MIZoomIn = item(MIChart, "Zoom &In", "MIZoomIn");
    // Ctrl and = is accepted too, because on many keyboards plus is the shifted form of that key.
    MIZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    MIZoomOut = item(MIChart, "Zoom &Out", "MIZoomOut");
    MIZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    MIPan = MIChart->addMenu("Pa&n");
    MIPan->setObjectName("MIPan");
    const struct {
        const char* Caption;
        Qt::Key Key;
        int Right;
        int Up;
    } panSteps[] = {{"&Left", Qt::Key_Left, -1, 0},
                    {"&Right", Qt::Key_Right, 1, 0},
                    {"&Up", Qt::Key_Up, 0, 1},
                    {"&Down", Qt::Key_Down, 0, -1}};
    for (const auto& step : panSteps) {
        QAction* pan = MIPan->addAction(step.Caption);
        pan->setShortcut(QKeySequence(Qt::CTRL | step.Key));
        // The step is captured by value, since panSteps is gone when the action is triggered.
        connect(pan, &QAction::triggered, this, [this, step] { Interaction->Pan(step.Right, step.Up); });
    }
    MIKeepReference = item(MIChart, "&Keep as Reference", "MIKeepReference");
    MIKeepReference->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    MIRuns = item(MIChart, "&Runs...", "MIRuns");
    MISaveChartAs = item(MIChart, "&Save Chart As...", "MISaveChartAs");
    MIExportData = item(MIChart, "&Export Data as CSV...", "MIExportData");
    MIChart->addSeparator();
    const auto option = [this, &item](const QString& caption, const char* name) {
        QAction* action = item(MIChart, caption, name);
        action->setCheckable(true);
        return action;
    };
    MICrosshair = option("&Crosshair", "MICrosshair");
    MILinesBetweenPoints = option("&Lines Between Points", "MILinesBetweenPoints");
    MILegendOutside = option("Legend Outsi&de the Plot", "MILegendOutside");
    MIUnitsInLegend = option("Units in Le&gend and Axis Titles", "MIUnitsInLegend");
    MIExportTable = item(window, "Export &Table as CSV...", "MIExportTable");
    MICopyCells = new QAction("&Copy", SgModelOutput);
    MICopyCells->setObjectName("MICopyCells");
    MICopyCells->setShortcut(QKeySequence::Copy);
    // Copy answers only while the grid or one of its children has the focus, so the shortcut stays
    // free for other widgets of the window.
    MICopyCells->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    SgModelOutput->addAction(MICopyCells);
    SgModelOutput->addAction(MIExportTable);
    // With this policy the context menu consists of the actions added to the grid, here Copy and
    // the table export that the Window menu shares.
    SgModelOutput->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(MINewFile, &QAction::triggered, this, &TFmDisplayData::MINewFileClick);
    connect(MICloseDisplay, &QAction::triggered, this, &TFmDisplayData::BtnCloseDisplayClick);
    connect(MIObservations, &QAction::triggered, this, &TFmDisplayData::MIObservationsClick);
    connect(MIDefineX, &QAction::triggered, this, [this] { ChooseSeries(MIDefineX); });
    connect(MIDefineY, &QAction::triggered, this, [this] { ChooseSeries(MIDefineY); });
    connect(MIScaleX, &QAction::triggered, this, [this] { ScaleClick(MIScaleX); });
    connect(MIScaleY, &QAction::triggered, this, [this] { ScaleClick(MIScaleY); });
    connect(MIUpdateChart, &QAction::triggered, this, &TFmDisplayData::BtnUpdateChartClick);
    connect(MIPrintChart, &QAction::triggered, this, &TFmDisplayData::MIPrintChartClick);
    connect(MIResetZoom, &QAction::triggered, Interaction, &TChartInteraction::ResetZoom);
    connect(MIZoomIn, &QAction::triggered, this, [this] { Interaction->ZoomAtCentre(1); });
    connect(MIZoomOut, &QAction::triggered, this, [this] { Interaction->ZoomAtCentre(-1); });
    connect(MIKeepReference, &QAction::triggered, this, &TFmDisplayData::MIKeepReferenceClick);
    connect(MIRuns, &QAction::triggered, this, [this] { dialogs_.ShowModal(*FmRuns); });
    connect(MISaveChartAs, &QAction::triggered, this, &TFmDisplayData::MISaveChartAsClick);
    connect(MIExportData, &QAction::triggered, this, &TFmDisplayData::MIExportDataClick);
    connect(MICrosshair, &QAction::toggled, Interaction, &TChartInteraction::SetCrosshair);
    // The three look options share one slot, which reads all their check marks again, so it does
    // not matter which of them was toggled.
    for (QAction* look : {MILinesBetweenPoints, MILegendOutside, MIUnitsInLegend})
        connect(look, &QAction::toggled, this, &TFmDisplayData::ChartLookClick);
    connect(MIExportTable, &QAction::triggered, this, &TFmDisplayData::MIExportTableClick);
    connect(MICopyCells, &QAction::triggered, this, &TFmDisplayData::MICopyCellsClick);
}

// Lays out what depends on the model alone: the title, three header rows and the series list. The
// time column comes first, and the outputs follow in the order of ForEachOutputEntry. No file is
// read here; that waits for FormShow.
void TFmDisplayData::FormCreate()
{
    const TModelDef& def = tables_.ModelDef;
    ChartTitle->setText(ToQt(def.ModelName));

    const int colCount = OutputColumnCount(def);
    std::vector<std::string> numbers(static_cast<std::size_t>(colCount));
    std::vector<std::string> names;
    std::vector<std::string> units;
    names.reserve(numbers.size());
    units.reserve(numbers.size());
    for (int c = 0; c < colCount; ++c)
        numbers[static_cast<std::size_t>(c)] = FloatToText(c);
    names.push_back(OutputTimeTitle);
    units.push_back(def.TimeUnit);
    ForEachOutputEntry(tables_, [&](const auto& entry) {
        names.push_back(entry.Name);
        units.push_back(entry.Units);
    });
    {
        // These three rows fix the grid's layout for the rest of the class: FindColumn looks names
        // up in row 1, units are read from row 2, and Value takes row 3 as the first record.
        // Another header row would mean changing every 3 that stands for them.
        TTextGrid::TChange change(*SgModelOutput);
        change.Reset(colCount);
        change.AddRow(numbers);
        change.AddRow(names);
        change.AddRow(units);
    }
    // No number, name or unit is ever shown cut.
    SgModelOutput->FitColumns(3, WidestFourDigitText(SgModelOutput->fontMetrics()));

    FillListBox(LbxSeries);
    XSeries = OutputTimeTitle;
    ReloadRequested(tables_);
}

void TFmDisplayData::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window. Only a
    // show asked for by the program arranges the window and may load the output.
    if (!event->spontaneous())
        FormShow();
}

void TFmDisplayData::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TFmDisplayData::keyPressEvent(QKeyEvent* event)
{
    // Escape is Close Display; only the close box leaves the reload mark as it is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BtnCloseDisplay->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Switches the window between table and chart according to TableMode and then loads the output if
// that is asked for. It is also called directly by MINewFileClick, because a window that is
// already open gets no new show event.
void TFmDisplayData::FormShow()
{
    // Arranged before loading, so that a file that fails to load leaves a window in its mode.
    const bool table = tables_.TableMode;
    SgModelOutput->setVisible(table);
    SgModelOutput->setEnabled(table);
    ChOutput->setVisible(!table);
    ChOutput->setEnabled(!table);
    MIChart->menuAction()->setVisible(!table);
    MIChart->setEnabled(!table);
    PnBottom->setFixedHeight(table ? 40 : bottomHeightInChartMode_);
    LbxSeries->setVisible(!table);
    LbxSeries->setEnabled(!table);
    LbDirections->setVisible(!table);
    RgValueType->setVisible(!table);
    RgValueType->setEnabled(!table);
    BtnUpdateChart->setVisible(!table);
    BtnUpdateChart->setEnabled(!table);
    BtnClearSeries->setVisible(!table);
    // In table mode the panel is only 40 pixels high, so the Close button moves up to its top
    // edge; in chart mode it returns to the place recorded by ArrangeBottomRight.
    BtnCloseDisplay->move(BtnCloseDisplay->x(), table ? 5 : closeTopInChartMode_);
    PnFit->setVisible(!table && observations_);
    MIExportTable->setVisible(table);
    MICopyCells->setEnabled(table);

    if (tables_.ReloadNeeded)
        LoadOutput();
}

void TFmDisplayData::FormResize() { FitListColumns(LbxSeries); }

// Empties the grid below its headers and values_ in one go. The two must stay in step, because
// Value finds a number by its grid row.
void TFmDisplayData::ClearTable()
{
    TTextGrid::TChange change(*SgModelOutput);
    change.CutRows(3);
    values_.clear();
    ReloadRequested(tables_);
}

void TFmDisplayData::LoadOutput()
{
    ClearTable();
    ShowCaption();

    TTextGrid::TChange change(*SgModelOutput);
    // The rows are added where the grid and values_ keep them, after the header rows.
    TTableRows rows;
    // The grid's text storage and values_ are lent to rows for the reading, so the new rows are
    // appended in place and need no copy. Until show runs, the grid and values_ hold only what
    // rows held, so nothing may read them in between.
    change.SwapTexts(rows.Texts, rows.Ends);
    rows.Values.swap(values_);
    const auto show = [&] {
        rows.Values.swap(values_);
        change.SwapTexts(rows.Texts, rows.Ends);
    };
    try {
        ReadTableRowsOfFile(tables_.DisplayFile, tables_, rows);
    } catch (...) {
        // A failed read still gives the storage back, so the records read before the failure are
        // shown; the error then goes on to the caller.
        show();
        throw;
    }
    show();
    // Loading does not redraw the curves. Any still on the chart belong to the previous output,
    // and the flag keeps the new file from being scored against them until UpdateChart clears it.
    chartOfEarlierOutput_ = !DrawnSeries().empty();
    if (chartOfEarlierOutput_) {
        ShowObservations(drawnXColumn_, drawnValueType_);
        ShowCaption();
    }
}

void TFmDisplayData::ShowCaption()
{
    QString caption = "Model Output - File: " + ToQt(tables_.DisplayFile);
    if (observations_)
        caption += " - Observations: " + QFileInfo(ToQt(observations_->Source)).fileName();
    if (chartOfEarlierOutput_)
        caption += " - Chart: as read before, until Update Chart";
    setWindowTitle(caption);
}

void TFmDisplayData::MIObservationsClick()
{
    TFileDialog dialog;
    dialog.Title = "Open Observations";
    dialog.DefaultExt = "csv";
    dialog.Filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
    dialog.FileMustExist = true;
    QString fileName = ToQt(observationsPreset_);
    if (!dialogs_.ExecuteFileDialog(dialog, fileName))
        return;
    // A bad file raises and reaches the error box; the display keeps what it had.
    LoadObservations(fileName.toStdString());
}

void TFmDisplayData::LoadObservations(const std::string& fileName)
{
    // The file is read in full before the result replaces observations_, so an exception leaves
    // the earlier observations, the caption and the circles as they were.
    observations_ = ReadObservations(fileName, tables_);
    ShowCaption();
    // The column and value type of the last update are used, not the present choice of the
    // controls, since the circles must fit the curves on the chart.
    ShowObservations(drawnXColumn_, drawnValueType_);
    PnFit->setVisible(!tables_.TableMode);
    ChOutput->replot(QCustomPlot::rpQueuedReplot);
}

void TFmDisplayData::ClearObservations()
{
    observations_.reset();
    ShowCaption();
    ShowObservations(drawnXColumn_, drawnValueType_);
    PnFit->setVisible(false);
    ChOutput->replot(QCustomPlot::rpQueuedReplot);
}

// Draws the observed points over the series shown and fills the table of fit statistics. Circles
// and rows are cleared first, so each early return below leaves a clean panel with a note giving
// the reason. It does not replot; the callers do that.
void TFmDisplayData::ShowObservations(int xColumn, int valueType)
{
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        ObservedSeries[j]->data()->clear();
        ObservedSeries[j]->setVisible(false);
    }
    TbFit->setRowCount(0);
    if (!observations_)
        return;
    if (chartOfEarlierOutput_) {
        LbFitNote->setText("The chart shows the output as read before: Update Chart draws this file and scores it.");
        return;
    }
    // Observations are levels in the output's units: a ratio to or a change from the first record
    // has no observed counterpart.
    if (valueType != 0) {
        LbFitNote->setText("Observations are shown with actual values only.");
        return;
    }
    if (xColumn != 0) {
        LbFitNote->setText("Observations are shown against Time only.");
        return;
    }
    // The full-precision numbers of the rows shown, so that the pairs are the chart's points.
    TFitMatcher matcher(*observations_);
    const auto columns = static_cast<std::size_t>(SgModelOutput->ColCount());
    const std::span<const double> values(values_);
    // values_ holds the records one after another, so each step of ColCount values is one record.
    // With 4 columns and 12 values the records start at 0, 4 and 8; a remainder shorter than a
    // record is not passed on.
    for (std::size_t start = 0; start + columns <= values.size(); start += columns)
        matcher.AddRecord(values.subspan(start, columns));
    const TFitResult fit = matcher.Result();

    for (int j = 1; j <= YSeriesCount; ++j) {
        // A series that was selected but got no points is passed over, so it has neither circles
        // nor a row.
        if (!Series[j]->visible() || Series[j]->data()->isEmpty())
            continue;
        const int yColumn = FindColumn(YSeries[j]);
        const auto found = std::find_if(fit.Series.begin(), fit.Series.end(),
                                        [yColumn](const TSeriesFit& s) { return s.Column.Index == yColumn; });
        // Not every output has observations. A series without them stays on the chart and simply
        // gets no row.
        if (found == fit.Series.end())
            continue;
        QVector<QCPGraphData> points;
        points.reserve(static_cast<qsizetype>(found->Times.size()));
        for (std::size_t i = 0; i < found->Times.size(); ++i)
            points.append(QCPGraphData(found->Times[i], found->Observed[i]));
        ObservedSeries[j]->data()->set(points);
        // Read off as the model's series are, marked as observed.
        TSeriesInfo observedInfo = SeriesInfo(Series[j]);
        observedInfo.Run = "observed";
        SetSeriesInfo(ObservedSeries[j], observedInfo);
        ObservedSeries[j]->setVisible(true);

        const int row = TbFit->rowCount();
        TbFit->insertRow(row);
        const TFitStatistics& statistics = found->Statistics;
        const QStringList cells{ToQt(SgModelOutput->Cells(yColumn, 1)), QString::number(statistics.n),
                                StatisticText(statistics.NSE), StatisticText(statistics.KGE),
                                StatisticText(statistics.PBIAS)};
        for (int c = 0; c < cells.size(); ++c)
            TbFit->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    LbFitNote->setText("Observed: hollow circles. PBIAS > 0: model overestimates.");
}

void TFmDisplayData::FillListBox(TListBox* list) const
{
    QStringList names{OutputTimeTitle};
    ForEachOutputEntry(tables_, [&names](const auto& entry) { names << ToQt(entry.Name); });
    // Sorting ignores case, and names that differ only in case keep their order in the model. The
    // list's order therefore differs from the grid's, so a selected entry is looked up by its name
    // and not by its position.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    list->clear();
    list->addItems(names);
}

bool TFmDisplayData::SeriesSelected(int index) const { return LbxSeries->item(index)->isSelected(); }

void TFmDisplayData::SetSeriesSelected(int index, bool selected) { LbxSeries->item(index)->setSelected(selected); }

void TFmDisplayData::ClearSeriesSelection(TListBox* list) const { list->clearSelection(); }

void TFmDisplayData::FitListColumns(TListBox* list) const
{
    double a = 0;
    double threshold = 0;
    if (list == LbxSeries) {
        // The main list shares the window's width with the right panel, so that part is taken off
        // first.
        a = static_cast<double>(width() - PnBottomRight->width()) / ListColumnWidth;
        threshold = 1.2;
    } else {
        a = static_cast<double>(list->window()->width()) / ListColumnWidth;
        threshold = 1.1;
    }
    const double whole = std::trunc(a);
    // Less than one column's width still shows one column.
    if (whole < 1)
        list->SetColumns(1);
    else if (a / whole <= threshold)
        list->SetColumns(static_cast<int>(whole));
    else
        list->SetColumns(static_cast<int>(std::nearbyint(a)));
}

// Finds a column by the exact name in the header row, case included. The search runs from the
// right, so of two columns with the same name the later one is found. The result is -1 when there
// is none, which callers must test before using it as an index.
int TFmDisplayData::FindColumn(const std::string& name) const
{
    for (int col = SgModelOutput->ColCount() - 1; col >= 0; --col) {
        if (SgModelOutput->Cells(col, 1) == name)
            return col;
    }
    return -1;
}

void TFmDisplayData::BtnUpdateChartClick() { UpdateChart(); }

void TFmDisplayData::AddYSeries(const std::string& name)
{
    // Each selected entry beyond the limit shows this message and is dropped: with 12 selected,
    // the first 10 in list order are kept and the message appears twice.
    if (YSeriesCount == MaxPlotSeries) {
        dialogs_.MessageDlg("Cannot display series. Maximum is 10 series.", TMsgDlgType::Error, TMsgDlgBtn::OK);
        return;
    }
    YSeries[++YSeriesCount] = name;
}

void TFmDisplayData::CollectYSeries()
{
    // The count restarts at zero, so names left in YSeries from an earlier, longer selection are
    // ignored by loops that run to YSeriesCount.
    YSeriesCount = 0;
    for (int i = 0; i < LbxSeries->count(); ++i) {
        if (LbxSeries->item(i)->isSelected())
            AddYSeries(LbxSeries->item(i)->text().toStdString());
    }
}

// Gives the full-precision number behind a grid cell. The row is a grid row of 3 or more, because
// the header rows have no values. With 5 columns, column 2 of row 4 is element (4 - 3) * 5 + 2 =
// 7.
double TFmDisplayData::Value(int col, int row) const
{
    return values_[static_cast<std::size_t>(row - 3) * static_cast<std::size_t>(SgModelOutput->ColCount()) +
                   static_cast<std::size_t>(col)];
}

// Fills Series[j] from the records and enters it in the legend. An unknown column raises, while a
// table without records returns quietly and leaves the series empty. UpdateChart must have cleared
// the series before, since points are added to those already there.
void TFmDisplayData::PlotSeries(int j, int xColumn, int valueType)
{
    const int yColumn = FindColumn(YSeries[j]);
    if (xColumn < 0 || yColumn < 0)
        throw Exception("No such series");
    const int rows = SgModelOutput->RowCount();
    if (rows < 4)
        return;
    QCPGraph* series = Series[j];
    QVector<QCPGraphData> points;
    points.reserve(rows - 3);
    // Points computed before a failure stay on the chart; a series enters the legend with its
    // points, under its own name.
    const auto keep = [&] {
        if (points.isEmpty())
            return;
        // The chart library keeps a graph's points sorted by x. Against a column that does not
        // rise steadily, the points are therefore held in x order and not in the order of the
        // records.
        series->data()->add(points);
        series->setName(ToQt(SgModelOutput->Cells(yColumn, 1)));
        series->addToLegend();
    };
    try {
        // The first record is the reference for both change types. With y0 = 4, a y of 6 is drawn
        // as 1.5 for the relative change and as 2 for the cumulative one. Actual values need no
        // arithmetic.
        const double y0 = Value(yColumn, 3);
        for (int p = 3; p < rows; ++p) {
            const double x = Value(xColumn, p);
            const double y = Value(yColumn, p);
            double value = y;
            if (valueType == 1)
                value = CheckedDiv(y, y0);
            else if (valueType == 2)
                value = (Real(y) - Real(y0)).value();
            points.append(QCPGraphData(x, value));
        }
    } catch (const Exception&) {
        keep();
        throw;
    }
    keep();
}

// Redraws the chart from the selection, the x column and the value type, and resets both axes.
// Other commands call it first to bring the chart up to date before they open a dialog.
void TFmDisplayData::UpdateChart()
{
    if (chartOfEarlierOutput_) {
        // The flag is cleared before anything is drawn, because ShowObservations refuses to score
        // while it is set.
        chartOfEarlierOutput_ = false;
        ShowCaption();
    }
    CollectYSeries();
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        Series[j]->data()->clear();
        Series[j]->setVisible(false);
        Series[j]->removeFromLegend();
    }
    const int xColumn = FindColumn(XSeries);
    ChOutput->xAxis->setLabel(xColumn >= 0 ? ToQt(SgModelOutput->Cells(xColumn, 1)) : QString());

    const int valueType = RgValueType->ItemIndex();
    try {
        // All chosen series are made visible before the first is plotted. If one fails, the later
        // ones stay visible but empty, which is why DrawnSeries tests for points as well.
        for (int j = 1; j <= YSeriesCount; ++j)
            Series[j]->setVisible(true);
        for (int j = 1; j <= YSeriesCount; ++j)
            PlotSeries(j, xColumn, valueType);
    } catch (const Exception&) {
        // The first failure ends the plotting of the remaining series. The rest of the update
        // still runs, so points already kept are described, arranged and scaled.
        dialogs_.MessageDlg("Cannot update chart. Invalid series.", TMsgDlgType::Information, TMsgDlgBtn::OK);
    }
    // Remembered for calls that come later without an update, such as loading observations or
    // changing the look.
    drawnXColumn_ = xColumn;
    drawnValueType_ = valueType;
    ShowObservations(xColumn, valueType);
    DescribeSeries(xColumn, valueType);
    // Arranging follows DescribeSeries, since the legend names and the kept runs depend on the
    // description and on drawnRun_.
    ArrangeChart();
    SetAxisScale(TChartAxis::Left, true);
    SetAxisScale(TChartAxis::Bottom, true);
}

QCPAxis* TFmDisplayData::Axis(TChartAxis axis) const
{
    return axis == TChartAxis::Bottom ? ChOutput->xAxis : ChOutput->yAxis;
}

TFmDisplayData::TAxisState& TFmDisplayData::State(TChartAxis axis)
{
    return axis == TChartAxis::Bottom ? bottom_ : left_;
}

// Gives the axis the ticks that fit its scale type and increment. A logarithmic axis leaves the
// increment unused but does not erase it, so a return to linear brings the fixed step back. An
// increment of zero or less means the chart picks the steps itself.
void TFmDisplayData::ApplyTicker(TChartAxis axis)
{
    QCPAxis* chartAxis = Axis(axis);
    const double increment = State(axis).Increment;
    if (chartAxis->scaleType() == QCPAxis::stLogarithmic) {
        chartAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    } else if (increment > 0) {
        auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
        ticker->setTickStep(increment);
        // A step too fine for the range is widened instead of drawing countless labels.
        ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
        chartAxis->setTicker(ticker);
    } else {
        chartAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
}

// Sets an axis range in one of three ways: the bottom axis fitted to its data, the left axis
// fitted by the rule below, or the given limits. The automatic ways ignore the limits and the
// increment passed in and leave the stored increment alone.
void TFmDisplayData::SetAxisScale(TChartAxis axis, bool automatic, double minimum, double maximum, double increment)
{
    QCPAxis* chartAxis = Axis(axis);
    TAxisState& state = State(axis);
    if (automatic && axis == TChartAxis::Bottom) {
        state.Automatic = true;
        // The argument limits the fit to visible curves, so hidden series have no influence.
        chartAxis->rescale(true);
    } else if (automatic) {
        // The dependent axis always spans 0 and the largest value of the active series
        // and of the observations drawn over them.
        double smallest = 0;
        double largest = 0;
        bool any = false;
        for (int g = 0; g < ChOutput->graphCount(); ++g) {
            // Every visible graph counts here, whatever it stands for, so no drawn curve is cut
            // off at the top.
            const QCPGraph* graph = ChOutput->graph(g);
            if (!graph->visible())
                continue;
            bool found = false;
            const QCPRange range = graph->getValueRange(found);
            if (!found)
                continue;
            // The first range found replaces the starting zeros instead of being compared with
            // them, so the zeros do not count as data.
            smallest = any ? std::min(smallest, range.lower) : range.lower;
            largest = any ? std::max(largest, range.upper) : range.upper;
            any = true;
        }
        // The left range is stored as a fixed one even when it was worked out here, so SetAxisLog
        // does not rescale this axis afterwards.
        state.Automatic = false;
        // Values from 2 to 8 give an axis from 0 to 8, and values from -3 to 5 give -3 to 5. With
        // nothing drawn, both ends are 0 and SetRange widens them.
        SetRange(chartAxis, std::min(0.0, smallest), largest);
    } else {
        // The check comes before any change, so refused limits leave the range, the ticks and the
        // state as they were.
        RefuseNegativeLogRange(chartAxis->scaleType() == QCPAxis::stLogarithmic, minimum, maximum);
        state.Automatic = false;
        state.Increment = increment;
        ApplyTicker(axis);
        SetRange(chartAxis, minimum, maximum);
    }
    // Each range set by the display becomes the one Reset Zoom returns to. A path that sets a
    // range without this call would send the user back to an outdated view.
    Interaction->RememberHome();
    // A queued replot runs once when control returns to the event loop, so the several requests
    // made during one update cost a single drawing.
    ChOutput->replot(QCustomPlot::rpQueuedReplot);
}

void TFmDisplayData::SetAxisLog(TChartAxis axis, bool logarithmic)
{
    QCPAxis* chartAxis = Axis(axis);
    // The range now shown is tested, including one reached by panning or zooming. If it goes below
    // zero the switch is refused and the axis stays as it was.
    RefuseNegativeLogRange(logarithmic, chartAxis->range().lower, chartAxis->range().upper);
    chartAxis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    ApplyTicker(axis);
    // The fit depends on the scale: a logarithmic axis cannot show zero, so an automatic range is
    // worked out again from the values that it can show.
    if (State(axis).Automatic)
        chartAxis->rescale(true);
    Interaction->RememberHome();
    ChOutput->replot(QCustomPlot::rpQueuedReplot);
}

TAxisSettings TFmDisplayData::AxisSettings(TChartAxis axis) const
{
    const QCPAxis* chartAxis = Axis(axis);
    // Chosen here directly because State gives out a reference for changing and cannot be called
    // from a const method.
    const TAxisState& state = axis == TChartAxis::Bottom ? bottom_ : left_;
    TAxisSettings settings;
    settings.Logarithmic = chartAxis->scaleType() == QCPAxis::stLogarithmic;
    settings.Minimum = chartAxis->range().lower;
    settings.Maximum = chartAxis->range().upper;
    settings.Increment = state.Increment;
    settings.Automatic = state.Automatic;
    return settings;
}

void TFmDisplayData::BtnClearSeriesClick() { ClearSeriesSelection(LbxSeries); }

void TFmDisplayData::BtnCloseDisplayClick()
{
    // The tables are told before the window closes. Closing by the window's own close box does not
    // pass through here.
    DisplayClosed(tables_);
    reject();
}

void TFmDisplayData::ChooseSeries(QObject* sender)
{
    // The update comes first, so the dialog works on the current selection. IsXAxis must be set
    // before the dialog opens, since the one dialog serves both axes.
    UpdateChart();
    IsXAxis = sender == MIDefineX;
    dialogs_.ShowModal(*FmSeries);
}

void TFmDisplayData::ScaleClick(QObject* sender)
{
    // Updating also resets both axes to their automatic ranges, so the scale dialog starts from
    // those and not from a zoomed view.
    UpdateChart();
    IsXAxis = sender == MIScaleX;
    dialogs_.ShowModal(*DlgScale);
}

void TFmDisplayData::MINewFileClick()
{
    // The callback lets the user pick another file. FormShow then loads it if a reload is asked
    // for, and the update redraws the chart from the table, so no curves of the earlier output
    // remain.
    viewOutFile_();
    FormShow();
    UpdateChart();
}

// The base for the other save dialogs, which replace title, extension and filter but keep the save
// kind and the question before overwriting.
TFileDialog TFmDisplayData::DlgSaveChart()
{
    TFileDialog d;
    d.DialogKind = TFileDialog::Kind::Save;
    d.Title = "Save Chart as PDF";
    d.DefaultExt = "pdf";
    d.Filter = "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*";
    d.PromptOverwrite = true;
    return d;
}

void TFmDisplayData::MIPrintChartClick()
{
    if (dialogs_.MessageDlg("Print chart to the default printer?", TMsgDlgType::Information,
                            TMsgDlgBtn::OK | TMsgDlgBtn::Cancel) != TModalResult::OK)
        return;
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    // With no default printer the null info is not used for a QPrinter; the user is offered a PDF
    // file instead.
    if (!defaultPrinter.isNull()) {
        QPrinter printer(defaultPrinter);
        PrintChart(printer);
        return;
    }
    if (dialogs_.MessageDlg("There is no default printer. Save the chart as a PDF file instead?",
                            TMsgDlgType::Confirmation, TMsgDlgBtn::Yes | TMsgDlgBtn::No) != TModalResult::Yes)
        return;
    QString fileName;
    if (!dialogs_.ExecuteFileDialog(DlgSaveChart(), fileName))
        return;
    // An A4 page in landscape at the screen's 96 pixels per inch.
    if (!ChOutput->savePdf(fileName, 1123, 794))
        throw EInOutError("Cannot write the chart to " + fileName.toStdString());
}

void TFmDisplayData::PrintChart(QPrinter& printer)
{
    const QPageLayout::Orientation previous = printer.pageLayout().orientation();
    // The printer belongs to the caller, so its orientation is put back on leaving, also when the
    // printing raises. The guard is declared before the painter and so acts after the painter is
    // gone.
    struct TRestore {
        QPrinter& Printer;
        QPageLayout::Orientation Orientation;
        ~TRestore() { Printer.setPageOrientation(Orientation); }
    } restore{printer, previous};
    // The orientation has to be set before the painter begins, because a page already started
    // keeps its layout.
    printer.setPageOrientation(QPageLayout::Landscape);

    QCPPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError("Cannot print the chart");
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // Drawn at the screen's scale, filling the page.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The chart is laid out in screen units and scaled up to the printer's dots. At 600 dots per
    // inch the scale is 6.25, so a page 7000 dots wide is drawn as a chart 1120 units wide, with
    // text and markers at their usual size on paper.
    const double scale = printer.resolution() / 96.0;
    painter.scale(scale, scale);
    ChOutput->toPainter(&painter, static_cast<int>(page.width() / scale), static_cast<int>(page.height() / scale));
    painter.end();
}

void TFmDisplayData::CreateChartTools()
{
    Interaction = new TChartInteraction(ChOutput);
    KeptRuns = new TKeptRuns(ChOutput);
    // The runs dialog changes KeptRuns itself; the callback lets it have the chart arranged again
    // afterwards.
    FmRuns = new TFmRuns(*KeptRuns, dialogs_, [this] { ArrangeChart(); }, this);
    DlgPictureSize = new TDlgPictureSize(this);
}

// Attaches names, units and value type to the series just plotted, which the legend, the readout
// and the exports use. The run is left empty, as these curves belong to the output shown.
void TFmDisplayData::DescribeSeries(int xColumn, int valueType)
{
    const auto cell = [this](int col, int row) { return ToQt(SgModelOutput->Cells(col, row)); };
    const QString xName = xColumn >= 0 ? cell(xColumn, 1) : QString();
    const QString xUnits = xColumn >= 0 ? cell(xColumn, 2) : QString();
    for (int j = 1; j <= YSeriesCount; ++j) {
        const int yColumn = FindColumn(YSeries[j]);
        if (yColumn >= 0)
            SetSeriesInfo(Series[j], {cell(yColumn, 1), PlottedUnits(cell(yColumn, 2), valueType), xName, xUnits,
                                      valueType, {}});
    }
    const QFileInfo file(ToQt(tables_.DisplayFile));
    // Names the run by its file and the time the file was last written, so two runs saved under
    // the same file name can be told apart. It serves as the suggested name in
    // MIKeepReferenceClick.
    drawnRun_ = file.fileName() + " " + file.lastModified().toString("yyyy-MM-dd hh:mm:ss");
}

// Brings kept runs, look and legend in line with the curves drawn, without reading the table's
// values again. Kept runs are arranged first, because ApplyChartLook goes through all graphs then
// in the plot.
void TFmDisplayData::ArrangeChart()
{
    const QString xName = drawnXColumn_ >= 0 ? ToQt(SgModelOutput->Cells(drawnXColumn_, 1)) : QString();
    KeptRuns->Arrange(xName, drawnValueType_, drawnRun_, DrawnSeries());
    std::vector<QCPGraph*> current;
    // All series are passed, drawn or not, so none keeps the line style of an earlier choice.
    // ApplyChartLook itself leaves the empty ones out when it picks the axis titles.
    for (int j = 1; j <= MaxPlotSeries; ++j)
        current.push_back(Series[j]);
    ApplyChartLook(*ChOutput, current, look_);
    // An empty legend would show as a bare frame.
    ChOutput->legend->setVisible(ChOutput->legend->itemCount() > 0);
    ChOutput->replot(QCustomPlot::rpQueuedReplot);
}

// Lists the series that really show something, in order of their number. Both tests are needed: a
// series can be visible without points after a failed update.
std::vector<const QCPGraph*> TFmDisplayData::DrawnSeries() const
{
    std::vector<const QCPGraph*> drawn;
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        if (Series[j]->visible() && !Series[j]->data()->isEmpty())
            drawn.push_back(Series[j]);
    }
    return drawn;
}

void TFmDisplayData::ChartLookClick()
{
    look_.LinesBetweenPoints = MILinesBetweenPoints->isChecked();
    look_.LegendOutside = MILegendOutside->isChecked();
    look_.UnitsInLegend = MIUnitsInLegend->isChecked();
    ArrangeChart();
}

void TFmDisplayData::MIKeepReferenceClick()
{
    const std::vector<const QCPGraph*> drawn = DrawnSeries();
    if (drawn.empty()) {
        dialogs_.MessageDlg("There are no drawn series to keep.", TMsgDlgType::Information, TMsgDlgBtn::OK);
        return;
    }
    const QString name = dialogs_.InputBox("Keep as Reference", "Name of the kept run:", drawnRun_).trimmed();
    // A blank answer falls back to the suggested name, so a kept run is never stored without one.
    KeptRuns->Keep(name.isEmpty() ? drawnRun_ : name, drawn);
    ArrangeChart();
}

TFileDialog TFmDisplayData::DlgSaveChartAs()
{
    TFileDialog d = DlgSaveChart();
    d.Title = "Save Chart As";
    d.DefaultExt = "png";
    d.Filter = PictureFilter();
    return d;
}

TFileDialog TFmDisplayData::DlgExportCsv(const QString& title)
{
    TFileDialog d = DlgSaveChart();
    d.Title = title;
    d.DefaultExt = "csv";
    d.Filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
    return d;
}

void TFmDisplayData::MISaveChartAsClick()
{
    QString fileName;
    if (!dialogs_.ExecuteFileDialog(DlgSaveChartAs(), fileName))
        return;
    const std::optional<TPictureFormat> format = PictureFormatOf(fileName);
    // The format follows from the file name alone, so a name with an unsupported extension is
    // refused before anything is written.
    if (!format) {
        dialogs_.MessageDlg("A chart is saved as a .png, .pdf or .svg file.", TMsgDlgType::Error, TMsgDlgBtn::OK);
        return;
    }
    TPictureSize size;
    // Only a PNG is made of pixels and needs a size. Cancelling the size dialog gives up the
    // saving; the other formats go on with the default size.
    if (*format == TPictureFormat::Png) {
        if (dialogs_.ShowModal(*DlgPictureSize) != TModalResult::OK)
            return;
        size = DlgPictureSize->Size();
    }
    // The readout is part of the chart and would otherwise appear in the saved picture.
    Interaction->HideReadout();
    SavePicture(*ChOutput, fileName, *format, size);
}

void TFmDisplayData::MIExportDataClick()
{
    const std::vector<const QCPGraph*> drawn = DrawnSeries();
    if (drawn.empty()) {
        dialogs_.MessageDlg("There are no drawn series to export.", TMsgDlgType::Information, TMsgDlgBtn::OK);
        return;
    }
    QString fileName;
    if (!dialogs_.ExecuteFileDialog(DlgExportCsv("Export Data as CSV"), fileName))
        return;
    // The curves come from the same rows of the table: their i-th points share a record.
    QStringList headings{XHeading(SeriesInfo(drawn.front()))};
    int rows = 0;
    for (const QCPGraph* curve : drawn) {
        headings << Heading(SeriesInfo(curve));
        // The longest curve sets the number of rows. A series that failed part way has fewer
        // points, and its remaining cells are left empty.
        rows = std::max(rows, curve->dataCount());
    }
    WriteCsv(fileName, headings, rows, [&drawn](int row, int column) -> std::optional<double> {
        // Column 0 is the shared x column and takes its keys from the first curve; column c takes
        // the values of curve c - 1. So columns 0, 1 and 2 read curves 0, 0 and 1.
        const QCPGraph* curve = drawn[static_cast<std::size_t>(std::max(column, 1) - 1)];
        if (row >= curve->dataCount())
            return std::nullopt;
        const QCPGraphData& point = *curve->data()->at(row);
        return column == 0 ? point.key : point.value;
    });
}

void TFmDisplayData::MIExportTableClick()
{
    QString fileName;
    if (!dialogs_.ExecuteFileDialog(DlgExportCsv("Export Table as CSV"), fileName))
        return;
    QStringList headings;
    for (int col = 0; col < SgModelOutput->ColCount(); ++col)
        headings << NameWithUnits(ToQt(SgModelOutput->Cells(col, 1)), ToQt(SgModelOutput->Cells(col, 2)));
    // The three header rows are not records: they are taken off the count here and added again to
    // find the value. A table without records gives a file with headings only.
    WriteCsv(fileName, headings, SgModelOutput->RowCount() - 3,
             [this](int row, int column) -> std::optional<double> { return Value(column, row + 3); });
}

void TFmDisplayData::MICopyCellsClick()
{
    // As the CSV export writes them: every digit, under the columns' names and units, each row with
    // its time. The view leaves out the grid's time column and its rows above the units row.
    constexpr int FirstViewColumn = 1;
    constexpr int FirstViewRow = 2;
    const auto heading = [this](int col) {
        return NameWithUnits(ToQt(SgModelOutput->Cells(col, 1)), ToQt(SgModelOutput->Cells(col, 2)));
    };
    // The units row can be part of a selection and has only text; records are written from
    // values_, not from the shortened text of the grid. View row 0 is grid row 2, the units, and
    // view row 1 is grid row 3, the first record.
    const auto cellText = [this](int col, int row) {
        return row < 3 ? ToQt(SgModelOutput->Cells(col, row)) : ToQt(FormatShortest(Value(col, row)));
    };
    const QString text = SelectedCellsText(
        *SgModelOutput,
        {heading(0), [&](int column) { return heading(column + FirstViewColumn); },
         [&](int row) { return cellText(0, row + FirstViewRow); },
         [&](int row, int column) { return cellText(column + FirstViewColumn, row + FirstViewRow); }});
    // Without selected cells the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}
