// Work kept safe while it runs. Each finished row is appended to a journal beside the file it will
// end in, in one write, so work ended in any way (Ctrl+C, SIGTERM, kill -9, a lost node) keeps every
// row it finished, and resumed work does only what is still missing. One process at a time: a
// journal holds an advisory lock while it is open.
#pragma once

#include "engine/studies/results.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TJournal {
public:
    // Opens and locks the journal of `result` (its name plus ".journal"). Raises EInputError, naming
    // the files, when another process holds it, or when rows of earlier work (lines after its first)
    // are in it and resume is false.
    TJournal(std::string result, bool resume);
    // Removes the journal when it never held a row.
    ~TJournal();
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    const std::string& FileName() const { return fileName_; }
    // Its whole lines as opened: a line cut short by its writer's end is left out.
    const std::string& Found() const { return found_; }

    // Starts it again with `text`: a header line and the rows kept so far.
    void Rewrite(const std::string& text);
    // Appends a row (one line with its end); safe from any thread. Raises ECsvError when it cannot.
    void Append(const std::string& line);
    // The work is done: the journal is removed.
    void Remove();

private:
    std::string result_;
    std::string fileName_;
    std::string found_;
    std::mutex mutex_;
    bool holdsRows_ = false;
    int fd_ = -1;
};

// A batch's results: the results file is written whole, in run order, when the batch ends.
class TResultsJournal {
public:
    // Resuming, the rows of the results file and the journal become Finished; raises EInputError when
    // either holds other metrics than metricNames.
    TResultsJournal(std::string resultsFile, std::vector<std::string> metricNames, bool resume);

    // The rows finished before, by run number.
    const std::map<long, TRunResult>& Finished() const { return finished_; }

    void Append(const TRunResult& result) { journal_.Append(ResultLine(result)); }

    // Every row finished, before or now (`results`), for the runs in `order`: nothing for a run not
    // finished.
    std::vector<std::optional<TRunResult>> Merged(const std::vector<long>& order,
                                                  const std::vector<std::optional<TRunResult>>& results) const;

    // Writes the results file with these rows, then removes the journal. Raises ECsvError (the
    // journal stays) when the file cannot be written.
    void Complete(const std::vector<std::optional<TRunResult>>& rows);

    const std::string& JournalFile() const { return journal_.FileName(); }

private:
    std::string resultsFile_;
    std::vector<std::string> metricNames_;
    TJournal journal_;
    std::map<long, TRunResult> finished_;
};
