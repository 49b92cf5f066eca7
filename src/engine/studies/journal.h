// A batch's results kept safe while it runs. Each finished row is appended to RESULTS.journal beside
// the results file as it finishes, in one write, so a batch ended in any way (Ctrl+C, SIGTERM, kill -9,
// a lost node) keeps every row it finished, and a resumed batch runs only the rows still missing.
// When the batch ends, the results file is written whole in run order and the journal removed. One
// process at a time: the journal holds an advisory lock while it is open.
#pragma once

#include "engine/studies/results.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TResultsJournal {
public:
    // Opens and locks the journal of resultsFile (its name plus ".journal"). Raises EInputError,
    // naming the files, when another process holds it, when an earlier batch left finished rows in
    // it and resume is false, or, resuming, when the results file or the journal holds other columns
    // than metricNames. Resuming, the rows of both become Finished (a row torn by the end of the
    // journal's writer is left out).
    TResultsJournal(std::string resultsFile, std::vector<std::string> metricNames, bool resume);
    ~TResultsJournal();
    TResultsJournal(const TResultsJournal&) = delete;
    TResultsJournal& operator=(const TResultsJournal&) = delete;

    // The rows finished before, by run number.
    const std::map<long, TRunResult>& Finished() const { return finished_; }

    // Appends a finished row; safe from any thread. Raises ECsvError when it cannot be written.
    void Append(const TRunResult& result);

    // Every row finished, before or now (`results`), for the runs in `order`: nothing for a run not
    // finished.
    std::vector<std::optional<TRunResult>> Merged(const std::vector<long>& order,
                                                  const std::vector<std::optional<TRunResult>>& results) const;

    // Writes the results file with these rows, then removes the journal. Raises ECsvError (the
    // journal stays) when the file cannot be written.
    void Complete(const std::vector<std::optional<TRunResult>>& rows);

    const std::string& JournalFile() const { return journalFile_; }

private:
    std::string resultsFile_;
    std::string journalFile_;
    std::vector<std::string> metricNames_;
    std::map<long, TRunResult> finished_;
    std::mutex mutex_;
    bool appended_ = false;
    int fd_ = -1;
};
