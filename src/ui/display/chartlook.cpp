/*
 * Restyles the whole chart from a TChartLook without touching its points. Line style comes first,
 * then the legend's place, then the legend names, and last the axis titles. Names and units come
 * from the TSeriesInfo kept on each curve, so SetSeriesInfo has to run before ApplyChartLook for
 * them to show. It can be called again with any mix of options, since each step also undoes its
 * own effect.
 */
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
    // The pen is saved on the first call only. A later save would store the line pen set below as
    // the curve's own, and switching lines off could no longer bring the first pen back.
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
    QCPLayout* holder = legend->layout();
    // The legend's current layout is the only record of where it is, so a repeated call with the
    // same choice changes nothing.
    const bool isOutside = holder != plot.axisRect()->insetLayout();
    if (outside == isOutside)
        return;
    if (outside) {
        plot.axisRect()->insetLayout()->take(legend);
        // Right of the plot area below the title, at the top of a column that is otherwise empty:
        // the legend keeps its own height.
        auto* column = new QCPLayoutGrid;
        plot.plotLayout()->addElement(1, 1, column);
        plot.plotLayout()->setColumnStretchFactor(1, 0.001);
        column->addElement(0, 0, legend);
        column->addElement(1, 0, new QCPLayoutElement(&plot));
        column->setRowStretchFactor(0, 0.001);
        column->setMargins(QMargins(0, 10, 10, 10));
    } else {
        // The legend is taken out before its column is removed, because removing a layout deletes
        // the elements still in it.
        holder->take(legend);
        plot.plotLayout()->remove(holder);
        plot.plotLayout()->simplify();
        plot.axisRect()->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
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
        // An empty XName marks a curve that was never described; it keeps its own name.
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
        // Two curves in cm title the axis "cm"; one in cm and one in mm leave it without a title.
        agree = agree && info.Units == units;
    }
    // A ratio has no units to title the axis with.
    plot.yAxis->setLabel(look.UnitsInLegend && agree && units != "-" ? units : QString());
    if (!xName.isEmpty())
        plot.xAxis->setLabel(look.UnitsInLegend ? xTitle : xName);
}
