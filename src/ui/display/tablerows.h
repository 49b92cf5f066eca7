// The output display's data rows read from an output file: every number as read and as the table
// shows it, with four significant digits.
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/fileio.h"

#include <cstdint>
#include <string>
#include <vector>

struct TTableRows {
    // The cells' texts laid end to end, row by row; the text of cell k ends at Ends[k].
    std::string Texts;
    std::vector<uint32_t> Ends;
    // The numbers of the cells, row by row. Rows without numbers (headers) may come before the
    // others in Texts.
    std::vector<double> Values;
};

// Appends a row for every record of file, an output file of tables' model open for reading, whose
// time is at or after tables.StartTime. A failure leaves the rows of the records before it.
void ReadTableRows(TOutputFile& file, const TModelTables& tables, TTableRows& rows);

// The rows of the output file fileName: a large file is read on two threads where its parts read as
// the whole, any other in one piece, so that the rows and any failure are those of reading it in
// one piece.
void ReadTableRowsOfFile(const std::string& fileName, const TModelTables& tables, TTableRows& rows);

// The same for a whole output file read on two threads: the file is cut at the first line end past
// its middle and both parts are read at once. False, with rows as they were, where the parts do not
// read as the whole (a record across the cut, a file that cannot be read, is bad or ends inside a
// record, no line end to cut at); the file must then be read in one piece, which tells what is wrong.
bool ReadTableRowsInTwo(const std::string& fileName, const TModelTables& tables, TTableRows& rows);
