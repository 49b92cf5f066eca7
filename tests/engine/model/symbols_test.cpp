/*
 * Checks the lookup from a symbol to its place in the model tables, and the access to the value
 * found there. Each test works on its own freshly defined tables, so it may change counts and
 * values freely. Entries are numbered from 1, and the counts in ModelDef bound what a lookup may
 * find.
 */
#include "engine/model/symbols.h"
#include "engine/core/stypes.h"
#include "engine/model/catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>

// Lets a failed comparison show the entry.
void PrintTo(const TSymbolRef& ref, std::ostream* out)
{
    // Indexed by the numeric value of Kind, so the order here must follow the enumerators.
    static const char* const kinds[] = {"State", "Param", "Driver", "Process"};
    *out << kinds[static_cast<int>(ref.Kind)] << " " << ref.Index;
}

namespace {

TModelTables Defined()
{
    TModelTables tables;
    DefineModel(tables);
    return tables;
}

using enum TSymbolKind;

TEST(Symbols, FoundByExactSymbolOnly)
{
    const TModelTables t = Defined();
    const struct {
        const char* symbol;
        std::optional<TSymbolRef> expected;
    } cases[] = {
        {"SP", TSymbolRef{State, 1}},
        {"LAI", TSymbolRef{State, 13}},
        {"mQ", TSymbolRef{Param, 1}},
        {"A4", TSymbolRef{Param, 12}},
        {"DDSTart", TSymbolRef{Param, 56}},
        {"LAIN", TSymbolRef{Param, 67}},
        {"Tn", TSymbolRef{Driver, 1}},
        {"Ca", TSymbolRef{Driver, 5}},
        {"dSPdt", TSymbolRef{Process, 1}},
        {"dLAIdt", TSymbolRef{Process, 13}},
        {"SM", TSymbolRef{Process, 14}},
        {"Ps", TSymbolRef{Process, 57}},
        {"sw", std::nullopt},
        {"Sw", std::nullopt},
        {"DDStart", std::nullopt},
        {"SW ", std::nullopt},
        {" SW", std::nullopt},
        {"Soil Water", std::nullopt},  // a name, not a symbol
        {"dSW dt", std::nullopt},
        {"XYZ", std::nullopt},
        {"", std::nullopt},  // the symbol of every unused entry
    };
    // The quotes in the message make blanks and the empty symbol visible.
    for (const auto& c : cases)
        EXPECT_EQ(FindSymbol(t, c.symbol), c.expected) << "'" << c.symbol << "'";
}

TEST(Symbols, OnlyUsedEntriesCount)
{
    TModelTables t = Defined();
    // The model defines 67 parameters, so entry 68 lies just past the used ones.
    t.Params[68].Symbol = "spare";
    EXPECT_EQ(FindSymbol(t, "spare"), std::nullopt);
    t.ModelDef.ParamCount = 68;
    EXPECT_EQ(FindSymbol(t, "spare"), (TSymbolRef{Param, 68}));
    // LAI is state 13, so a count of 12 hides it although its entry is still filled.
    t.ModelDef.StateCount = 12;
    EXPECT_EQ(FindSymbol(t, "LAI"), std::nullopt);
}

TEST(Symbols, EveryEntryIsFoundInItsPlaceAndItsValueReadAndWritten)
{
    TModelTables t = Defined();
    int count = 0;
    auto check = [&](auto& entry, TSymbolKind kind, int32_t index) {
        SCOPED_TRACE(entry.Symbol);
        // A different number for each entry exposes a reference to the wrong one: the first state
        // gets 1, the first parameter 14.
        entry.Value = ++count;
        const std::optional<TSymbolRef> ref = FindSymbol(t, entry.Symbol);
        // On a mismatch this leaves only the lambda, before the empty or wrong ref is used; the
        // loops go on.
        ASSERT_EQ(ref, (TSymbolRef{kind, index}));
        EXPECT_EQ(SymbolValue(std::as_const(t), *ref), count);
        SymbolValue(t, *ref) = -count;
        EXPECT_EQ(entry.Value, -count);
    };
    const TModelDef& def = t.ModelDef;
    for (int32_t i = 1; i <= def.StateCount; ++i)
        check(t.States[i], State, i);
    for (int32_t i = 1; i <= def.ParamCount; ++i)
        check(t.Params[i], Param, i);
    for (int32_t i = 1; i <= def.DriverCount; ++i)
        check(t.Drivers[i], Driver, i);
    for (int32_t i = 1; i <= def.ProcessCount; ++i)
        check(t.Processes[i], Process, i);
    // Guards against counts of zero, with which the loops would check nothing and pass.
    EXPECT_EQ(count, 13 + 67 + 5 + 57);
}

}  // namespace
