// The output display on a century of daily output of the example site: opening it as a table, and
// plotting ten series.
#include "century.h"
#include "engine/core/stypes.h"
#include "support/fakedialogs.h"
#include "ui/display/display.h"

#include <QApplication>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

// The display and its dialogs as the main window creates them, showing the century's output.
struct TDisplay {
    TDisplay()
    {
        tables.DisplayFile = century::Output();
    }
    TModelTables tables = century::ModelTables();
    TFakeDialogs dialogs;
    TFmDisplayData display{tables, dialogs, [] {}};
};

// Output, Table: the file read into the table, the window laid out and painted.
void BM_OpenTable(benchmark::State& state)
{
    TDisplay d;
    for (auto _ : state) {
        d.tables.ReloadNeeded = true;
        d.tables.TableMode = true;
        d.display.show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        d.display.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (d.display.SgModelOutput->RowCount() != 3 + century::Records)
        state.SkipWithError("the table does not hold the century");
    state.counters["rows"] = d.display.SgModelOutput->RowCount() - 3;
}
BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the file into the table alone.
void BM_LoadOutput(benchmark::State& state)
{
    TDisplay d;
    for (auto _ : state)
        d.display.LoadOutput();
}
BENCHMARK(BM_LoadOutput)->Unit(benchmark::kMillisecond)->Iterations(5);

// Update Chart with ten series of 36,526 points; with `draw`, the chart is drawn at once as well.
void UpdateTenSeries(benchmark::State& state, bool draw)
{
    TDisplay d;
    d.tables.TableMode = false;
    d.display.show();
    for (int i = 1; i <= 10; ++i)
        d.display.LbxSeries->item(i * 7)->setSelected(true);
    for (auto _ : state) {
        d.display.UpdateChart();
        if (draw)
            d.display.ChOutput->replot();
    }
    if (!d.dialogs.Messages.empty())
        state.SkipWithError(d.dialogs.Messages.front().Text.toStdString().c_str());
    state.counters["points"] = static_cast<double>(10 * d.display.Series[1]->dataCount());
}

void BM_UpdateChartTenSeries(benchmark::State& state) { UpdateTenSeries(state, false); }
BENCHMARK(BM_UpdateChartTenSeries)->Unit(benchmark::kMillisecond);

void BM_UpdateAndDrawChartTenSeries(benchmark::State& state) { UpdateTenSeries(state, true); }
BENCHMARK(BM_UpdateAndDrawChartTenSeries)->Unit(benchmark::kMillisecond);

}  // namespace

// Windows need the application object; without a display they are drawn off screen.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
