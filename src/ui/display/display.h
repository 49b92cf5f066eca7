// The output display: an output file as a table of texts, or as a chart of up to ten chosen series
// drawn from that table.
#pragma once

#include "ui/core/dialogs.h"
#include "engine/core/stypes.h"

#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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
class QRadioButton;
class TDlgScale;
class TFmSeries;
class TGridModel;

constexpr int MaxPlotSeries = 10;

// Names of the dependent series, entries 1 to 10.
using plotarray = Table1<std::string, MaxPlotSeries>;

// A grid of texts. Rows 0 and 1 stay in view as the column headers, column 0 as the row headers;
// the texts live in one block, so that many thousands of rows fill and scroll quickly.
class TTextGrid : public QTableView {
    Q_OBJECT
public:
    explicit TTextGrid(QWidget* parent = nullptr);

    int ColCount() const;
    int RowCount() const;
    std::string_view Cells(int col, int row) const;

    // Changes the texts; the view shows them once the change ends, however it ends.
    class TChange {
    public:
        explicit TChange(TTextGrid& grid);
        ~TChange();
        TChange(const TChange&) = delete;
        TChange& operator=(const TChange&) = delete;

        // Empties the grid and gives it colCount columns.
        void Reset(int colCount);
        // cells must hold one text per column.
        void AddRow(std::span<const std::string> cells);
        // Keeps the first rowCount rows.
        void CutRows(int rowCount);

    private:
        TGridModel& model_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TGridModel* model_;
};

// A list box whose items flow top to bottom in a number of equal columns.
class TListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);
    int Columns() const { return columns_; }
    void SetColumns(int columns);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGrid();
    int columns_ = 1;
};

// A group of radio buttons, one of them chosen by its index.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);
    // -1 when no item is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);

    std::vector<QRadioButton*> Items;
};

enum class TChartAxis { Bottom, Left };

struct TAxisSettings {
    bool Logarithmic = false;
    double Minimum = 0;
    double Maximum = 0;
    double Increment = 0;  // 0: the chart chooses the label spacing
    bool Automatic = false;
};

class TFmDisplayData : public QDialog {
    Q_OBJECT
public:
    // viewOutFile is the main window's choice of another output file to show.
    TFmDisplayData(TModelTables& tables, IDialogs& dialogs, TDlgScale& dlgScale, std::function<void()> viewOutFile,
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
    void MIPrintChartClick();

    void LoadOutput();
    void UpdateChart();
    // The last column whose name is `name`, or -1.
    int FindColumn(const std::string& name) const;

    // For the series and scale dialogs.
    void FillListBox(TListBox* list) const;
    std::string GetXSeries() const { return XSeries; }
    void SetXSeries(const std::string& name) { XSeries = name; }
    void ClearSeriesSelection(TListBox* list) const;
    void FitListColumns(TListBox* list) const;
    void SetAxisScale(TChartAxis axis, bool automatic, double minimum = 0, double maximum = 0, double increment = 0);
    // Raises when a logarithmic axis would show a negative range.
    void SetAxisLog(TChartAxis axis, bool logarithmic);
    TAxisSettings AxisSettings(TChartAxis axis) const;

    // Prints the chart on one landscape page; the printer keeps its own orientation afterwards.
    void PrintChart(QPrinter& printer);

    static TFileDialog DlgSaveChart();

    bool IsXAxis = false;
    std::string XSeries;
    int32_t YSeriesCount = 0;
    plotarray YSeries;

    TTextGrid* SgModelOutput;
    QCustomPlot* ChOutput;
    QCPTextElement* ChartTitle;
    Table1<QCPGraph*, MaxPlotSeries> Series;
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
    QMenu* MIChart;
    QAction* MIDefineX;
    QAction* MIScaleX;
    QAction* MIDefineY;
    QAction* MIScaleY;
    QAction* MIUpdateChart;
    QAction* MIPrintChart;

    TDlgScale* DlgScale;
    TFmSeries* FmSeries = nullptr;  // the chooser registers itself when it is created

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
    void ClearTable();
    void CollectYSeries();
    void AddYSeries(const std::string& name);
    void PlotSeries(int j, int xColumn, int valueType);
    QCPAxis* Axis(TChartAxis axis) const;
    TAxisState& State(TChartAxis axis);
    void ApplyTicker(TChartAxis axis);

    TModelTables& tables_;
    IDialogs& dialogs_;
    std::function<void()> viewOutFile_;
    TAxisState bottom_;
    TAxisState left_;
};
