/*
 * Exercises the readers and writers of parameter, driver and output files, mostly by comparing
 * whole files byte for byte or by reading small texts written on the spot. SmallModel supplies
 * tables small enough to write expected files by hand, and Water supplies the built-in model for
 * full-size layouts. File failures are expected as exceptions, while messages for the user go to a
 * sink that Messages records. Many tests also compare directory entries and open descriptors
 * before and after, so a temporary file or handle left behind is noticed. The last tests feed
 * damaged files to the readers and compare the different ways of reading the same bytes.
 */
#include "engine/files/fileio.h"

#include "engine/core/numtext.h"
#include "engine/run/startup.h"
#include "engine/core/stypes.h"
#include "support/filesizelimit.h"
#include "support/filetext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// This text reaches the message sink and the read returns false; it is not thrown.
const std::string Incompatible =
    "The parameter file selected is not compatible with this model. No parameters read.";
const std::string NoDriverFile = "Cannot read driver file. File does not exist.";


// Counts the process's descriptors as Linux lists them. The iterator's own descriptor may be in
// the count, but it is there in every call, so two counts can be compared though neither is exact.
std::size_t OpenFileCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Runs action and expects it to fail with the file error `message`.
template <class Action>
void ExpectFileError(Action&& action, const std::string& message, const std::string& what = {})
{
    // Only EInOutError and the classes derived from it are caught. Another exception type passes
    // through and fails the test by itself.
    try {
        action();
        ADD_FAILURE() << what << ": no error, expected " << message;
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), message) << what;
    }
}

// Records every message the user would see.
struct Messages {
    std::vector<std::string> shown;
    // The sink keeps a pointer to this object, so the Messages must outlive every use of the sink
    // and must not be moved meanwhile.
    TMessageSink Sink()
    {
        return [this](const std::string& message) { shown.push_back(message); };
    }
};

// Two drivers, two states, one process with two parameters.
TModelTables SmallModel()
{
    TModelTables t;
    // The counts must agree with the entries filled below: 2 drivers, 2 states, 3 processes and 2
    // parameters. The first two processes are the rates of change of the two states, and the third
    // is the one process with parameters.
    t.ModelDef = {"Water", "1.0.0", "days", 2, 2, 3, 2};
    t.Drivers[1] = {"MinTemp", 0, "C", "Tn"};
    t.Drivers[2] = {"Precipitation", 0, "mm day-1", "Ppt"};
    t.States[1] = {"Snow Pack", 0, "mm H2O eq.", "SP", false};
    t.States[2] = {"Soil Water", 150, "mm", "SW", false};
    t.Processes[1] = {"dSnow Packdt", 0, "mm H2O eq.t-1", "dSPdt", 0, false};
    t.Processes[2] = {"dSoil Waterdt", 0, "mmt-1", "dSWdt", 0, false};
    t.Processes[3] = {"A very long process name", 0, "g m-2 day-1", "P", 2, false};
    t.Params[1] = {"Nradcoef", 0.25, "mm m2 MJ-1 = kg MJ-1", "mQ"};
    t.Params[2] = {"beta", -100, "g C resp g-1 C metabolized", "beta"};
    // The stop time matters to the driver tests: when the data run out, the reader sets the next
    // driver time to twice this value, here 4.
    t.StopTime = 2;
    // The two buffers get the driver names as well as the values, so tables filled from a buffer
    // still carry names. A test below checks that they do.
    t.PrevDriverRecord = t.Drivers;
    t.NextDriverRecord = t.Drivers;
    return t;
}

// The built-in model has 5 drivers and 13 states, so its files show layouts that SmallModel is too
// small for.
TModelTables Water()
{
    TModelTables t;
    StartUp(t, "modelshell");
    return t;
}

// A line holds the name in 20 columns, one column for a minus sign or a blank, the value with 15
// digits and a four-digit exponent, a blank, and the unit in 20 columns. Longer units are cut: "g
// C resp g-1 C metabolized" ends at "metab".
const std::string SmallParamFile =
    "Water                1.0.0               \r\n"
    "Snow Pack            0.00000000000000E+0000 mm H2O eq.          \r\n"
    "Soil Water           1.50000000000000E+0002 mm                  \r\n"
    "Nradcoef             2.50000000000000E-0001 mm m2 MJ-1 = kg MJ-1\r\n"
    "beta                -1.00000000000000E+0002 g C resp g-1 C metab\r\n";

// Passes the model's own counts and tables, so a test only chooses the file and looks at the
// result, the tables and the messages.
bool ReadSmallParams(TModelTables& t, const std::string& fileName, Messages& messages)
{
    return ReadParamFile(t, fileName, t.ModelDef.ParamCount, t.Params, t.ModelDef.StateCount, t.States,
                         messages.Sink());
}

// The value 7 does not occur in SmallParamFile, so after a read a 7 means that the value was not
// touched.
void SetSentinels(TModelTables& t)
{
    t.States[1].Value = t.States[2].Value = 7;
    t.Params[1].Value = t.Params[2].Value = 7;
}

// ---- Parameter file ----

TEST(ParamFile, WritesEveryByte)
{
    TempDir dir;
    TModelTables t = SmallModel();
    // Raised first, so that the last expectation proves a successful save clears it.
    t.ParamsChanged = true;
    WriteParamFile(t, dir.File("a.par"), 2, t.Params, 2, t.States);
    EXPECT_EQ(FileText(dir.File("a.par")), SmallParamFile);
    EXPECT_FALSE(t.ParamsChanged);
}

TEST(ParamFile, BuiltInModelLines)
{
    TempDir dir;
    TModelTables t = Water();
    t.States[2].Value = 150;
    t.Params[1].Value = 0.25;
    WriteParamFile(t, dir.File("w.par"), t.ModelDef.ParamCount, t.Params, t.ModelDef.StateCount, t.States);
    const std::string bytes = FileText(dir.File("w.par"));
    std::vector<std::string> lines;
    // Splits at CR LF pairs. A line that ends in any other way stops the test here instead of
    // shifting the line numbers used below.
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    // One header, 13 states and 67 parameters make 81 lines. The first parameter therefore stands
    // at index 14, right after the header at 0 and the states at 1 to 13.
    ASSERT_EQ(lines.size(), 81u);
    EXPECT_EQ(lines[0], "Water                1.0.0               ");
    EXPECT_EQ(lines[1], "Snow Pack            0.00000000000000E+0000 mm H2O eq.          ");
    EXPECT_EQ(lines[2], "Soil Water           1.50000000000000E+0002 mm                  ");
    EXPECT_EQ(lines[14], "Nradcoef             2.50000000000000E-0001 mm m2 MJ-1 = kg MJ-1");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "beta                 0.00000000000000E+0000 g C resp g-1 C metab"),
              lines.end());
}

TEST(ParamFile, ValuesRoundTripTo15Digits)
{
    TempDir dir;
    // The values include a repeating fraction, more digits than are written, and magnitudes close
    // to both ends of the range of double.
    const double values[] = {100, -0.25, 0, 1.0 / 3, -2.0 / 3e-300, 6.02214076e23, 123456789012345678.0,
                             4.9e-324, 1.5e308, -1e-5};
    for (const double value : values) {
        TModelTables t = SmallModel();
        t.States[1].Value = value;
        // The negated value goes through a parameter, so both signs of each number are written and
        // read, and both tables are used.
        t.Params[2].Value = -value;
        WriteParamFile(t, dir.File("r.par"), 2, t.Params, 2, t.States);
        SetSentinels(t);
        Messages messages;
        ASSERT_TRUE(ReadSmallParams(t, dir.File("r.par"), messages));
        // Fifteen digits do not always restore the same double, 1/3 being one example, so the
        // texts at 15 digits are compared and not the values. The neighbouring 150 and 0.25 are
        // exact in that form and can be compared directly.
        EXPECT_EQ(FormatScientific(t.States[1].Value, 15, 3), FormatScientific(value, 15, 3));
        EXPECT_EQ(FormatScientific(t.Params[2].Value, 15, 3), FormatScientific(-value, 15, 3));
        EXPECT_EQ(t.States[2].Value, 150);
        EXPECT_EQ(t.Params[1].Value, 0.25);
    }
}

// The same file without its header line. It must stay below SmallParamFile, because constants at
// this level are initialised in the order they are written.
const std::string SmallBody = SmallParamFile.substr(SmallParamFile.find("\r\n") + 2);

TEST(ParamFile, HeaderTest)
{
    const struct {
        std::string header;
        bool accepted;
    } cases[] = {
        {"Water                1.0.0               ", true},
        {"WATER                1.0.0", true},
        {"Wa ter               1.0.0", true},
        {"  water              1.0.0 written by hand on Monday", true},
        {"Water                1.0", false},
        {"Water                1.0.0.1", false},
        {"Water                 1.0.0", false},
        {"Water 1.0.0", false},
        {"Water               ", false},
        {"Waterfall            1.0.0", false},
        {"Snow Pack            0.00000000000000E+0000 mm H2O eq.", false},
        {"", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileText(dir.File("h.par"), c.header + "\r\n" + SmallBody);
        TModelTables t = SmallModel();
        SetSentinels(t);
        t.ParamsChanged = true;
        Messages messages;
        EXPECT_EQ(ReadSmallParams(t, dir.File("h.par"), messages), c.accepted) << c.header;
        // The flag is dropped whether or not the header is accepted.
        EXPECT_FALSE(t.ParamsChanged);
        if (c.accepted) {
            EXPECT_TRUE(messages.shown.empty()) << c.header;
            EXPECT_EQ(t.States[2].Value, 150) << c.header;
            EXPECT_EQ(t.Params[2].Value, -100) << c.header;
        } else {
            // A refused header gives exactly one message, and the sentinels show that no value was
            // read after it.
            EXPECT_EQ(messages.shown, std::vector<std::string>{Incompatible}) << c.header;
            EXPECT_EQ(t.States[1].Value, 7) << c.header;
            EXPECT_EQ(t.Params[2].Value, 7) << c.header;
        }
    }
}

TEST(ParamFile, ModelVersionUnknownReadsAFileWithoutHeaderFromItsFirstLine)
{
    TempDir dir;
    WriteFileText(dir.File("u.par"), SmallBody);
    TModelTables t = SmallModel();
    // With this version text the header is not checked, and the first line already holds the first
    // state. The file written above therefore has no header at all.
    t.ModelDef.VersionText = "Unknown";
    SetSentinels(t);
    Messages messages;
    EXPECT_TRUE(ReadSmallParams(t, dir.File("u.par"), messages));
    EXPECT_EQ(t.States[2].Value, 150);
    EXPECT_EQ(t.Params[2].Value, -100);
}

TEST(ParamFile, LayoutVariants)
{
    // This header stops right after the version, without the padding that the writer adds.
    const std::string header = "Water                1.0.0\r\n";
    // Only the position counts: the first 20 characters of a line are the name, whatever they are,
    // and the value follows. In the second case a tab fills one of those 20 places like any other
    // character.
    const struct {
        const char* what;
        std::string body;
        double values[4];  // states 1, 2, params 1, 2
    } cases[] = {
        {"extra lines are ignored", SmallBody + "extra               9.0 x\r\nmore\r\n", {0, 150, 0.25, -100}},
        {"names and units play no part",
         "a                   1 b\r\n\t                   2\r\nc                   3\r\nd                   4 e f\r\n",
         {1, 2, 3, 4}},
        {"any decimal form and trailing text", "x                   -1.5e1 u\r\ny                    +.5 x\r\n"
                                                "z                   7. whatever follows\r\nw                   1E+2",
         {-15, 0.5, 7, 100}},
        {"line feeds alone end lines too", "a                   1\nb                   2\nc                   3\n"
                                             "d                   4\n",
         {1, 2, 3, 4}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileText(dir.File("v.par"), header + c.body);
        // Starting from 7 shows that the values expected below were really read, even where the
        // file repeats a value of the small model.
        TModelTables t = SmallModel();
        SetSentinels(t);
        Messages messages;
        EXPECT_TRUE(ReadSmallParams(t, dir.File("v.par"), messages)) << c.what;
        EXPECT_EQ(t.States[1].Value, c.values[0]) << c.what;
        EXPECT_EQ(t.States[2].Value, c.values[1]) << c.what;
        EXPECT_EQ(t.Params[1].Value, c.values[2]) << c.what;
        EXPECT_EQ(t.Params[2].Value, c.values[3]) << c.what;
    }
}

// A value that is not a number, or a file that ends early, keeps the values read before it.
TEST(ParamFile, ReadFailuresKeepEarlierValuesAndCloseTheFile)
{
    const std::string header = "Water                1.0.0\r\n";
    // The rest of this message counts the values found and gives the first missing one by its
    // symbol, not its name: with both states read out of four values, it is mQ.
    const std::string endsEarly = "The parameter file ends early: ";
    // In the first case the name takes 20 characters, "Snow Pack Of The Yea", so the value would
    // have to start at the "r" and is no number. A short last line such as "c 3" is taken as name
    // only, and its value counts as missing.
    const struct {
        const char* what;
        std::string body;
        double values[4];  // states 1, 2, params 1, 2 afterwards; 7 is the old value
        std::string message;
    } cases[] = {
        {"a name longer than 20 characters", "Snow Pack Of The Year 0.0E+0000 mm\r\n", {7, 7, 7, 7},
         "Invalid numeric input"},
        {"a bad number on line 3", "Snow Pack            1\r\nSoil Water           1.5.0\r\n", {1, 7, 7, 7},
         "Invalid numeric input"},
        {"a blank line inside", "Snow Pack            1\r\n\r\nSoil Water           2\r\n", {1, 7, 7, 7},
         "Invalid numeric input"},
        {"lines missing", "Snow Pack            5\r\nSoil Water           6\r\n", {5, 6, 7, 7},
         endsEarly + "2 of 4 values found, the first missing is mQ."},
        {"an end inside a line", "Snow Pack            5\r\nSoil Water", {5, 7, 7, 7},
         endsEarly + "1 of 4 values found, the first missing is SW."},
        {"a short last line is all name", "a                   1 b\r\n\t                   2\r\nc 3\r\n",
         {1, 2, 7, 7}, endsEarly + "2 of 4 values found, the first missing is mQ."},
        {"the header alone", "", {7, 7, 7, 7}, endsEarly + "0 of 4 values found, the first missing is SP."},
        {"the last value missing", SmallBody.substr(0, SmallBody.rfind("beta")), {0, 150, 0.25, 7},
         endsEarly + "3 of 4 values found, the first missing is beta."},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileText(dir.File("n.par"), header + c.body);
        TModelTables t = SmallModel();
        SetSentinels(t);
        Messages messages;
        // Counted before each read, so a reader that threw without closing its file would show at
        // once and in its own case.
        const std::size_t openBefore = OpenFileCount();
        ExpectFileError([&] { ReadSmallParams(t, dir.File("n.par"), messages); }, c.message, c.what);
        EXPECT_EQ(OpenFileCount(), openBefore) << c.what;
        EXPECT_TRUE(messages.shown.empty()) << c.what;
        // In the order in which the file holds them, states before parameters, to match the
        // expected values.
        const double got[] = {t.States[1].Value, t.States[2].Value, t.Params[1].Value, t.Params[2].Value};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], c.values[k]) << c.what << " value " << k;
    }
}

TEST(ParamFile, MissingFile)
{
    TempDir dir;
    TModelTables t = SmallModel();
    // Set so that the test can show it is cleared even though the file cannot be opened.
    t.ParamsChanged = true;
    Messages messages;
    // A missing parameter file is thrown as an error and not shown as a message, unlike a missing
    // driver file.
    ExpectFileError([&] { ReadSmallParams(t, dir.File("none.par"), messages); }, "File not found");
    EXPECT_FALSE(t.ParamsChanged);
    EXPECT_TRUE(messages.shown.empty());
}

// A save that fails must leave the old file whole, leave nothing else behind and keep ParamsChanged.
void ExpectFailedSave(const TempDir& dir, const std::string& fileName, const std::string& message)
{
    TModelTables t = SmallModel();
    t.ParamsChanged = true;
    // Entries and descriptors are taken before the attempt. Equal lists afterwards mean that no
    // temporary file was left, and equal counts that no handle was.
    const std::vector<std::string> before = dir.Entries();
    const std::size_t openBefore = OpenFileCount();
    ExpectFileError([&] { WriteParamFile(t, fileName, 2, t.Params, 2, t.States); }, message, fileName);
    // The flag must survive, since the values in memory are still saved nowhere.
    EXPECT_TRUE(t.ParamsChanged);
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_EQ(OpenFileCount(), openBefore);
}

TEST(ParamFile, SaveIntoAMissingFolder)
{
    TempDir dir;
    ExpectFailedSave(dir, dir.File("no such folder/a.par"), "Path not found");
}

TEST(ParamFile, SaveOverAFolder)
{
    TempDir dir;
    // A folder already stands under the name of the file to be saved. The save must fail and the
    // folder must still be there.
    fs::create_directory(dir.File("a.par"));
    ExpectFailedSave(dir, dir.File("a.par"), "File access denied");
    EXPECT_TRUE(fs::is_directory(dir.File("a.par")));
}

TEST(ParamFile, SaveThatRunsOutOfRoomKeepsTheOldFile)
{
    TempDir dir;
    const std::string old = "the old file\r\n";
    WriteFileText(dir.File("a.par"), old);
    {
        // The limit of 100 bytes is reached before the five lines are written. The block keeps it
        // to the save alone, so the check of the old file runs without it.
        const FileSizeLimit fullDisk(100);
        ExpectFailedSave(dir, dir.File("a.par"), "Disk full");
    }
    EXPECT_EQ(FileText(dir.File("a.par")), old);
}

TEST(ParamFile, SaveIntoAReadOnlyFolderOrOverAReadOnlyFile)
{
    // The superuser may write in spite of the permission bits, so the saves below would succeed
    // and the test would fail for no fault of the code.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir dir;
    const std::string old = "the old file\r\n";
    WriteFileText(dir.File("ro.par"), old);
    // On Linux a file can be replaced by renaming another over it with rights to the folder alone.
    // A save that works by replacement therefore has to look at the old file's own permissions to
    // refuse here.
    fs::permissions(dir.File("ro.par"), fs::perms::owner_read);
    ExpectFailedSave(dir, dir.File("ro.par"), "File access denied");
    EXPECT_EQ(FileText(dir.File("ro.par")), old);

    fs::create_directory(dir.File("locked"));
    WriteFileText(dir.File("locked/a.par"), old);
    // Read and execute without write lets the file inside be opened and read, but no new file can
    // be created beside it. The old text can thus still be checked below.
    fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    ExpectFailedSave(dir, dir.File("locked/a.par"), "File access denied");
    EXPECT_EQ(FileText(dir.File("locked/a.par")), old);
}

TEST(ParamFile, SaveReplacesAnOldFileAndKeepsItsPermissionsAndLink)
{
    TempDir dir;
    WriteFileText(dir.File("real.par"), "old contents, longer than nothing at all\r\n");
    // Group read without any right for others differs from the usual permissions of a new file, so
    // keeping the old ones can be told from creating with defaults.
    fs::permissions(dir.File("real.par"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(dir.File("real.par"), dir.File("link.par"));
    TModelTables t = SmallModel();
    // Saving through the link must change the file it points to. Replacing the name itself would
    // turn the link into a plain file and leave real.par with its old text.
    WriteParamFile(t, dir.File("link.par"), 2, t.Params, 2, t.States);
    EXPECT_TRUE(fs::is_symlink(dir.File("link.par")));
    EXPECT_EQ(FileText(dir.File("real.par")), SmallParamFile);
    EXPECT_EQ(fs::status(dir.File("real.par")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the link and its target remain, so no temporary file is left in the folder.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"link.par", "real.par"}));
}

TEST(ParamFile, SaveOverAFileWithALongName)
{
    // The longest names leave no room for a temporary name built by adding to them.
    std::string accented;
    // Each accented letter takes two bytes in UTF-8, so this name has 250 bytes, or 254 with its
    // extension. A name shortened at an arbitrary byte could cut such a letter in half.
    for (int i = 0; i < 125; ++i)
        accented += "\xc3\xa9";
    const std::string names[] = {std::string(240, 'p') + ".par", std::string(241, 'p') + ".par",
                                 std::string(246, 'p') + ".par", std::string(251, 'p') + ".par", accented + ".par"};
    for (const std::string& name : names) {
        // A folder of its own for each name lets the last check expect a single entry.
        TempDir dir;
        WriteFileText(dir.File(name), "the old file\r\n");
        TModelTables t = SmallModel();
        t.ParamsChanged = true;
        EXPECT_NO_THROW(WriteParamFile(t, dir.File(name), 2, t.Params, 2, t.States)) << name.size();
        EXPECT_EQ(FileText(dir.File(name)), SmallParamFile) << name.size();
        EXPECT_FALSE(t.ParamsChanged) << name.size();
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{name}) << name.size();
    }
}

TEST(SaveTextLines, EndsEveryLineWithCrLf)
{
    TempDir dir;
    // The old text is there to show that the save replaces a file and does not append to it.
    WriteFileText(dir.File("d.drr"), "old");
    SaveTextLines(dir.File("d.drr"), {"Time  x", "", "1 2 "});
    EXPECT_EQ(FileText(dir.File("d.drr")), "Time  x\r\n\r\n1 2 \r\n");
    // An empty list gives an empty file, not a single line end.
    SaveTextLines(dir.File("d.drr"), {});
    EXPECT_EQ(FileText(dir.File("d.drr")), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"d.drr"});
}

// ---- Driver file ----

const std::string SmallDriverHeader =
    "Time                 MinTemp              Precipitation        \r\n"
    "days                 C                    mm day-1             \r\n";

TEST(DriverFile, WritesEveryByte)
{
    TempDir dir;
    TModelTables t = Water();
    const double values[] = {-2.5, 4, 0, 8.2, 350};
    // The tables start at 1 and the array at 0, hence the shift by one.
    for (int i = 1; i <= 5; ++i)
        t.Drivers[i].Value = values[i - 1];
    Messages messages;
    TDriverFile file;
    OpenDriverFile(file, t.ModelDef, dir.File("w.drr"), 5, t.Drivers, true, messages.Sink());
    // The record length follows the count passed in: 5 gives the time and five values, and the
    // second call with 1 gives the time and one value. A negative time is written as it stands.
    EXPECT_TRUE(WriteDriverRecord(file, 0, 5, t.Drivers));
    t.Drivers[1].Value = -1.5;
    EXPECT_TRUE(WriteDriverRecord(file, -1.5, 1, t.Drivers));
    CloseDriverFile(file);
    EXPECT_EQ(FileText(dir.File("w.drr")),
              "Time                 MinTemp              MaxTemp              Precipitation        "
              "Rad                  CO2                  \r\n"
              "days                 C                    C                    mm day-1             "
              "MJ m-2 day-1         ppmV                 \r\n"
              "0.000000000000E+000  -2.500000000000E+000 4.000000000000E+000  0.000000000000E+000  "
              "8.200000000000E+000  3.500000000000E+002  \r\n"
              "-1.500000000000E+000 -1.500000000000E+000 \r\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST(DriverFile, HeaderFieldsAreCutTo20Characters)
{
    TempDir dir;
    TModelTables t = SmallModel();
    // The unit and the name are longer than a field. "days since the first snow" keeps its first
    // 20 characters, and the separating blank still follows.
    t.ModelDef.TimeUnit = "days since the first snow";
    t.Drivers[1].Name = "Minimum air temperature";
    Messages messages;
    TDriverFile file;
    // Only one driver is passed, so the header has two fields although the model has two drivers.
    OpenDriverFile(file, t.ModelDef, dir.File("c.drr"), 1, t.Drivers, true, messages.Sink());
    CloseDriverFile(file);
    EXPECT_EQ(FileText(dir.File("c.drr")),
              "Time                 Minimum air temperat \r\n"
              "days since the first C                    \r\n");
}

TEST(DriverFile, ReplacesAnOldFileOnlyWhenClosed)
{
    TempDir dir;
    const std::string old = SmallDriverHeader + "0 1 2\r\n";
    WriteFileText(dir.File("d.drr"), old);
    TModelTables t = SmallModel();
    Messages messages;
    {
        // This writer goes out of scope without CloseDriverFile. What it wrote must then be
        // dropped, leaving the old file as it was and nothing beside it.
        TDriverFile file;
        OpenDriverFile(file, t.ModelDef, dir.File("d.drr"), 2, t.Drivers, true, messages.Sink());
        WriteDriverRecord(file, 5, 2, t.Drivers);
        // While the writer is still open the old text is in place, so an interrupted write cannot
        // damage it.
        EXPECT_EQ(FileText(dir.File("d.drr")), old);
    }
    EXPECT_EQ(FileText(dir.File("d.drr")), old);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"d.drr"});

    TDriverFile file;
    OpenDriverFile(file, t.ModelDef, dir.File("d.drr"), 2, t.Drivers, true, messages.Sink());
    WriteDriverRecord(file, 5, 2, t.Drivers);
    // Closing is the step that puts the new file in place of the old one.
    CloseDriverFile(file);
    EXPECT_EQ(FileText(dir.File("d.drr")),
              SmallDriverHeader + "5.000000000000E+000  0.000000000000E+000  0.000000000000E+000  \r\n");
}

// Opens text (after the header) for reading, with the reader emptied.
void OpenDrivers(TDriverFile& file, TModelTables& t, const TempDir& dir, const std::string& records)
{
    WriteFileText(dir.File("in.drr"), SmallDriverHeader + records);
    Messages messages;
    OpenDriverFile(file, t.ModelDef, dir.File("in.drr"), t.ModelDef.DriverCount, t.Drivers, false,
                   messages.Sink());
    // A failed ASSERT leaves only this helper, not the test that called it, which then runs on.
    ASSERT_TRUE(messages.shown.empty());
    // Both times at zero mark the reader's buffer as empty. Without this, a record buffered from
    // an earlier file could be taken for one of this file.
    t.PrevDriverTime = 0;
    t.NextDriverTime = 0;
}

TEST(DriverFile, ReadsRecordsWhateverTheirLayout)
{
    TempDir dir;
    TModelTables t = SmallModel();
    TDriverFile file;
    OpenDrivers(file, t, dir,
                "0.000000000000E+000  -2.500000000000E+000 4.000000000000E+000  \r\n"
                "0 -2.5 4\r\n"
                "\t-1.5e0\t\t+4.0 9 and a remark\r\n"
                "2 3\r\n4 5 6\r\n");
    // The last row comes from two lines: "2 3" lacks one number, which is taken from the next
    // line, and the rest of that line, "5 6", is skipped. Text after the needed numbers, as in "9
    // and a remark", is skipped the same way.
    const double expected[][3] = {{0, -2.5, 4}, {0, -2.5, 4}, {-1.5, 4, 9}, {2, 3, 4}};
    for (const auto& row : expected) {
        // A time of 99 occurs in no record, so it shows that the read really set the time.
        double time = 99;
        ASSERT_TRUE(ReadDriverRecord(file, time, 2, t.Drivers));
        EXPECT_EQ(time, row[0]);
        EXPECT_EQ(t.Drivers[1].Value, row[1]);
        EXPECT_EQ(t.Drivers[2].Value, row[2]);
        EXPECT_EQ(t.Drivers[1].Name, "MinTemp");
    }
    double time = 99;
    EXPECT_FALSE(ReadDriverRecord(file, time, 2, t.Drivers));
    // At the end of the data neither the time nor the drivers change: the 3 is still that of the
    // last record.
    EXPECT_EQ(time, 99);
    EXPECT_EQ(t.Drivers[1].Value, 3);
}

TEST(DriverFile, EndOfData)
{
    // A record whose time and values are all zero ends the data, in whatever form the zeros are
    // written, and hides the records after it. A blank line between records is passed over, and a
    // last record that lacks a number still counts.
    const struct {
        const char* what;
        std::string records;
        int count;  // records read before the end
    } cases[] = {
        {"no record", "", 0},
        {"a new file's all-zero record", "0.000000000000E+000  0.000000000000E+000  0.000000000000E+000  \r\n", 0},
        {"a trailing blank line", "1 2 3\r\n\r\n", 1},
        {"an all-zero record hides the rest", "1 2 3\r\n0 0 0\r\n2 3 4\r\n", 1},
        {"zero time and values in any form", "1 2 3\r\n-0 0.0 0E5\r\n2 3 4\r\n", 1},
        {"a blank line inside is skipped", "1 2 3\r\n\r\n2 3 4\r\n", 2},
        {"no line end after the last record", "1 2 3\r\n2 3 4", 2},
        {"a record cut short", "1 2 3\r\n2 3", 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        TModelTables t = SmallModel();
        TDriverFile file;
        OpenDrivers(file, t, dir, c.records);
        double time = 0;
        int count = 0;
        while (ReadDriverRecord(file, time, 2, t.Drivers))
            ++count;
        EXPECT_EQ(count, c.count) << c.what;
        // The end must be lasting. After "0 0 0" another read may not go on to the record "2 3 4"
        // behind it.
        EXPECT_FALSE(ReadDriverRecord(file, time, 2, t.Drivers)) << c.what;
    }
}

TEST(DriversAtTime, StepAndInterpolation)
{
    // A positive record time is a step: the values hold from that time on. A negative one is a
    // ramp that ends at its absolute value: with 10 at time 0 and 20 at -1, the value at 0.25 is
    // 10 + 0.25 * 10 = 12.5.
    const struct {
        const char* what;
        std::string records;
        // The times in a case rise, since the reader goes forward through the file. Of two records
        // at the same time the later one counts: time 1 gives 30, and 1.5 lies halfway between 30
        // and the 40 at time 2.
        std::vector<std::array<double, 3>> asked;  // x, expected driver 1, driver 2
    } cases[] = {
        {"steps", "0 10 100\r\n1 20 200\r\n2 30 300\r\n",
         {{0, 10, 100}, {0.5, 10, 100}, {1, 20, 200}, {1.999, 20, 200}, {2, 30, 300}}},
        {"interpolation towards a negative time", "0 10 100\r\n-1 20 -100\r\n",
         {{0.25, 12.5, 50}, {0.5, 15, 0}, {1, 20, -100}}},
        {"at the record's time", "0 10 100\r\n-1 20 -100\r\n", {{1, 20, -100}}},
        {"first record later than asked", "5 10 100\r\n6 20 200\r\n", {{0, 10, 100}, {4.9, 10, 100}}},
        {"after the last record, also beyond twice the stop time", "0 10 100\r\n1 20 200\r\n",
         {{1, 20, 200}, {3, 20, 200}, {4, 20, 200}, {100, 20, 200}, {1e9, 20, 200}}},
        {"after the last record, asked first far beyond it", "0 10 100\r\n-1 20 200\r\n", {{50, 20, 200}}},
        {"a trailing blank line", "0 10 100\r\n1 20 200\r\n\r\n", {{0.5, 10, 100}, {7, 20, 200}}},
        {"an all-zero record ends the data", "0 10 100\r\n1 20 200\r\n0 0 0\r\n2 30 300\r\n",
         {{2.5, 20, 200}}},
        {"unaligned and mixed columns", "0 -2.5 4\r\n 0.5e1   8.2\t350  \r\n", {{1, -2.5, 4}, {5, 8.2, 350}}},
        {"two records at the same time", "0 10 100\r\n-1 20 200\r\n-1 30 300\r\n-2 40 400\r\n",
         {{1, 30, 300}, {1.5, 35, 350}}},
        {"mixed steps and ramps", "0 0 1\r\n-2 4 1\r\n3 0 0\r\n-4 8 8\r\n",
         {{1, 2, 1}, {2, 4, 1}, {2.5, 4, 1}, {3, 0, 0}, {3.75, 6, 6}}},
        // A buffered record at time 0 is no empty buffer: times before it keep its values.
        {"times before a first record at 0", "0 10 100\r\n1 20 200\r\n2 30 300\r\n",
         {{-3, 10, 100}, {-2, 10, 100}, {-1, 10, 100}, {0, 10, 100}, {0.5, 10, 100}, {1, 20, 200}}},
        {"times before a first record at 0, a ramp after it", "0 10 100\r\n-2 20 300\r\n",
         {{-1.5, 10, 100}, {-0.5, 10, 100}, {0, 10, 100}, {1, 15, 200}}},
        {"times before a first record at -0", "-0 10 100\r\n1 20 200\r\n", {{-2, 10, 100}, {-1, 10, 100}, {1, 20, 200}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        TModelTables t = SmallModel();
        TDriverFile file;
        OpenDrivers(file, t, dir, c.records);
        for (const auto& [x, first, second] : c.asked) {
            // The end of the data is marked by a next time of twice the stop time, here 4. Times
            // at and beyond it are asked as well, since the last values must hold there too.
            DriversAtTime(file, t, t.Drivers, x);
            EXPECT_EQ(t.Drivers[1].Value, first) << c.what << " at " << x;
            EXPECT_EQ(t.Drivers[2].Value, second) << c.what << " at " << x;
            // Filling the values must not lose the descriptions that belong to them.
            EXPECT_EQ(t.Drivers[2].Name, "Precipitation") << c.what;
        }
    }
}

TEST(DriversAtTime, FileWithoutRecordsKeepsTheBufferedValues)
{
    TempDir dir;
    TModelTables t = SmallModel();
    // The next record gets values that the file does not contain, so the test can see where the
    // result comes from when there is no data.
    t.NextDriverRecord[1].Value = 3;
    t.NextDriverRecord[2].Value = 4;
    TDriverFile file;
    // The single all-zero record ends the data before a first record is read.
    OpenDrivers(file, t, dir, "0 0 0\r\n");
    DriversAtTime(file, t, t.Drivers, 0);
    EXPECT_EQ(t.Drivers[1].Value, 3);
    EXPECT_EQ(t.Drivers[2].Value, 4);
    DriversAtTime(file, t, t.Drivers, 1.5);
    EXPECT_EQ(t.Drivers[1].Value, 3);
    // The marker for the end of the data, 2 * 2 = 4, is set even when no record was found.
    EXPECT_EQ(t.NextDriverTime, 2 * t.StopTime);
}

TEST(DriverFile, MissingFileIsShownAndLeftClosed)
{
    TempDir dir;
    TModelTables t = SmallModel();
    Messages messages;
    TDriverFile file;
    // Opening a missing driver file for reading shows a message and returns. The caller has to ask
    // IsOpen, because a later read throws "File not open".
    OpenDriverFile(file, t.ModelDef, dir.File("none.drr"), 2, t.Drivers, false, messages.Sink());
    EXPECT_EQ(messages.shown, std::vector<std::string>{NoDriverFile});
    EXPECT_FALSE(file.IsOpen());
    ExpectFileError([&] { DriversAtTime(file, t, t.Drivers, 0); }, "File not open");
    // Closing a file that never opened must do no harm, so clean-up code needs no check.
    CloseDriverFile(file);
}

TEST(DriverFile, NotANumberKeepsTheBufferAndCloses)
{
    TempDir dir;
    TModelTables t = SmallModel();
    const std::size_t openBefore = OpenFileCount();
    {
        TDriverFile file;
        OpenDrivers(file, t, dir, "0 10 100\r\n1 x 200\r\n");
        // Time 1 needs the second record, whose first value is "x". The first record has been
        // buffered by then.
        ExpectFileError([&] { DriversAtTime(file, t, t.Drivers, 1); }, "Invalid numeric input");
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(OpenFileCount(), openBefore);
        // The buffer still holds the record at time 0 with 10 and 100; nothing of the failed
        // record, not even its time, has entered it.
        EXPECT_EQ(t.NextDriverTime, 0);
        EXPECT_EQ(t.NextDriverRecord[1].Value, 10);
        EXPECT_EQ(t.PrevDriverRecord[2].Value, 100);
        CloseDriverFile(file);

        // The same object can open another file after a failure, and the reader starts again with
        // the buffer emptied.
        OpenDrivers(file, t, dir, "0 10 100\r\n");
        DriversAtTime(file, t, t.Drivers, 0);
        EXPECT_EQ(t.Drivers[1].Value, 10);
    }
    // The second file was not closed by hand, so its destructor has to release it.
    EXPECT_EQ(OpenFileCount(), openBefore);
}

TEST(DriverFile, ReadingAndWritingNeedTheRightMode)
{
    TempDir dir;
    TModelTables t = SmallModel();
    Messages messages;
    TDriverFile file;
    double time = 0;
    // The errors differ by state: a file that is not open, one open only for writing and one open
    // only for reading each have their own text.
    ExpectFileError([&] { ReadDriverRecord(file, time, 2, t.Drivers); }, "File not open");
    ExpectFileError([&] { WriteDriverRecord(file, time, 2, t.Drivers); }, "File not open");
    OpenDriverFile(file, t.ModelDef, dir.File("m.drr"), 2, t.Drivers, true, messages.Sink());
    ExpectFileError([&] { ReadDriverRecord(file, time, 2, t.Drivers); }, "File not open for input");
    // Closing puts the file in place with its header alone, and the next open then has something
    // to read.
    CloseDriverFile(file);
    OpenDriverFile(file, t.ModelDef, dir.File("m.drr"), 2, t.Drivers, false, messages.Sink());
    ExpectFileError([&] { WriteDriverRecord(file, time, 2, t.Drivers); }, "File not open for output");
    CloseDriverFile(file);
    // A clean-up may close a file that is already closed.
    EXPECT_NO_THROW(CloseDriverFile(file));
}

TEST(DriverFile, ValuesRoundTripTo13Digits)
{
    TempDir dir;
    TModelTables t = SmallModel();
    // Thirteen digits are written, so 1234.5678901234567 comes back rounded. The test therefore
    // compares texts at 13 digits and not doubles.
    const double records[][3] = {{-0.5, 1.0 / 3, -2e-300}, {1234.5678901234567, 6.02214076e23, 1e-5}};
    Messages messages;
    TDriverFile file;
    OpenDriverFile(file, t.ModelDef, dir.File("rt.drr"), 2, t.Drivers, true, messages.Sink());
    for (const auto& r : records) {
        t.Drivers[1].Value = r[1];
        t.Drivers[2].Value = r[2];
        WriteDriverRecord(file, r[0], 2, t.Drivers);
    }
    CloseDriverFile(file);
    OpenDriverFile(file, t.ModelDef, dir.File("rt.drr"), 2, t.Drivers, false, messages.Sink());
    for (const auto& r : records) {
        double time = 0;
        ASSERT_TRUE(ReadDriverRecord(file, time, 2, t.Drivers));
        EXPECT_EQ(FormatScientific(time, 13, 3), FormatScientific(r[0], 13, 3));
        EXPECT_EQ(FormatScientific(t.Drivers[1].Value, 13, 3), FormatScientific(r[1], 13, 3));
        EXPECT_EQ(FormatScientific(t.Drivers[2].Value, 13, 3), FormatScientific(r[2], 13, 3));
    }
    CloseDriverFile(file);
    EXPECT_TRUE(messages.shown.empty());
}

// ---- Output file ----

const std::string SmallOutputHeader =
    "                Time              MinTemp        Precipitation            Snow Pack           Soil Water "
    "        dSnow Packdt        dSoil Waterdt A very long process  \r\n"
    "                days                    C             mm day-1           mm H2O eq.                   mm "
    "       mm H2O eq.t-1                mmt-1          g m-2 day-1 \r\n";

TEST(OutputFile, WritesEveryByte)
{
    TempDir dir;
    TModelTables t = SmallModel();
    TOutputFile file;
    OpenOutputFile(file, t, dir.File("o.out"), 2, t.States, 3, t.Processes, true);
    t.Drivers[1].Value = -2.5;
    t.Drivers[2].Value = 1.5;
    t.Processes[1].Value = -1e-10;
    t.Processes[2].Value = 1.0 / 3;
    // The columns use 13 digits and a three-digit exponent, so 1e300 and -1e-10 fit a field of the
    // same width as the others.
    t.Processes[3].Value = 1e300;
    EXPECT_TRUE(WriteOutputRecord(file, t, 2, t.States, 3, t.Processes, 0.5));
    // Fresh tables for the second record make its values zero, and the reset of the soil water
    // covers the one value that SmallModel does not start at zero.
    TModelTables zero = SmallModel();
    zero.States[2].Value = 0;
    EXPECT_TRUE(WriteOutputRecord(file, zero, 2, zero.States, 3, zero.Processes, 365));
    CloseOutputFile(file);
    EXPECT_EQ(FileText(dir.File("o.out")),
              SmallOutputHeader +
                  "                 0.5 -2.500000000000E+000  1.500000000000E+000  0.000000000000E+000 "
                  " 1.500000000000E+002 -1.000000000000E-010  3.333333333333E-001  1.000000000000E+300 \r\n"
                  "                 365  0.000000000000E+000  0.000000000000E+000  0.000000000000E+000 "
                  " 0.000000000000E+000  0.000000000000E+000  0.000000000000E+000  0.000000000000E+000 \r\n");
}

TEST(OutputFile, BuiltInModelHeaderAndTimes)
{
    TempDir dir;
    TModelTables t = Water();
    const int32_t states = t.ModelDef.StateCount;
    const int32_t processes = t.ModelDef.ProcessCount;
    TOutputFile file;
    OpenOutputFile(file, t, dir.File("w.out"), states, t.States, processes, t.Processes, true);
    // The time is written in its shortest general form with up to 15 digits, so the list covers
    // both changes of form: 0.0001 stays plain while 0.00001 becomes 1E-5, and a 15-digit whole
    // number stays plain while 1.5e20 gets an exponent.
    const double times[] = {0, 1.5, 0.0001, 0.00001, 1.5e20, 123456789012345.0};
    for (const double time : times)
        WriteOutputRecord(file, t, states, t.States, processes, t.Processes, time);
    CloseOutputFile(file);
    const std::string bytes = FileText(dir.File("w.out"));
    EXPECT_EQ(bytes.substr(0, 42), "                Time              MinTemp ");
    // A line has 76 fields of 20 characters and a blank, then CR LF: the time, 5 drivers, 13
    // states and 57 processes. The first state is therefore field 6 and the first process field
    // 19, counted from 0.
    const std::size_t lineLength = 76 * 21 + 2;
    // Two header lines and six records make eight lines.
    ASSERT_EQ(bytes.size(), lineLength * 8);
    EXPECT_EQ(bytes.substr(6 * 21, 21), "           Snow Pack ");
    EXPECT_EQ(bytes.substr(19 * 21, 21), "        dSnow Packdt ");
    EXPECT_EQ(bytes.substr(lineLength, 21), "                days ");
    const char* timeFields[] = {"                   0 ", "                 1.5 ", "              0.0001 ",
                                "                1E-5 ", "              1.5E20 ", "     123456789012345 "};
    for (std::size_t k = 0; k < std::size(timeFields); ++k)
        EXPECT_EQ(bytes.substr((2 + k) * lineLength, 21), timeFields[k]);
}

TEST(OutputFile, RoundTrip)
{
    TempDir dir;
    TModelTables t = SmallModel();
    t.Drivers[1].Value = 1.0 / 7;
    t.Drivers[2].Value = -6.02214076e-23;
    t.States[1].Value = 2.0 / 3;
    t.Processes[3].Value = -1e-300;
    // The sum 0.1 + 0.2 is not the double nearest to 0.3, but at 15 digits both read 0.3. Times
    // are therefore compared by their text.
    const double times[] = {0.1 + 0.2, 1.0 / 3, 36525, 1e-20};
    TOutputFile file;
    OpenOutputFile(file, t, dir.File("o.out"), 2, t.States, 3, t.Processes, true);
    for (const double time : times)
        WriteOutputRecord(file, t, 2, t.States, 3, t.Processes, time);
    CloseOutputFile(file);

    // Separate tables receive what is read, so the values compared below can only have come from
    // the file.
    TModelTables copy = SmallModel();
    OpenOutputFile(file, copy, dir.File("o.out"), 2, copy.States, 3, copy.Processes, false);
    for (const double time : times) {
        double readTime = 0;
        ASSERT_TRUE(ReadOutputRecord(file, copy.ModelDef, readTime, copy.Drivers, 2, copy.States, 3,
                                     copy.Processes));
        EXPECT_EQ(FormatGeneral(readTime, 15), FormatGeneral(time, 15));
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(FormatScientific(copy.Drivers[i].Value, 13, 3), FormatScientific(t.Drivers[i].Value, 13, 3));
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(FormatScientific(copy.States[i].Value, 13, 3), FormatScientific(t.States[i].Value, 13, 3));
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(FormatScientific(copy.Processes[i].Value, 13, 3),
                      FormatScientific(t.Processes[i].Value, 13, 3));
    }
    double readTime = 7;
    // The end of the file returns false and leaves the time at the 7 set before.
    EXPECT_FALSE(ReadOutputRecord(file, copy.ModelDef, readTime, copy.Drivers, 2, copy.States, 3, copy.Processes));
    EXPECT_EQ(readTime, 7);
    CloseOutputFile(file);
}

TEST(OutputFile, ReaderEdgeCases)
{
    // A record here is 8 numbers: the time, 2 drivers, 2 states and 3 processes. Line ends between
    // them do not matter, but what follows the eighth number on its line is skipped, as the 9 is
    // in the record spread over two lines.
    const struct {
        const char* what;
        std::string records;
        std::vector<std::array<double, 8>> expected;
    } cases[] = {
        {"header only", "", {}},
        {"no line end after the last value", "1 2 3 4 5 6 7 8", {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"extra values are skipped", "1 2 3 4 5 6 7 8 9 10\r\n2 2 3 4 5 6 7 8\r\n",
         {{1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 3, 4, 5, 6, 7, 8}}},
        {"a record spread over lines", "1 2 3\r\n4 5 6 7 8 9\r\n", {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"trailing blank lines give no record", "1 2 3 4 5 6 7 8\r\n\r\n  \r\n", {{1, 2, 3, 4, 5, 6, 7, 8}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileText(dir.File("e.out"), SmallOutputHeader + c.records);
        TModelTables t = SmallModel();
        TOutputFile file;
        OpenOutputFile(file, t, dir.File("e.out"), 2, t.States, 3, t.Processes, false);
        double time = 0;
        for (const auto& row : c.expected) {
            ASSERT_TRUE(ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes))
                << c.what;
            // Listed in the column order of the file, so that the index k in a failure is the
            // column.
            const double got[] = {time, t.Drivers[1].Value, t.Drivers[2].Value, t.States[1].Value,
                                  t.States[2].Value, t.Processes[1].Value, t.Processes[2].Value,
                                  t.Processes[3].Value};
            for (std::size_t k = 0; k < row.size(); ++k)
                EXPECT_EQ(got[k], row[k]) << c.what << " column " << k;
        }
        // After the last expected record the reader must report the end, even if blank lines are
        // left.
        EXPECT_FALSE(ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes))
            << c.what;
        CloseOutputFile(file);
    }
}

// Parts of a file cut at line starts read as the whole does from there.
TEST(OutputFile, PartsReadAsTheWhole)
{
    TempDir dir;
    // The text has a blank line between records and ends its last line with a line feed alone, so
    // cuts can be made around both.
    const std::string records = "1 2 3 4 5 6 7 8\r\n2 2 3 4 5 6 7 8\r\n\r\n3 2 3 4 5 6 7 8.5\n";
    WriteFileText(dir.File("p.out"), SmallOutputHeader + records);
    const uint64_t size = SmallOutputHeader.size() + records.size();
    const auto times = [&](uint64_t begin, uint64_t end) {
        TModelTables t = SmallModel();
        TOutputFile file;
        // A part that begins at 0 includes the header, which the reader passes over. A part that
        // begins later starts directly with records.
        OpenOutputPart(file, dir.File("p.out"), begin, end);
        std::vector<double> read;
        double time = 0;
        while (ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes))
            read.push_back(time + t.Processes[3].Value);
        return read;
    };
    // Offsets count from the start of the file, so the length of the header is added to the
    // position within the records.
    const uint64_t second = SmallOutputHeader.size() + records.find("2 2");
    const uint64_t blank = SmallOutputHeader.size() + records.find("\r\n3");
    // Where two parts meet, each record must be read once: {0, second} gives the first record and
    // {second, size} the other two. An end beyond the file is allowed and adds nothing.
    const struct {
        uint64_t begin;
        uint64_t end;
        std::vector<double> times;
    } cases[] = {
        {0, size, {9, 10, 11.5}},
        {0, second, {9}},
        {second, size, {10, 11.5}},
        {second, blank, {10}},
        {blank, size, {11.5}},
        {0, SmallOutputHeader.size(), {}},
        {size, size + 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(times(c.begin, c.end), c.times) << c.begin << " to " << c.end;
    TModelTables t = SmallModel();
    TOutputFile file;
    // Ending five bytes before the second record leaves "1 2 3 4 5 6 ", which is six numbers. The
    // end of a part cuts a record just as the end of a file does.
    OpenOutputPart(file, dir.File("p.out"), 0, second - 5);
    double time = 0;
    ExpectFileError([&] { ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes); },
                    "Incomplete last record: 6 of 8 numbers");
}

// A string read as a file, with the reader's Peek/Next interface.
class TextSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    // The cast gives characters the values 0 to 255, so the byte 0xFF cannot be taken for the -1
    // that marks the end.
    int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void Next() { ++pos_; }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

// What reading a number gives: its text, or the failure's message.
template <class Read>
std::string NumberOutcome(Read&& read)
{
    // Turning both a value and a failure into text lets the caller compare two readers with one
    // equality, errors included.
    try {
        return FloatToText(read());
    } catch (const EInOutError& e) {
        return e.Message();
    }
}

// Characters that may follow a number: blanks and controls end it, the others do not.
constexpr std::array<char, 11> NumberEnds = {'\0', '\x01', '\t', '\n', '\r', '\x1f', ' ', '!', '\x7f', '\x80', '\xff'};

// A number of `length` digits, the end character, then two more numbers.
std::string NumberText(int length, char end)
{
    // With length 3 and a blank this gives "100 7 ", a line end and "3". The length must be at
    // least 1. The numbers after the end character show whether the reader went on from the right
    // place.
    return "1" + std::string(static_cast<std::size_t>(length - 1), '0') + end + "7 \r\n3";
}

// Expects the reader to read the numbers of text as the file number rule reads them.
void ExpectNumbersOf(const std::string& text, TTextReader& reader, const std::string& what)
{
    TextSource source(text);
    for (int k = 0; k < 3; ++k) {
        // The expected outcome comes from ReadFileNumber over a plain string, one character at a
        // time, so it does not depend on the reader's buffer.
        const std::string expected = NumberOutcome([&] { return ReadFileNumber(source); });
        EXPECT_EQ(NumberOutcome([&] { return reader.ReadNumber(); }), expected) << what << ", number " << k + 1;
        // After invalid input the two are not compared any further.
        if (expected == "Invalid numeric input")
            break;
    }
}

// The reader takes the characters of a number eight at a time where it can: it must end every
// number where the file number rule ends it, at any blank or control character, wherever it lies.
TEST(Files, NumbersEndWhereTheFileNumberRuleEndsThem)
{
    TempDir dir;
    // Seventy lengths let the end character fall at every place within a group of eight, with
    // several whole groups before it.
    for (int length = 1; length <= 70; ++length) {
        for (const char end : NumberEnds) {
            const std::string text = "  " + NumberText(length, end);
            WriteFileText(dir.File("n.txt"), text);
            // The same text is read from memory and from a file, since the two give the reader its
            // characters in different ways.
            TTextReader bytes;
            bytes.OpenBytes(text);
            TTextReader file;
            file.Open(dir.File("n.txt"));
            // The end character is named by its number, because many of these cannot be printed.
            const std::string what = std::to_string(length) + " digits, then " + std::to_string(int{end});
            ExpectNumbersOf(text, bytes, what);
            ExpectNumbersOf(text, file, what);
        }
    }
}

// A file is read a buffer at a time: a number that the refill cuts, wherever it cuts it, must
// read as the one the buffer holds whole.
TEST(Files, NumbersCutByTheReadersRefillEndWhereTheFileNumberRuleEndsThem)
{
    TempDir dir;
    // Short numbers, numbers either side of eight characters and of the longest number.
    for (const int length : {1, 2, 8, 9, MaxFileNumberLength, MaxFileNumberLength + 1}) {
        for (const char end : NumberEnds) {
            const std::string numbers = NumberText(length, end);
            // The blanks fill exactly one buffer, so the numbers begin where the second one would.
            // Starting the read later moves the edge of the first buffer into the numbers.
            const std::string text = std::string(TTextReader::BufferSize, ' ') + numbers;
            WriteFileText(dir.File("n.txt"), text);
            // Read from `before` on, the first buffer ends `before` characters into the numbers.
            for (std::size_t before = 0; before <= numbers.size(); ++before) {
                TTextReader file;
                // Starting at 3, for example, the first buffer takes the remaining blanks and the
                // first 3 characters of the numbers. The loop runs from a cut before the numbers
                // to one after them.
                file.Open(dir.File("n.txt"), before, text.size());
                ExpectNumbersOf(text.substr(before), file,
                                std::to_string(length) + " digits, then " + std::to_string(int{end}) + ", " +
                                    std::to_string(before) + " characters before the refill");
            }
        }
    }
}

TEST(OutputFile, ReadFailures)
{
    TempDir dir;
    TModelTables t = SmallModel();
    TOutputFile file;
    // A missing output file is thrown, where a missing driver file only shows a message.
    ExpectFileError([&] { OpenOutputFile(file, t, dir.File("none.out"), 2, t.States, 3, t.Processes, false); },
                    "File not found");
    EXPECT_FALSE(file.IsOpen());

    // The lone minus sign is the fifth number of the second record, so four good numbers have been
    // read when the failure comes.
    WriteFileText(dir.File("bad.out"), SmallOutputHeader + "1 2 3 4 5 6 7 8\r\n9 9 9 9 - 9 9 9\r\n");
    const std::size_t openBefore = OpenFileCount();
    OpenOutputFile(file, t, dir.File("bad.out"), 2, t.States, 3, t.Processes, false);
    double time = 0;
    ASSERT_TRUE(ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes));
    ExpectFileError([&] { ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes); },
                    "Invalid numeric input");
    // Time and driver still hold the first record: the 9s read before the failure have not reached
    // the caller.
    EXPECT_EQ(time, 1);
    EXPECT_EQ(t.Drivers[1].Value, 2);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(OpenFileCount(), openBefore);
    // The failure has already closed the file, and closing it once more must not throw.
    CloseOutputFile(file);
}

TEST(OutputFile, IncompleteLastRecordIsRefusedAndChangesNothing)
{
    // A number cut by the end of the file still counts as one, so "2 1.5000" is reported as 2 of
    // 8. Unlike a driver record, a short output record is refused.
    const struct {
        const char* what;
        std::string records;
        int whole;  // records read before the incomplete one
        std::string message;
    } cases[] = {
        {"a file ending inside a record", "1 2 3 4\r\n", 0, "Incomplete last record: 4 of 8 numbers"},
        {"one number short", "1 2 3 4 5 6 7 8\r\n2 2 3 4 5 6 7\r\n", 1, "Incomplete last record: 7 of 8 numbers"},
        {"a record cut inside a number", "1 2 3 4 5 6 7 8\r\n2 1.5000", 1, "Incomplete last record: 2 of 8 numbers"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFileText(dir.File("i.out"), SmallOutputHeader + c.records);
        TModelTables t = SmallModel();
        TOutputFile file;
        OpenOutputFile(file, t, dir.File("i.out"), 2, t.States, 3, t.Processes, false);
        double time = -7;
        for (int k = 0; k < c.whole; ++k)
            ASSERT_TRUE(ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes)) << c.what;
        // A copy of all the tables, taken after the whole records, is what the failed read must
        // leave unchanged.
        const TModelTables before = t;
        const double timeBefore = time;
        try {
            ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
            EXPECT_EQ(e.FileName(), dir.File("i.out")) << c.what;
        }
        EXPECT_FALSE(file.IsOpen()) << c.what;
        EXPECT_EQ(time, timeBefore) << c.what;
        EXPECT_EQ(t.Drivers, before.Drivers) << c.what;
        EXPECT_EQ(t.States, before.States) << c.what;
        EXPECT_EQ(t.Processes, before.Processes) << c.what;
    }
}

TEST(OutputFile, FullDiskLeavesOnlyWholeRecords)
{
    // Each record line of the small model is 8 fields of 21 characters and CR LF.
    const std::size_t lineLength = 8 * 21 + 2;
    // With lines of 170 bytes, the limits leave room after the header for two records and part of
    // a third, for three records and one byte, and for no record at all.
    const std::size_t limits[] = {SmallOutputHeader.size() + 2 * lineLength + 100,
                                  SmallOutputHeader.size() + 3 * lineLength + 1, SmallOutputHeader.size() + 10};
    for (const std::size_t limit : limits) {
        TempDir dir;
        TModelTables t = SmallModel();
        TOutputFile file;
        {
            const FileSizeLimit fullDisk(limit);
            OpenOutputFile(file, t, dir.File("f.out"), 2, t.States, 3, t.Processes, true);
            for (int k = 0; k < 10; ++k)
                WriteOutputRecord(file, t, 2, t.States, 3, t.Processes, k);
            // The close has to happen inside the block, while the limit still holds.
            ExpectFileError([&] { CloseOutputFile(file); }, "Disk full", std::to_string(limit));
        }
        const std::string bytes = FileText(dir.File("f.out"));
        // Whole division gives the records that fit: 440 / 170 = 2, 511 / 170 = 3 and 10 / 170 =
        // 0. The bytes written beyond the last whole record must have been cut off again.
        const std::size_t whole = (limit - SmallOutputHeader.size()) / lineLength;
        EXPECT_EQ(bytes.size(), SmallOutputHeader.size() + whole * lineLength) << limit;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << limit;
    }
}

TEST(OutputFile, KeepsWhatWasWrittenWhenNotClosedProperly)
{
    TempDir dir;
    TModelTables t = SmallModel();
    {
        TOutputFile file;
        OpenOutputFile(file, t, dir.File("k.out"), 2, t.States, 3, t.Processes, true);
        // Here the writer is destroyed without CloseOutputFile and the record must still reach the
        // disk. A driver file does the opposite and drops what was not closed.
        WriteOutputRecord(file, t, 2, t.States, 3, t.Processes, 0);
    }
    const std::string bytes = FileText(dir.File("k.out"));
    EXPECT_EQ(bytes.size(), SmallOutputHeader.size() + 8 * 21 + 2);
    EXPECT_EQ(bytes.substr(0, SmallOutputHeader.size()), SmallOutputHeader);
}

TEST(OutputFile, WriteFailures)
{
    TempDir dir;
    TModelTables t = SmallModel();
    TOutputFile file;
    ExpectFileError(
        [&] { OpenOutputFile(file, t, dir.File("no such folder/o.out"), 2, t.States, 3, t.Processes, true); },
        "Path not found");
    EXPECT_FALSE(file.IsOpen());

    const std::size_t openBefore = OpenFileCount();
    // On Linux this device can be opened, but writes to it fail for lack of space. The error is
    // expected at the close, and the handle must be released all the same.
    OpenOutputFile(file, t, "/dev/full", 2, t.States, 3, t.Processes, true);
    WriteOutputRecord(file, t, 2, t.States, 3, t.Processes, 0);
    ExpectFileError([&] { CloseOutputFile(file); }, "Disk full");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(OpenFileCount(), openBefore);
    CloseOutputFile(file);

    // The same object is usable again after a failed close. With no record written, the file holds
    // the header alone.
    OpenOutputFile(file, t, dir.File("o.out"), 2, t.States, 3, t.Processes, true);
    CloseOutputFile(file);
    EXPECT_EQ(FileText(dir.File("o.out")), SmallOutputHeader);
}

// ---- Files in general ----

TEST(Files, SameFileComparesTheFilesNotTheirNames)
{
    TempDir dir;
    WriteFileText(dir.File("a.drr"), "a");
    // The contents are equal on purpose, so a comparison by content would wrongly call the two
    // files the same.
    WriteFileText(dir.File("b.drr"), "a");
    fs::create_directory(dir.File("sub"));
    // A symbolic link leads to the file by another name, and a hard link is another name of the
    // file itself. Both must count as the same file.
    fs::create_symlink(dir.File("a.drr"), dir.File("link.drr"));
    fs::create_hard_link(dir.File("a.drr"), dir.File("hard.drr"));
    // Other spellings of one path are equal too. A file that does not exist equals nothing, not
    // even itself, and neither does an empty name.
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {dir.File("a.drr"), dir.File("a.drr"), true},
        {dir.File("a.drr"), dir.File("sub/../a.drr"), true},
        {dir.File("a.drr"), dir.Path().string() + "//./a.drr", true},
        {dir.File("link.drr"), dir.File("a.drr"), true},
        {dir.File("a.drr"), dir.File("hard.drr"), true},
        {dir.File("a.drr"), dir.File("b.drr"), false},
        {dir.File("a.drr"), dir.File("none.drr"), false},
        {dir.File("none.drr"), dir.File("none.drr"), false},
        {"", dir.File("a.drr"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

TEST(Files, FailuresNameTheirFile)
{
    TempDir dir;
    TModelTables t = SmallModel();
    Messages messages;
    WriteFileText(dir.File("bad.par"), "Water                1.0.0\r\nSnow Pack            x\r\n");
    WriteFileText(dir.File("bad.drr"), SmallDriverHeader + "0 1 2\r\n1 x 2\r\n");
    WriteFileText(dir.File("bad.out"), SmallOutputHeader + "1 2 3\r\n");
    // The cases cover a missing file, bad numbers, an incomplete record, a missing folder and a
    // full device, so the name has to be attached on opening, reading, writing and closing.
    const struct {
        std::string file;
        std::function<void()> action;
    } cases[] = {
        {dir.File("none.par"), [&] { ReadSmallParams(t, dir.File("none.par"), messages); }},
        {dir.File("bad.par"), [&] { ReadSmallParams(t, dir.File("bad.par"), messages); }},
        {dir.File("bad.drr"),
         [&] {
             TDriverFile file;
             OpenDriverFile(file, t.ModelDef, dir.File("bad.drr"), 2, t.Drivers, false, messages.Sink());
             double time = 0;
             // The first record is good, so the loop is needed to reach the "x" in the second.
             while (ReadDriverRecord(file, time, 2, t.Drivers)) {
             }
         }},
        {dir.File("bad.out"),
         [&] {
             TOutputFile file;
             OpenOutputFile(file, t, dir.File("bad.out"), 2, t.States, 3, t.Processes, false);
             double time = 0;
             ReadOutputRecord(file, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes);
         }},
        {dir.File("no such folder/a.par"), [&] { WriteParamFile(t, dir.File("no such folder/a.par"), 2, t.Params, 2, t.States); }},
        {"/dev/full",
         [&] {
             TOutputFile file;
             OpenOutputFile(file, t, "/dev/full", 2, t.States, 3, t.Processes, true);
             // Nothing but the header has been written, and the close reports that it could not be
             // stored.
             CloseOutputFile(file);
         }},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.file << ": no error";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.FileName(), c.file);
        }
    }
}

TEST(Files, BytesReadAsTheFileWithThemReads)
{
    TempDir dir;
    // The drivers have a step, a ramp and a step, and the output has an extra-large value, so the
    // comparison is not limited to plain numbers.
    const std::string drivers = SmallDriverHeader + "0 10 100\r\n-2 20 300\r\n5 1 2\r\n";
    const std::string output = SmallOutputHeader + "0 1 2 3 4 5 6 7\r\n1.5 -1 2 3 4 5 6 1E300\r\n";
    WriteFileText(dir.File("p.par"), SmallParamFile);
    WriteFileText(dir.File("d.drr"), drivers);
    WriteFileText(dir.File("o.out"), output);

    TModelTables fromFile = SmallModel();
    TModelTables fromBytes = SmallModel();
    // Both sets of tables start from the same sentinels, so a value that only one of the readers
    // sets would differ.
    SetSentinels(fromFile);
    SetSentinels(fromBytes);
    Messages messages;
    ASSERT_TRUE(ReadSmallParams(fromFile, dir.File("p.par"), messages));
    ASSERT_TRUE(ReadParamBytes(fromBytes, SmallParamFile, 2, fromBytes.Params, 2, fromBytes.States, messages.Sink()));
    EXPECT_EQ(fromBytes.States, fromFile.States);
    EXPECT_EQ(fromBytes.Params, fromFile.Params);

    TDriverFile driverFile;
    TDriverFile driverBytes;
    OpenDriverFile(driverFile, fromFile.ModelDef, dir.File("d.drr"), 2, fromFile.Drivers, false, messages.Sink());
    OpenDriverBytes(driverBytes, drivers);
    // These times fall before the first record, on it, halfway along the ramp to 2, after the ramp
    // and beyond the last record at 5.
    for (const double x : {-1.0, 0.0, 1.0, 2.5, 6.0}) {
        DriversAtTime(driverFile, fromFile, fromFile.Drivers, x);
        DriversAtTime(driverBytes, fromBytes, fromBytes.Drivers, x);
        EXPECT_EQ(fromBytes.Drivers, fromFile.Drivers) << x;
    }

    TOutputFile outputFile;
    TOutputFile outputBytes;
    OpenOutputFile(outputFile, fromFile, dir.File("o.out"), 2, fromFile.States, 3, fromFile.Processes, false);
    OpenOutputBytes(outputBytes, output);
    // The file has two records, so the third round compares how both readers report the end.
    for (int k = 0; k < 3; ++k) {
        double fileTime = 0;
        double bytesTime = 0;
        EXPECT_EQ(ReadOutputRecord(outputBytes, fromBytes.ModelDef, bytesTime, fromBytes.Drivers, 2, fromBytes.States,
                                   3, fromBytes.Processes),
                  ReadOutputRecord(outputFile, fromFile.ModelDef, fileTime, fromFile.Drivers, 2, fromFile.States, 3,
                                   fromFile.Processes));
        EXPECT_EQ(bytesTime, fileTime);
        EXPECT_EQ(fromBytes.Processes, fromFile.Processes);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// ---- Robustness ----

// Random bytes drawn mostly from what number texts are made of, and cuts of good files.
std::vector<std::string> DamagedFiles()
{
    // One file of each kind: damaged copies still resemble real input and get past the first
    // characters, where pure noise would soon be refused.
    const std::string good[] = {
        SmallParamFile,
        SmallDriverHeader + "0 10 100\r\n-1.5 20 -1e300\r\n3 1.7976931348623157e308 -1.7976931348623157e308\r\n",
        SmallOutputHeader + "0 1 2 3 4 5 6 7\r\n1 1 2 3 4 5 6 7\r\n",
    };
    // Digits, blanks, signs, points and exponents appear more than once and so are drawn more
    // often. The rest are line ends, a tab, control and high bytes, and two characters that no
    // number contains.
    const std::string alphabet = "0123456789     ..--++eEE\r\n\r\n\t\x1a\xff#x";
    // A fixed seed keeps the list the same in each call and each run, so a failing text can be
    // found again.
    std::mt19937 random(20240601);
    std::vector<std::string> files;
    for (const std::string& text : good)
        for (std::size_t cut = 0; cut <= text.size(); cut += 7)
            files.push_back(text.substr(0, cut));
    for (int k = 0; k < 300; ++k) {
        // Even rounds damage a copy of a good file, odd rounds build a text from nothing.
        std::string text = k % 2 == 0 ? good[random() % std::size(good)] : std::string();
        const std::size_t length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = random() % 8 == 0 ? static_cast<char>(random() % 256)
                                             : alphabet[random() % alphabet.size()];
            // About a third of the characters overwrite a place in the text and the others are
            // added at its end. An empty text has no place to overwrite.
            if (!text.empty() && random() % 3 == 0)
                text[random() % text.size()] = c;
            else
                text += c;
        }
        files.push_back(text);
    }
    return files;
}

// What a reader of driver records meets, in order: each record, then the end or the failure, then
// what a further read meets.
std::vector<std::string> DriverReading(TDriverFile& file)
{
    std::vector<std::string> seen;
    TModelTables t = SmallModel();
    double time = 0;
    // The second pass reads again after the end or the failure. It shows whether the end lasts and
    // what a file closed by an error answers.
    for (int read = 0; read < 2; ++read) {
        try {
            while (ReadDriverRecord(file, time, 2, t.Drivers))
                seen.push_back(FormatShortest(time) + " " + FormatShortest(t.Drivers[1].Value) + " " +
                               FormatShortest(t.Drivers[2].Value));
            seen.emplace_back("end");
        } catch (const EFileError& e) {
            seen.push_back("file error '" + e.FileName() + "': " + e.Message());
        } catch (const EInOutError& e) {
            seen.push_back("error: " + e.Message());
        }
        seen.push_back(file.IsOpen() ? "open" : "closed");
    }
    return seen;
}

TEST(Robustness, DriverRecordsReadOnceReadAsTheirBytesOrTheirFile)
{
    std::vector<std::string> files = DamagedFiles();
    // These add known cases to the random ones: no record, an all-zero record with data behind it,
    // a blank line inside, a record cut short and a value that is not a number.
    for (const std::string records : {"", "1 2 3\r\n0 0 0\r\n2 3 4\r\n", "1 2 3\r\n\r\n2 3 4", "1 2 3\r\n2 3", "0 10 100\r\n1 x 200\r\n"})
        files.push_back(SmallDriverHeader + records);
    TempDir dir;
    const std::string name = dir.File("d.drr");
    const TModelTables t = SmallModel();
    for (const std::string& bytes : files) {
        TDriverFile fromBytes;
        OpenDriverBytes(fromBytes, bytes);
        // Here the text is turned into records in one go, and reading them back must meet the same
        // values, end or failure as reading the bytes step by step.
        const TDriverRecords records = ReadDriverRecords(bytes, 2);
        TDriverFile fromRecords;
        OpenDriverRecords(fromRecords, records);
        ASSERT_EQ(DriverReading(fromRecords), DriverReading(fromBytes)) << bytes;

        // Read from the file, a failure names the file as the run's own reading of it does.
        WriteFileText(name, bytes);
        TDriverFile fromFile;
        // The file has just been written, so no message is expected and the sink can ignore what
        // it gets.
        OpenDriverFile(fromFile, t.ModelDef, name, 2, t.Drivers, false, [](const std::string&) {});
        const TDriverRecords fileRecords = ReadDriverFileRecords(name, 2);
        TDriverFile fromFileRecords;
        OpenDriverRecords(fromFileRecords, fileRecords);
        ASSERT_EQ(DriverReading(fromFileRecords), DriverReading(fromFile)) << bytes;
    }
}

TEST(Robustness, EveryReaderEndsInAValueOrAFileError)
{
    TempDir dir;
    const std::string name = dir.File("f");
    const std::size_t openBefore = OpenFileCount();
    for (const std::string& bytes : DamagedFiles()) {
        WriteFileText(name, bytes);
        TModelTables t = SmallModel();
        Messages messages;
        // Only the file error is swallowed. Another exception, a crash or an endless loop would
        // still fail the test.
        try {
            ReadSmallParams(t, name, messages);
        } catch (const EInOutError&) {
        }

        TDriverFile drivers;
        OpenDriverFile(drivers, t.ModelDef, name, 2, t.Drivers, false, messages.Sink());
        // A record uses up at least one byte, so more records than bytes would mean that a reader
        // no longer moves forward. The bound turns an endless loop into a failure.
        std::size_t records = 0;
        double time = 0;
        try {
            while (ReadDriverRecord(drivers, time, 2, t.Drivers))
                ASSERT_LE(++records, bytes.size());
        } catch (const EInOutError&) {
        }
        // Opened again without a close in between, whatever state the reading above left the file
        // in.
        OpenDriverFile(drivers, t.ModelDef, name, 2, t.Drivers, false, messages.Sink());
        // The buffer is emptied by hand, as OpenDrivers does, so that no record of the previous
        // reading is used.
        t.PrevDriverTime = t.NextDriverTime = 0;
        try {
            for (double x = 0; x < 10; x += 0.75) {
                DriversAtTime(drivers, t, t.Drivers, x);
                // Records can hold values near both limits of double, and a ramp between them can
                // overflow. The result must then be an EMathError, never an infinity or NaN in the
                // tables.
                EXPECT_TRUE(std::isfinite(t.Drivers[1].Value) && std::isfinite(t.Drivers[2].Value));
            }
        } catch (const EInOutError&) {
        } catch (const EMathError&) {
        }
        CloseDriverFile(drivers);

        TOutputFile output;
        // This stands outside the try block, so opening must succeed even when the text ends
        // inside the header or has none.
        OpenOutputFile(output, t, name, 2, t.States, 3, t.Processes, false);
        records = 0;
        try {
            while (ReadOutputRecord(output, t.ModelDef, time, t.Drivers, 2, t.States, 3, t.Processes))
                ASSERT_LE(++records, bytes.size());
        } catch (const EInOutError&) {
        }
        CloseOutputFile(output);
    }
    // Checked once after all the texts: even a single handle left open by one of the failures
    // would show here.
    EXPECT_EQ(OpenFileCount(), openBefore);
}

}  // namespace
