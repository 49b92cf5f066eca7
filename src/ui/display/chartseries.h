// What a drawn curve stands for beyond its points: the value readout, the legend with units and the
// exported data all name a curve the same way.
#pragma once

#include <QColor>
#include <QString>

class QCPGraph;

struct TSeriesInfo {
    QString Name;    // the output column's name
    QString Units;   // of the plotted values: the column's, or "-" for a ratio
    QString XName;
    QString XUnits;
    int ValueType = 0;  // 0 actual values, 1 relative change, 2 cumulative change
    QString Run;        // the kept run the curve belongs to; empty for the output shown
};

void SetSeriesInfo(QCPGraph* graph, const TSeriesInfo& info);
TSeriesInfo SeriesInfo(const QCPGraph* graph);

// The units of a column's values when drawn as the value type.
QString PlottedUnits(const QString& columnUnits, int valueType);

// "Soil Water [cm]", with "(y/y0)" or "(y-y0)" after the name for the change types.
QString Heading(const TSeriesInfo& info);
QString XHeading(const TSeriesInfo& info);

// Name and units in brackets, "Soil Water [cm]": a blank unit text gives the name alone.
QString NameWithUnits(const QString& name, const QString& units);

// The colour a curve is seen in: its markers' fill, or its line where it has no markers.
QColor SeenColour(const QCPGraph* graph);
