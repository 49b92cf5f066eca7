// Runs kept for comparison: copies of the curves drawn when the user kept them, drawn under the
// current curves with dashed lines, each series in the colour the current curves give it, each run
// under its name in the legend. They live as long as the chart.
#pragma once

#include <QColor>
#include <QString>
#include <qcustomplot.h>

#include <vector>

// A bold line in the legend that heads a run's curves.
class TLegendHeading : public QCPAbstractLegendItem {
    Q_OBJECT
public:
    TLegendHeading(QCPLegend* legend, const QString& text);
    QString Text() const { return text_; }
    QSize minimumOuterSizeHint() const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QString text_;
};

class TKeptRuns {
public:
    explicit TKeptRuns(QCustomPlot* plot);

    // Copies the curves that are drawn and hold points as the run `name`.
    void Keep(const QString& name, const std::vector<const QCPGraph*>& curves);

    int Count() const { return static_cast<int>(runs_.size()); }
    QString Name(int run) const { return runs_.at(static_cast<std::size_t>(run)).Name; }
    void Rename(int run, const QString& name);
    bool Shown(int run) const { return runs_.at(static_cast<std::size_t>(run)).Shown; }
    void SetShown(int run, bool shown);
    void Remove(int run);
    const std::vector<QCPGraph*>& Curves(int run) const { return runs_.at(static_cast<std::size_t>(run)).Curves; }

    // Draws the shown runs that were kept against the same independent series with the same value
    // type, and groups the legend: the current curves under currentName first (when a run is
    // drawn), then each drawn run under its name. A kept series takes the colour of the current
    // curve of that series, and keeps its own where none is drawn.
    void Arrange(const QString& xName, int valueType, const QString& currentName,
                 const std::vector<const QCPGraph*>& currentCurves);

private:
    struct TRun {
        QString Name;
        bool Shown = true;
        QString XName;
        int ValueType = 0;
        std::vector<QCPGraph*> Curves;
        std::vector<QColor> OwnColours;  // of the curves they were copied from
        Qt::PenStyle Style = Qt::DashLine;
    };

    void RemoveHeadings();

    QCustomPlot* plot_;
    std::vector<TRun> runs_;
    std::vector<TLegendHeading*> headings_;
    int keptCount_ = 0;
    QString xName_;
    int valueType_ = 0;
    QString currentName_;
    std::vector<const QCPGraph*> currentCurves_;
};
