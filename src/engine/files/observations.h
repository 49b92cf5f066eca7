// Field measurements to hold a run against: a CSV file with a time column and one column per observed
// output (soil water, snow pack, ...), in the model's time unit.
#pragma once

#include "engine/core/stypes.h"
#include "engine/files/csv.h"
#include "engine/files/outputrecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One observed output, its values parallel to TObservations::Times (no value where the cell was
// empty, NA or NaN).
struct TObservedSeries {
    TOutputColumn Column;
    std::vector<std::optional<double>> Values;
};

struct TObservations {
    std::string Source;          // the file name, for messages and captions
    std::vector<double> Times;   // in file order: neither sorted nor limited to a run
    std::vector<TObservedSeries> Series;
};

// Reads the observations of `text` (the contents of the file named `source`) for the model whose
// catalogue is in tables. Raises ECsvError, naming line and column, for an unknown or
// ambiguous column name, a number that does not read, a missing time column, a duplicate time or a
// row of the wrong length; nothing is returned half-loaded.
TObservations ParseObservations(std::string_view text, const std::string& source, const TModelTables& tables);

// Reads a whole observation file; every failure raises ECsvError with the file named.
TObservations ReadObservations(const std::string& fileName, const TModelTables& tables);
