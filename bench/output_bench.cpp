// The output file's texts: one record of the example site, and its numbers one by one, in the
// fast form the file uses and in the exact routine that form must match.
#include "engine/core/numtext.h"
#include "engine/core/stypes.h"
#include "engine/files/fileio.h"
#include "engine/model/evaluation.h"
#include "engine/numerics/integrator.h"
#include "examplesite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The 76 numbers of a spring day's record, as the run writes them.
TModelTables SpringDayRecord()
{
    TModelTables tables = ExampleSpringDay();
    ComputeProcesses(tables, tables.States, ExampleSpringTime, tables.Processes, false);
    return tables;
}

std::vector<double> RecordValues(const TModelTables& tables)
{
    const TModelDef& def = tables.ModelDef;
    std::vector<double> values;
    for (int i = 1; i <= def.DriverCount; ++i)
        values.push_back(tables.Drivers[i].Value);
    for (int i = 1; i <= def.StateCount; ++i)
        values.push_back(tables.States[i].Value);
    for (int i = 1; i <= def.ProcessCount; ++i)
        values.push_back(tables.Processes[i].Value);
    return values;
}

// The numbers of a year of daily records, the spring day's weather kept all year: values as a run
// writes them, most with the full 17 digits, for the formatting benchmarks.
const std::vector<double>& YearOfRecordValues()
{
    static const std::vector<double> values = [] {
        TModelTables tables = SpringDayRecord();
        const TModelDef& def = tables.ModelDef;
        const TPreparedModel model(tables);
        std::vector<double> all;
        for (int day = 0; day < 365; ++day) {
            const double time = ExampleSpringTime + day;
            statevector y;
            for (int i = 1; i <= def.StateCount; ++i)
                y[i] = tables.States[i].Value;
            int32_t good = 0;
            int32_t bad = 0;
            ODEIntegrator(y, def.StateCount, time, time + 1, tables.Tolerance, 1, 0.001, good, bad,
                          [&](const statevector& states, double t, statevector& dydt) {
                              ComputeDerivatives(model, tables, states, t, dydt);
                          });
            for (int i = 1; i <= def.StateCount; ++i)
                tables.States[i].Value = y[i];
            ComputeProcesses(model, tables, tables.States, time + 1, tables.Processes, true);
            const std::vector<double> record = RecordValues(tables);
            all.insert(all.end(), record.begin(), record.end());
        }
        return all;
    }();
    return values;
}

// Formatting and handing over one record; the file is the null device, so that the benchmark
// measures the record and not the disk, and fills none.
void BM_OutputRecord(benchmark::State& state)
{
    const TModelTables tables = SpringDayRecord();
    const TModelDef& def = tables.ModelDef;
    TOutputFile file;
    OpenOutputFile(file, tables, "/dev/null", def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                   true);
    double time = ExampleSpringTime;
    for (auto _ : state) {
        WriteOutputRecord(file, tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes, time);
        time += 1;
    }
    CloseOutputFile(file);
}
BENCHMARK(BM_OutputRecord);

// A year of records' numbers in "%20.13e", per number.
void BM_FormatExp20Right(benchmark::State& state)
{
    const std::vector<double>& values = YearOfRecordValues();
    std::string line;
    line.reserve(values.size() * 20);
    for (auto _ : state) {
        line.clear();
        for (const double v : values)
            AppendExp20Right(line, v);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FormatExp20Right);

// The exact routine on the same numbers.
void BM_FormatScientific13Exact(benchmark::State& state)
{
    const std::vector<double>& values = YearOfRecordValues();
    for (auto _ : state) {
        for (const double v : values)
            benchmark::DoNotOptimize(FormatScientific(v, 13, 3));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FormatScientific13Exact);

// The record's time in "%20g".
void BM_FormatGeneral20(benchmark::State& state)
{
    double time = 36525;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatGeneral20(time));
        time += 0.25;
    }
}
BENCHMARK(BM_FormatGeneral20);

}  // namespace
