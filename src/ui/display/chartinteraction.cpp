/*
 * Adds zooming, panning and the reading of points to a plot. An event filter sees the plot's
 * events first: the wheel is handled here alone, a press chooses between panning and a zoom
 * rectangle, and movement without a button looks for the nearest point. The crosshair, marker and
 * text lie on a separate layer that is redrawn alone, while range changes queue a replot of the
 * whole chart. RememberHome has to be called once the wanted ranges are set, since ResetZoom
 * returns to what it stored.
 */
#include "ui/display/chartinteraction.h"

#include "engine/core/numtext.h"
#include "ui/display/chartseries.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <cmath>

namespace {

// How close, in pixels, the cursor must come to a point to read it.
constexpr double ReadReach = 10;
// The range left per wheel notch, as the chart's own wheel zoom has it.
constexpr double ZoomPerNotch = 0.85;
// How long the wheel must rest before the chart is drawn smooth again.
constexpr int WheelRestMs = 250;

QString Number(double value) { return QString::fromStdString(FormatShortest(value)); }

// Blank units and a lone dash both mean no units: 3.2 with mm gives "3.2 mm", with a dash just
// "3.2".
QString WithUnits(const QString& number, const QString& units)
{
    return units.trimmed().isEmpty() || units == "-" ? number : number + " " + units;
}

}  // namespace

// The plot is also the QObject parent, so this object, its timer and its connections go when the
// plot is destroyed.
TChartInteraction::TChartInteraction(QCustomPlot* plot) : QObject(plot), plot_(plot)
{
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    // Dragging a century of points stays smooth.
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { ResetZoom(); });
    wheelRest_ = new QTimer(this);
    // One shot per start: WheelZoom restarts the timer on each wheel step, so it fires only after
    // the wheel has rested for the whole interval.
    wheelRest_->setSingleShot(true);
    wheelRest_->setInterval(WheelRestMs);
    connect(wheelRest_, &QTimer::timeout, this, [this] {
        wheeling_ = false;
        // Lifts the ban on antialiasing that WheelZoom sets at the start of a turn; the replot
        // then draws the curves smooth.
        plot_->setNotAntialiasedElements(QCP::aeNone);
        plot_->replot(QCustomPlot::rpQueuedReplot);
    });

    // The readout sits on a layer of its own, redrawn without the curves under it.
    plot_->addLayer("readout", plot_->layer("overlay"), QCustomPlot::limAbove);
    readoutLayer_ = plot_->layer("readout");
    // Gives the layer a paint buffer of its own, which is what lets readoutLayer_->replot() leave
    // the curves alone.
    readoutLayer_->setMode(QCPLayer::lmBuffered);

    const auto line = [this] {
        // The plot takes ownership of its items, so neither these nor the marker and text below
        // are deleted here.
        auto* item = new QCPItemStraightLine(plot_);
        item->setLayer(readoutLayer_);
        item->setPen(QPen(QColor(90, 90, 90), 0, Qt::DotLine));
        // Absolute positions are widget pixels, so the lines follow the cursor whatever the axis
        // ranges are.
        item->point1->setType(QCPItemPosition::ptAbsolute);
        item->point2->setType(QCPItemPosition::ptAbsolute);
        item->setVisible(false);
        return item;
    };
    crossX_ = line();
    crossY_ = line();

    marker_ = new QCPItemTracer(plot_);
    marker_->setLayer(readoutLayer_);
    marker_->setStyle(QCPItemTracer::tsCircle);
    marker_->setSize(11);
    marker_->setPen(QPen(Qt::black, 1.5));
    marker_->setVisible(false);

    readout_ = new QCPItemText(plot_);
    readout_->setLayer(readoutLayer_);
    // Lets the text reach past the axis rectangle instead of being cut off at its edge.
    readout_->setClipToAxisRect(false);
    readout_->position->setType(QCPItemPosition::ptAbsolute);
    readout_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    readout_->setTextAlignment(Qt::AlignLeft);
    readout_->setPadding(QMargins(5, 3, 5, 3));
    readout_->setBrush(QColor(255, 255, 225, 235));
    readout_->setPen(QPen(QColor(120, 120, 120)));
    readout_->setVisible(false);
}

void TChartInteraction::RememberHome()
{
    homeX_ = {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
    homeY_ = {plot_->yAxis->range().lower, plot_->yAxis->range().upper};
}

void TChartInteraction::ResetZoom()
{
    plot_->xAxis->setRange(homeX_.Lower, homeX_.Upper);
    plot_->yAxis->setRange(homeY_.Lower, homeY_.Upper);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Zooms by the place of the cursor: inside the plot area both axes, below it only the x axis, left
// of it only the y axis, and elsewhere nothing.
void TChartInteraction::WheelZoom(QPointF pos, int delta)
{
    const QRect area = plot_->axisRect()->rect();
    const bool besideX = pos.y() > area.bottom() && pos.x() >= area.left() && pos.x() <= area.right();
    const bool besideY = pos.x() < area.left() && pos.y() >= area.top() && pos.y() <= area.bottom();
    const bool inside = area.contains(pos.toPoint());
    // One notch is a delta of 120. Turning by +120 gives 0.85 and narrows the range, -120 gives
    // about 1.18 and widens it, and +240 gives 0.7225. Smaller deltas give a matching part of a
    // step.
    const double factor = std::pow(ZoomPerNotch, delta / 120.0);
    // Scaling about the coordinate under the cursor keeps that value in place on the screen.
    if (inside || besideX)
        plot_->xAxis->scaleRange(factor, plot_->xAxis->pixelToCoord(pos.x()));
    if (inside || besideY)
        plot_->yAxis->scaleRange(factor, plot_->yAxis->pixelToCoord(pos.y()));
    if (!inside && !besideX && !besideY)
        return;
    // Antialiasing is turned off only at the first step of a turn; wheeling_ stays set until the
    // timer fires.
    if (!wheeling_) {
        wheeling_ = true;
        plot_->setNotAntialiasedElements(QCP::aeAll);
    }
    // Starting a running timer begins its interval anew, so the wait counts from the latest step.
    wheelRest_->start();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

// The centre lies inside the plot area, so both axes are scaled; positive notches zoom in.
void TChartInteraction::ZoomAtCentre(int notches) { WheelZoom(plot_->axisRect()->rect().center(), notches * 120); }

namespace {

void PanAxis(QCPAxis& axis, int steps)
{
    constexpr double StepShare = 0.1;
    const QCPRange range = axis.range();
    if (axis.scaleType() == QCPAxis::stLogarithmic) {
        // On a logarithmic axis both ends are multiplied by one factor, which shifts the view by a
        // tenth of its visible length per step. From 1 to 100, one step has the factor 1.585 and
        // gives 1.585 to 158.5.
        const double factor = std::pow(range.upper / range.lower, StepShare * steps);
        axis.setRange(range.lower * factor, range.upper * factor);
    } else {
        // A linear range keeps its width: 0 to 50 becomes 5 to 55 after one step, and negative
        // steps go the other way.
        axis.moveRange(range.size() * StepShare * steps);
    }
}

}  // namespace

// Positive steps move the ranges to higher values; a count of 0 leaves that axis where it is.
void TChartInteraction::Pan(int stepsRight, int stepsUp)
{
    PanAxis(*plot_->xAxis, stepsRight);
    PanAxis(*plot_->yAxis, stepsUp);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TChartInteraction::SetCrosshair(bool shown)
{
    crosshair_ = shown;
    // Switching on draws nothing by itself: the lines appear with the next ReadAt inside the plot
    // area. Switching off has to hide them at once.
    if (!shown) {
        crossX_->setVisible(false);
        crossY_->setVisible(false);
        readoutLayer_->replot();
    }
}

// Looks in each visible graph for its data point closest to pos, keeps the nearest one within
// ReadReach and shows its marker and text. The crosshair is moved in the same pass, whether or not
// a point is found. Returns the text shown, or an empty string.
QString TChartInteraction::ReadAt(QPointF pos)
{
    const QCPGraph* nearest = nullptr;
    double nearestDistance = ReadReach;
    QCPGraphData point;
    for (int g = 0; g < plot_->graphCount(); ++g) {
        const QCPGraph* graph = plot_->graph(g);
        // A graph without an X name in its series information is left out of the reading.
        if (!graph->visible() || graph->data()->isEmpty() || SeriesInfo(graph).XName.isEmpty())
            continue;
        QVariant details;
        // A negative result means no hit. The details name the graph's closest data point, which
        // is used below in place of the returned distance.
        if (graph->selectTest(pos, false, &details) < 0)
            continue;
        const QCPDataSelection selection = details.value<QCPDataSelection>();
        if (selection.isEmpty())
            continue;
        const QCPGraphData candidate = *graph->data()->at(selection.dataRange().begin());
        const QPointF pixel(graph->keyAxis()->coordToPixel(candidate.key),
                            graph->valueAxis()->coordToPixel(candidate.value));
        // Measured to the data point itself. The distance from selectTest may be to the line
        // between two points, and would let the cursor read a point far along that line.
        const double distance = std::hypot(pixel.x() - pos.x(), pixel.y() - pos.y());
        // A point exactly at the reach still counts, and of two equally near points the one of the
        // later graph wins.
        if (distance <= nearestDistance) {
            nearest = graph;
            nearestDistance = distance;
            point = candidate;
        }
    }

    const bool cross = crosshair_ && plot_->axisRect()->rect().contains(pos.toPoint());
    crossX_->setVisible(cross);
    crossY_->setVisible(cross);
    // Two points with the same x fix a vertical line; 0 and 1 serve only to give its direction, as
    // a straight line item runs across the whole area.
    crossX_->point1->setCoords(pos.x(), 0);
    crossX_->point2->setCoords(pos.x(), 1);
    crossY_->point1->setCoords(0, pos.y());
    crossY_->point2->setCoords(1, pos.y());

    if (!nearest) {
        readout_->setVisible(false);
        marker_->setVisible(false);
        // Needed without a point too, because the crosshair may have moved.
        readoutLayer_->replot();
        return {};
    }
    const TSeriesInfo info = SeriesInfo(nearest);
    const QString title = info.Run.isEmpty() ? info.Name : info.Name + " (" + info.Run + ")";
    // Heading gets only the name and value type here, since the run is already in the title and
    // the units follow the number.
    const TSeriesInfo plain{info.Name, {}, {}, {}, info.ValueType, {}};
    readout_->setText(title + "\n" + info.XName + ": " + WithUnits(Number(point.key), info.XUnits) + "\n" +
                      Heading(plain) + ": " + WithUnits(Number(point.value), info.Units));
    // The marker is placed in axis coordinates, so it needs the axes of the graph it belongs to
    // before its coordinates mean anything.
    marker_->position->setAxes(nearest->keyAxis(), nearest->valueAxis());
    marker_->position->setCoords(point.key, point.value);
    // Beside the point, turned inwards near the plot's right and top edges.
    const QPointF at(nearest->keyAxis()->coordToPixel(point.key), nearest->valueAxis()->coordToPixel(point.value));
    const QRect area = plot_->axisRect()->rect();
    // The alignment names the edge of the text box that sits at the position: AlignRight puts the
    // box to the left of the point, and AlignTop hangs it below. Points right of the centre or in
    // the top third are turned this way.
    Qt::Alignment alignment = at.x() > area.center().x() ? Qt::AlignRight : Qt::AlignLeft;
    alignment |= at.y() < area.top() + area.height() / 3 ? Qt::AlignTop : Qt::AlignBottom;
    readout_->setPositionAlignment(alignment);
    // Keeps 8 pixels between box and point on the side the box lies on. Pixel y grows downwards,
    // so +8 is below the point.
    readout_->position->setCoords(at.x() + (alignment & Qt::AlignRight ? -8 : 8),
                                  at.y() + (alignment & Qt::AlignTop ? 8 : -8));
    readout_->setVisible(true);
    marker_->setVisible(true);
    readoutLayer_->replot();
    return readout_->text();
}

QString TChartInteraction::ReadoutText() const { return readout_->visible() ? readout_->text() : QString(); }

void TChartInteraction::HideReadout()
{
    readout_->setVisible(false);
    marker_->setVisible(false);
    crossX_->setVisible(false);
    crossY_->setVisible(false);
    readoutLayer_->replot();
}

// Runs before the plot's own handlers. Except for the wheel, events are passed on, so the plot
// still does its dragging and selecting.
bool TChartInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        WheelZoom(wheel->position(), wheel->angleDelta().y());
        // Stops the event here; otherwise the plot's own wheel zoom would scale the ranges a
        // second time.
        return true;
    }
    case QEvent::MouseButtonPress: {
        // Shift turns a drag from panning into a zoom rectangle.
        const auto* press = static_cast<QMouseEvent*>(event);
        // Set at each press, before the plot sees it, so a press without Shift goes back to
        // panning after a zoom rectangle.
        plot_->setSelectionRectMode(press->modifiers().testFlag(Qt::ShiftModifier) ? QCP::srmZoom : QCP::srmNone);
        // The readout's text and lines are fixed in pixels and would stay behind when the drag
        // moves the curves.
        HideReadout();
        break;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        // While a button is held the movement belongs to a drag, so nothing is read.
        if (move->buttons() == Qt::NoButton)
            ReadAt(move->position());
        break;
    }
    case QEvent::Leave:
        HideReadout();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
