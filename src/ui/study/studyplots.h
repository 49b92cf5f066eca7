// The pictures of a sensitivity analysis, drawn with QCustomPlot, and their export.
#pragma once

#include "engine/studies/sensitivity.h"

#include <QString>

#include <string>
#include <vector>

class QCustomPlot;

// mu* against sigma, a labelled point per factor: far right is influential, high up is non-linear
// or interacting.
void DrawMorrisScatter(QCustomPlot& plot, const std::vector<std::string>& names, const TMorrisIndices& indices,
                       const QString& title);
// The factors ranked by mu*, largest at the top, with the 95% interval of each.
void DrawMorrisRanking(QCustomPlot& plot, const std::vector<std::string>& names, const TMorrisIndices& indices,
                       const QString& title);
// S1 and ST of each factor side by side, with their 95% intervals.
void DrawSobolBars(QCustomPlot& plot, const std::vector<std::string>& names, const TSobolIndices& indices,
                   const QString& title);
// Empties the plot and says why it has nothing to show.
void DrawNothing(QCustomPlot& plot, const QString& why);

