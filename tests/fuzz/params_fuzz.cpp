// The parameter file reader. An incompatible file changes no value, every value read is finite,
// and a file written from what was read reads back and writes the same bytes again.
#include "fuzzing.h"

#include "engine/files/fileio.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool AllFinite(const TModelTables& t)
{
    for (int i = 1; i <= t.ModelDef.StateCount; ++i)
        if (!std::isfinite(t.States[i].Value))
            return false;
    for (int i = 1; i <= t.ModelDef.ParamCount; ++i)
        if (!std::isfinite(t.Params[i].Value))
            return false;
    return true;
}

// Read into t; true when the file was taken whole.
bool Read(TModelTables& t, std::string_view bytes, bool& refused)
{
    const TModelDef& def = t.ModelDef;
    try {
        const bool read = ReadParamBytes(t, bytes, def.ParamCount, t.Params, def.StateCount, t.States,
                                         [&refused](const std::string&) { refused = true; });
        FuzzCheck(read != refused, "a refused parameter file is reported, an accepted one is not");
        return read;
    } catch (const EInOutError&) {
        // A value that is not a number, or a file that ends early: the values before it are kept.
        return false;
    }
}

std::string Written(const TModelTables& t)
{
    std::string text;
    for (const std::string& line :
         ParamFileLines(t.ModelDef, t.ModelDef.ParamCount, t.Params, t.ModelDef.StateCount, t.States))
        text += line + "\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const TModelTables& start = StartTables();
    TModelTables tables = start;
    bool refused = false;
    const bool read = Read(tables, Bytes(data, size), refused);
    if (refused)
        FuzzCheck(tables.States == start.States && tables.Params == start.Params,
                  "an incompatible parameter file changes no value");
    FuzzCheck(AllFinite(tables), "every parameter value read is finite");
    if (!read)
        return 0;

    const std::string written = Written(tables);
    TModelTables again = start;
    refused = false;
    FuzzCheck(Read(again, written, refused), "a written parameter file reads back");
    FuzzCheck(Written(again) == written, "writing what was read back gives the same bytes");
    return 0;
}
