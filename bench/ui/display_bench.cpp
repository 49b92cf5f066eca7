// The output display on a century of daily output of the example site: opening it as a table, and
// plotting ten series.
#include "engine/core/run.h"
#include "engine/core/startup.h"
#include "engine/core/stypes.h"
#include "ui/display/display.h"
#include "engine/files/fileio.h"
#include "scratch.h"
#include "support/fakedialogs.h"
#include "weather.h"

#include <QApplication>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

constexpr int CenturyYears = 100;
constexpr double CenturyDays = 36525;

TModelTables ModelTables()
{
    TModelTables tables;
    StartUp(tables, "modelshell");
    return tables;
}

// 36,526 daily records of 76 columns, written once per program run by a real run of the model.
const std::string& CenturyOutput()
{
    static const TScratchFile weather(".drr", [](const std::string& name) { WriteExampleWeather(name, CenturyYears); });
    static const TScratchFile output(".out", [](const std::string& name) {
        TModelTables tables = ModelTables();
        const TModelDef& def = tables.ModelDef;
        if (!ReadParamFile(tables, EXAMPLE_PARAMS, def.ParamCount, tables.Params, def.StateCount, tables.States, {}))
            throw std::runtime_error("cannot read the example parameters");
        tables.StopTime = CenturyDays;
        tables.OutputStep = 1;
        tables.DriverFileName = weather.Name();
        tables.OutputFileName = name;
        RunSimulation(tables, nullptr, {});
    });
    return output.Name();
}

// The display and its dialogs as the main window creates them, showing the century's output.
struct TDisplay {
    TDisplay()
    {
        tables.DisplayFile = CenturyOutput();
    }
    TModelTables tables = ModelTables();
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
    if (d.display.SgModelOutput->RowCount() != 3 + 36526)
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
