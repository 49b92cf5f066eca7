/*
 * Finds a model symbol by name and gives access to its table entry. FindSymbol does the search
 * once and returns a kind and an index; SymbolValue and SymbolOf then go straight to the entry,
 * without a range check of their own.
 */
#include "engine/model/symbols.h"

namespace {

template <class Table>
std::optional<TSymbolRef> Find(const Table& table, int32_t count, TSymbolKind kind, std::string_view symbol)
{
    // Entries count from 1, so entry 0 is never looked at; the first match wins.
    for (int32_t i = 1; i <= count; ++i) {
        if (table[i].Symbol == symbol)
            return TSymbolRef{kind, i};
    }
    return std::nullopt;
}

// Tables is TModelTables, const or not; field picks the member of the entry.
template <class Tables, class Field>
auto& FieldOf(Tables& tables, TSymbolRef ref, Field field)
{
    switch (ref.Kind) {
    case TSymbolKind::State:
        return field(tables.States[ref.Index]);
    case TSymbolKind::Param:
        return field(tables.Params[ref.Index]);
    case TSymbolKind::Driver:
        return field(tables.Drivers[ref.Index]);
    case TSymbolKind::Process:
        // Leaves the switch for the final return, so that every path returns a reference.
        break;
    }
    return field(tables.Processes[ref.Index]);
}

template <class Tables>
auto& ValueOf(Tables& tables, TSymbolRef ref)
{
    return FieldOf(tables, ref, [](auto& entry) -> auto& { return entry.Value; });
}

}  // namespace

std::optional<TSymbolRef> FindSymbol(const TModelTables& tables, std::string_view symbol)
{
    const TModelDef& def = tables.ModelDef;
    // The order of the searches decides which entry is found when two tables share a symbol.
    if (auto ref = Find(tables.States, def.StateCount, TSymbolKind::State, symbol))
        return ref;
    if (auto ref = Find(tables.Params, def.ParamCount, TSymbolKind::Param, symbol))
        return ref;
    if (auto ref = Find(tables.Drivers, def.DriverCount, TSymbolKind::Driver, symbol))
        return ref;
    return Find(tables.Processes, def.ProcessCount, TSymbolKind::Process, symbol);
}

// The reference points into `tables`, so assigning to it changes the entry itself.
double& SymbolValue(TModelTables& tables, TSymbolRef ref) { return ValueOf(tables, ref); }

double SymbolValue(const TModelTables& tables, TSymbolRef ref) { return ValueOf(tables, ref); }

const std::string& SymbolOf(const TModelTables& tables, TSymbolRef ref)
{
    return FieldOf(tables, ref, [](const auto& entry) -> const std::string& { return entry.Symbol; });
}
