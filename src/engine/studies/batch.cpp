/*
 * Runs the rows of a design as separate model runs on a pool of worker threads. Before a batch,
 * the design's columns are resolved to what they set, and the input files are read once for each
 * distinct pair, so that the workers share constant inputs. RunBatch then gives row indices to
 * ParallelFor; a task builds its row's overrides, runs the kernel and writes to the slot of its
 * own index, so the results need no lock and stand in row order. A task that returns false, as for
 * a stopped run, keeps rows not yet started from starting.
 */
#include "engine/studies/batch.h"

#include "engine/run/setup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The records lie end to end in one flat vector, width values each with the time first. The width
// must be at least 1, since the loop steps by it, and the column must be below it.
TRunSeries SeriesOf(const std::vector<double>& records, std::size_t width, std::size_t column)
{
    TRunSeries series;
    // Only whole records are taken: with a width of 3 and 7 values, the records at 0 and 3 are
    // read and the odd value at 6 is left.
    for (std::size_t r = 0; r + width <= records.size(); r += width) {
        series.Times.push_back(records[r]);
        series.Values.push_back(records[r + column]);
    }
    return series;
}

}  // namespace

namespace {

constexpr unsigned MaxJobs = 256;

}  // namespace

void CheckJobs(unsigned jobs, const std::string& option)
{
    if (jobs > MaxJobs)
        throw EInputError(option + ": at most " + std::to_string(MaxJobs) + " runs at once.");
}

unsigned JobCount(unsigned jobs, std::size_t count)
{
    // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of 1.
    // With jobs 0, 8 cores and 3 tasks the answer is 3; with no tasks it is still 1.
    const unsigned wanted = jobs > 0 ? jobs : std::max(1U, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(wanted, std::max<std::size_t>(count, 1)));
}

// The workers draw indices from one shared counter, so a slow task holds up only its own thread. A
// task must not let an exception out, because one that leaves a thread's function ends the
// program.
void ParallelFor(std::size_t count, unsigned jobs, const std::function<bool(std::size_t)>& task,
                 const std::function<void(std::size_t)>& progress)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stopped{false};
    // The caller waits for the last worker to leave, not for a fixed tick: a short batch returns at once.
    std::mutex mutex;
    std::condition_variable left;
    unsigned working = 0;
    const auto work = [&] {
        // The fetch and the increment are one atomic step, so no two workers get the same index.
        // After a stop the other workers finish the task in hand and then leave.
        for (std::size_t i = next++; i < count && !stopped.load(); i = next++) {
            if (!task(i)) {
                stopped.store(true);
                break;
            }
            ++done;
        }
        {
            const std::lock_guard lock(mutex);
            --working;
        }
        left.notify_all();
    };
    {
        // Leaving this block joins the threads, with or without progress. The mutex, the condition
        // variable and the counters are declared outside it because the workers use them until
        // they are joined.
        std::vector<std::jthread> workers;
        const unsigned threads = JobCount(jobs, count);
        for (unsigned j = 0; j < threads; ++j) {
            try {
                // The lock is held until the new thread is counted. Otherwise a worker that finds
                // nothing to do could take 1 from a count of 0, and the unsigned number would wrap
                // round.
                const std::lock_guard lock(mutex);
                workers.emplace_back(work);
                ++working;
            } catch (const std::system_error&) {
                // Out of threads or of memory for their stacks: the ones started do the work.
                if (workers.empty())
                    throw;
                break;
            }
        }
        if (progress) {
            std::unique_lock lock(mutex);
            while (!left.wait_for(lock, std::chrono::milliseconds(50), [&working] { return working == 0; })) {
                // Progress is called without the lock, so that a slow callback does not keep
                // workers from signing off.
                lock.unlock();
                progress(done.load());
                lock.lock();
            }
        }
    }
    if (progress)
        progress(done.load());
}

// The columns come back in the order of design.Names, so that columns[c] belongs to row.Values[c]
// in each row. Driver changes are checked for the whole design here, before a run has started.
std::vector<TSettable> DesignColumns(const TModelTables& tables, const TDesign& design, const std::string& designName)
{
    std::vector<TSettable> columns;
    for (const std::string& name : design.Names) {
        const auto target = SettableSymbol(tables, name);
        if (!target)
            throw EInputError(designName + ": " +
                              (LooksLikeDriverChange(name) ? UnknownDriverText(tables, name)
                                                           : "column '" + name + "' is no state or parameter symbol of the model."));
        columns.push_back(*target);
    }
    for (const TDesignRun& row : design.Runs) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].ChangesDriver())
                continue;
            if (const auto refusal = DriverChangeRefusal(tables, columns[c], row.Values[c]))
                throw EInputError(designName + ": run " + std::to_string(row.Run) + ", column " + *refusal);
        }
    }
    return columns;
}

TBatchInputs OneSiteInputs(const TRunInputs& site, std::size_t count)
{
    return {0, count, {site}, std::vector<std::size_t>(count, 0)};
}

void CheckFactorValues(const TModelTables& tables, const TFactor& factor, const TSettable& target)
{
    if (!target.ChangesDriver())
        return;
    std::vector<double> values = factor.Values;
    // For a range only the two ends are tested; for a list, each level is.
    if (factor.IsRange())
        values = {factor.Low, factor.High};
    for (const double value : values) {
        if (const auto refusal = DriverChangeRefusal(tables, target, value))
            throw EStudyError("--param " + *refusal);
    }
}

std::vector<TReadFile> BatchInputFiles(const TDesign& design, const std::string& designFile, const std::string& paramFile,
                                   const std::string& driverFile, const std::string& observedFile,
                                   const std::string& driverChangesFile)
{
    std::vector<TReadFile> inputs{{"parameter file", paramFile},
                                  {"driver file", driverFile},
                                  {"design file", designFile},
                                  {"observation file", observedFile},
                                  {"driver changes file", driverChangesFile}};
    // The set drops names that rows repeat. It does not know the files listed above, so a row that
    // names the common parameter file lists it a second time.
    std::set<std::string> named;
    for (const TDesignRun& row : design.Runs) {
        if (named.insert(row.ParFile).second)
            inputs.push_back({"parameter file", row.ParFile});
        if (named.insert(row.DriverFile).second)
            inputs.push_back({"driver file", row.DriverFile});
    }
    return inputs;
}

TBatchInputs ReadBatchInputs(const TModelTables& base, const TDesign& design, std::size_t first, std::size_t last,
                           const std::string& paramFile, const std::string& driverFile,
                           const std::function<void(const std::string&)>& showWarning)
{
    TBatchInputs batch;
    batch.First = first;
    batch.Last = last;
    std::map<std::pair<std::string, std::string>, std::size_t> known;
    for (std::size_t i = first; i < last; ++i) {
        const TDesignRun& row = design.Runs[i];
        const std::string& par = row.ParFile.empty() ? paramFile : row.ParFile;
        const std::string& drr = row.DriverFile.empty() ? driverFile : row.DriverFile;
        // The index offered is the place the next site will take, and it is stored only for a new
        // pair. Rows with the files (a,x), (b,x), (a,x) give InputsOf 0, 1, 0 and two sites read.
        const auto [place, added] = known.try_emplace({par, drr}, batch.Inputs.size());
        batch.InputsOf.push_back(place->second);
        if (!added)
            continue;
        batch.Inputs.push_back(ReadSiteInputs(base, par, drr, showWarning));
    }
    return batch;
}

TRunInputs ReadSiteInputs(const TModelTables& base, const std::string& paramFile, const std::string& driverFile,
                          const std::function<void(const std::string&)>& showWarning)
{
    // A copy, so that base keeps its own file names and can serve for the next pair.
    TModelTables tables = base;
    tables.ParamFileName = paramFile;
    tables.DriverFileName = driverFile;
    TRunInputs site = ReadRunInputs(std::move(tables), true);
    // An unset showWarning is replaced by a function that does nothing, since calling an empty
    // std::function throws.
    CheckInputDrivers(site.Tables, site, showWarning ? showWarning : [](const std::string&) {});
    return site;
}

std::vector<std::optional<TRunResult>> RunBatch(const TDesign& design, const std::vector<TSettable>& columns,
                                                const TBatchInputs& sites, const TBatchOptions& options)
{
    const std::size_t count = sites.Last - sites.First;
    // Sized before the threads start: the workers assign to separate elements and the vector never
    // grows under them. The same holds for Series.
    std::vector<std::optional<TRunResult>> results(count);
    if (options.Series)
        options.Series->assign(count, {});
    ParallelFor(
        count, options.Jobs,
        [&](std::size_t i) {
            const TDesignRun& row = design.Runs[sites.First + i];
            std::vector<TOverride> overrides(columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c)
                overrides[c] = {columns[c], row.Values[c]};
            // A kept output is written under a name of its own and renamed when its run has ended, so
            // that a run cut off by a stop or a crash leaves no file that looks whole.
            const std::string keptFile =
                options.KeepOutputs.empty()
                    ? std::string()
                    : (std::filesystem::path(options.KeepOutputs) / ("run-" + std::to_string(row.Run) + ".out")).string();
            const std::string outputFile = keptFile.empty() ? std::string() : keptFile + ".part";
            // InputsOf counts from the batch's first row, while design.Runs counts from the start
            // of the design, hence First + i above and plain i here.
            const TRunInputs& site = sites.Inputs[sites.InputsOf[i]];
            const bool keepSeries = options.Series && options.SeriesColumn >= 0;
            std::vector<double> records;
            std::optional<TRunResult> result =
                RunKernel(site, overrides, options.Kernel, outputFile, keepSeries ? &records : nullptr);
            // A run that failed or timed out has a result, so its output is renamed too; only
            // without a result is the partial file removed. A failed rename turns an Ok run into
            // an error, which the failure count below then includes.
            if (!keptFile.empty()) {
                std::error_code error;
                if (result)
                    std::filesystem::rename(outputFile, keptFile, error);
                else
                    std::filesystem::remove(outputFile, error);
                if (result && error && result->Status == TRunStatus::Ok) {
                    result->Status = TRunStatus::Error;
                    result->Message = keptFile + ": " + error.message();
                }
            }
            if (!result)
                return false;
            if (keepSeries)
                (*options.Series)[i] = SeriesOf(records, OutputColumns(site.Tables).size(),
                                                static_cast<std::size_t>(options.SeriesColumn));
            result->Run = row.Run;
            if (options.Failures && result->Status != TRunStatus::Ok)
                ++*options.Failures;
            // Called before the result is moved into its slot, and on the worker's thread, so the
            // callback has to cope with several calls at once.
            if (options.Finished)
                options.Finished(*result);
            results[i] = std::move(result);
            return true;
        },
        options.Progress);
    return results;
}
