// modelshell._engine: the engine for Python. A site read once and run many times, and the rows of a
// design run by the same scheduler as modelsweep run, for the Dask driver to hand out in chunks.

#include "engine/run/run.h"
#include "engine/run/startup.h"
#include "engine/files/csv.h"
#include "engine/files/observations.h"
#include "engine/model/symbols.h"
#include "engine/run/setup.h"
#include "engine/studies/batch.h"
#include "engine/studies/bayes.h"
#include "engine/studies/design.h"
#include "engine/studies/journal.h"
#include "engine/studies/kernel.h"
#include "engine/studies/metrics.h"
#include "engine/studies/results.h"
#include "engine/studies/sampling/factors.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// A run that failed or took too long; raised in Python as modelshell.RunError.
class ERunFailure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name passed to StartUp wherever this module sets up model tables.
constexpr const char* ProgramFile = "modelshell";

// Runs work (given a stop flag) on a worker thread while this thread, the Python lock released, looks
// every 50 ms for a signal Python caught (Ctrl+C): then the work is told to stop, and once it has
// ended the signal's exception (KeyboardInterrupt) is raised.
void RunInterruptibly(const std::function<void(const std::atomic<bool>& stop, const std::function<void(std::size_t)>& poll)>& work)
{
    // The flag is atomic because the threads doing the work read it while the poll sets it. The
    // plain bool beside it records that Python already holds an exception waiting to be raised.
    std::atomic<bool> stop{false};
    bool interrupted = false;
    // The number passed in is ignored. After the first signal the poll returns at once, so the
    // exception Python has pending stays as it is until the work has ended.
    const std::function<void(std::size_t)> poll = [&](std::size_t) {
        if (interrupted)
            return;
        // The work runs without the Python lock, so it must be taken again before any call into
        // Python, here PyErr_CheckSignals.
        const py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) {
            interrupted = true;
            stop.store(true);
        }
    };
    {
        // The inner scope gives the lock back before the test below, because error_already_set
        // fetches the pending Python exception and needs the lock to do so.
        const py::gil_scoped_release unlocked;
        work(stop, poll);
    }
    if (interrupted)
        throw py::error_already_set();
}

// An output step that had to be corrected is a Python warning, as the programs warn on standard error.
void Warn(const std::optional<std::string>& warning)
{
    // PyErr_WarnEx returns non-zero when Python's warning filters turn the warning into an
    // exception. That exception is then already set and only has to be passed on. The caller must
    // hold the Python lock.
    if (warning && PyErr_WarnEx(PyExc_UserWarning, warning->c_str(), 1) != 0)
        throw py::error_already_set();
}

std::vector<TMetricDefinition> MetricDefinitions(const std::vector<std::string>& metrics, const TModelTables& tables)
{
    // The definitions keep the order of the names asked for, and results are later matched to
    // names by position. One metric that cannot be parsed refuses the whole list, as an
    // EInputError, which Python sees as InputError.
    std::vector<TMetricDefinition> definitions;
    try {
        for (const std::string& metric : metrics)
            definitions.push_back(ParseMetric(metric, tables));
    } catch (const Exception& e) {
        throw EInputError(e.Message());
    }
    return definitions;
}

py::object MetricValue(const std::optional<double>& value)
{
    // Both branches are made py::object because the two sides of a conditional need one type.
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// A row of the results: run, status, message, seconds, then the metrics (None when missing).
py::tuple ResultRow(const TRunResult& result)
{
    // Builds Python objects, so the lock must be held. ResultFromRow reads the same five cells
    // back, so a change of order or count here has to be made there too.
    py::list metrics;
    for (const auto& value : result.Metrics)
        metrics.append(MetricValue(value));
    return py::make_tuple(result.Run, std::string(StatusName(result.Status)), result.Message, result.Seconds, metrics);
}

TRunResult ResultFromRow(const py::handle& row)
{
    // The reverse of ResultRow. The row (3, "ok", "", 0.5, [1.5, None]) becomes run 3 with status
    // Ok, an empty message, 0.5 seconds and two metrics, the second of them missing. A cell of the
    // wrong type makes pybind11's cast throw.
    const auto cells = row.cast<py::sequence>();
    if (cells.size() != 5)
        throw EInputError("A result row holds run, status, message, seconds and the metrics.");
    TRunResult result;
    result.Run = cells[0].cast<long>();
    const auto status = cells[1].cast<std::string>();
    bool known = false;
    // The text is compared with StatusName, which also wrote it in ResultRow, so the spelling is
    // kept in one place. A new status has to be added to this list, or its rows are refused when
    // they come back.
    for (TRunStatus s : {TRunStatus::Ok, TRunStatus::Error, TRunStatus::Timeout}) {
        if (StatusName(s) == status) {
            result.Status = s;
            known = true;
        }
    }
    if (!known)
        throw EInputError("'" + status + "' is not a run's status: ok, error or timeout.");
    result.Message = cells[2].cast<std::string>();
    result.Seconds = cells[3].cast<double>();
    // None stays in the list as an empty value rather than being dropped, so the metrics after it
    // keep their positions.
    for (const auto& value : cells[4].cast<py::sequence>())
        result.Metrics.push_back(value.is_none() ? std::nullopt : std::optional<double>(value.cast<double>()));
    return result;
}

// Every symbol of the model: (symbol, name, units, kind) in the order states, parameters, drivers, processes.
std::vector<std::tuple<std::string, std::string, std::string, std::string>> Symbols()
{
    // Start-up alone fills what is needed here, so the symbols can be listed without any site
    // file.
    TModelTables tables;
    StartUp(tables, ProgramFile);
    const TModelDef& def = tables.ModelDef;
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> symbols;
    // The lambda is generic so that it serves all four tables. Their entries start at 1, so the
    // loop runs from 1 to count inclusive, and a count of 0 adds nothing.
    const auto add = [&symbols](const auto& table, int count, const char* kind) {
        for (int i = 1; i <= count; ++i)
            symbols.emplace_back(table[i].Symbol, table[i].Name, table[i].Units, kind);
    };
    add(tables.States, def.StateCount, "state");
    add(tables.Params, def.ParamCount, "parameter");
    add(tables.Drivers, def.DriverCount, "driver");
    add(tables.Processes, def.ProcessCount, "process");
    return symbols;
}

// The site's files, read as every program reads them; the drivers are checked at each run's start.
TRunInputs ReadInputFiles(const std::string& paramFile, const std::string& driverFile)
{
    // The tables are moved into ReadRunInputs at the end, so both file names must be set before
    // that and nothing here may use the tables afterwards.
    TModelTables tables;
    StartUp(tables, ProgramFile);
    tables.ParamFileName = paramFile;
    tables.DriverFileName = driverFile;
    return ReadRunInputs(std::move(tables), true);
}

// A parameter file and a driver file, read when the object is made. Run and Mcmc are const and
// prepare a run of their own from inputs_ on each call, so the settings of one call do not carry
// over to the next.
class Site {
public:
    Site(std::string paramFile, std::string driverFile)
        : paramFile_(std::move(paramFile)), driverFile_(std::move(driverFile))
    {
        // Other Python threads can go on while the files are read. No Python object may be touched
        // until the constructor ends. The members are passed on, not the arguments, which have
        // been moved from.
        py::gil_scoped_release unlocked;
        inputs_ = ReadInputFiles(paramFile_, driverFile_);
    }

    const std::string& ParamFile() const { return paramFile_; }
    const std::string& DriverFile() const { return driverFile_; }

    // The output records as an array (records x columns) with the columns' names and symbols, or,
    // when metrics or observations are asked for, only {metric name: value or None}.
    py::object Run(const TRunSettings& settings, const std::vector<std::string>& metrics,
                   const std::string& observedFile, std::optional<double> timeLimit) const
    {
        // The settings, metrics and time limit are all dealt with before the kernel starts, so bad
        // input raises without a run. The metrics are parsed against the prepared run's own
        // tables, not those of inputs_.
        const TPreparedRun run = PrepareRunOf(inputs_, settings, observedFile);
        const std::vector<TMetricDefinition> definitions = MetricDefinitions(metrics, run.Inputs.Tables);
        TKernelOptions options;
        options.TimeLimit = CheckedTimeLimit(timeLimit, "time_limit");
        Warn(run.Warning);
        // Asking for a metric or giving observations switches the return value from the array of
        // records to the dictionary.
        const bool metricsOnly = !metrics.empty() || run.Observations.has_value();

        options.Metrics = definitions;
        // The kernel gets a pointer into run, which is why run stays alive as a local until the
        // metric names have been made from it below.
        options.Observations = run.Observations ? &*run.Observations : nullptr;
        // The records live on the heap so that the finished array can take them over without a
        // copy.
        auto records = std::make_unique<std::vector<double>>();
        std::optional<TRunResult> result;
        RunInterruptibly([&](const std::atomic<bool>& stop, const std::function<void(std::size_t)>& poll) {
            options.Stop = &stop;
            // One item on one thread. Going through ParallelFor for a single run gives it the
            // regular poll, and with it the answer to Ctrl+C.
            ParallelFor(
                1, 1,
                [&](std::size_t) {
                    // With a null pointer the kernel has nowhere to put records, so none are
                    // gathered when only metrics are wanted.
                    result = RunKernel(run.Inputs, run.Overrides, options, {}, metricsOnly ? nullptr : records.get());
                    return true;
                },
                poll);
        });
        // An interrupted run never gets here, as RunInterruptibly has thrown by then. What is left
        // is a run that ended in error or over its time limit, and its message becomes the
        // RunError.
        if (result->Status != TRunStatus::Ok)
            throw ERunFailure(result->Message);

        if (metricsOnly) {
            py::dict byName;
            // The names are made from the same metrics and observations the kernel was given, so
            // name k belongs to value k.
            const std::vector<std::string> names = MetricNames(options.Metrics, options.Observations);
            for (std::size_t k = 0; k < names.size(); ++k)
                byName[py::str(names[k])] = MetricValue(result->Metrics[k]);
            return byName;
        }
        std::vector<std::string> names;
        std::vector<std::string> symbols;
        for (const TOutputColumn& column : OutputColumns(run.Inputs.Tables)) {
            names.push_back(column.Name);
            symbols.push_back(column.Symbol);
        }
        const auto width = static_cast<py::ssize_t>(names.size());
        // The records lie one after another in a single vector, so 12 values in 4 columns make 3
        // records.
        const auto count = static_cast<py::ssize_t>(records->size()) / width;
        // The data pointer is taken before release() empties the unique_ptr. Only the ownership of
        // the vector moves, so its buffer stays where it is.
        double* data = records->data();
        // From here Python owns the vector. The capsule is the array's base object, so NumPy uses
        // the buffer in place and the vector is deleted when the last array that refers to it is
        // gone.
        py::capsule owner(records.release(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
        py::array_t<double> array({count, width}, data, owner);
        return py::make_tuple(names, symbols, array);
    }

    // The posterior draws and their summary, as modelsweep mcmc writes them (the draws file's and the
    // summary file's text).
    py::tuple Mcmc(const TRunSettings& settings, const std::string& observedFile, const std::vector<std::string>& params,
                   const std::vector<std::string>& series, const std::map<std::string, double>& sigmas,
                   std::size_t chains, long budget, double burnIn, std::uint64_t seed, unsigned jobs,
                   std::optional<double> timeLimit) const
    {
        const TPreparedRun run = PrepareRunOf(inputs_, settings, observedFile);
        Warn(run.Warning);
        // The checks and the sampler below dereference the observations, so a call without them
        // has to end here.
        if (!run.Observations)
            throw EInputError("observed: an observation file is needed.");
        TBayesSettings bayes;
        bayes.Chains = chains;
        bayes.Budget = budget;
        bayes.BurnIn = burnIn;
        bayes.Seed = seed;
        // The thread count and the time limit are checked under their Python argument names, so
        // that a message can name what the caller wrote.
        CheckJobs(jobs, "jobs");
        bayes.Jobs = jobs;
        bayes.TimeLimit = CheckedTimeLimit(timeLimit, "time_limit");
        // Factors, series and sigmas are parsed under one handler, so a study error in any of them
        // reaches Python as InputError. CheckBayes comes last because it needs the settings
        // complete.
        try {
            for (const std::string& param : params)
                bayes.Factors.push_back(ParseFactor(param));
            // A series starts without a sigma. SetKnownSigma then enters those the caller gave.
            for (const std::string& symbol : series)
                bayes.Series.push_back({symbol, std::nullopt});
            for (const auto& [symbol, sigma] : sigmas)
                SetKnownSigma(bayes, symbol, sigma);
            CheckBayes(run.Inputs.Tables, *run.Observations, bayes);
        } catch (const EStudyError& e) {
            throw EInputError(e.Message());
        }
        TMcmcResult result;
        RunInterruptibly([&](const std::atomic<bool>& stop, const std::function<void(std::size_t)>& poll) {
            // The stop flag and the poll belong to RunInterruptibly and end with it, so bayes may
            // be used for sampling only inside this lambda. Afterwards it serves just to label the
            // results.
            bayes.Stop = &stop;
            // The sampler's progress reports drive the signal check. Their content is not used,
            // and the 0 is a filler the poll ignores.
            bayes.Progress = [&poll](const TMcmcResult&) { poll(0); };
            result = SamplePosterior(run.Inputs, *run.Observations, bayes);
        });
        // The summary is worked out from the same draws that the first text lists. Both texts are
        // made after the lock is back and only when sampling was not interrupted.
        return py::make_tuple(DrawsCsvText(bayes, result), SummaryCsvText(SummarisePosterior(bayes, result)));
    }

private:
    std::string paramFile_;
    std::string driverFile_;
    TRunInputs inputs_;
};

// A design's runs with their settings. The site files are read at the first run and kept, so a worker
// that runs many chunks of a design reads each pair of files once.
class Study {
public:
    Study(std::string designFile, std::string paramFile, std::string driverFile, const TRunSettings& settings,
          const std::vector<std::string>& metrics, std::string observedFile, std::optional<double> timeLimit)
        : designFile_(std::move(designFile)), paramFile_(std::move(paramFile)), driverFile_(std::move(driverFile)),
          observedFile_(std::move(observedFile)), driverChangesFile_(settings.DriverChangesFile)
    {
        // The order matters: start-up fills the tables, the settings are applied to them, and only
        // then are metrics, observations and design columns resolved against them.
        StartUp(base_, ProgramFile);
        Warn(ApplyRunSettings(base_, settings));
        kernel_.Metrics = MetricDefinitions(metrics, base_);
        // An empty name means that no observations are used, and observations_ then stays empty.
        if (!observedFile_.empty()) {
            try {
                observations_ = ReadObservations(observedFile_, base_);
            } catch (const Exception& e) {
                throw EInputError(e.Message());
            }
        }
        // This points into a member of the same object, so a Study must stay where it was built.
        kernel_.Observations = observations_ ? &*observations_ : nullptr;
        try {
            // The names can only be checked once both metrics and observations are known, since
            // both add to the list.
            CheckMetricNames(MetricNames(kernel_.Metrics, kernel_.Observations));
        } catch (const Exception& e) {
            throw EInputError(e.Message());
        }
        kernel_.TimeLimit = CheckedTimeLimit(timeLimit, "time_limit");
        try {
            design_ = ReadDesign(designFile_);
        } catch (const Exception& e) {
            throw EInputError(e.Message());
        }
        // The columns are resolved once for the whole design and used again by each RunRows call.
        columns_ = DesignColumns(base_, design_, designFile_);
    }

    // Refuses a results file that is one of the study's inputs or cannot be written, before any run.
    void GuardResultsFile(const std::string& fileName) const
    {
        // The driver changes file is an input too, which is why its name is kept apart from the
        // settings when the object is made.
        GuardWrittenFiles({{"output", "results file", fileName}},
                          BatchInputFiles(design_, designFile_, paramFile_, driverFile_, observedFile_, driverChangesFile_));
    }

    // A copy's kernel_.Observations would still point into the object it was copied from. Deleting
    // the copy also leaves the class without a move.
    Study(const Study&) = delete;
    Study& operator=(const Study&) = delete;

    std::size_t RowCount() const { return design_.Runs.size(); }

    // Made from the same metrics and observations the kernel uses, so the names line up with the
    // metrics in each result row.
    std::vector<std::string> MetricNamesOf() const { return MetricNames(kernel_.Metrics, kernel_.Observations); }

    // The run numbers of the design's rows, in design order.
    std::vector<long> RunNumbers() const
    {
        std::vector<long> runs;
        for (const TDesignRun& row : design_.Runs)
            runs.push_back(row.Run);
        return runs;
    }

    // The design's rows at these indices on `jobs` threads (0: every core), as result rows in the
    // order given; each row goes to the journal, when there is one, as it ends. Ctrl+C stops the runs
    // under way and raises KeyboardInterrupt: the rows finished are in the journal.
    py::list RunRows(const std::vector<std::size_t>& indices, unsigned jobs, TResultsJournal* journal)
    {
        // The indices are positions in the design, not run numbers, and all are checked before the
        // first run starts. A design of 3 rows takes 0, 1 and 2, and a 3 raises IndexError. A
        // repeated index is allowed and is run again.
        for (const std::size_t i : indices) {
            if (i >= design_.Runs.size())
                throw py::index_error("row " + std::to_string(i) + " of a design of " + std::to_string(design_.Runs.size()) +
                                      " rows");
        }
        CheckJobs(jobs, "jobs");
        // Named apart, not as structured bindings: clang 14 cannot capture those in the lambda below.
        const auto chunk = Chunk(indices);
        // These refer into chunk, which stays alive until the function returns, well after the
        // batch has ended.
        const TDesign& part = chunk.first;
        const TBatchInputs& sites = chunk.second;
        std::vector<std::optional<TRunResult>> results;
        // A journal that cannot be written does not end the batch. The message is kept, a later
        // one replacing it, and is raised once the runs are over.
        std::optional<std::string> journalFailure;
        RunInterruptibly([&](const std::atomic<bool>& stop, const std::function<void(std::size_t)>& poll) {
            TBatchOptions options;
            // The options are copied so that the pointer to this call's stop flag is not left
            // behind in kernel_.
            options.Kernel = kernel_;
            options.Kernel.Stop = &stop;
            options.Jobs = jobs;
            options.Progress = poll;
            if (journal) {
                // This is called while the Python lock is released, so it may touch only C++
                // objects.
                options.Finished = [&](const TRunResult& result) {
                    try {
                        journal->Append(result);
                    } catch (const Exception& e) {
                        journalFailure = e.Message();
                    }
                };
            }
            // The columns of the whole design fit the part as well, because Chunk changes nothing
            // but the rows.
            results = RunBatch(part, columns_, sites, options);
        });
        // Ctrl+C goes before a journal failure, because RunInterruptibly has already thrown in
        // that case. Raising here means that the rows of this call are not returned.
        if (journalFailure) {
            PyErr_SetString(PyExc_OSError, journalFailure->c_str());
            throw py::error_already_set();
        }
        py::list rows;
        // The dereference needs a result for each row. A batch stopped part way, which may lack
        // some, has already left through KeyboardInterrupt.
        for (const auto& result : results)
            rows.append(ResultRow(*result));
        return rows;
    }

private:
    // The rows at these indices as a design of their own, with their sites; the sites of the whole
    // design are read at the first chunk.
    std::pair<TDesign, TBatchInputs> Chunk(const std::vector<std::size_t>& indices)
    {
        // The lock guards the first filling of sites_, which is only read after that. If the
        // reading throws, sites_ stays empty and the next call tries again.
        const std::lock_guard lock(sitesMutex_);
        if (!sites_)
            sites_ = ReadBatchInputs(base_, design_, 0, design_.Runs.size(), paramFile_, driverFile_, {});
        // Copying the design keeps everything but its rows, which are then replaced by the chosen
        // ones in the order asked for.
        TDesign part = design_;
        part.Runs.clear();
        TBatchInputs chunk{0, indices.size(), {}, {}};
        // Maps a site's place in the whole design to its place in the chunk, so that rows sharing
        // a site share one entry. If rows 0 to 3 use sites 0, 0, 1 and 2, the indices 3, 0, 1 give
        // the inputs of sites 2 and 0, and InputsOf becomes 0, 1, 1.
        std::map<std::size_t, std::size_t> inChunk;
        for (const std::size_t i : indices) {
            part.Runs.push_back(design_.Runs[i]);
            // The size before the insertion is the place a new site will get. If the site is
            // already there, try_emplace changes nothing and returns the place it has.
            const auto [place, added] = inChunk.try_emplace(sites_->InputsOf[i], chunk.Inputs.size());
            if (added)
                chunk.Inputs.push_back(sites_->Inputs[sites_->InputsOf[i]]);
            chunk.InputsOf.push_back(place->second);
        }
        return {std::move(part), std::move(chunk)};
    }

    std::string designFile_;
    std::string paramFile_;
    std::string driverFile_;
    std::string observedFile_;
    std::string driverChangesFile_;
    // The tables after start-up with the study's settings applied. The settings of single rows are
    // not entered here.
    TModelTables base_;
    // Must not be refilled or emptied after construction, because kernel_ points into it.
    std::optional<TObservations> observations_;
    // The part of the run options common to all chunks. The stop flag is set on a copy in each
    // RunRows call.
    TKernelOptions kernel_;
    TDesign design_;
    std::vector<TSettable> columns_;
    std::mutex sitesMutex_;
    // Empty until the first chunk is asked for, then holds the sites of the whole design.
    std::optional<TBatchInputs> sites_;
};

// Gathers the separate Python arguments into one settings object. Only Site.run passes values; the
// sampler and the study leave them empty.
TRunSettings RunSettings(std::optional<double> start, std::optional<double> stop, std::optional<double> step,
                         std::optional<double> outputStep, std::vector<std::string> holds, std::string driverChanges,
                         const std::map<std::string, double>& values = {})
{
    // The braces fill the members by position: times, holds, sets, driver changes. The sets start
    // empty and are added below in the order of their symbols, as a map is sorted by key.
    TRunSettings settings{{start, stop, step, outputStep}, std::move(holds), {}, std::move(driverChanges)};
    for (const auto& [symbol, value] : values)
        settings.Sets.push_back({symbol, value});
    return settings;
}

// Result rows from Python into the results file's rows.
std::vector<std::optional<TRunResult>> ResultsOfRows(const py::sequence& rows)
{
    // The entries are optional because the journal's Complete takes them so, but each one made
    // here holds a result. A bad row throws, and no partial list is returned.
    std::vector<std::optional<TRunResult>> results;
    for (const auto& row : rows)
        results.emplace_back(ResultFromRow(row));
    return results;
}

}  // namespace

// Both exception types are registered before the functions and classes that raise them.
// ResultsJournal is bound before Study because run_rows names it in its signature and gives it a
// default.
PYBIND11_MODULE(_engine, m)
{
    m.doc() = "The model's engine: runs of a site read once, and the rows of a design.";
    py::register_exception<EInputError>(m, "InputError");
    py::register_exception<ERunFailure>(m, "RunError");

    m.def("symbols", &Symbols, "Every symbol of the model: (symbol, name, units, kind) tuples.");
    py::class_<TResultsJournal>(m, "ResultsJournal")
        .def(py::init<std::string, std::vector<std::string>, bool>(), py::arg("results_file"),
             py::arg("metric_names"), py::arg("resume"))
        .def("finished",
             [](const TResultsJournal& journal) {
                 // Keyed by run number, with the same five-part rows that run_rows returns, so a
                 // caller can mix old and new results.
                 py::dict rows;
                 for (const auto& [run, result] : journal.Finished())
                     rows[py::int_(run)] = ResultRow(result);
                 return rows;
             })
        .def("append",
             [](TResultsJournal& journal, const py::sequence& rows) {
                 // All rows are converted before the first is appended, so a malformed row leaves
                 // the journal as it was.
                 for (const auto& result : ResultsOfRows(rows))
                     journal.Append(*result);
             })
        .def("complete", [](TResultsJournal& journal, const py::sequence& rows) {
            // The rows are Python objects and must be read while the lock is held. Only the
            // converted results are used once it is released.
            const std::vector<std::optional<TRunResult>> results = ResultsOfRows(rows);
            // The message is carried out of the inner scope because setting a Python exception
            // needs the lock, which comes back when that scope ends.
            std::optional<std::string> failure;
            {
                const py::gil_scoped_release unlocked;
                try {
                    journal.Complete(results);
                } catch (const Exception& e) {
                    failure = e.Message();
                }
            }
            if (failure) {
                PyErr_SetString(PyExc_OSError, failure->c_str());
                throw py::error_already_set();
            }
        });

    py::class_<Site>(m, "Site")
        .def(py::init<std::string, std::string>(), py::arg("param_file"), py::arg("driver_file"))
        .def_property_readonly("param_file", &Site::ParamFile)
        .def_property_readonly("driver_file", &Site::DriverFile)
        .def(
            "run",
            [](const Site& site, std::optional<double> start, std::optional<double> stop, std::optional<double> step,
               std::optional<double> outputStep, const std::map<std::string, double>& values,
               std::vector<std::string> hold, std::string driverChanges, const std::vector<std::string>& metrics,
               const std::string& observed, std::optional<double> timeLimit) {
                // The Python argument called set arrives here as values and becomes the settings'
                // Sets.
                return site.Run(RunSettings(start, stop, step, outputStep, std::move(hold), std::move(driverChanges), values),
                                metrics, observed, timeLimit);
            },
            py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("output_step"), py::arg("set"),
            py::arg("hold"), py::arg("driver_changes"), py::arg("metrics"), py::arg("observed"), py::arg("time_limit"))
        .def(
            "mcmc",
            [](const Site& site, std::optional<double> start, std::optional<double> stop, std::optional<double> step,
               std::optional<double> outputStep, std::vector<std::string> hold, std::string driverChanges,
               const std::string& observed, const std::vector<std::string>& params,
               const std::vector<std::string>& series, const std::map<std::string, double>& sigma, std::size_t chains,
               long budget, double burnIn, std::uint64_t seed, unsigned jobs, std::optional<double> timeLimit) {
                return site.Mcmc(RunSettings(start, stop, step, outputStep, std::move(hold), std::move(driverChanges)),
                                 observed, params, series, sigma, chains, budget, burnIn, seed, jobs, timeLimit);
            },
            py::arg("start"), py::arg("stop"), py::arg("step"), py::arg("output_step"), py::arg("hold"),
            py::arg("driver_changes"), py::arg("observed"), py::arg("params"), py::arg("series"), py::arg("sigma"),
            py::arg("chains"), py::arg("budget"), py::arg("burn_in"), py::arg("seed"), py::arg("jobs"),
            py::arg("time_limit"));

    // The constructor is a factory returning a unique_ptr, which lets the arguments be turned into
    // run settings first. Calling run_rows without a journal, or with None, passes a null pointer,
    // and then nothing is journalled.
    py::class_<Study>(m, "Study")
        .def(py::init([](std::string design, std::string paramFile, std::string driverFile,
                         std::optional<double> start, std::optional<double> stop, std::optional<double> step,
                         std::optional<double> outputStep, std::vector<std::string> hold, std::string driverChanges,
                         const std::vector<std::string>& metrics, std::string observed,
                         std::optional<double> timeLimit) {
                 return std::make_unique<Study>(
                     std::move(design), std::move(paramFile), std::move(driverFile),
                     RunSettings(start, stop, step, outputStep, std::move(hold), std::move(driverChanges)), metrics,
                     std::move(observed), timeLimit);
             }),
             py::arg("design"), py::arg("param_file"), py::arg("driver_file"), py::arg("start"), py::arg("stop"),
             py::arg("step"), py::arg("output_step"), py::arg("hold"), py::arg("driver_changes"), py::arg("metrics"),
             py::arg("observed"), py::arg("time_limit"))
        .def_property_readonly("row_count", &Study::RowCount)
        .def_property_readonly("metric_names", &Study::MetricNamesOf)
        .def_property_readonly("run_numbers", &Study::RunNumbers)
        .def("run_rows", &Study::RunRows, py::arg("indices"), py::arg("jobs"), py::arg("journal") = nullptr)
        .def("guard_results_file", &Study::GuardResultsFile, py::arg("file"));
}
