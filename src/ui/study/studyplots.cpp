#include "ui/study/studyplots.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QColor FirstOrderColour(31, 86, 160);
const QColor TotalColour(214, 110, 40);

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Clears the plot to its plain axes and sets its title, keeping one title element across drawings.
void Restart(QCustomPlot& plot, const QString& title)
{
    plot.clearPlottables();
    plot.clearItems();
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot.yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    plot.xAxis->setLabel({});
    plot.yAxis->setLabel({});
    plot.legend->setVisible(false);
    auto* heading = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementCount() > 1 ? plot.plotLayout()->element(0, 0)
                                                                                         : nullptr);
    if (!heading) {
        plot.plotLayout()->insertRow(0);
        heading = new QCPTextElement(&plot, title, QFont(plot.font().family(), 11, QFont::Bold));
        plot.plotLayout()->addElement(0, 0, heading);
    }
    heading->setText(title);
}

// Ticks at 1..n named after the factors.
QSharedPointer<QCPAxisTickerText> NameTicker(const std::vector<std::string>& names, const std::vector<std::size_t>& order)
{
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t k = 0; k < order.size(); ++k)
        ticker->addTick(static_cast<double>(k + 1), ToQt(names[order[k]]));
    return ticker;
}

QCPBars* Bars(QCPAxis* keys, QCPAxis* values, const QVector<double>& at, const QVector<double>& heights,
              const QVector<double>& intervals, const QColor& colour, const QString& name)
{
    auto* bars = new QCPBars(keys, values);
    bars->setData(at, heights, true);
    bars->setPen(QPen(colour.darker(130)));
    bars->setBrush(colour);
    bars->setName(name);
    auto* errors = new QCPErrorBars(keys, values);
    errors->setDataPlottable(bars);
    errors->setData(intervals);
    errors->removeFromLegend();
    return bars;
}

}  // namespace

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
    plot.yAxis->setRange(std::min(0.0, plot.yAxis->range().lower), plot.yAxis->range().upper * 1.25 + 1e-12);

    // Unimportant factors crowd at the origin: a label that would cover one already placed moves up
    // a line, with a thin line back to its point.
    const double xStep = plot.xAxis->range().size() * 0.08;
    const double yStep = plot.yAxis->range().size() * 0.06;
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&indices](std::size_t a, std::size_t b) { return indices.Sigma[a] < indices.Sigma[b]; });
    std::vector<QPointF> placed;
    for (const std::size_t i : order) {
        const QPointF point(indices.MuStar[i], indices.Sigma[i]);
        QPointF at = point;
        const auto covers = [&](const QPointF& other) {
            return std::abs(other.x() - at.x()) < xStep && std::abs(other.y() - at.y()) < yStep;
        };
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
        at.append(static_cast<double>(k + 1));
        heights.append(indices.MuStar[order[k]]);
        intervals.append(indices.MuStarConf[order[k]]);
    }
    QCPBars* bars = Bars(plot.yAxis, plot.xAxis, at, heights, intervals, FirstOrderColour, "mu*");
    bars->setWidth(0.6);
    plot.yAxis->setTicker(NameTicker(names, order));
    plot.xAxis->setLabel("mu* with its 95% interval");
    plot.rescaleAxes();
    plot.yAxis->setRange(0.3, static_cast<double>(order.size()) + 0.7);
    plot.xAxis->setRange(std::min(0.0, plot.xAxis->range().lower), plot.xAxis->range().upper * 1.1 + 1e-12);
    plot.replot();
}

void DrawSobolBars(QCustomPlot& plot, const std::vector<std::string>& names, const TSobolIndices& indices,
                   const QString& title)
{
    Restart(plot, title);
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
    plot.yAxis->setRange(std::min(0.0, plot.yAxis->range().lower), std::max(1.0, plot.yAxis->range().upper * 1.05));
    plot.replot();
}

void DrawNothing(QCustomPlot& plot, const QString& why)
{
    Restart(plot, why);
    plot.replot();
}
