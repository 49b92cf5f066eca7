#include "ui/display/chartlook.h"

#include "ui/display/chartseries.h"

#include <QPen>
#include <QVariant>
#include <qcustomplot.h>

namespace {

// A curve's own pen, kept while lines are drawn in the colour the curve is seen in.
constexpr const char* OwnPenProperty = "modelshellOwnPen";

void DrawLines(QCPGraph* curve, bool lines)
{
    if (!curve->property(OwnPenProperty).isValid())
        curve->setProperty(OwnPenProperty, QVariant::fromValue(curve->pen()));
    if (lines) {
        curve->setLineStyle(QCPGraph::lsLine);
        curve->setPen(QPen(SeenColour(curve), 1));
    } else {
        curve->setLineStyle(QCPGraph::lsNone);
        curve->setPen(curve->property(OwnPenProperty).value<QPen>());
    }
}

void PlaceLegend(QCustomPlot& plot, bool outside)
{
    QCPLegend* legend = plot.legend;
    const bool isOutside = legend->layout() == plot.plotLayout();
    if (outside == isOutside)
        return;
    if (outside) {
        plot.axisRect()->insetLayout()->take(legend);
        // Right of the plot area, below the title row.
        plot.plotLayout()->addElement(1, 1, legend);
        plot.plotLayout()->setColumnStretchFactor(1, 0.001);
        legend->setMargins(QMargins(0, 10, 10, 10));
        legend->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        plot.plotLayout()->take(legend);
        plot.plotLayout()->simplify();
        plot.axisRect()->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
        legend->setMargins(QMargins(0, 0, 0, 0));
    }
}

}  // namespace

void ApplyChartLook(QCustomPlot& plot, const std::vector<QCPGraph*>& currentCurves, const TChartLook& look)
{
    for (QCPGraph* curve : currentCurves)
        DrawLines(curve, look.LinesBetweenPoints);
    PlaceLegend(plot, look.LegendOutside);

    for (int g = 0; g < plot.graphCount(); ++g) {
        QCPGraph* curve = plot.graph(g);
        const TSeriesInfo info = SeriesInfo(curve);
        if (!info.XName.isEmpty())
            curve->setName(look.UnitsInLegend ? NameWithUnits(info.Name, info.Units) : info.Name);
    }

    QString units;
    bool agree = true;
    QString xName;
    QString xTitle;
    for (const QCPGraph* curve : currentCurves) {
        if (!curve->visible() || curve->data()->isEmpty())
            continue;
        const TSeriesInfo info = SeriesInfo(curve);
        xName = info.XName;
        xTitle = NameWithUnits(info.XName, info.XUnits);
        if (units.isEmpty())
            units = info.Units;
        agree = agree && info.Units == units;
    }
    // A ratio has no units to title the axis with.
    plot.yAxis->setLabel(look.UnitsInLegend && agree && units != "-" ? units : QString());
    if (!xName.isEmpty())
        plot.xAxis->setLabel(look.UnitsInLegend ? xTitle : xName);
}
