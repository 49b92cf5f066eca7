// The parameter, driver and output files: their formats and every read and write of them.
// Text files are 8-bit text with CR LF after every line. Failures are EInOutError exceptions
// with short messages ("File not found", "File access denied", "Disk full",
// "Invalid numeric input", ...); no file stays open after one.
#pragma once

#include "engine/core/stypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Shows an error message that the user acknowledges with a single OK button. The windows show a
// message box, the command-line runner prints it. Must be set wherever a function asks for it.
using TMessageSink = std::function<void(const std::string& message)>;

// A file failure that names its file as well, for callers that show the name beside the message
// (the command-line runner). The message is the short one the windows show.
class EFileError : public EInOutError {
public:
    EFileError(std::string fileName, std::string message)
        : EInOutError(std::move(message)), fileName_(std::move(fileName))
    {
    }
    const std::string& FileName() const noexcept { return fileName_; }

private:
    std::string fileName_;
};

// True when both names lead to one file (the same path spelt otherwise, a symbolic or a hard
// link); false when either does not exist.
bool SameFile(const std::string& first, const std::string& second);

// Reads a file, or bytes in memory, forward through a large buffer. A line ends at a carriage
// return, one line feed after it being skipped, or at a lone line feed. Its failures name the file.
class TTextReader {
public:
    // Bytes read from a file at a time: large enough that a driver file takes few reads, small
    // enough to be reused from the heap.
    static constexpr std::size_t BufferSize = 1 << 16;

    TTextReader() = default;
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;
    ~TTextReader();

    void Open(const std::string& fileName);
    // Reads the file's bytes from `begin` up to `end` only, as if they were all of it.
    void Open(const std::string& fileName, uint64_t begin, uint64_t end);
    // Reads bytes as if they were a file's contents, where they lie: they must outlive the reading.
    void OpenBytes(std::string_view bytes);
    void Close() noexcept;
    bool IsOpen() const { return fd_ >= 0 || inMemory_; }
    void Rewind();
    // The file's name as opened; empty for bytes.
    const std::string& Name() const { return name_; }

    // The next byte (0..255), or -1 at the end of the file.
    int Peek()
    {
        if (pos_ < end_) [[likely]]
            return static_cast<unsigned char>(data_[pos_]);
        return Fill() ? static_cast<unsigned char>(data_[pos_]) : -1;
    }
    void Next() { ++pos_; }

    std::string ReadLine();
    void SkipLine();
    // Skips spaces and control characters; true when nothing else is left.
    bool AtEndOfData();
    // The next number by the file number rule of ReadFileNumber.
    double ReadNumber();

private:
    bool Fill();

    int fd_ = -1;
    // The part of the file read, and where in it the next read starts.
    uint64_t begin_ = 0;
    uint64_t partEnd_ = 0;
    uint64_t filePos_ = 0;
    bool inMemory_ = false;
    std::string name_;
    // Never zero-filled: read() or the bytes given fill what is used.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    const char* data_ = nullptr;  // the bytes read: the buffer's, or those given to OpenBytes
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Writes a file through a large buffer. A file created with replaceWhenComplete is written beside
// its target under a temporary name and takes the target's place only when Close succeeds; until
// then, and after any failure, the old file stays as it was. Otherwise the file is written in
// place and keeps every whole line written before a failure: a write cut short (a full disk) is
// cut back to the last line end, so that no torn line is left. Failures name the file.
class TTextWriter {
public:
    TTextWriter() = default;
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;
    // Never raises: a file still open is discarded if it replaces another, else flushed as far
    // as possible.
    ~TTextWriter();

    void Create(const std::string& fileName, bool replaceWhenComplete);
    void Write(std::string_view text);
    // Lets append(std::string&) add text at the buffer's end, straight where it is written from.
    // Text it added before it raised is taken back.
    template <class Append>
    void WriteWith(Append&& append)
    {
        if (fd_ < 0)
            throw EInOutError("File not open");
        const std::size_t size = buffer_.size();
        try {
            append(buffer_);
        } catch (...) {
            buffer_.resize(size);
            throw;
        }
        if (buffer_.size() >= BufferSize)
            Flush();
    }
    // Writes what is buffered and closes; the file is closed even when this raises.
    void Close();
    // Closes without raising; see the destructor.
    void Abandon() noexcept;
    bool IsOpen() const { return fd_ >= 0; }

private:
    static constexpr std::size_t BufferSize = 1 << 16;

    void Flush();
    // Writes the buffer from `done` on; false, with errno set, when the file takes no more.
    bool WriteBuffer(std::size_t& done) noexcept;
    // Notes the buffer's first `done` bytes as written: they may hold the last line end.
    void Written(std::size_t done) noexcept;
    void CutToLastLineEnd() noexcept;
    [[noreturn]] void FailWith(int error);

    int fd_ = -1;
    bool replace_ = false;
    std::string name_;
    std::string target_;
    std::string temporary_;
    std::string buffer_;
    // Bytes in the file so far, and where its last whole line ends.
    std::uint64_t size_ = 0;
    std::uint64_t lastLineEnd_ = 0;
};

// Replaces fileName with the given lines, each ended by CR LF, only once all of them are written.
void SaveTextLines(const std::string& fileName, const std::vector<std::string>& lines);

// ---- Parameter file ----

// The lines of a parameter file, without their line ends: the header, one line per state, then one
// per parameter.
std::vector<std::string> ParamFileLines(const TModelDef& modelDef, int32_t paramCount, const paramtable& params,
                                        int32_t stateCount, const statearray& states);

// Writes the header, one line per state, then one per parameter; clears tables.ParamsChanged.
// An existing file is replaced only once the new one is complete.
void WriteParamFile(TModelTables& tables, const std::string& fileName, int32_t paramCount,
                    const paramtable& params, int32_t stateCount, const statearray& states);

// Reads the Value fields of states 1..stateCount, then params 1..paramCount. Returns false, with
// no value changed, when the header does not name this model and version: the incompatibility is
// then shown through showError. Clears tables.ParamsChanged first, whatever happens later.
// A file that ends before its last value raises an error that tells how many values were found
// and names the symbol of the first missing one; like a value that is not a number, it leaves the
// values read before it changed and the others as they were.
bool ReadParamFile(TModelTables& tables, const std::string& fileName, int32_t paramCount,
                   paramtable& params, int32_t stateCount, statearray& states,
                   const TMessageSink& showError);
// The same, reading bytes in memory as the file's contents.
bool ReadParamBytes(TModelTables& tables, std::string_view bytes, int32_t paramCount, paramtable& params,
                    int32_t stateCount, statearray& states, const TMessageSink& showError);

// ---- Driver file ----

// The one open driver file of a run, an editor or a new-file write. Closes itself when destroyed;
// a file being written is then discarded and an old file of that name stays as it was.
// A driver file's records read once, for the many runs of a study to share: a run reading them gets
// what reading the bytes would give it, a refused record's failure at the same place included.
struct TDriverRecords {
    int32_t DriverCount = 0;
    std::vector<double> Values;            // per record: the time, then the drivers
    std::optional<EFileError> Failure;     // raised by the read after the last record; none: the data ended
    std::size_t RecordCount() const { return Values.size() / static_cast<std::size_t>(DriverCount + 1); }
};

class TDriverFile {
public:
    bool IsOpen() const { return reader_.IsOpen() || writer_.IsOpen() || records_; }
    // After the first DriversAtTime on a file opened for reading: whether it held any record.
    bool HeldARecord() const { return heldARecord_; }

private:
    friend void OpenDriverFile(TDriverFile&, const TModelDef&, const std::string&, int32_t,
                               const drivertable&, bool, const TMessageSink&);
    friend void OpenDriverBytes(TDriverFile&, std::string_view);
    friend void OpenDriverRecords(TDriverFile&, const TDriverRecords&);
    friend TDriverRecords ReadDriverFileRecords(const std::string&, int32_t);
    friend bool ReadDriverRecord(TDriverFile&, double&, int32_t, drivertable&);
    friend bool WriteDriverRecord(TDriverFile&, double, int32_t, const drivertable&);
    friend void CloseDriverFile(TDriverFile&);
    friend void DriversAtTime(TDriverFile&, TModelTables&, drivertable&, double);

    TTextReader reader_;
    TTextWriter writer_;
    const TDriverRecords* records_ = nullptr;  // read instead of reader_ when set
    std::size_t nextRecord_ = 0;
    // The buffers still wait for the file's first record. Only opening sets this: a buffered
    // record at time 0 is a record like any other.
    bool buffersEmpty_ = false;
    bool heldARecord_ = false;
};

// For writing: creates the file with its two header lines (modelDef.TimeUnit and the drivers'
// names and units); it replaces an existing file at CloseDriverFile. For reading: opens the file
// past its header; a missing file is reported through showError and left closed, so that the next
// read raises "File not open". Any file open before is closed first.
void OpenDriverFile(TDriverFile& file, const TModelDef& modelDef, const std::string& fileName,
                    int32_t driverCount, const drivertable& drivers, bool forWriting,
                    const TMessageSink& showError);

// For reading bytes in memory as a driver file's contents, past their two header lines; the bytes
// must outlive the reading.
void OpenDriverBytes(TDriverFile& file, std::string_view bytes);

// Reads the records of bytes as a driver file's contents, each of driverCount drivers, up to the end
// of the data or the first record refused.
TDriverRecords ReadDriverRecords(std::string_view bytes, int32_t driverCount);

// The same for the records of a driver file: a failure names the file, as reading it in a run does.
TDriverRecords ReadDriverFileRecords(const std::string& fileName, int32_t driverCount);

// For reading records read before; they must outlive the reading.
void OpenDriverRecords(TDriverFile& file, const TDriverRecords& records);

// Reads the next record's time and driver values. False at the end of the data (the end of the
// file or an all-zero record), leaving time and record unchanged.
bool ReadDriverRecord(TDriverFile& file, double& time, int32_t driverCount, drivertable& record);

// One record line as written, line end included.
std::string DriverRecordLine(double time, int32_t driverCount, const drivertable& record);

// Appends one record line.
bool WriteDriverRecord(TDriverFile& file, double time, int32_t driverCount, const drivertable& record);

// Closes the file; one being written takes its target's place now. Raises if that fails.
void CloseDriverFile(TDriverFile& file);

// Fills drivers with the values that hold at time x, reading the file forward through the buffers
// PrevDriverRecord / NextDriverRecord of tables, each record changed by tables.DriverChanges. The first call after OpenDriverFile loads the
// buffers with the file's first record, which then holds for every earlier time.
void DriversAtTime(TDriverFile& file, TModelTables& tables, drivertable& drivers, double x);

// ---- Output file ----

// The one open output file of a run or of the output display. Closes itself when destroyed,
// keeping every whole record written.
class TOutputFile {
public:
    bool IsOpen() const { return reader_.IsOpen() || writer_.IsOpen(); }

private:
    friend void OpenOutputFile(TOutputFile&, const TModelTables&, const std::string&, int32_t,
                               const statearray&, int32_t, const processtable&, bool);
    friend void OpenOutputBytes(TOutputFile&, std::string_view);
    friend void OpenOutputPart(TOutputFile&, const std::string&, uint64_t, uint64_t);
    friend bool WriteOutputRecord(TOutputFile&, const TModelTables&, int32_t, const statearray&,
                                  int32_t, const processtable&, double);
    friend bool ReadOutputValues(TOutputFile&, std::span<double>);
    friend void CloseOutputFile(TOutputFile&);

    TTextReader reader_;
    TTextWriter writer_;
};

// For writing: creates the file (or empties it) and writes the header lines (OutputHeaderLines)
// of the time, tables.Drivers, the given states and processes. For reading: opens the file past
// its header. Any file open before is closed first.
void OpenOutputFile(TOutputFile& file, const TModelTables& tables, const std::string& fileName,
                    int32_t stateCount, const statearray& states, int32_t processCount,
                    const processtable& processes, bool forWriting);

// For reading bytes in memory as an output file's contents, past their two header lines; the bytes
// must outlive the reading.
void OpenOutputBytes(TOutputFile& file, std::string_view bytes);

// For reading the bytes from `begin` up to `end` of an output file as if they were all of it, so
// that parts of one file can be read at the same time: past the header where begin is 0,
// otherwise from begin on, which must start a line.
void OpenOutputPart(TOutputFile& file, const std::string& fileName, uint64_t begin, uint64_t end);

// One record line as written, line end included.
std::string OutputRecordLine(const TModelTables& tables, int32_t stateCount, const statearray& states,
                             int32_t processCount, const processtable& processes, double time);

// Appends the time, the values of tables.Drivers, then of the given states and processes.
bool WriteOutputRecord(TOutputFile& file, const TModelTables& tables, int32_t stateCount,
                       const statearray& states, int32_t processCount, const processtable& processes,
                       double time);

// Reads one record's numbers, as many as record holds, in column order (OutputColumnCount of the
// model). False when nothing but blanks is left in the file; a file that ends inside a record (a
// run cut short) is refused with a message that tells how many numbers the record holds. A failed
// read may leave some of record's numbers changed.
bool ReadOutputValues(TOutputFile& file, std::span<double> record);

// Reads one record into time and the Value fields of the tables, as ReadOutputValues reads it.
// False, with nothing changed, when nothing but blanks is left in the file; a failed read changes
// nothing either.
bool ReadOutputRecord(TOutputFile& file, const TModelDef& modelDef, double& time, drivertable& drivers,
                      int32_t stateCount, statearray& states, int32_t processCount,
                      processtable& processes);

// Writes what is still buffered and closes; raises if that fails (the file is closed anyway).
void CloseOutputFile(TOutputFile& file);

// Why fileName is not output of the model in tables (its header lines differ from the model's, or
// its first record does not read), or nothing when it is.
std::optional<std::string> OutputFileProblem(const TModelTables& tables, const std::string& fileName);
