/*
 * Runs the model once per call on private copies, turning what happens into a TRunResult. RunModel
 * drives two helpers: the sink passes each output record to the metrics, the optional collector
 * and the optional output file, while the observer asks for an end when the batch stops or the
 * deadline passes. The observer's flags outlast the exception that ends a run, and from them
 * RunKernel tells a stop, a timeout and a real error apart.
 */
#include "engine/studies/kernel.h"

#include "engine/core/numtext.h"
#include "engine/run/run.h"
#include "engine/files/fileio.h"
#include "engine/files/outputrecord.h"

#include <chrono>
#include <exception>

namespace {

using TClock = std::chrono::steady_clock;

// Feeds the metrics, the record collector when there is one and, when it is open, the output file.
class TKernelSink : public TRecordSink {
public:
    // Keeps references only, so the accumulator, file and name must outlive the sink; records may
    // be null.
    TKernelSink(TMetricsAccumulator& metrics, std::vector<double>* records, TOutputFile& file,
                const std::string& outputFile)
        : metrics_(metrics), records_(records), file_(file), outputFile_(outputFile)
    {
    }
    void Open(const TModelTables& tables) override
    {
        // Without a name the file stays closed, and Record then skips it by testing IsOpen.
        if (outputFile_.empty())
            return;
        const TModelDef& def = tables.ModelDef;
        OpenOutputFile(file_, tables, outputFile_, def.StateCount, tables.States, def.ProcessCount,
                       tables.Processes, true);
    }
    void Record(const TModelTables& tables, double time) override
    {
        OutputRecordValues(tables, time, record_);
        metrics_.AddRecord(record_);
        // Records are laid end to end: with 5 columns, record r starts at index 5 * r.
        if (records_)
            records_->insert(records_->end(), record_.begin(), record_.end());
        if (file_.IsOpen()) {
            const TModelDef& def = tables.ModelDef;
            WriteOutputRecord(file_, tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes, time);
        }
    }

private:
    TMetricsAccumulator& metrics_;
    std::vector<double>* records_;
    TOutputFile& file_;
    const std::string& outputFile_;
    std::vector<double> record_;
};

// Ends the run between steps once it is past its time limit or the batch stops.
class TKernelObserver : public TRunObserver {
public:
    TKernelObserver(const TKernelOptions& options, TClock::time_point start) : options_(options)
    {
        // A limit of 0 or less leaves the deadline unset, so the clock is not even read in
        // CancelRequested.
        if (options.TimeLimit > 0)
            deadline_ = start + std::chrono::duration_cast<TClock::duration>(
                                    std::chrono::duration<double>(options.TimeLimit));
    }
    void RunStarted() override {}
    void RunProgress(int) override {}
    bool CancelRequested() override
    {
        // The stop flag is tested first, so a run that is both stopped and late counts as stopped
        // and gives no result. Relaxed order is enough because the flag announces no other data.
        if (options_.Stop && options_.Stop->load(std::memory_order_relaxed)) {
            stopped_ = true;
            return true;
        }
        if (deadline_ && TClock::now() > *deadline_) {
            timedOut_ = true;
            return true;
        }
        return false;
    }
    void RunFinished() override {}

    bool Stopped() const { return stopped_; }
    bool TimedOut() const { return timedOut_; }

private:
    const TKernelOptions& options_;
    std::optional<TClock::time_point> deadline_;
    bool stopped_ = false;
    bool timedOut_ = false;
};

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

}  // namespace

std::optional<TRunResult> RunKernel(const TRunInputs& site, std::span<const TOverride> overrides,
                                    const TKernelOptions& options, const std::string& outputFile,
                                    std::vector<double>* records)
{
    // Taken before the tables are copied, so both the time limit and Seconds include that setup.
    const TClock::time_point start = TClock::now();
    TModelTables tables = site.Tables;
    // The overrides change only this call's copy. This lies outside the try, so an exception from
    // here goes to the caller and does not become a result.
    ApplyOverrides(tables, overrides);
    TMetricsAccumulator metrics(options.Metrics, options.Observations);
    TKernelObserver observer(options, start);
    TDriverFile driverFile;
    TOutputFile output;
    TRunResult result;
    try {
        TKernelSink sink(metrics, records, output, outputFile);
        RunModel(tables, driverFile, [&] { OpenDriverRecords(driverFile, *site.Drivers); }, sink, &observer);
        // Closing inside the try turns an exception raised here into an Error result as well.
        CloseOutputFile(output);
        result.Metrics = metrics.Values();
        if (options.ResidualSums)
            result.Residuals = metrics.ResidualSums();
    } catch (const std::exception& e) {
        // Must come before the status is chosen: a stopped run has to stay missing, so that it is
        // not recorded as failed.
        if (observer.Stopped())
            return std::nullopt;
        result.Status = observer.TimedOut() ? TRunStatus::Timeout : TRunStatus::Error;
        result.Message = observer.TimedOut() ? "The run took longer than " + FormatShortest(options.TimeLimit) + " s."
                                             : RunFailureText(e);
        // One empty value per metric keeps a failed row as wide as a successful one; any values
        // gathered before the failure are dropped.
        result.Metrics.assign(MetricNames(options.Metrics, options.Observations).size(), std::nullopt);
    }
    result.Seconds = SecondsSince(start);
    return result;
}
