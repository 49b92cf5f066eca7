/*
 * Turns names such as "Tx+" and their values into per-month constants, factors and offsets for
 * each driver, and back into text. A name is resolved to a driver index and a kind, its value can
 * be tested for refusal, and it is then merged into a TDriverChanges that started out from the
 * model's tables. One path applies a value to all twelve months, the other reads a table with a
 * row per month; both merge through the same helper and then refresh the ByMonth flag. Driver
 * indexes count from 1, months inside the arrays from 0.
 */
#include "engine/run/driverchanges.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"
#include "engine/model/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace {

// Gives 0 for an unknown symbol and also for one that belongs to a state, parameter or process.
// Entries count from 1, so 0 is free to mean "no driver".
int32_t DriverIndex(const TModelTables& tables, std::string_view symbol)
{
    const auto ref = FindSymbol(tables, symbol);
    return ref && ref->Kind == TSymbolKind::Driver ? ref->Index : 0;
}

bool NeverBelowZero(const TModelTables& tables, int32_t driver)
{
    const std::string& symbol = tables.Drivers[driver].Symbol;
    for (const char* name : NonNegativeDrivers) {
        if (symbol == name)
            return true;
    }
    return false;
}

// "month" in any letter case, as observation files take "Time".
bool IsMonthHeading(std::string_view heading)
{
    const std::string_view month = "month";
    const std::string_view text = TrimBlanks(heading);
    // The four-iterator form also compares lengths, so "mon" and "months" both fail. The cast
    // matters because tolower is undefined for negative char values.
    return std::equal(text.begin(), text.end(), month.begin(), month.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Works the flag out afresh from all drivers, so it must run after the last ChangeMonth of a
// batch.
void NoteMonths(TDriverChanges& changes)
{
    changes.ByMonth = false;
    for (int32_t i = 1; i <= changes.DriverCount; ++i)
        changes.ByMonth = changes.ByMonth || !changes.Drivers[i].SameEveryMonth();
}

char KindMark(TOverrideKind kind)
{
    switch (kind) {
    case TOverrideKind::Add:
        return '+';
    case TOverrideKind::Multiply:
        return '*';
    case TOverrideKind::Set:
        break;
    }
    return '\0';
}

// A constant overwrites, while offsets and factors accumulate: +2 then +3 leaves an offset of 5,
// *2 then *1.5 a factor of 3. `month` counts from 0.
void ChangeMonth(TDriverChange& change, std::size_t month, TOverrideKind kind, double value)
{
    switch (kind) {
    case TOverrideKind::Set:
        change.Constant[month] = value;
        break;
    case TOverrideKind::Add:
        change.Offset[month] += value;
        break;
    case TOverrideKind::Multiply:
        change.Factor[month] *= value;
        break;
    }
}

// "NAME=v" for a value alike in every month, "NAME=v1,...,v12 (by month)" otherwise.
void AppendPart(std::string& text, const std::string& name, const std::array<double, 12>& values)
{
    text.append(text.empty() ? "" : " ").append(name).append("=");
    bool alike = true;
    for (const double value : values)
        alike = alike && value == values[0];
    for (std::size_t m = 0; m < (alike ? 1 : 12); ++m)
        text.append(m == 0 ? "" : ",").append(FormatShortest(values[m]));
    if (!alike)
        text += " (by month)";
}

}  // namespace

std::optional<TSettable> DriverChangeOfName(const TModelTables& tables, std::string_view name)
{
    TOverrideKind kind = TOverrideKind::Set;
    // The test guarantees at least two characters, so the symbol left after cutting the mark is
    // never empty. A lone "+" is looked up whole and finds its answer as a plain symbol.
    if (LooksLikeDriverChange(name)) {
        kind = name.back() == '+' ? TOverrideKind::Add : TOverrideKind::Multiply;
        name.remove_suffix(1);
    }
    const int32_t driver = DriverIndex(tables, name);
    if (driver == 0)
        return std::nullopt;
    return TSettable{{TSymbolKind::Driver, driver}, kind};
}

bool LooksLikeDriverChange(std::string_view name)
{
    return name.size() > 1 && (name.back() == '+' || name.back() == '*');
}

std::string UnknownDriverText(const TModelTables& tables, std::string_view name)
{
    std::string drivers;
    for (int32_t i = 1; i <= tables.ModelDef.DriverCount; ++i)
        drivers.append(i == 1 ? "" : ", ").append(tables.Drivers[i].Symbol);
    return "Unknown driver symbol '" + std::string(name.substr(0, name.size() - 1)) + "' in '" + std::string(name) +
           "': a change to the weather names a driver (" + drivers + ").";
}

std::string SettableText(const TModelTables& tables, const TSettable& settable)
{
    std::string text = SymbolOf(tables, settable.Symbol);
    // A Set change has the mark '\0', which tests false, so the bare symbol is returned.
    if (const char mark = KindMark(settable.Kind))
        text += mark;
    return text;
}

std::optional<std::string> DriverChangeRefusal(const TModelTables& tables, const TSettable& change, double value)
{
    const std::string name = SettableText(tables, change);
    // This has to come first: NaN < 0 is false, so NaN would pass the sign test below.
    if (!std::isfinite(value))
        return name + ": " + FormatShortest(value) + " is not a finite number.";
    // A negative offset is accepted even for these drivers; only constants and factors are held to
    // 0 or more. The index is used as a driver's, so `change` must name a driver.
    if (change.Kind != TOverrideKind::Add && value < 0 && NeverBelowZero(tables, change.Symbol.Index))
        return name + ": " + FormatShortest(value) + " is below 0; " + SymbolOf(tables, change.Symbol) +
               " is never below 0, so its " + (change.Kind == TOverrideKind::Set ? "constant" : "factor") +
               " may not be either.";
    return std::nullopt;
}

TDriverChanges NoDriverChanges(const TModelTables& tables)
{
    TDriverChanges changes;
    changes.DriverCount = tables.ModelDef.DriverCount;
    for (int32_t i = 1; i <= changes.DriverCount; ++i)
        changes.Drivers[i].Symbol = tables.Drivers[i].Symbol;
    if (const auto day = FindSymbol(tables, StartDayParamSymbol); day && day->Kind == TSymbolKind::Param)
        changes.StartDayParam = day->Index;
    std::size_t next = 0;
    for (int32_t i = 1; i <= changes.DriverCount; ++i) {
        if (NeverBelowZero(tables, i))
            changes.NonNegative[next++] = i;
    }
    changes.LowTemperature = DriverIndex(tables, DailyTemperatures[0]);
    changes.HighTemperature = DriverIndex(tables, DailyTemperatures[1]);
    // With this, a nonzero LowTemperature means that both temperatures exist in the model.
    if (changes.HighTemperature == 0)
        changes.LowTemperature = 0;
    return changes;
}

void AddDriverChange(TDriverChanges& changes, const TSettable& change, double value)
{
    for (std::size_t m = 0; m < 12; ++m)
        ChangeMonth(changes.Drivers[change.Symbol.Index], m, change.Kind, value);
    NoteMonths(changes);
}

TDriverChanges ReadMonthlyDriverChanges(const TModelTables& tables, const std::string& fileName)
{
    const TCsvTable table = TCsvTable::Read(fileName);
    const TCsvRecord& header = table.Header();
    if (header.Fields.empty() || !IsMonthHeading(header.Fields[0]))
        table.Fail(header.Line, "the first column must be \"month\" (1 to 12), then one column per change, "
                                "such as Tx+, Ppt* or Ca.");
    std::vector<TSettable> columns;
    std::set<std::string> named;
    for (std::size_t c = 1; c < header.Fields.size(); ++c) {
        const std::string& name = header.Fields[c];
        const auto change = DriverChangeOfName(tables, name);
        if (!change)
            table.Fail(header, c,
                       LooksLikeDriverChange(name) ? UnknownDriverText(tables, name)
                                                   : "'" + name + "' is no driver change (such as Tx+, Ppt* or Ca).");
        // Names are compared with their mark, so "Tx", "Tx+" and "Tx*" may stand side by side, but
        // "Tx+" twice may not.
        if (!named.insert(name).second)
            table.Fail(header, c, "the change '" + name + "' has a column already.");
        columns.push_back(*change);
    }
    TDriverChanges changes = NoDriverChanges(tables);
    std::array<bool, 12> given{};
    for (const TCsvRecord& record : table.Records()) {
        const double month = table.Number(record, 0);
        // NaN differs from its own truncation and infinity exceeds 12, so both are refused here,
        // as are 2.5 and 13. The cast below therefore gets a whole number from 1 to 12 and yields
        // 0 to 11.
        if (month != std::trunc(month) || month < 1 || month > 12)
            table.Fail(record, 0, "the month is a whole number from 1 to 12.");
        const auto m = static_cast<std::size_t>(month) - 1;
        if (given[m])
            table.Fail(record, 0, "month " + FormatShortest(month) + " has a row already.");
        given[m] = true;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Field 0 is the month, so change c sits in field c + 1.
            const double value = table.Number(record, c + 1);
            if (const auto refusal = DriverChangeRefusal(tables, columns[c], value))
                table.Fail(record, c + 1, *refusal);
            ChangeMonth(changes.Drivers[columns[c].Symbol.Index], m, columns[c].Kind, value);
        }
    }
    // Rows may come in any order, so gaps show only once all are read; the first missing month is
    // the one reported.
    for (std::size_t m = 0; m < 12; ++m) {
        if (!given[m])
            throw ECsvError(fileName + ": month " + std::to_string(m + 1) + " has no row; the table needs one for " +
                            "each month, 1 to 12.");
    }
    NoteMonths(changes);
    return changes;
}

std::string DriverChangesText(const TDriverChanges& changes)
{
    std::string text;
    for (int32_t i = 1; i <= changes.DriverCount; ++i) {
        const TDriverChange& change = changes.Drivers[i];
        // Both ways of adding a constant fill all twelve months, so the first month speaks for the
        // rest.
        if (change.Constant[0]) {
            std::array<double, 12> constants{};
            for (std::size_t m = 0; m < 12; ++m)
                constants[m] = change.Constant[m].value_or(NAN);
            AppendPart(text, change.Symbol, constants);
        }
        // Factors of 1 and offsets of 0 change nothing and are left out, so +2 followed by -2
        // leaves no trace in the text.
        if (change.Factor != std::array<double, 12>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})
            AppendPart(text, change.Symbol + "*", change.Factor);
        if (change.Offset != std::array<double, 12>{})
            AppendPart(text, change.Symbol + "+", change.Offset);
    }
    return text;
}
