// The pictures of a sensitivity analysis and of a posterior, drawn with QCustomPlot.
#pragma once

#include "engine/studies/bayes.h"
#include "engine/studies/sensitivity.h"

#include <QString>

#include <optional>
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


// A histogram of each factor's posterior draws (values[j] the draws of names[j]) with its median and
// 95% interval from the summary marked, in a grid of small plots.
void DrawMarginals(QCustomPlot& plot, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& values, const std::vector<TParameterSummary>& summary,
                   const QString& title);
// The draws of two factors against each other, titled with their correlation.
void DrawPairs(QCustomPlot& plot, const std::string& acrossName, const std::vector<double>& across,
               const std::string& upName, const std::vector<double>& up);
// Each factor's chains over the generations (chains[j][c] the values of chain c), the first `burnIn`
// generations shaded, with the factor's R-hat.
void DrawTraces(QCustomPlot& plot, const std::vector<std::string>& names,
                const std::vector<std::vector<std::vector<double>>>& chains, std::size_t burnIn,
                const std::vector<std::optional<double>>& rhats, const QString& title);
