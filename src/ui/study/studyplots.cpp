/*
 * Draws the results of a study into QCustomPlot widgets: Morris scatter and ranking, Sobol' bars,
 * and the marginals, pairs and traces of a Bayesian calibration. Each drawing function starts the
 * plot afresh, fills it from vectors that run parallel to the factor names, and replots. Single
 * pictures begin with Restart, which keeps the main axes; pictures with one panel a factor begin
 * with RestartGrid, which removes them. A plot once turned into a grid therefore cannot go through
 * Restart again, and DrawNothing tests which of the two a plot needs.
 */
#include "ui/study/studyplots.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Also the colour of the Morris points and bars, the histograms and the pairs plot; the other one
// also marks the quantiles on the histograms.
const QColor FirstOrderColour(31, 86, 160);
const QColor TotalColour(214, 110, 40);
// One colour a chain: as many as the chains commonly are, then again.
const QColor ChainColours[] = {{31, 86, 160}, {214, 110, 40}, {60, 150, 70}, {170, 50, 60}, {120, 80, 170}, {90, 90, 90}};

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Clears the plot to its plain axes and sets its title, keeping one title element across drawings.
void Restart(QCustomPlot& plot, const QString& title)
{
    plot.clearPlottables();
    plot.clearItems();
    // A new plain ticker replaces the one with factor names that a ranking or Sobol' picture
    // leaves on its axis.
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot.yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot.xAxis->setLabel({});
    plot.yAxis->setLabel({});
    plot.legend->setVisible(false);
    // A plot not yet drawn has just its axis rect in the layout; more than one element means the
    // title row is already there and can be reused.
    auto* heading = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementCount() > 1 ? plot.plotLayout()->element(0, 0)
                                                                                         : nullptr);
    if (!heading) {
        // The new row pushes the axis rect down to row 1 and leaves row 0 free for the title.
        plot.plotLayout()->insertRow(0);
        heading = new QCPTextElement(&plot, title, QFont(plot.font().family(), 11, QFont::Bold));
        plot.plotLayout()->addElement(0, 0, heading);
    }
    heading->setText(title);
}

// Clears the plot to its title over `count` axis rects in a grid of about as many rows as columns.
std::vector<QCPAxisRect*> RestartGrid(QCustomPlot& plot, const QString& title, std::size_t count)
{
    // Plottables and items go while the axes they are drawn on still exist. Clearing the layout
    // then deletes the title and the axis rects, and the plot's main axes with them.
    plot.clearPlottables();
    plot.clearItems();
    plot.plotLayout()->clear();
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, title, QFont(plot.font().family(), 11, QFont::Bold)));
    // A grid of its own below the title, so that the title spans all the panels and not just the
    // first column.
    auto* grid = new QCPLayoutGrid;
    plot.plotLayout()->addElement(1, 0, grid);
    // Five panels give ceil(2.24) = 3 columns: three panels in the first row and two in the
    // second. With a count of 0 the loop does not run, so nothing is divided by the 0 columns.
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<QCPAxisRect*> rects;
    for (std::size_t i = 0; i < count; ++i) {
        auto* rect = new QCPAxisRect(&plot);
        grid->addElement(static_cast<int>(i / columns), static_cast<int>(i % columns), rect);
        rects.push_back(rect);
    }
    return rects;
}

// A vertical line across an axis rect at x.
void MarkAt(QCustomPlot& plot, QCPAxisRect* rect, double x, const QPen& pen)
{
    auto* line = new QCPItemStraightLine(&plot);
    line->setClipAxisRect(rect);
    // The ends must be tied to this rect's axes before their coordinates are set, because in a
    // grid there are no main axes to fall back on.
    for (QCPItemPosition* end : {line->point1, line->point2})
        end->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    // Two points with the same x give an endless vertical line; the heights 0 and 1 need only
    // differ.
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    line->setPen(pen);
}

// Ticks at 1..n named after the factors.
QSharedPointer<QCPAxisTickerText> NameTicker(const std::vector<std::string>& names, const std::vector<std::size_t>& order)
{
    // Tick k + 1 gets the name of factor order[k]: an order of {2, 0, 1} puts the third name at 1.
    // The bars must be placed in the same order.
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t k = 0; k < order.size(); ++k)
        ticker->addTick(static_cast<double>(k + 1), ToQt(names[order[k]]));
    return ticker;
}

// Makes bars with symmetric error bars, intervals[i] reaching as far above heights[i] as below it.
// Passing the y axis as `keys` lays the bars on their side.
QCPBars* Bars(QCPAxis* keys, QCPAxis* values, const QVector<double>& at, const QVector<double>& heights,
              const QVector<double>& intervals, const QColor& colour, const QString& name)
{
    auto* bars = new QCPBars(keys, values);
    // The last argument promises that the keys already ascend, which the callers keep by counting
    // 1, 2, 3 and so on.
    bars->setData(at, heights, true);
    bars->setPen(QPen(colour.darker(130)));
    bars->setBrush(colour);
    bars->setName(name);
    auto* errors = new QCPErrorBars(keys, values);
    errors->setDataPlottable(bars);
    errors->setData(intervals);
    // Otherwise the error bars would have a legend entry beside that of their bars.
    errors->removeFromLegend();
    return bars;
}

}  // namespace

// Needs at least one factor, as the highest label is looked up at the end.
void DrawMorrisScatter(QCustomPlot& plot, const std::vector<std::string>& names, const TMorrisIndices& indices,
                       const QString& title)
{
    Restart(plot, title);
    QCPGraph* points = plot.addGraph();
    points->setLineStyle(QCPGraph::lsNone);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, FirstOrderColour, 8));
    for (std::size_t i = 0; i < names.size(); ++i)
        points->addData(indices.MuStar[i], indices.Sigma[i]);
    plot.xAxis->setLabel("mu*");
    plot.yAxis->setLabel("sigma");
    plot.rescaleAxes();
    // Room for the labels, and the origin in view: small effects read against zero.
    plot.xAxis->setRange(std::min(0.0, plot.xAxis->range().lower), plot.xAxis->range().upper * 1.2 + 1e-12);
    // A largest sigma of 4 puts the upper limit at 5.
    plot.yAxis->setRange(std::min(0.0, plot.yAxis->range().lower), plot.yAxis->range().upper * 1.25 + 1e-12);

    // Unimportant factors crowd at the origin: a label that would cover one already placed moves up
    // a line, with a thin line back to its point.
    const double xStep = plot.xAxis->range().size() * 0.08;
    // About the size of a label in axis units, so it must follow the setting of the ranges: a y
    // range from 0 to 5 gives steps of 0.3.
    const double yStep = plot.yAxis->range().size() * 0.06;
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Labels are placed from the lowest sigma up, and one that is in the way moves up, towards the
    // points still to come.
    std::stable_sort(order.begin(), order.end(),
                     [&indices](std::size_t a, std::size_t b) { return indices.Sigma[a] < indices.Sigma[b]; });
    std::vector<QPointF> placed;
    for (const std::size_t i : order) {
        const QPointF point(indices.MuStar[i], indices.Sigma[i]);
        QPointF at = point;
        // Holds `at` by reference, so each turn of the loop below tests the place the label has
        // moved to.
        const auto covers = [&](const QPointF& other) {
            return std::abs(other.x() - at.x()) < xStep && std::abs(other.y() - at.y()) < yStep;
        };
        // After every step all the labels placed so far are tested again, as moving off one may
        // land on another. With a step of 0.3, two factors at the origin get labels at 0 and 0.3:
        // a distance of exactly one step no longer counts as covering.
        while (std::any_of(placed.begin(), placed.end(), covers))
            at.ry() += yStep;
        placed.push_back(at);
        auto* label = new QCPItemText(&plot);
        label->position->setCoords(at);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setPadding(QMargins(5, 0, 0, 3));
        label->setText(ToQt(names[i]));
        if (at != point) {
            auto* leader = new QCPItemLine(&plot);
            leader->start->setCoords(at);
            leader->end->setCoords(point);
            leader->setPen(QPen(Qt::gray));
        }
    }
    // Labels moved up may have left the range set above. The limit is raised to one step above the
    // highest label, and is not lowered if it already reaches further.
    plot.yAxis->setRange(plot.yAxis->range().lower,
                         std::max(plot.yAxis->range().upper,
                                  std::max_element(placed.begin(), placed.end(), [](const QPointF& a, const QPointF& b) {
                                      return a.y() < b.y();
                                  })->y() + yStep));
    plot.replot();
}

void DrawMorrisRanking(QCustomPlot& plot, const std::vector<std::string>& names, const TMorrisIndices& indices,
                       const QString& title)
{
    Restart(plot, title);
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // Smallest first: the bars count up the axis, so the largest ends on top.
    std::stable_sort(order.begin(), order.end(),
                     [&indices](std::size_t a, std::size_t b) { return indices.MuStar[a] < indices.MuStar[b]; });
    QVector<double> at, heights, intervals;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Position k + 1 is where NameTicker puts the name of the same factor.
        at.append(static_cast<double>(k + 1));
        heights.append(indices.MuStar[order[k]]);
        intervals.append(indices.MuStarConf[order[k]]);
    }
    // The y axis holds the keys, so the bars lie on their side and the names stand beside them.
    QCPBars* bars = Bars(plot.yAxis, plot.xAxis, at, heights, intervals, FirstOrderColour, "mu*");
    bars->setWidth(0.6);
    plot.yAxis->setTicker(NameTicker(names, order));
    plot.xAxis->setLabel("mu* with its 95% interval");
    plot.rescaleAxes();
    // Bars 0.6 wide reach 0.3 either side of their position, so the first starts at 0.7 and the
    // last ends at n + 0.3; the limits leave 0.4 free beyond both.
    plot.yAxis->setRange(0.3, static_cast<double>(order.size()) + 0.7);
    // Zero stays in view as the foot of the bars, and a lower limit below zero is kept when an
    // interval reaches that far.
    plot.xAxis->setRange(std::min(0.0, plot.xAxis->range().lower), plot.xAxis->range().upper * 1.1 + 1e-12);
    plot.replot();
}

void DrawSobolBars(QCustomPlot& plot, const std::vector<std::string>& names, const TSobolIndices& indices,
                   const QString& title)
{
    Restart(plot, title);
    // Left unsorted: the factors keep their own order, and NameTicker just needs an order to
    // follow.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    QVector<double> at, s1, s1Conf, st, stConf;
    for (std::size_t i = 0; i < names.size(); ++i) {
        at.append(static_cast<double>(i + 1));
        s1.append(indices.S1[i]);
        s1Conf.append(indices.S1Conf[i]);
        st.append(indices.ST[i]);
        stConf.append(indices.STConf[i]);
    }
    // Both sets of bars have the same positions, and the group puts them side by side instead of
    // on top of each other. Together they take 0.7 of the unit between factors.
    auto* group = new QCPBarsGroup(&plot);
    for (QCPBars* bars : {Bars(plot.xAxis, plot.yAxis, at, s1, s1Conf, FirstOrderColour, "S1 (first order)"),
                          Bars(plot.xAxis, plot.yAxis, at, st, stConf, TotalColour, "ST (total)")}) {
        bars->setWidth(0.35);
        bars->setBarsGroup(group);
    }
    plot.xAxis->setTicker(NameTicker(names, order));
    plot.yAxis->setLabel("Sobol' index with its 95% interval");
    plot.legend->setVisible(true);
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot.rescaleAxes();
    plot.xAxis->setRange(0.4, static_cast<double>(names.size()) + 0.6);
    // The axis reaches at least 1, so small indices look small: a top of 0.6 still gives 1, while
    // a top of 1.2 gives 1.26. Estimates or intervals below zero stay visible.
    plot.yAxis->setRange(std::min(0.0, plot.yAxis->range().lower), std::max(1.0, plot.yAxis->range().upper * 1.05));
    plot.replot();
}

// Leaves the reason as the title of an emptied plot, whichever way the plot was last set up.
void DrawNothing(QCustomPlot& plot, const QString& why)
{
    // A grid of plots has no main axes left to clear.
    if (plot.xAxis)
        Restart(plot, why);
    else
        RestartGrid(plot, why, 0);
    plot.replot();
}

// Each factor needs at least one draw. The summary may be shorter than the names; the factors
// beyond it get a histogram without marks.
void DrawMarginals(QCustomPlot& plot, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& values, const std::vector<TParameterSummary>& summary,
                   const QString& title)
{
    const std::vector<QCPAxisRect*> rects = RestartGrid(plot, title, names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
        QCPAxisRect* rect = rects[j];
        const std::vector<double>& draws = values[j];
        const auto [low, high] = std::minmax_element(draws.begin(), draws.end());
        // About the square root of the draws, within 5 to 40 bins.
        const int bins = std::clamp(static_cast<int>(std::lround(std::sqrt(static_cast<double>(draws.size())))), 5, 40);
        // 100 draws from 2 to 7 give 10 bins of width 0.5. When all draws are equal the width is
        // 1, which avoids a division by zero below and puts them all in the first bin.
        const double width = *high > *low ? (*high - *low) / bins : 1.0;
        QVector<double> centres(bins);
        QVector<double> counts(bins, 0.0);
        for (int b = 0; b < bins; ++b)
            centres[b] = *low + (b + 0.5) * width;
        // The largest draw falls on the far edge: (7 - 2) / 0.5 = 10, one past the last bin, so it
        // is counted in bin 9.
        for (const double draw : draws)
            counts[std::min(bins - 1, static_cast<int>((draw - *low) / width))] += 1;
        auto* bars = new QCPBars(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        bars->setData(centres, counts, true);
        bars->setWidth(width);
        bars->setPen(QPen(FirstOrderColour.darker(130)));
        bars->setBrush(FirstOrderColour.lighter(150));
        rect->axis(QCPAxis::atBottom)->setLabel(ToQt(names[j]));
        rect->axis(QCPAxis::atLeft)->setLabel("draws");
        rect->axis(QCPAxis::atBottom)->setRange(*low - width, *high + width);
        rect->axis(QCPAxis::atLeft)->setRange(0, *std::max_element(counts.begin(), counts.end()) * 1.1);
        if (j < summary.size()) {
            QPen interval(TotalColour, 1.5, Qt::DashLine);
            // Places 0 and 4 of the quantiles are drawn dashed as the ends of the interval and
            // place 2 as a solid line, so this depends on the order in which the summary lists
            // them.
            MarkAt(plot, rect, summary[j].Quantiles[0], interval);
            MarkAt(plot, rect, summary[j].Quantiles[4], interval);
            MarkAt(plot, rect, summary[j].Quantiles[2], QPen(TotalColour, 2));
        }
    }
    plot.replot();
}

// Both lists must be of the same length and not empty, as the means divide by the number of draws.
void DrawPairs(QCustomPlot& plot, const std::string& acrossName, const std::vector<double>& across,
               const std::string& upName, const std::vector<double>& up)
{
    const double n = static_cast<double>(across.size());
    const double meanAcross = std::accumulate(across.begin(), across.end(), 0.0) / n;
    const double meanUp = std::accumulate(up.begin(), up.end(), 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < across.size(); ++i) {
        sxy += (across[i] - meanAcross) * (up[i] - meanUp);
        sxx += (across[i] - meanAcross) * (across[i] - meanAcross);
        syy += (up[i] - meanUp) * (up[i] - meanUp);
    }
    QString title = ToQt(upName + " against " + acrossName + ": " + std::to_string(across.size()) + " draws");
    // The correlation is left out when either factor does not vary, as its divisor would be zero.
    // Draws {1, 2, 3} against {2, 4, 6} give 4 / sqrt(2 * 8) = 1.00.
    if (sxx > 0 && syy > 0)
        title += QString(", correlation %1").arg(sxy / std::sqrt(sxx * syy), 0, 'f', 2);
    Restart(plot, title);
    QCPGraph* points = plot.addGraph();
    points->setLineStyle(QCPGraph::lsNone);
    QColor colour = FirstOrderColour;
    // Half transparent, so that places where many draws overlap look darker.
    colour.setAlpha(110);
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, 4));
    points->setData(QVector<double>(across.begin(), across.end()), QVector<double>(up.begin(), up.end()));
    plot.xAxis->setLabel(ToQt(acrossName));
    plot.yAxis->setLabel(ToQt(upName));
    plot.rescaleAxes();
    // Scales about the middle, so a range from 0 to 10 becomes -0.25 to 10.25 and no point sits on
    // the frame.
    plot.xAxis->scaleRange(1.05);
    plot.yAxis->scaleRange(1.05);
    plot.replot();
}

void DrawTraces(QCustomPlot& plot, const std::vector<std::string>& names,
                const std::vector<std::vector<std::vector<double>>>& chains, std::size_t burnIn,
                const std::vector<std::optional<double>>& rhats, const QString& title)
{
    const std::vector<QCPAxisRect*> rects = RestartGrid(plot, title, names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
        QCPAxisRect* rect = rects[j];
        QCPAxis* generations = rect->axis(QCPAxis::atBottom);
        QCPAxis* values = rect->axis(QCPAxis::atLeft);
        std::size_t length = 0;
        for (std::size_t c = 0; c < chains[j].size(); ++c) {
            const std::vector<double>& chain = chains[j][c];
            // Chains may differ in length; the longest sets the generation axis.
            length = std::max(length, chain.size());
            auto* graph = new QCPGraph(generations, values);
            QVector<double> at(static_cast<int>(chain.size()));
            std::iota(at.begin(), at.end(), 0.0);
            graph->setData(at, QVector<double>(chain.begin(), chain.end()), true);
            // The colours start again after the last: with six of them, the seventh chain looks
            // like the first.
            graph->setPen(QPen(ChainColours[c % std::size(ChainColours)], 1));
        }
        rect->setRangeZoomAxes(generations, values);
        // Fits the value axis to the graphs just added, and must come before the shading, which
        // copies the axis limits.
        values->rescale();
        values->scaleRange(1.1);
        // 500 generations run from 0 to 499; with one or none the axis still reaches 1 and is not
        // empty. Converting before subtracting keeps a length of 0 from wrapping round.
        generations->setRange(0, std::max<double>(1, static_cast<double>(length) - 1));
        generations->setLabel("generation");
        values->setLabel(ToQt(names[j]));
        auto* burnt = new QCPItemRect(&plot);
        burnt->setClipAxisRect(rect);
        for (QCPItemPosition* corner : {burnt->topLeft, burnt->bottomRight})
            corner->setAxes(generations, values);
        // The shading covers the height of the axis from generation 0 to the burn-in: with 250 of
        // 500 generations, the left half.
        burnt->topLeft->setCoords(0, values->range().upper);
        burnt->bottomRight->setCoords(static_cast<double>(burnIn), values->range().lower);
        burnt->setPen(Qt::NoPen);
        burnt->setBrush(QColor(0, 0, 0, 25));
        auto* rhat = new QCPItemText(&plot);
        rhat->setClipAxisRect(rect);
        // Placed as a share of the axis rect, near the top right corner, so the text stays there
        // whatever the ranges are.
        rhat->position->setType(QCPItemPosition::ptAxisRectRatio);
        rhat->position->setAxisRect(rect);
        rhat->position->setCoords(0.98, 0.04);
        rhat->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        // A factor without a value, such as one that has no summary, gets the words instead of a
        // number.
        rhat->setText(j < rhats.size() && rhats[j] ? QString("R-hat %1").arg(*rhats[j], 0, 'f', 3)
                                                   : QString("R-hat: too few draws"));
    }
    plot.replot();
}
