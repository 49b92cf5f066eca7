// Zooming and panning the output display's chart of ten series over a century of daily output: the
// time from the user's wheel notch or drag step to the chart drawn again.
#include "century.h"

#include "ui/display/display.h"
#include "support/fakedialogs.h"

#include <QApplication>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

namespace {

// The display in chart mode at a desktop size, with ten series drawn.
struct TChart {
    TChart()
    {
        tables.DisplayFile = century::Output();
        tables.TableMode = false;
        display.setWindowState(Qt::WindowNoState);
        display.resize(1280, 800);
        display.show();
        QCoreApplication::processEvents();
        for (int i = 1; i <= 10; ++i)
            display.LbxSeries->item(i * 7)->setSelected(true);
        display.UpdateChart();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }

    void Check(benchmark::State& state) const
    {
        if (!dialogs.Messages.empty())
            state.SkipWithError(dialogs.Messages.front().Text.toStdString().c_str());
        else if (display.Series[10]->dataCount() != century::Records)
            state.SkipWithError("the chart does not hold the century");
        state.counters["points"] = static_cast<double>(10 * display.Series[10]->dataCount());
    }

    TModelTables tables = century::ModelTables();
    TFakeDialogs dialogs;
    TFmDisplayData display{tables, dialogs, [] {}};
    QCustomPlot* plot = display.ChOutput;
};

// One wheel notch in the middle of the plot, in and out by turns, each drawn at once.
void BM_WheelZoomRedrawTenSeries(benchmark::State& state)
{
    TChart chart;
    const QPointF centre = chart.plot->axisRect()->rect().center();
    int delta = 120;
    for (auto _ : state) {
        QWheelEvent wheel(centre, chart.plot->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.plot, &wheel);
        chart.plot->replot(QCustomPlot::rpImmediateRefresh);
        delta = -delta;
    }
    chart.Check(state);
}
BENCHMARK(BM_WheelZoomRedrawTenSeries)->Unit(benchmark::kMillisecond);

// One drag step of 40 pixels, with the whole century in view or one year of it (range(0) years).
void BM_PanRedrawTenSeries(benchmark::State& state)
{
    TChart chart;
    const double years = static_cast<double>(state.range(0));
    chart.plot->xAxis->setRange(century::Days / 2, century::Days / 2 + years * 365.25);
    const QPointF centre = chart.plot->axisRect()->rect().center();
    double step = 40;
    for (auto _ : state) {
        const QPointF to = centre + QPointF(step, 0);
        const auto mouse = [&chart](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, at, chart.plot->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(chart.plot, &event);
        };
        mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        chart.plot->replot(QCustomPlot::rpImmediateRefresh);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        step = -step;
    }
    chart.Check(state);
}
BENCHMARK(BM_PanRedrawTenSeries)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
