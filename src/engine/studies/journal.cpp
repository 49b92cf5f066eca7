/*
 * Keeps finished rows on disk while a batch runs, so that interrupted work can go on. TJournal
 * owns one locked file descriptor: it reads the whole lines already there, then Rewrite must set
 * the file's contents before the first Append, because reading leaves the write position at 0.
 * TResultsJournal builds on it by gathering earlier rows by run number, rewriting the journal from
 * them, merging them with new ones and finally replacing the results file. Appends from several
 * threads are put in line by the journal's mutex.
 */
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
std::string WholeLines(int fd, const std::string& fileName)
{
    std::string text;
    char buffer[65536];
    // Reading by offset leaves the descriptor's own position alone; the length read so far is the
    // next offset, and 0 bytes means the end.
    for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EInputError("Cannot read the journal " + fileName + ": " + std::strerror(errno) + ".");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // With no newline at all, npos + 1 wraps to 0 and the text is empty; "h\n1,2\n2," gives
    // "h\n1,2\n".
    return text.substr(0, text.find_last_of('\n') + 1);
}

void WriteAll(int fd, const std::string& text, const std::string& fileName)
{
    // write may take only part of the text, so the loop goes on from what was taken; an
    // interrupted call is repeated.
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

TJournal::TJournal(std::string result, bool resume) : result_(std::move(result)), fileName_(result_ + ".journal")
{
    fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EInputError("Cannot write the journal " + fileName_ + ": " + std::strerror(errno) + ".");
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK fails at once instead of waiting. The lock belongs to the process, so it keeps out
    // other processes, not a second TJournal in this one.
    if (::fcntl(fd_, F_SETLK, &lock) != 0) {
        struct flock holder = lock;
        // The holder may let go between the two calls; then its process number is left out of the
        // message.
        const bool known = ::fcntl(fd_, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
        ::close(fd_);
        fd_ = -1;
        throw EInputError(result_ + " is being written by another process" +
                          (known ? " (" + std::to_string(holder.l_pid) + ")" : std::string()) + ": its journal " +
                          fileName_ + " is locked.");
    }
    try {
        found_ = WholeLines(fd_, fileName_);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    // The first line is the header, so one newline means no rows and two mean one row.
    holdsRows_ = std::count(found_.begin(), found_.end(), '\n') > 1;
    if (holdsRows_ && !resume) {
        ::close(fd_);
        fd_ = -1;
        throw EInputError(fileName_ + " holds the finished rows of earlier work that did not end: add --resume to do "
                          "only what is still missing, or remove it to start again.");
    }
}

TJournal::~TJournal()
{
    if (fd_ < 0)
        return;
    // A journal with rows outlives the object, which is what a later resume reads.
    if (!holdsRows_)
        ::unlink(fileName_.c_str());
    ::close(fd_);
}

void TJournal::Rewrite(const std::string& text)
{
    const std::lock_guard guard(mutex_);
    // The file is not opened for appending, so the position must go back to 0 along with the
    // length, or the text would start after a gap of zero bytes.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        throw ECsvError(fileName_ + ": " + std::strerror(errno));
    WriteAll(fd_, text, fileName_);
    holdsRows_ = std::count(text.begin(), text.end(), '\n') > 1;
}

void TJournal::Append(const std::string& line)
{
    const std::lock_guard guard(mutex_);
    // Set before writing, so that even a row written in part keeps the destructor from deleting
    // the file.
    holdsRows_ = true;
    WriteAll(fd_, line, fileName_);
}

void TJournal::Remove()
{
    // The name goes before the descriptor is closed, so the lock is held until then; fd_ = -1
    // tells the destructor that nothing is left to do.
    const std::lock_guard guard(mutex_);
    ::unlink(fileName_.c_str());
    ::close(fd_);
    fd_ = -1;
}

TResultsJournal::TResultsJournal(std::string resultsFile, std::vector<std::string> metricNames, bool resume)
    : resultsFile_(std::move(resultsFile)), metricNames_(std::move(metricNames)), journal_(resultsFile_, resume)
{
    // Names must agree in order too, since values are matched to metrics by position. A later
    // source replaces a row of the same run, so the journal wins over the results file.
    const auto take = [this](const TResults& results, const std::string& source) {
        if (results.MetricNames != metricNames_)
            throw EInputError("--resume: " + source + " holds other metrics than this batch computes.");
        for (const TRunResult& row : results.Runs)
            finished_[row.Run] = row;
    };
    try {
        std::error_code ignored;
        if (resume && std::filesystem::exists(resultsFile_, ignored))
            take(ReadResults(resultsFile_), resultsFile_);
        if (resume && !journal_.Found().empty())
            take(ParseResults(journal_.Found(), journal_.FileName()), journal_.FileName());
        // The rows kept so far go first, so that a batch ended again loses none of them.
        std::string text = ResultsHeaderLine(metricNames_);
        for (const auto& [run, row] : finished_)
            text += ResultLine(row);
        journal_.Rewrite(text);
    } catch (const ECsvError& e) {
        throw EInputError(e.Message());
    }
}

std::vector<std::optional<TRunResult>> TResultsJournal::Merged(const std::vector<long>& order,
                                                               const std::vector<std::optional<TRunResult>>& results) const
{
    // Points into results, which outlives the call. A run finished now takes precedence over its
    // earlier row.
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
    // If work ends between these two steps, both files exist, and a resume joins them by run
    // number without doubling rows.
    ReplaceFile(resultsFile_, ResultsText(metricNames_, rows));
    journal_.Remove();
}
