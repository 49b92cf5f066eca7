/*
 * Reads and writes a model's parameter, driver and output files as text. TTextReader serves
 * characters and numbers from a file, a byte range of one, or bytes in memory; TTextWriter gathers
 * text in a buffer and either writes straight into the named file or replaces it on Close. The
 * three formats are built on these two. A run opens a driver source, then calls DriversAtTime,
 * which pulls records forward through the Prev and Next records kept in the model tables. System
 * errors become EFileError; a writer that is destroyed without Close abandons its work.
 */
#include "engine/files/fileio.h"

#include "engine/core/driverchanges.h"
#include "engine/core/fpmath.h"
#include "engine/core/numtext.h"
#include "engine/core/runstate.h"
#include "engine/files/outputrecord.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written files end their lines with both characters; the reader takes either one alone as well.
constexpr std::string_view LineEnd = "\r\n";
// Shared by writing and reading: ReadParamValue skips this many characters to reach the number, so
// changing it makes existing parameter files unreadable.
constexpr int NameWidth = 20;

enum class Access { Reading, Writing };

// ENOENT depends on the direction: opening for writing creates a missing file, so there the error
// can only mean that the folder is missing.
std::string IOErrorText(int error, Access access)
{
    switch (error) {
    case ENOENT:
        return access == Access::Reading ? "File not found" : "Path not found";
    case ENOTDIR:
        return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case ENAMETOOLONG:
        return "Invalid filename";
    default:
        return std::strerror(error);
    }
}

[[noreturn]] void RaiseIOError(int error, Access access, const std::string& fileName)
{
    throw EFileError(fileName, IOErrorText(error, access));
}

// openTheOtherWay says whether the opposite side of the same file object is open, which tells a
// file used in the wrong direction from one that is not open at all.
[[noreturn]] void RaiseNotOpen(bool openTheOtherWay, Access wanted)
{
    if (!openTheOtherWay)
        throw EInOutError("File not open");
    throw EInOutError(wanted == Access::Reading ? "File not open for input" : "File not open for output");
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// Where the first blank or control character lies among eight bytes in memory order, 8 where none
// does: a number's characters are taken eight at a time.
unsigned FirstBlankOrControl(uint64_t eight)
{
    // The first character in memory must be the lowest byte of the integer, because the trailing
    // zero bits are counted to find it.
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t Ones = 0x0101010101010101;
    constexpr uint64_t Highs = 0x8080808080808080;
    // Only a byte below '!' borrows and sets its top bit where it had none; a borrow marks only
    // bytes after the first one that does.
    const uint64_t marked = (eight - Ones * '!') & ~eight & Highs;
    // Each marked byte has bit 7 set, so the count is 8 * index + 7 and the division gives the
    // index. For "12.5 7\r\n" the blank is byte 4: 39 trailing zeros, 39 / 8 = 4.
    return marked == 0 ? 8 : static_cast<unsigned>(std::countr_zero(marked)) / 8;
}

std::string RandomLetters(int count)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    // Both bounds are inclusive, so 25 is 'z' and the terminating zero at index 26 is not picked.
    std::uniform_int_distribution<int> pick(0, 25);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Letters[pick(device)];
    return text;
}

// A symbolic link is kept: its target file is the one replaced.
std::string ResolvedTarget(const std::string& fileName)
{
    std::error_code error;
    if (std::filesystem::is_symlink(fileName, error)) {
        const std::filesystem::path real = std::filesystem::canonical(fileName, error);
        if (!error)
            return real.string();
    }
    return fileName;
}

// The start of the target's name tells whose a leftover temporary file was; it is cut short
// (at a character's first byte) so that the temporary name fits whatever the target's name is.
std::string TemporaryName(const std::filesystem::path& target)
{
    constexpr std::size_t KeptLength = 32;
    std::string kept = target.filename().string();
    if (kept.size() > KeptLength) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. With a two-byte character at
        // bytes 31 and 32, kept[32] is such a byte, so the cut moves back to 31 and the whole
        // character is dropped.
        std::size_t cut = KeptLength;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    return "." + kept + "." + RandomLetters(8) + "~";
}

// Returns an open descriptor and leaves its name in temporary, or returns -1 with errno set. The
// file is made in the target's own folder so that the later rename stays within one file system.
int CreateBeside(const std::string& target, std::string& temporary)
{
    const std::filesystem::path path(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = (path.parent_path() / TemporaryName(path)).string();
        // O_EXCL makes an existing name fail with EEXIST instead of opening another writer's file;
        // only that error is worth a new random name.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A rename is lasting only once the folder that holds the name is on the disk as well. Folders
// that cannot be synchronised (EINVAL) have nothing to lose.
int SyncFolderOf(const std::string& fileName)
{
    std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    // A bare file name has no parent path; its folder is the current one.
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The error is taken before close, which may change errno.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Runs read on in; a file failure closes the file and names it.
template <class Read>
auto Reading(TTextReader& in, Read&& read)
{
    try {
        return read();
    } catch (const EInOutError& e) {
        // The new exception carries the same message with the file's name added, so the parsing
        // code below can throw a plain EInOutError without knowing which file it reads.
        const std::string name = in.Name();
        in.Close();
        throw EFileError(name, e.Message());
    }
}

}  // namespace

// ---- TTextReader ----

TTextReader::~TTextReader() { Close(); }

// Closes whatever was open before, so a reader can be used for one file after another. If opening
// fails the reader stays closed.
void TTextReader::Open(const std::string& fileName)
{
    Close();
    name_ = fileName;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseIOError(errno, Access::Reading, name_);
    struct stat status {};
    // Opening a directory for reading succeeds on Linux, so it has to be refused here. If fstat
    // itself fails, status is still all zero, S_ISDIR is false and errno gives the reason.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        RaiseIOError(error, Access::Reading, name_);
    }
    fd_ = fd;
    begin_ = filePos_ = 0;
    // No upper limit: the whole file is read. The overload with a range lowers it afterwards.
    partEnd_ = UINT64_MAX;
    // The buffer outlives Close, so it is allocated once for a reader however many files it opens.
    if (capacity_ != BufferSize) {
        buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
        capacity_ = BufferSize;
    }
    // Needed on each opening, since OpenBytes may have pointed data_ at the caller's memory.
    data_ = buffer_.get();
    pos_ = end_ = 0;
}

// Reads only the bytes from begin up to, but not including, end. Rewind does the actual seek to
// begin.
void TTextReader::Open(const std::string& fileName, uint64_t begin, uint64_t end)
{
    Open(fileName);
    begin_ = filePos_ = begin;
    partEnd_ = end;
    Rewind();
}

// The bytes are not copied: the caller must keep them alive and unchanged until the reader is
// closed or opened on something else. There is no file name, so name_ is emptied.
void TTextReader::OpenBytes(std::string_view bytes)
{
    Close();
    name_.clear();
    data_ = bytes.data();
    inMemory_ = true;
    pos_ = 0;
    end_ = bytes.size();
}

// name_ is left as it is, because Rewind and Fill close first and then name the file in the error
// they raise. Closing twice does no harm.
void TTextReader::Close() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    inMemory_ = false;
    pos_ = end_ = 0;
}

// Returns to the start of what was opened, which for a part of a file is begin_ and not the start
// of the file.
void TTextReader::Rewind()
{
    if (inMemory_) {
        pos_ = 0;
        return;
    }
    // What the buffer holds belongs to the old position, so after the seek it is thrown away and
    // the next read fills it anew.
    if (::lseek(fd_, static_cast<off_t>(begin_), SEEK_SET) < 0) {
        const int error = errno;
        Close();
        RaiseIOError(error, Access::Reading, name_);
    }
    filePos_ = begin_;
    pos_ = end_ = 0;
}

// Overwrites the buffer, so it may be called only when everything in it has been consumed. Returns
// false at the end of the file or part, and also for bytes in memory, which have no descriptor and
// are in view from the start.
bool TTextReader::Fill()
{
    if (fd_ < 0 || filePos_ >= partEnd_)
        return false;
    // Never asks for bytes beyond the part: with 50 bytes left before partEnd_, at most 50 are
    // read however large the buffer is.
    const auto wanted = static_cast<std::size_t>(std::min<uint64_t>(capacity_, partEnd_ - filePos_));
    ssize_t count;
    do
        count = ::read(fd_, buffer_.get(), wanted);
    while (count < 0 && errno == EINTR);
    if (count < 0) {
        const int error = errno;
        Close();
        RaiseIOError(error, Access::Reading, name_);
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(count);
    filePos_ += end_;
    return count > 0;
}

// Returns the line without its line end, which SkipLine then consumes. An empty result can mean a
// blank line or the end of the data.
std::string TTextReader::ReadLine()
{
    std::string line;
    for (int c = Peek(); c >= 0 && !IsLineEnd(c); c = Peek()) {
        line += static_cast<char>(c);
        Next();
    }
    SkipLine();
    return line;
}

void TTextReader::SkipLine()
{
    int c = Peek();
    while (c >= 0 && !IsLineEnd(c)) {
        Next();
        c = Peek();
    }
    if (c < 0)
        return;
    Next();
    // "\r\n" counts as one line end. Peek refills when needed, so a pair split between two buffers
    // is still taken together.
    if (c == '\r' && Peek() == '\n')
        Next();
}

// Moves past blanks and line ends as it looks, so after false the reader stands on the first
// character of the next item.
bool TTextReader::AtEndOfData()
{
    while (IsBlankOrControl(Peek()))
        Next();
    return Peek() < 0;
}

// Leading blanks, control characters and line ends are skipped, so a number may stand on a later
// line than the previous one. The reader is left just behind the number.
double TTextReader::ReadNumber()
{
    do {
        while (pos_ < end_ && IsBlankOrControl(static_cast<unsigned char>(data_[pos_])))
            ++pos_;
    } while (pos_ == end_ && Fill());
    // A number that lies whole in the buffer is converted where it lies; one cut by the buffer's
    // end is collected across the refill.
    const char* const start = data_ + pos_;
    const std::size_t available = end_ - pos_;
    const std::size_t longest = std::min<std::size_t>(available, MaxFileNumberLength);
    std::size_t length = 0;
    for (;;) {
        // Near the limit the characters are checked singly, so that the eight-byte copy never
        // reads past the buffer. With 13 characters available and no blank among them, one step
        // takes 8 and the other 5 are checked one by one.
        if (length + 8 > longest) {
            while (length < longest && !IsBlankOrControl(static_cast<unsigned char>(start[length])))
                ++length;
            break;
        }
        uint64_t eight = 0;
        // A copy rather than a cast, because the number may start at any address.
        std::memcpy(&eight, start + length, sizeof eight);
        const unsigned found = FirstBlankOrControl(eight);
        length += found;
        if (found < 8)
            break;
    }
    // The number touches the end of the buffer, so more of it may follow in the file. pos_ has not
    // moved yet, so ReadFileNumber starts at the number's first character. An exhausted reader
    // also comes here, with both at 0.
    if (length == available)
        return ReadFileNumber(*this);
    pos_ += length;
    return ParseFileNumber(std::string_view(start, length));
}

// ---- TTextWriter ----

TTextWriter::~TTextWriter() { Abandon(); }

// With replaceWhenComplete the text goes to a temporary file and the old file stays untouched
// until Close; without it the named file is emptied at once and grows as the buffer is written.
// Work still open from an earlier Create is abandoned first.
void TTextWriter::Create(const std::string& fileName, bool replaceWhenComplete)
{
    Abandon();
    replace_ = replaceWhenComplete;
    name_ = fileName;
    int fd;
    if (replaceWhenComplete) {
        // The rename must hit the real file; errors still name the file as the caller gave it,
        // from name_.
        target_ = ResolvedTarget(fileName);
        // Replacing by rename would get past a read-only file or land beside a directory.
        struct stat status {};
        if (::stat(target_.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode))
                RaiseIOError(EISDIR, Access::Writing, name_);
            if (::access(target_.c_str(), W_OK) != 0)
                RaiseIOError(errno, Access::Writing, name_);
        }
        fd = CreateBeside(target_, temporary_);
        // The rename puts a new file in the old one's place, so the old permissions are copied to
        // it. For a new target the defaults stay. After a failed create stat is not called, which
        // keeps errno for the check below.
        if (fd >= 0 && ::stat(target_.c_str(), &status) == 0)
            ::fchmod(fd, status.st_mode & 07777);
    } else {
        target_ = fileName;
        fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        RaiseIOError(errno, Access::Writing, name_);
    fd_ = fd;
    // size_ counts the bytes handed to the system, lastLineEnd_ the bytes up to and including the
    // last '\n' among them.
    size_ = lastLineEnd_ = 0;
    buffer_.clear();
    buffer_.reserve(BufferSize);
}

void TTextWriter::Write(std::string_view text)
{
    WriteWith([text](std::string& buffer) { buffer += text; });
}

// Writes the buffer from done on, continuing after partial writes. On failure it returns false
// with errno set and done telling how much went out. The buffer is not cleared here; that is left
// to the caller.
bool TTextWriter::WriteBuffer(std::size_t& done) noexcept
{
    while (done < buffer_.size()) {
        const ssize_t count = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A write that takes nothing sets no errno, so one is supplied; it is reported as a
            // full disk.
            if (count == 0)
                errno = ENOSPC;
            // The part that did go out is counted on failure too, since CutToLastLineEnd relies on
            // exact positions.
            Written(done);
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    Written(done);
    return true;
}

// With size_ at 100 and the 7 bytes "abc\r\nde" written, '\n' is at index 4, so lastLineEnd_
// becomes 105 and size_ 107. A later cut would then remove the 2 bytes of the unfinished line.
void TTextWriter::Written(std::size_t done) noexcept
{
    const std::size_t lineEnd = std::string_view(buffer_.data(), done).rfind('\n');
    if (lineEnd != std::string_view::npos)
        lastLineEnd_ = size_ + lineEnd + 1;
    size_ += done;
}

// A file that never received a whole line is cut to nothing, as lastLineEnd_ starts at 0.
void TTextWriter::CutToLastLineEnd() noexcept
{
    // A device such as /dev/full cannot be cut, and needs no cutting either.
    if (size_ != lastLineEnd_)
        static_cast<void>(::ftruncate(fd_, static_cast<off_t>(lastLineEnd_)));
}

void TTextWriter::Flush()
{
    std::size_t done = 0;
    if (!WriteBuffer(done))
        FailWith(errno);
    buffer_.clear();
}

// Does not return. The buffer is emptied first, or Abandon would try to write the same bytes
// again; the error comes in as a value because the calls made by Abandon may change errno.
void TTextWriter::FailWith(int error)
{
    buffer_.clear();
    Abandon();
    RaiseIOError(error, Access::Writing, name_);
}

// Only this call completes a replacement, in a fixed order: write the rest, synchronise the data,
// close, rename, synchronise the folder. A failure before the rename removes the temporary file
// and leaves the old file as it was. On a closed writer it does nothing.
void TTextWriter::Close()
{
    if (fd_ < 0)
        return;
    Flush();
    // The data must be on the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (replace_ && ::fsync(fd_) != 0)
        FailWith(errno);
    // Marked closed before the call, so that after a failed close the destructor does not close
    // the same descriptor number again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        if (replace_)
            ::unlink(temporary_.c_str());
        RaiseIOError(error, Access::Writing, name_);
    }
    if (!replace_)
        return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        RaiseIOError(error, Access::Writing, name_);
    }
    // The new contents are already in place here; the error tells only that the rename may not
    // survive a crash.
    if (const int error = SyncFolderOf(target_))
        RaiseIOError(error, Access::Writing, name_);
}

// Ends the work without raising, so the destructor can call it. A replacement is dropped with its
// temporary file; a file written directly keeps its complete lines, after one last attempt to
// write what the buffer holds.
void TTextWriter::Abandon() noexcept
{
    if (fd_ < 0)
        return;
    if (replace_) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    } else {
        std::size_t done = 0;
        WriteBuffer(done);
        CutToLastLineEnd();
        ::close(fd_);
    }
    fd_ = -1;
    buffer_.clear();
}

// Compares device and inode, so two paths or links to one file count as the same. False when
// either cannot be examined, for example because it does not exist.
bool SameFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// If a write fails, the exception leaves the old file in place, since only Close replaces it.
void SaveTextLines(const std::string& fileName, const std::vector<std::string>& lines)
{
    TTextWriter writer;
    writer.Create(fileName, true);
    for (const std::string& line : lines) {
        writer.Write(line);
        writer.Write(LineEnd);
    }
    writer.Close();
}

// ---- Parameter file ----

namespace {

// The blank after the value separates it from the units, so that ReadNumber stops at the right
// place.
std::string ParamLine(const std::string& name, double value, const std::string& units)
{
    return PadCutLeft(name, NameWidth) + FormatParamValue(value) + " " + PadCutLeft(units, NameWidth);
}

// Makes names comparable whatever their spacing and case: "My Model" becomes "MYMODEL". Only the
// letters a to z are changed; other bytes pass through.
std::string WithoutSpacesUpper(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == ' ')
            continue;
        result += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return result;
}

// The version named by a header line that names this model: from column 22 to the first space.
std::string HeaderVersion(const std::string& header)
{
    // Counted from 0: the 20 characters of the name field and one blank come before it. As reading
    // stops at the first space, a version text can match only if it holds none itself.
    constexpr std::size_t VersionColumn = NameWidth + 1;
    if (header.size() <= VersionColumn)
        return {};
    const std::size_t space = header.find(' ', VersionColumn);
    return header.substr(VersionColumn, space == std::string::npos ? std::string::npos : space - VersionColumn);
}

// A value line: a name field of up to 20 characters, the number, and whatever follows it. False,
// with value unchanged, when the file ends before the number.
bool ReadParamValue(TTextReader& in, double& value)
{
    // Stops at a line end, so a short line does not make the skipping run on into the next one.
    for (int skipped = 0; skipped < NameWidth && in.Peek() >= 0 && !IsLineEnd(in.Peek()); ++skipped)
        in.Next();
    if (in.AtEndOfData())
        return false;
    value = in.ReadNumber();
    in.SkipLine();
    return true;
}

// Returns false, with a message, for another model or version, before any value is changed. Once
// reading has begun, a failure leaves the values read so far in the tables.
bool ReadParams(TTextReader& in, const TModelDef& modelDef, int32_t paramCount, paramtable& params,
                int32_t stateCount, statearray& states, const TMessageSink& showError)
{
    const std::string header = in.ReadLine();
    // Stays in force when the first line does not name this model. That line is then read again as
    // a value line, and the file is accepted only if the model's own VersionText is "Unknown".
    std::string version = "Unknown";
    if (WithoutSpacesUpper(std::string_view(header).substr(0, NameWidth + 1)) ==
        WithoutSpacesUpper(modelDef.ModelName))
        version = HeaderVersion(header);
    else
        in.Rewind();
    if (version != modelDef.VersionText) {
        in.Close();
        showError("The parameter file selected is not compatible with this model. No parameters read.");
        return false;
    }
    int32_t found = 0;
    // With 2 states and 3 parameters and a file of four values, the message says 4 of 5 and names
    // the symbol of the third parameter.
    const auto read = [&](double& value, const std::string& symbol) {
        if (!ReadParamValue(in, value))
            throw EInOutError("The parameter file ends early: " + std::to_string(found) + " of " +
                              std::to_string(stateCount + paramCount) + " values found, the first missing is " +
                              symbol + ".");
        ++found;
    };
    // States come before parameters, and both tables count from 1. Values are matched by position
    // alone, as the names in the file are not checked, so the order must stay that of
    // ParamFileLines.
    for (int32_t i = 1; i <= stateCount; ++i)
        read(states[i].Value, states[i].Symbol);
    for (int32_t i = 1; i <= paramCount; ++i)
        read(params[i].Value, params[i].Symbol);
    return true;
}

// Failures close the file and name it.
bool ReadParamsFrom(TTextReader& in, const TModelDef& modelDef, int32_t paramCount, paramtable& params,
                    int32_t stateCount, statearray& states, const TMessageSink& showError)
{
    return Reading(in, [&] { return ReadParams(in, modelDef, paramCount, params, stateCount, states, showError); });
}

}  // namespace

std::vector<std::string> ParamFileLines(const TModelDef& modelDef, int32_t paramCount, const paramtable& params,
                                        int32_t stateCount, const statearray& states)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(1 + stateCount + paramCount));
    lines.push_back(PadCutLeft(modelDef.ModelName, NameWidth) + " " + PadCutLeft(modelDef.VersionText, NameWidth));
    for (int32_t i = 1; i <= stateCount; ++i)
        lines.push_back(ParamLine(states[i].Name, states[i].Value, states[i].Units));
    for (int32_t i = 1; i <= paramCount; ++i)
        lines.push_back(ParamLine(params[i].Name, params[i].Value, params[i].Units));
    return lines;
}

// A failed save throws, so ParamFileSynced is reached only when the file has been replaced.
void WriteParamFile(TModelTables& tables, const std::string& fileName, int32_t paramCount,
                    const paramtable& params, int32_t stateCount, const statearray& states)
{
    SaveTextLines(fileName, ParamFileLines(tables.ModelDef, paramCount, params, stateCount, states));
    ParamFileSynced(tables);
}

// ParamFileSynced runs before the file is opened, so it has taken place even when the file turns
// out to be missing or refused.
bool ReadParamFile(TModelTables& tables, const std::string& fileName, int32_t paramCount,
                   paramtable& params, int32_t stateCount, statearray& states,
                   const TMessageSink& showError)
{
    ParamFileSynced(tables);
    TTextReader in;
    in.Open(fileName);
    return ReadParamsFrom(in, tables.ModelDef, paramCount, params, stateCount, states, showError);
}

// The bytes are needed only during the call; the reader that views them ends with it.
bool ReadParamBytes(TModelTables& tables, std::string_view bytes, int32_t paramCount, paramtable& params,
                    int32_t stateCount, statearray& states, const TMessageSink& showError)
{
    ParamFileSynced(tables);
    TTextReader in;
    in.OpenBytes(bytes);
    return ReadParamsFrom(in, tables.ModelDef, paramCount, params, stateCount, states, showError);
}

// ---- Driver file ----

namespace {

void AppendDriverField(std::string& line, std::string_view text)
{
    line += PadCutLeft(text, NameWidth);
    line += ' ';
}

void AppendDriverValue(std::string& line, double value)
{
    line += FormatExp20Left(value);
    line += ' ';
}

}  // namespace

// Writing puts down two header lines, names and then units, and reading skips two. The new file
// appears under its name only with CloseDriverFile.
void OpenDriverFile(TDriverFile& file, const TModelDef& modelDef, const std::string& fileName,
                    int32_t driverCount, const drivertable& drivers, bool forWriting,
                    const TMessageSink& showError)
{
    file.records_ = nullptr;
    file.reader_.Close();
    file.writer_.Abandon();
    if (forWriting) {
        std::string header;
        AppendDriverField(header, "Time");
        for (int32_t i = 1; i <= driverCount; ++i)
            AppendDriverField(header, drivers[i].Name);
        header += LineEnd;
        AppendDriverField(header, modelDef.TimeUnit);
        for (int32_t i = 1; i <= driverCount; ++i)
            AppendDriverField(header, drivers[i].Units);
        header += LineEnd;
        file.writer_.Create(fileName, true);
        file.writer_.Write(header);
        return;
    }
    // Makes the next DriversAtTime load its first record instead of using what the tables hold
    // from an earlier run.
    file.buffersEmpty_ = true;
    file.heldARecord_ = false;
    struct stat status {};
    // A missing file is shown to the user and not raised, and the driver file stays closed, so a
    // later read raises "File not open". Other failures are raised by Open.
    if (::stat(fileName.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        showError("Cannot read driver file. File does not exist.");
        return;
    }
    file.reader_.Open(fileName);
    file.reader_.SkipLine();
    file.reader_.SkipLine();
}

// The driver file reads directly from the caller's bytes, which must outlive the reading.
void OpenDriverBytes(TDriverFile& file, std::string_view bytes)
{
    file.records_ = nullptr;
    file.writer_.Abandon();
    file.buffersEmpty_ = true;
    file.heldARecord_ = false;
    file.reader_.OpenBytes(bytes);
    file.reader_.SkipLine();
    file.reader_.SkipLine();
}

namespace {

// Every record of a driver file opened for reading, up to the end of its data or the first refused.
TDriverRecords RecordsOfOpenFile(TDriverFile& file, int32_t driverCount)
{
    TDriverRecords records;
    records.DriverCount = driverCount;
    drivertable record;
    double time = 0;
    // A refused record ends the list but is kept in Failure, not raised, so that a run using the
    // records meets the error at the same point as one reading the file.
    try {
        while (ReadDriverRecord(file, time, driverCount, record)) {
            records.Values.push_back(time);
            for (int32_t i = 1; i <= driverCount; ++i)
                records.Values.push_back(record[i].Value);
        }
    } catch (const EFileError& failure) {
        records.Failure = failure;
    }
    return records;
}

}  // namespace

TDriverRecords ReadDriverRecords(std::string_view bytes, int32_t driverCount)
{
    TDriverFile file;
    OpenDriverBytes(file, bytes);
    return RecordsOfOpenFile(file, driverCount);
}

// Unlike OpenDriverFile, a missing file raises here; only failures within the records are stored.
TDriverRecords ReadDriverFileRecords(const std::string& fileName, int32_t driverCount)
{
    TDriverFile file;
    file.buffersEmpty_ = true;
    file.reader_.Open(fileName);
    file.reader_.SkipLine();
    file.reader_.SkipLine();
    TDriverRecords records = RecordsOfOpenFile(file, driverCount);
    CloseDriverFile(file);
    return records;
}

// Only a pointer is kept, so the records must outlive their use by the driver file. Several driver
// files can read the same records, since the position is kept in each file.
void OpenDriverRecords(TDriverFile& file, const TDriverRecords& records)
{
    file.reader_.Close();
    file.writer_.Abandon();
    file.buffersEmpty_ = true;
    file.heldARecord_ = false;
    file.records_ = &records;
    file.nextRecord_ = 0;
}

// Takes the next record from the stored records if there are any, else from the reader. Returns
// false at the end of the data, leaving time and record unchanged.
bool ReadDriverRecord(TDriverFile& file, double& time, int32_t driverCount, drivertable& record)
{
    if (const TDriverRecords* records = file.records_) {
        assert(driverCount == records->DriverCount);
        if (file.nextRecord_ == records->RecordCount()) {
            if (!records->Failure)
                return false;
            // Closed, as a refused record leaves the file.
            file.records_ = nullptr;
            throw *records->Failure;
        }
        // Each record takes driverCount + 1 values, its time first. With 3 drivers, record 2
        // (counted from 0) starts at 2 * 4 = 8: its time is at 8 and its drivers at 9 to 11.
        const double* values = &records->Values[file.nextRecord_++ * static_cast<std::size_t>(driverCount + 1)];
        time = values[0];
        for (int32_t i = 1; i <= driverCount; ++i)
            record[i].Value = values[i];
        return true;
    }
    TTextReader& in = file.reader_;
    if (!in.IsOpen())
        RaiseNotOpen(file.writer_.IsOpen(), Access::Reading);
    assert(driverCount <= MaxDrivers);
    return Reading(in, [&] {
        if (in.AtEndOfData())
            return false;
        const double readTime = in.ReadNumber();
        // Read aside, so that a failure within a record or an end mark changes nothing of the
        // caller's.
        double values[MaxDrivers];
        bool allZero = readTime == 0.0;
        for (int32_t i = 0; i < driverCount; ++i) {
            values[i] = in.ReadNumber();
            allZero = allZero && values[i] == 0.0;
        }
        in.SkipLine();
        // A record of zeros only, time included, marks the end of the data; time 0 with one driver
        // that is not zero is an ordinary record. What follows the mark is consumed, so that
        // further calls also return false.
        if (allZero) {
            while (in.Peek() >= 0)
                in.SkipLine();
            return false;
        }
        time = readTime;
        for (int32_t i = 0; i < driverCount; ++i)
            record[i + 1].Value = values[i];
        return true;
    });
}

std::string DriverRecordLine(double time, int32_t driverCount, const drivertable& record)
{
    std::string line;
    AppendDriverValue(line, time);
    for (int32_t i = 1; i <= driverCount; ++i)
        AppendDriverValue(line, record[i].Value);
    line += LineEnd;
    return line;
}

// The result is true whenever it returns; failures are raised.
bool WriteDriverRecord(TDriverFile& file, double time, int32_t driverCount, const drivertable& record)
{
    if (!file.writer_.IsOpen())
        RaiseNotOpen(file.reader_.IsOpen(), Access::Writing);
    file.writer_.Write(DriverRecordLine(time, driverCount, record));
    return true;
}

// For a file being written this is the step that puts it in place; a driver file destroyed without
// it leaves the old file unchanged.
void CloseDriverFile(TDriverFile& file)
{
    file.records_ = nullptr;
    file.reader_.Close();
    file.writer_.Close();
}

namespace {

// Only the values move between the driver tables: their names and units are the model's, alike in all.
void CopyDriverValues(const drivertable& from, drivertable& to, int32_t count)
{
    for (int32_t i = 1; i <= count; ++i)
        to[i].Value = from[i].Value;
}

}  // namespace

namespace {

// The next record into the reader's buffer, changed as the run's driver changes say.
bool ReadRunDriverRecord(TDriverFile& file, TModelTables& tables)
{
    if (!ReadDriverRecord(file, tables.NextDriverTime, tables.ModelDef.DriverCount, tables.NextDriverRecord))
        return false;
    if (const TDriverChanges* changes = tables.DriverChanges.get()) {
        // Parameters count from 1, so index 0 stands for no start day parameter and gives day 0.
        const double startDay = changes->StartDayParam != 0 ? tables.Params[changes->StartDayParam].Value : 0;
        ChangeDriverRecord(*changes, startDay, tables.NextDriverTime, tables.NextDriverRecord);
    }
    return true;
}

}  // namespace

// Sets drivers to their values at time x. Records are only read forwards, so successive calls need
// x not to decrease. The sign of a record's time is a switch: its size is the time, and a negative
// one asks for interpolation towards that record.
void DriversAtTime(TDriverFile& file, TModelTables& tables, drivertable& drivers, double x)
{
    const int32_t count = tables.ModelDef.DriverCount;
    if (file.buffersEmpty_) {
        file.heldARecord_ = ReadRunDriverRecord(file, tables);
        file.buffersEmpty_ = false;
        // The first record also serves as the previous one, so that its values hold for any x
        // before it.
        tables.PrevDriverTime = tables.NextDriverTime;
        CopyDriverValues(tables.NextDriverRecord, tables.PrevDriverRecord, count);
        CopyDriverValues(tables.NextDriverRecord, drivers, count);
    }
    // Passes every record whose time has been reached, so several are consumed when x jumps over
    // them, and Next ends up as the first one after x.
    while (std::fabs(tables.NextDriverTime) <= x) {
        tables.PrevDriverTime = tables.NextDriverTime;
        CopyDriverValues(tables.NextDriverRecord, drivers, count);
        CopyDriverValues(tables.NextDriverRecord, tables.PrevDriverRecord, count);
        if (!ReadRunDriverRecord(file, tables)) {
            // From now on the last record's values hold.
            tables.NextDriverTime = (Real(2) * tables.StopTime).value();
            break;
        }
    }
    // Without interpolation the values of the last record passed hold until the next one is
    // reached.
    if (tables.NextDriverTime >= 0)
        return;
    const Real prevTime = std::fabs(tables.PrevDriverTime);
    const Real nextTime = std::fabs(tables.NextDriverTime);
    // Avoids a division by zero, as when x lies before the first record and both records are the
    // same; drivers keeps that record's values.
    if (nextTime == prevTime)
        return;
    // With 4 at time 10, a next record of 8 at time -14 and x = 11, f is (11 - 10) / (14 - 10) =
    // 0.25 and the driver becomes 4 + 4 * 0.25 = 5.
    const Real f = (Real(x) - prevTime) / (nextTime - prevTime);
    for (int32_t i = 1; i <= count; ++i) {
        const Real prev = tables.PrevDriverRecord[i].Value;
        const Real next = tables.NextDriverRecord[i].Value;
        drivers[i].Value = (prev + (next - prev) * f).value();
    }
}

// ---- Output file ----

namespace {

void SkipOutputHeader(TTextReader& in)
{
    for (int line = 0; line < OutputHeaderLineCount; ++line)
        in.SkipLine();
}

}  // namespace

// For reading, the header is skipped without a check; OutputFileProblem is what compares it with
// the model.
void OpenOutputFile(TOutputFile& file, const TModelTables& tables, const std::string& fileName,
                    int32_t stateCount, const statearray& states, int32_t processCount,
                    const processtable& processes, bool forWriting)
{
    file.reader_.Close();
    file.writer_.Abandon();
    if (!forWriting) {
        file.reader_.Open(fileName);
        SkipOutputHeader(file.reader_);
        return;
    }
    std::string header;
    for (const std::string& line : OutputHeaderLines(tables, stateCount, states, processCount, processes)) {
        header += line;
        header += LineEnd;
    }
    // Written directly, not by replacement, so a run that breaks off leaves its complete records
    // in the file.
    file.writer_.Create(fileName, false);
    file.writer_.Write(header);
}

// Both begin and end must lie on record boundaries: a number across end would be cut there. Only
// the part that starts at 0 contains the header.
void OpenOutputPart(TOutputFile& file, const std::string& fileName, uint64_t begin, uint64_t end)
{
    file.reader_.Close();
    file.writer_.Abandon();
    file.reader_.Open(fileName, begin, end);
    if (begin == 0)
        SkipOutputHeader(file.reader_);
}

void OpenOutputBytes(TOutputFile& file, std::string_view bytes)
{
    file.writer_.Abandon();
    file.reader_.OpenBytes(bytes);
    SkipOutputHeader(file.reader_);
}

std::string OutputRecordLine(const TModelTables& tables, int32_t stateCount, const statearray& states,
                             int32_t processCount, const processtable& processes, double time)
{
    std::string line;
    line.reserve(static_cast<std::size_t>(OutputColumnCount(tables.ModelDef.DriverCount, stateCount, processCount)) *
                     (OutputFieldWidth + 1) + LineEnd.size());
    AppendOutputFields(line, tables, stateCount, states, processCount, processes, time);
    line += LineEnd;
    return line;
}

// Appends straight into the writer's buffer, giving the same text as OutputRecordLine without a
// string for each record.
bool WriteOutputRecord(TOutputFile& file, const TModelTables& tables, int32_t stateCount,
                       const statearray& states, int32_t processCount, const processtable& processes,
                       double time)
{
    if (!file.writer_.IsOpen())
        RaiseNotOpen(file.reader_.IsOpen(), Access::Writing);
    file.writer_.WriteWith([&](std::string& buffer) {
        AppendOutputFields(buffer, tables, stateCount, states, processCount, processes, time);
        buffer += LineEnd;
    });
    return true;
}

// Fills the whole span or raises; false means that no further record begins. Numbers are taken
// across line ends, and what follows the last one on its line is ignored. A record that breaks off
// may have overwritten part of the span.
bool ReadOutputValues(TOutputFile& file, std::span<double> record)
{
    TTextReader& in = file.reader_;
    if (!in.IsOpen())
        RaiseNotOpen(file.writer_.IsOpen(), Access::Reading);
    return Reading(in, [&] {
        if (in.AtEndOfData())
            return false;
        for (std::size_t k = 0; k < record.size(); ++k) {
            // Tells a file that was cut short from a bad number: with 7 of 10 numbers present, the
            // message says 7 of 10.
            if (in.AtEndOfData())
                throw EInOutError("Incomplete last record: " + std::to_string(k) + " of " +
                                  std::to_string(record.size()) + " numbers");
            record[k] = in.ReadNumber();
        }
        in.SkipLine();
        return true;
    });
}

bool ReadOutputRecord(TOutputFile& file, const TModelDef& modelDef, double& time, drivertable& drivers,
                      int32_t stateCount, statearray& states, int32_t processCount,
                      processtable& processes)
{
    const int32_t driverCount = modelDef.DriverCount;
    // The fixed array below is sized for these maxima.
    assert(driverCount <= MaxDrivers && stateCount <= MaxStates && processCount <= MaxProcesses);
    // Read aside first, so that a failed read changes nothing.
    double values[MaxOutputColumns];
    const auto count = static_cast<std::size_t>(OutputColumnCount(driverCount, stateCount, processCount));
    if (!ReadOutputValues(file, std::span<double>(values, count)))
        return false;
    // The time comes first; the rest is dealt out in the order in which ForEachOutputEntry visits
    // the entries, which must be the order of the written columns.
    const double* value = values;
    time = *value++;
    ForEachOutputEntry(driverCount, drivers, stateCount, states, processCount, processes,
                       [&value](auto& entry) { entry.Value = *value++; });
    return true;
}

void CloseOutputFile(TOutputFile& file)
{
    file.reader_.Close();
    file.writer_.Close();
}

// Returns why the file cannot be used as this model's output, or no value if nothing was found.
// Only the header and the first record are examined.
std::optional<std::string> OutputFileProblem(const TModelTables& tables, const std::string& fileName)
{
    const TModelDef& def = tables.ModelDef;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::string("it cannot be read");
    for (const std::string& expected :
         OutputHeaderLines(tables, def.StateCount, tables.States, def.ProcessCount, tables.Processes)) {
        std::string line;
        std::getline(in, line);
        // getline stops at '\n' and leaves the '\r' of the written line end, which the expected
        // lines do not have.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!in || line != expected)
            return std::string("its header is not this model's");
    }
    try {
        TOutputFile file;
        OpenOutputFile(file, tables, fileName, def.StateCount, tables.States, def.ProcessCount, tables.Processes,
                       false);
        std::vector<double> record(static_cast<std::size_t>(OutputColumnCount(def)));
        // The result is ignored on purpose of the check: a header without records is accepted,
        // while an incomplete or unreadable first record raises and its message becomes the
        // answer.
        ReadOutputValues(file, record);
        CloseOutputFile(file);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}
