// The uncertainty band of a study drawn in the output display's chart.
#include "ui/display/display.h"

#include "engine/core/numtext.h"

#include <QPushButton>
#include <qcustomplot.h>

#include <algorithm>

namespace {

// The band's curves carry this name, so that a new band or Update Chart finds them.
const QString BandName = QStringLiteral("band");

void RemoveBand(QCustomPlot& chart)
{
    // Goes backwards because removeGraph moves the later graphs down by one. With band graphs at 5
    // and 6, going forwards would remove 5, move 6 to 5 and then step past it.
    for (int g = chart.graphCount() - 1; g >= 0; --g)
        if (chart.graph(g)->objectName() == BandName)
            chart.removeGraph(g);
}

QVector<double> ToQt(const std::vector<double>& values) { return {values.begin(), values.end()}; }

}  // namespace

// Replaces the drawn series by the band of one output column. The old band goes first, then the
// ordinary series are hidden, and the two ranges, the median and any observed points are added as
// new graphs. All of these carry BandName, which is how RemoveBand finds them later.
void TFmDisplayData::ShowBand(const TBand& band, int column)
{
    RemoveBand(*ChOutput);
    for (int j = 1; j <= MaxPlotSeries; ++j) {
        // The graphs are only hidden, not removed, so the pointers in both arrays, used from index
        // 1 to MaxPlotSeries, remain valid.
        for (QCPGraph* graph : {Series[j], ObservedSeries[j]}) {
            graph->setVisible(false);
            graph->removeFromLegend();
        }
    }
    TbFit->setRowCount(0);
    // The fit scores drawn series; a band is none of them.
    PnFit->setVisible(false);
    const QVector<double> time = ToQt(band.Time);
    const auto curve = [&](const std::vector<double>& values, const QPen& pen, const QString& name) {
        QCPGraph* graph = ChOutput->addGraph();
        graph->setObjectName(BandName);
        // The last argument tells the chart that the times are already sorted, so band.Time must
        // be ascending.
        graph->setData(time, ToQt(values), true);
        graph->setPen(pen);
        graph->setName(name);
        // The chart enters a new graph in the legend by default; taking it out here lets the
        // callers enter one graph per range and the median.
        graph->removeFromLegend();
        return graph;
    };
    const QColor blue(31, 86, 160);
    // Each range fills from its upper curve down to its lower one.
    const auto range = [&](const std::vector<double>& low, const std::vector<double>& high, int alpha,
                           const QString& name) {
        // The lower curve has to exist before the upper one can name it as the border of its fill.
        // Neither has a pen, so only the area between them shows.
        QCPGraph* lower = curve(low, Qt::NoPen, name);
        QCPGraph* upper = curve(high, Qt::NoPen, name);
        QColor fill = blue;
        fill.setAlpha(alpha);
        upper->setBrush(fill);
        upper->setChannelFillGraph(lower);
        upper->addToLegend();
    };
    // The wide range is added first so that the quartiles and then the median are painted over it.
    // An Outer of 0.05 gives the legend text 5-95%.
    range(band.Lower, band.Upper, 60,
          QString::fromStdString(FormatShortest(100 * band.Outer) + "-" + FormatShortest(100 * (1 - band.Outer)) + "%"));
    range(band.Q25, band.Q75, 120, "25-75%");
    QCPGraph* median = curve(band.Median, QPen(blue.darker(150), 2), "Median");
    median->addToLegend();

    const auto observed = observations_ ? std::find_if(observations_->Series.begin(), observations_->Series.end(),
                                                       [column](const TObservedSeries& s) { return s.Column.Index == column; })
                                        : std::vector<TObservedSeries>::const_iterator();
    // Without observations the iterator above is default constructed and must not be compared; the
    // first condition prevents that.
    if (observations_ && observed != observations_->Series.end()) {
        QCPGraph* points = ChOutput->addGraph();
        points->setObjectName(BandName);
        points->setLineStyle(QCPGraph::lsNone);
        points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black), QBrush(Qt::NoBrush), 6));
        // Values runs parallel to Times, and a time without a value gets no point.
        for (std::size_t i = 0; i < observations_->Times.size(); ++i)
            if (observed->Values[i])
                points->addData(observations_->Times[i], *observed->Values[i]);
        points->setName("Observed");
    }

    const auto columns = OutputColumns(tables_);
    const auto named = std::find_if(columns.begin(), columns.end(), [column](const TOutputColumn& c) { return c.Index == column; });
    ChOutput->xAxis->setLabel("Time");
    // A column index that OutputColumns does not list leaves the axis without a label.
    ChOutput->yAxis->setLabel(named != columns.end() ? QString::fromStdString(named->Name) : QString());
    ChOutput->legend->setVisible(true);
    SetAxisScale(TChartAxis::Left, true);
    SetAxisScale(TChartAxis::Bottom, true);

    // Update Chart draws the chosen series again, without the band.
    connect(BtnUpdateChart, &QPushButton::clicked, median, [this] {
        // The connection's context object is the median graph, so it ends when that graph is
        // deleted, here or by the next ShowBand. Handlers of earlier bands therefore do not pile
        // up on the button.
        RemoveBand(*ChOutput);
        PnFit->setVisible(observations_.has_value());
        ChOutput->legend->setVisible(ChOutput->legend->itemCount() > 0);
        SetAxisScale(TChartAxis::Left, true);
        SetAxisScale(TChartAxis::Bottom, true);
    });
}
