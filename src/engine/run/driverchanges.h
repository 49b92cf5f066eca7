// Names and values of the changes to a run's weather, as --set, design columns, calibrated factors
// and the monthly table give them: "Tx+" adds to a driver's records, "Ppt*" multiplies them and a
// bare driver symbol ("Ca") replaces them by a constant.
#pragma once

#include "engine/core/driverchanges.h"
#include "engine/core/stypes.h"
#include "engine/model/symbols.h"

#include <optional>
#include <string>
#include <string_view>

// How a value changes what its name stands for: a state or parameter, or a driver's records
// replaced by a constant, is set to it; Add and Multiply change a driver's records by it.
enum class TOverrideKind { Set, Add, Multiply };

// What a name given a value stands for.
struct TSettable {
    TSymbolRef Symbol;
    TOverrideKind Kind = TOverrideKind::Set;

    bool ChangesDriver() const { return Symbol.Kind == TSymbolKind::Driver; }
    friend bool operator==(const TSettable&, const TSettable&) = default;
};

// The driver change a name stands for: a driver's symbol, alone or followed by '+' or '*'; nothing
// for any other name.
std::optional<TSettable> DriverChangeOfName(const TModelTables& tables, std::string_view name);

// Whether the name asks for a driver change ends in '+' or '*', so that a message can say what
// was wrong with it.
bool LooksLikeDriverChange(std::string_view name);

// The message for a name that looks like a driver change of no driver.
std::string UnknownDriverText(const TModelTables& tables, std::string_view name);

// The name as the user writes it: "Tx+", "Ppt*", "Ca", "LAIMax".
std::string SettableText(const TModelTables& tables, const TSettable& settable);

// Why a driver change cannot take this value: not finite, or a factor or constant below 0 for a
// driver that is never below 0. Nothing when it can.
std::optional<std::string> DriverChangeRefusal(const TModelTables& tables, const TSettable& change, double value);

// No change yet, for the tables' model: what changes must keep is filled in.
TDriverChanges NoDriverChanges(const TModelTables& tables);

// Adds one change for every month: a constant replaces the constant before it, an offset adds to
// the offsets and a factor multiplies the factors.
void AddDriverChange(TDriverChanges& changes, const TSettable& change, double value);

// The changes of a table with a row for each month: a column "month" (1 to 12, each once) and a
// column for each change, named as --set names it. Raises Exception naming the file, line and column.
TDriverChanges ReadMonthlyDriverChanges(const TModelTables& tables, const std::string& fileName);

// The changes as --set would give them, "Tx+=2 Ppt*=1.1 Ca=550"; a change that differs between the
// months lists its twelve values, "Tx+=0.5,0.5,...,1 (by month)".
std::string DriverChangesText(const TDriverChanges& changes);
