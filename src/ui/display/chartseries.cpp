/*
 * Stores a curve's description as a list of six strings in a property of the graph, and builds
 * from it the names that legend, axes and exports show. SetSeriesInfo and SeriesInfo must agree on
 * the number and order of the fields.
 */
#include "ui/display/chartseries.h"

#include <QStringList>
#include <QVariant>
#include <qcustomplot.h>

namespace {

// Kept on the curve itself, so that a copy of a curve or a kept run carries it along.
constexpr const char* InfoProperty = "modelshellSeriesInfo";

}  // namespace

void SetSeriesInfo(QCPGraph* graph, const TSeriesInfo& info)
{
    graph->setProperty(InfoProperty, QStringList{info.Name, info.Units, info.XName, info.XUnits,
                                                 QString::number(info.ValueType), info.Run});
}

TSeriesInfo SeriesInfo(const QCPGraph* graph)
{
    const QStringList fields = graph->property(InfoProperty).toStringList();
    // A curve without the property gives an empty list, so only its graph name is returned.
    if (fields.size() != 6)
        return {graph->name(), {}, {}, {}, 0, {}};
    return {fields[0], fields[1], fields[2], fields[3], fields[4].toInt(), fields[5]};
}

QString PlottedUnits(const QString& columnUnits, int valueType) { return valueType == 1 ? "-" : columnUnits; }

QString NameWithUnits(const QString& name, const QString& units)
{
    return units.trimmed().isEmpty() ? name : name + " [" + units + "]";
}

QString Heading(const TSeriesInfo& info)
{
    static const char* const Changes[] = {"", " (y/y0)", " (y-y0)"};
    // A type outside 0 to 2 reads as 0, which keeps the index inside Changes. Type 1 gives "Soil
    // Water (y/y0) [-]".
    const int type = info.ValueType >= 0 && info.ValueType <= 2 ? info.ValueType : 0;
    return NameWithUnits(info.Name + Changes[type], info.Units);
}

QString XHeading(const TSeriesInfo& info) { return NameWithUnits(info.XName, info.XUnits); }

QColor SeenColour(const QCPGraph* graph)
{
    const QCPScatterStyle& markers = graph->scatterStyle();
    return markers.isNone() ? graph->pen().color() : markers.brush().color();
}
