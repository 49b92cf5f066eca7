// Finding a state, parameter, driver or process by its symbol.
#pragma once

#include "engine/core/stypes.h"

#include <cstdint>
#include <optional>
#include <string_view>

enum class TSymbolKind { State, Param, Driver, Process };

// A table entry: Index counts from 1 in States, Params, Drivers or Processes (whose entries 1 to
// StateCount are the rate slots, such as dSWdt).
struct TSymbolRef {
    TSymbolKind Kind;
    int32_t Index;

    friend bool operator==(const TSymbolRef&, const TSymbolRef&) = default;
};

// The used entry whose symbol is exactly `symbol`, letter case included, or nothing. Symbols are
// unique across the tables; they are searched in the order states, parameters, drivers, processes.
std::optional<TSymbolRef> FindSymbol(const TModelTables& tables, std::string_view symbol);

// The Value field of that entry.
double& SymbolValue(TModelTables& tables, TSymbolRef ref);
double SymbolValue(const TModelTables& tables, TSymbolRef ref);

// The Symbol field of that entry.
const std::string& SymbolOf(const TModelTables& tables, TSymbolRef ref);
