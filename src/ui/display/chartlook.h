// Options that make a chart easier to read, all off by default: lines between the points of the
// current curves, the legend beside the plot instead of over it, and units in the legend and in
// the axis titles.
#pragma once

#include <vector>

class QCPGraph;
class QCustomPlot;

struct TChartLook {
    bool LinesBetweenPoints = false;
    bool LegendOutside = false;
    // Legend entries "Soil Water [cm]"; the left axis titled with the units of the current curves
    // where they all agree, the bottom axis with the independent series' units.
    bool UnitsInLegend = false;
};

// currentCurves: the curves of the output shown (the kept runs' keep their own style).
void ApplyChartLook(QCustomPlot& plot, const std::vector<QCPGraph*>& currentCurves, const TChartLook& look);
