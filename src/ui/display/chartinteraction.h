// The chart under the mouse: the wheel zooms the axis under the cursor (both inside the plot area),
// dragging pans, Shift and drag zooms to a rectangle, a double click returns to the ranges the
// display last set; hovering near a point reads its values off, with an optional crosshair.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

class QCPAxis;
class QCPItemStraightLine;
class QCPItemText;
class QCPItemTracer;
class QCPLayer;
class QCustomPlot;
class QTimer;

class TChartInteraction : public QObject {
    Q_OBJECT
public:
    explicit TChartInteraction(QCustomPlot* plot);

    // The ranges the display has just set are those Reset Zoom returns to.
    void RememberHome();
    void ResetZoom();

    // Zooms as one wheel notch per 120 units of delta at pos (the plot's pixels) does.
    void WheelZoom(QPointF pos, int delta);
    // The keyboard's zoom and pan: notches of the wheel at the plot's centre; a tenth of the shown
    // range (of its decades on a logarithmic axis) per step, positive to the right and up.
    void ZoomAtCentre(int notches);
    void Pan(int stepsRight, int stepsUp);

    void SetCrosshair(bool shown);
    bool Crosshair() const { return crosshair_; }

    // Shows the nearest drawn point within reach of pos, or nothing; returns the text shown.
    QString ReadAt(QPointF pos);
    QString ReadoutText() const;
    void HideReadout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCustomPlot* plot_;
    QCPLayer* readoutLayer_;
    QCPItemText* readout_;
    QCPItemTracer* marker_;
    QCPItemStraightLine* crossX_;
    QCPItemStraightLine* crossY_;
    // While the wheel turns the chart is drawn without smoothing, as while it is dragged; once the
    // wheel rests, it is drawn smooth again.
    QTimer* wheelRest_;
    bool wheeling_ = false;
    bool crosshair_ = false;
    struct THome {
        double Lower = 0;
        double Upper = 0;
    } homeX_, homeY_;
};
