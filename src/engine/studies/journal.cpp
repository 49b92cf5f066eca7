#include "engine/studies/journal.h"

#include "engine/files/csv.h"
#include "engine/run/setup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The journal's contents up to its last whole line: a row cut short by its writer's end is left out.
std::string WholeLines(int fd)
{
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw ECsvError(std::string("Cannot read the journal: ") + std::strerror(errno));
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find_last_of('\n') + 1);
}

void WriteAll(int fd, const std::string& text, const std::string& fileName)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            throw ECsvError(fileName + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

TResultsJournal::TResultsJournal(std::string resultsFile, std::vector<std::string> metricNames, bool resume)
    : resultsFile_(std::move(resultsFile)), journalFile_(resultsFile_ + ".journal"), metricNames_(std::move(metricNames))
{
    fd_ = ::open(journalFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EInputError("Cannot write the journal " + journalFile_ + ": " + std::strerror(errno) + ".");
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_SETLK, &lock) != 0) {
        struct flock holder = lock;
        const bool known = ::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
        ::close(fd_);
        fd_ = -1;
        throw EInputError(resultsFile_ + " is being written by another batch" +
                          (known ? " (process " + std::to_string(holder.l_pid) + ")" : std::string()) +
                          ": its journal " + journalFile_ + " is locked.");
    }
    try {
        const std::string header = ResultsHeaderLine(metricNames_);
        const std::string journal = WholeLines(fd_);
        const bool leftRows = std::count(journal.begin(), journal.end(), '\n') > 1;
        if (leftRows && !resume)
            throw EInputError(journalFile_ + " holds the finished rows of an earlier batch that did not end: add "
                              "--resume to run only the rows still missing, or remove it to start again.");
        if (resume) {
            const auto take = [this](const TResults& results, const std::string& source) {
                if (results.MetricNames != metricNames_)
                    throw EInputError("--resume: " + source + " holds other metrics than this batch computes.");
                for (const TRunResult& row : results.Runs)
                    finished_[row.Run] = row;
            };
            std::error_code ignored;
            if (std::filesystem::exists(resultsFile_, ignored))
                take(ReadResults(resultsFile_), resultsFile_);
            if (!journal.empty())
                take(ParseResults(journal, journalFile_), journalFile_);
        }
        if (::ftruncate(fd_, 0) != 0)
            throw EInputError("Cannot write the journal " + journalFile_ + ": " + std::strerror(errno) + ".");
        // The rows kept so far go first, so that a batch ended again loses none of them.
        std::string text = header;
        for (const auto& [run, row] : finished_)
            text += ResultLine(row);
        ::lseek(fd_, 0, SEEK_SET);
        WriteAll(fd_, text, journalFile_);
    } catch (const ECsvError& e) {
        ::close(fd_);
        throw EInputError(e.Message());
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TResultsJournal::~TResultsJournal()
{
    if (fd_ < 0)
        return;
    // A journal that never held a row keeps nothing worth a file.
    if (finished_.empty() && !appended_)
        ::unlink(journalFile_.c_str());
    ::close(fd_);
}

void TResultsJournal::Append(const TRunResult& result)
{
    const std::string line = ResultLine(result);
    const std::lock_guard guard(mutex_);
    appended_ = true;
    WriteAll(fd_, line, journalFile_);
}

std::vector<std::optional<TRunResult>> TResultsJournal::Merged(const std::vector<long>& order,
                                                               const std::vector<std::optional<TRunResult>>& results) const
{
    std::map<long, const TRunResult*> now;
    for (const std::optional<TRunResult>& result : results) {
        if (result)
            now[result->Run] = &*result;
    }
    std::vector<std::optional<TRunResult>> merged;
    for (const long run : order) {
        if (const auto at = now.find(run); at != now.end())
            merged.emplace_back(*at->second);
        else if (const auto before = finished_.find(run); before != finished_.end())
            merged.emplace_back(before->second);
        else
            merged.emplace_back(std::nullopt);
    }
    return merged;
}

void TResultsJournal::Complete(const std::vector<std::optional<TRunResult>>& rows)
{
    ReplaceFile(resultsFile_, ResultsText(metricNames_, rows));
    ::unlink(journalFile_.c_str());
    ::close(fd_);
    fd_ = -1;
}
