// The output display: an output file as a table of texts, or as a chart of up to ten chosen series
// drawn from the table's columns with the numbers as read.
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/observations.h"
#include "engine/studies/band.h"
#include "ui/core/dialogs.h"
#include "ui/core/widgets.h"
#include "ui/display/chartlook.h"
#include "ui/display/displaychart.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCPAxis;
class QCPGraph;
class QCPTextElement;
class QCustomPlot;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTableWidget;
class TChartInteraction;
class TDlgPictureSize;
class TDlgScale;
class TFmRuns;
class TFmSeries;
class TKeptRuns;

constexpr int MaxPlotSeries = 10;

// Names of the dependent series, entries 1 to 10.
using plotarray = Table1<std::string, MaxPlotSeries>;

class TFmDisplayData : public QDialog, public IDisplayChart {
    Q_OBJECT
public:
    // Creates its scale and series dialogs. viewOutFile is the main window's choice of another
    // output file to show.
    TFmDisplayData(TModelTables& tables, IDialogs& dialogs, std::function<void()> viewOutFile,
                   QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void FormResize();
    void BtnUpdateChartClick();
    void BtnClearSeriesClick();
    void BtnCloseDisplayClick();
    void ChooseSeries(QObject* sender);
    void ScaleClick(QObject* sender);
    void MINewFileClick();
    // Asks for an observation file and draws it; starts at the preset file when one is set.
    void MIObservationsClick();
    void SetObservationsPreset(const std::string& fileName) { observationsPreset_ = fileName; }
    void MIPrintChartClick();
    void MIKeepReferenceClick();
    void MISaveChartAsClick();
    void MIExportDataClick();
    void MIExportTableClick();
    void MICopyCellsClick();
    // Applies the readability items of the Chart menu.
    void ChartLookClick();

    void LoadOutput();
    void UpdateChart();
    // Reads the observation file and draws it over the series with observations; a bad file
    // raises ECsvError and leaves the observations shown before.
    void LoadObservations(const std::string& fileName);
    void ClearObservations();
    bool HasObservations() const { return observations_.has_value(); }
    const TObservations* Observations() const { return observations_ ? &*observations_ : nullptr; }
    // Draws an uncertainty band of the output column `column` (median, 5-95% and 25-75%) in place of
    // the series, with that column's observations over it; Update Chart brings the series back.
    void ShowBand(const TBand& band, int column);

    // The last column whose name is `name`, or -1.
    int FindColumn(const std::string& name) const;

    TChartAxis ChosenAxis() const override { return IsXAxis ? TChartAxis::Bottom : TChartAxis::Left; }
    void FillListBox(TListBox* list) const override;
    std::string GetXSeries() const override { return XSeries; }
    void SetXSeries(const std::string& name) override { XSeries = name; }
    bool SeriesSelected(int index) const override;
    void SetSeriesSelected(int index, bool selected) override;
    void ClearSeriesSelection(TListBox* list) const override;
    void FitListColumns(TListBox* list) const override;
    TAxisSettings AxisSettings(TChartAxis axis) const override;
    void SetAxisScale(TChartAxis axis, bool automatic, double minimum = 0, double maximum = 0,
                      double increment = 0) override;
    void SetAxisLog(TChartAxis axis, bool logarithmic) override;

    // Prints the chart on one landscape page; the printer keeps its own orientation afterwards.
    void PrintChart(QPrinter& printer);

    static TFileDialog DlgSaveChart();
    static TFileDialog DlgSaveChartAs();
    static TFileDialog DlgExportCsv(const QString& title);

    // The number read for the table's cell (col, row), row 3 being the first data row.
    double Value(int col, int row) const;

    bool IsXAxis = false;
    std::string XSeries;
    int32_t YSeriesCount = 0;
    plotarray YSeries;

    TTextGrid* SgModelOutput;
    QCustomPlot* ChOutput;
    QCPTextElement* ChartTitle;
    Table1<QCPGraph*, MaxPlotSeries> Series;
    // The observations matched with Series[j], as hollow markers of its colour.
    Table1<QCPGraph*, MaxPlotSeries> ObservedSeries;
    QWidget* PnFit;
    QLabel* LbFitNote;
    // A row per drawn series with observations: series, n, NSE, KGE, PBIAS.
    QTableWidget* TbFit;
    QWidget* PnBottom;
    QWidget* PnBottomLeft;
    QWidget* PnBottomRight;
    QLabel* LbDirections;
    TListBox* LbxSeries;
    TRadioGroup* RgValueType;
    QPushButton* BtnUpdateChart;
    QPushButton* BtnClearSeries;
    QPushButton* BtnCloseDisplay;

    QAction* MINewFile;
    QAction* MICloseDisplay;
    QAction* MIObservations;
    QMenu* MIChart;
    QAction* MIDefineX;
    QAction* MIScaleX;
    QAction* MIDefineY;
    QAction* MIScaleY;
    QAction* MIUpdateChart;
    QAction* MIPrintChart;
    QAction* MIResetZoom;
    QAction* MIZoomIn;
    QAction* MIZoomOut;
    QMenu* MIPan;
    QAction* MIKeepReference;
    QAction* MIRuns;
    QAction* MISaveChartAs;
    QAction* MIExportData;
    QAction* MICrosshair;
    QAction* MILinesBetweenPoints;
    QAction* MILegendOutside;
    QAction* MIUnitsInLegend;
    // Table mode: Window > Export Table as CSV, and Ctrl+C on the table.
    QAction* MIExportTable;
    QAction* MICopyCells;

    TDlgScale* DlgScale;
    TFmSeries* FmSeries;
    TChartInteraction* Interaction;
    TKeptRuns* KeptRuns;
    TFmRuns* FmRuns;
    TDlgPictureSize* DlgPictureSize;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TAxisState {
        bool Automatic = false;
        double Increment = 0;
    };

    void CreateControls();
    void CreateMenus();
    void CreateChart();
    void ArrangeBottomRight();
    void ClearTable();
    void CollectYSeries();
    void AddYSeries(const std::string& name);
    void PlotSeries(int j, int xColumn, int valueType);
    void ShowCaption();
    // Draws the observations of the drawn series and their fit statistics, or hides them with a note
    // where the chart's values are not comparable with the observed ones.
    void ShowObservations(int xColumn, int valueType);
    QCPAxis* Axis(TChartAxis axis) const;
    TAxisState& State(TChartAxis axis);
    void ApplyTicker(TChartAxis axis);
    void CreateChartTools();
    // Names what each drawn curve shows, for the readout, the legend and the exported data.
    void DescribeSeries(int xColumn, int valueType);
    // The kept runs that compare with the curves drawn, the legend's groups and the chart's look.
    void ArrangeChart();
    // The current curves that are drawn and hold points.
    std::vector<const QCPGraph*> DrawnSeries() const;

    TModelTables& tables_;
    IDialogs& dialogs_;
    std::function<void()> viewOutFile_;
    // The numbers of the table's data rows as read from the file, row by row: the table shows them
    // with four digits, the chart draws them whole.
    std::vector<double> values_;
    std::optional<TObservations> observations_;
    std::string observationsPreset_;
    // The file was read again while the chart kept the curves drawn from it before: nothing of
    // ours scores those curves as this file's until Update Chart draws them again.
    bool chartOfEarlierOutput_ = false;
    // What the chart's curves were last drawn with, for observations loaded after.
    int drawnXColumn_ = -1;
    int drawnValueType_ = 0;
    // The output file drawn and its time, the default name of a kept run.
    QString drawnRun_;
    TChartLook look_;
    TAxisState bottom_;
    TAxisState left_;
    int closeTopInChartMode_ = 0;
    int bottomHeightInChartMode_ = 0;
};
