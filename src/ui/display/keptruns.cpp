/*
 * Copies plotted curves into named runs, draws the runs that match the chart's current series and
 * value type, and builds the legend around them. Keep stores its copies hidden; Arrange then
 * decides which runs are visible, recolours them and rebuilds the headings. Rename, SetShown and
 * Remove end in Arrange too, with the arguments of its last call, so the current curves given to
 * it must stay alive until it gets a new list. The plot owns the copied graphs and the legend owns
 * the headings.
 */
#include "ui/display/keptruns.h"

#include "ui/display/chartseries.h"

#include <iterator>

namespace {

// Each kept run its own dash pattern, in the order runs were kept.
const Qt::PenStyle RunStyles[] = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};

}  // namespace

TLegendHeading::TLegendHeading(QCPLegend* legend, const QString& text) : QCPAbstractLegendItem(legend), text_(text)
{
    mFont.setBold(true);
    setSelectable(false);
}

QSize TLegendHeading::minimumOuterSizeHint() const
{
    // The hint covers the outer rectangle, so the margins are added to the text; draw writes into
    // mRect, which lies inside them, in the font measured here.
    const QSize text = QFontMetrics(mFont).size(0, text_);
    return text + QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
}

void TLegendHeading::draw(QCPPainter* painter)
{
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    painter->drawText(mRect, Qt::AlignLeft | Qt::AlignVCenter, text_);
}

TKeptRuns::TKeptRuns(QCustomPlot* plot) : plot_(plot)
{
    // Under the curves of the output shown, which are drawn on "main".
    plot_->addLayer("kept", plot_->layer("main"), QCustomPlot::limBelow);
}

void TKeptRuns::Keep(const QString& name, const std::vector<const QCPGraph*>& curves)
{
    TRun run;
    run.Name = name;
    // keptCount_ does not go down when a run is removed: the first four runs take the four styles
    // in turn and the fifth starts over with Qt::DashLine.
    run.Style = RunStyles[static_cast<std::size_t>(keptCount_++) % std::size(RunStyles)];
    for (const QCPGraph* curve : curves) {
        if (!curve->visible() || curve->data()->isEmpty())
            continue;
        TSeriesInfo info = SeriesInfo(curve);
        info.Run = name;
        run.XName = info.XName;
        run.ValueType = info.ValueType;
        QCPGraph* copy = plot_->addGraph(curve->keyAxis(), curve->valueAxis());
        copy->setLayer("kept");
        // Copies the points themselves, so later changes to the source graph do not reach the run.
        copy->data()->set(*curve->data());
        copy->setName(curve->name());
        copy->setLineStyle(QCPGraph::lsLine);
        copy->setPen(QPen(SeenColour(curve), 1.5, run.Style));
        copy->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        copy->removeFromLegend();
        copy->setVisible(false);
        SetSeriesInfo(copy, info);
        run.Curves.push_back(copy);
        run.OwnColours.push_back(SeenColour(curve));
    }
    runs_.push_back(std::move(run));
    Arrange(xName_, valueType_, currentName_, currentCurves_);
}

void TKeptRuns::Rename(int run, const QString& name)
{
    TRun& kept = runs_.at(static_cast<std::size_t>(run));
    kept.Name = name;
    for (QCPGraph* curve : kept.Curves) {
        TSeriesInfo info = SeriesInfo(curve);
        info.Run = name;
        SetSeriesInfo(curve, info);
    }
    Arrange(xName_, valueType_, currentName_, currentCurves_);
}

void TKeptRuns::SetShown(int run, bool shown)
{
    runs_.at(static_cast<std::size_t>(run)).Shown = shown;
    Arrange(xName_, valueType_, currentName_, currentCurves_);
}

void TKeptRuns::Remove(int run)
{
    // run must lie in 0 to Count() - 1, and later runs move down by one index. removeGraph deletes
    // each graph, so the run must be erased before Arrange walks the rest.
    const auto at = runs_.begin() + run;
    for (QCPGraph* curve : at->Curves)
        plot_->removeGraph(curve);
    runs_.erase(at);
    Arrange(xName_, valueType_, currentName_, currentCurves_);
}

void TKeptRuns::RemoveHeadings()
{
    for (QCPAbstractLegendItem* heading : headings_)
        plot_->legend->removeItem(heading);
    headings_.clear();
}

void TKeptRuns::Arrange(const QString& xName, int valueType, const QString& currentName,
                        const std::vector<const QCPGraph*>& currentCurves)
{
    xName_ = xName;
    valueType_ = valueType;
    currentName_ = currentName;
    currentCurves_ = currentCurves;
    RemoveHeadings();
    const auto colourOf = [&currentCurves](const QCPGraph* kept, const QColor& own) {
        const QString name = SeriesInfo(kept).Name;
        for (const QCPGraph* curve : currentCurves) {
            if (SeriesInfo(curve).Name == name)
                return SeenColour(curve);
        }
        return own;
    };
    QCPLegend* legend = plot_->legend;
    bool anyDrawn = false;
    for (TRun& run : runs_) {
        const bool drawn = run.Shown && run.XName == xName && run.ValueType == valueType;
        for (std::size_t k = 0; k < run.Curves.size(); ++k) {
            QCPGraph* curve = run.Curves[k];
            // Each copy leaves the legend and, if drawn, is added again below, which places it
            // under its own run's heading.
            curve->removeFromLegend();
            curve->setVisible(drawn);
            QPen pen = curve->pen();
            pen.setColor(colourOf(curve, run.OwnColours[k]));
            curve->setPen(pen);
        }
        if (!drawn || run.Curves.empty())
            continue;
        anyDrawn = true;
        auto* heading = new TLegendHeading(legend, run.Name);
        legend->addItem(heading);
        headings_.push_back(heading);
        for (QCPGraph* curve : run.Curves)
            curve->addToLegend();
    }
    // The current curves come first in the legend, ahead of the first run's heading.
    const bool currentFirst = anyDrawn && legend->item(0) != headings_.front();
    // Item 0 is the first run's heading when no current curve stands in the legend, and then none
    // is needed for them. The new heading joins headings_ so that RemoveHeadings finds it; its
    // place there does not matter.
    if (currentFirst) {
        auto* heading = new TLegendHeading(legend, currentName);
        legend->insertRow(0);
        legend->addElement(0, 0, heading);
        headings_.push_back(heading);
    }
}
