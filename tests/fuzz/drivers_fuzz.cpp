// The driver file reader with its step and interpolation. Every driver value handed out is finite,
// a record refused as not a number enters no buffer, and a file written from the records read
// reads back and writes the same bytes again.
#include "fuzzing.h"

#include "engine/core/stypes.h"
#include "engine/files/fileio.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool AllFinite(const drivertable& drivers, int32_t count)
{
    for (int i = 1; i <= count; ++i)
        if (!std::isfinite(drivers[i].Value))
            return false;
    return true;
}

struct Record {
    double time;
    drivertable values;
};

// The records of bytes as far as they read; complete is false when one was refused.
std::vector<Record> Records(std::string_view bytes, bool& complete)
{
    TModelTables t = StartTables();
    const int32_t count = t.ModelDef.DriverCount;
    TDriverFile file;
    OpenDriverBytes(file, bytes);
    std::vector<Record> records;
    complete = true;
    try {
        double time = 0;
        while (ReadDriverRecord(file, time, count, t.Drivers)) {
            FuzzCheck(std::isfinite(time) && AllFinite(t.Drivers, count), "every driver record read is finite");
            records.push_back({time, t.Drivers});
        }
    } catch (const EInOutError&) {
        complete = false;
    }
    return records;
}

std::string Written(const std::vector<Record>& records)
{
    std::string text = "Time\r\ndays\r\n";
    for (const Record& r : records)
        text += DriverRecordLine(r.time, StartTables().ModelDef.DriverCount, r.values);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes = Bytes(data, size);
    bool complete = false;
    const std::vector<Record> records = Records(bytes, complete);

    TModelTables tables = StartTables();
    const int32_t count = tables.ModelDef.DriverCount;
    tables.StopTime = 30;
    TDriverFile file;
    OpenDriverBytes(file, bytes);
    tables.PrevDriverTime = tables.NextDriverTime = 0;
    const Record before{tables.NextDriverTime, tables.NextDriverRecord};
    for (double x = -2; x <= 40; x += 0.75) {
        try {
            DriversAtTime(file, tables, tables.Drivers, x);
        } catch (const EInOutError&) {
            FuzzCheck(!complete, "only a refused record fails the reader");
            const Record& last = records.empty() ? before : records.back();
            FuzzCheck(tables.NextDriverTime == last.time && tables.NextDriverRecord == last.values,
                      "a refused driver record enters no buffer");
            break;
        } catch (const EMathError&) {
            // An interpolation that would overflow is reported, not stored.
            FuzzCheck(AllFinite(tables.Drivers, count), "every driver value handed out is finite");
            break;
        }
        FuzzCheck(AllFinite(tables.Drivers, count), "every driver value handed out is finite");
    }

    const std::string written = Written(records);
    const std::vector<Record> again = Records(written, complete);
    FuzzCheck(complete && Written(again) == written,
              "a written driver file reads back whole and writes the same bytes again");
    return 0;
}
