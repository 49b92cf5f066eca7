// The output file reader. A refused record changes nothing, every value read is finite, and a
// file written from the records read reads back and writes the same bytes again.
#include "fuzzing.h"

#include "engine/files/fileio.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<double> Values(const TModelTables& t, double time)
{
    std::vector<double> values{time};
    for (int i = 1; i <= t.ModelDef.DriverCount; ++i)
        values.push_back(t.Drivers[i].Value);
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        values.push_back(t.States[i].Value);
    for (int i = 1; i <= t.ModelDef.ProcessCount; ++i)
        values.push_back(t.Processes[i].Value);
    return values;
}

// The header lines and the records of bytes, as far as they read, written out again; complete is
// false when a record was refused.
std::string ReadAndWrite(std::string_view bytes, bool& complete)
{
    TModelTables t = StartTables();
    const TModelDef& def = t.ModelDef;
    TOutputFile file;
    OpenOutputBytes(file, bytes);
    std::string written = "Time\r\ndays\r\n";
    complete = true;
    double time = 0;
    for (;;) {
        const std::vector<double> before = Values(t, time);
        try {
            if (!ReadOutputRecord(file, def, time, t.Drivers, def.StateCount, t.States, def.ProcessCount,
                                  t.Processes))
                break;
        } catch (const EInOutError&) {
            FuzzCheck(Values(t, time) == before, "a refused output record changes nothing");
            complete = false;
            break;
        }
        for (const double value : Values(t, time))
            FuzzCheck(std::isfinite(value), "every output value read is finite");
        written += OutputRecordLine(t, def.StateCount, t.States, def.ProcessCount, t.Processes, time);
    }
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    bool complete = false;
    const std::string written = ReadAndWrite(Bytes(data, size), complete);
    FuzzCheck(ReadAndWrite(written, complete) == written && complete,
              "a written output file reads back whole and writes the same bytes again");
    return 0;
}
