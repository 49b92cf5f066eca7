/*
 * Converts between a factor's text, its TFactor record and positions on the unit scale.
 * ParseFactor splits the text, checks name and range and throws EStudyError at the first problem;
 * FactorText writes the record back. FactorValue and FactorUnit map a range from and to [0, 1],
 * linearly or in logarithms, and FactorValues applies the first to a whole row. The mappings do
 * not check the range again: they rely on Low < High, a finite width and, for a log range, Low
 * above 0.
 */
#include "engine/studies/sampling/factors.h"

#include "engine/core/numtext.h"
#include "engine/core/rounded.h"

#include <cmath>

namespace {

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlankOrControl(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Names become CSV columns and option texts: nothing that a comma-separated line or
// NAME=LOW:HIGH would split on.
void CheckFactorName(std::string_view name)
{
    if (name.empty())
        throw EStudyError("A parameter needs a name before '='.");
    // The cast to unsigned char keeps bytes above 127 from becoming negative where char is signed.
    for (const char c : name) {
        if (IsBlankOrControl(static_cast<unsigned char>(c)) || c == ',' || c == '"' || c == '=' || c == ':' ||
            c == '#')
            throw EStudyError("'" + std::string(name) +
                              "' is not a usable name: no blanks, commas, quotes, '=', ':' or '#'.");
    }
    if (IsReservedColumn(name))
        throw EStudyError("'" + std::string(name) + "' names a design's own column (run, site, par, drr); choose another name.");
}

namespace {

double FactorNumber(const std::string& name, std::string_view text)
{
    // A conversion error is rethrown as EStudyError with the factor's name in front, so the user
    // sees which parameter is wrong.
    try {
        return StrToFloat(text);
    } catch (const EConvertError& e) {
        throw EStudyError(name + ": " + e.Message());
    }
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    // Empty pieces are kept: "1,,2" gives three parts, and text without a separator gives one. The
    // parts are views into the text.
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

bool IsReservedColumn(std::string_view name)
{
    // The comparison is exact, so "Run" is not reserved.
    return name == "run" || name == "site" || name == "par" || name == "drr";
}

TFactor ParseFactor(std::string_view factorText)
{
    const std::size_t equals = factorText.find('=');
    if (equals == std::string_view::npos)
        throw EStudyError("'" + std::string(factorText) + "': expected NAME=LOW:HIGH, NAME=LOW:HIGH:log or NAME=V1,V2,...");
    TFactor factor;
    factor.Name = std::string(Trimmed(factorText.substr(0, equals)));
    CheckFactorName(factor.Name);
    const std::string_view rest = factorText.substr(equals + 1);
    // A colon after the '=' selects the range form. Without one the text is a list, so a single
    // number such as "x=5" becomes a list of one value, and Low and High keep their defaults.
    if (rest.find(':') == std::string_view::npos) {
        for (const std::string_view value : Split(rest, ','))
            factor.Values.push_back(FactorNumber(factor.Name, value));
        return factor;
    }
    const std::vector<std::string_view> parts = Split(rest, ':');
    // The text holds at least one colon here, so parts[0] and parts[1] exist.
    if (parts.size() > 3)
        throw EStudyError(factor.Name + ": expected LOW:HIGH or LOW:HIGH:log, not '" + std::string(rest) + "'.");
    factor.Low = FactorNumber(factor.Name, parts[0]);
    factor.High = FactorNumber(factor.Name, parts[1]);
    if (parts.size() == 3) {
        if (Trimmed(parts[2]) != "log")
            throw EStudyError(factor.Name + ": expected 'log' after LOW:HIGH, not '" + std::string(parts[2]) + "'.");
        factor.Log = true;
    }
    // Written as a negation so that a NaN bound, which compares false, is refused too.
    if (!(factor.Low < factor.High))
        throw EStudyError(factor.Name + ": LOW must be less than HIGH.");
    // Two finite bounds can still be too far apart: 1e308 less -1e308 overflows to infinity, which
    // FactorValue would then multiply by the unit.
    if (!std::isfinite(factor.High - factor.Low))
        throw EStudyError(factor.Name + ": the range is too wide to sample.");
    if (factor.Log && !(factor.Low > 0))
        throw EStudyError(factor.Name + ": a log range needs LOW greater than 0.");
    return factor;
}

std::string FactorText(const TFactor& factor)
{
    std::string text = factor.Name + "=";
    if (factor.IsRange()) {
        text += FormatShortest(factor.Low) + ":" + FormatShortest(factor.High);
        if (factor.Log)
            text += ":log";
        return text;
    }
    for (std::size_t i = 0; i < factor.Values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += FormatShortest(factor.Values[i]);
    }
    return text;
}

double FactorValue(const TFactor& factor, double unit)
{
    // The ends are returned directly because the arithmetic below could miss them by a rounding
    // error; units outside [0, 1] are clamped to the nearer end.
    if (unit <= 0)
        return factor.Low;
    if (unit >= 1)
        return factor.High;
    if (factor.Log) {
        // Interpolates between the logarithms: from 1 to 100, a unit of 0.5 gives 10.
        const double low = rounded::Log(factor.Low);
        return rounded::Exp(low + unit * (rounded::Log(factor.High) - low));
    }
    return factor.Low + unit * (factor.High - factor.Low);
}

double FactorUnit(const TFactor& factor, double value)
{
    // Nothing is clamped here, so a value outside the range gives a unit below 0 or above 1.
    if (factor.Log) {
        const double low = rounded::Log(factor.Low);
        return (rounded::Log(value) - low) / (rounded::Log(factor.High) - low);
    }
    return (value - factor.Low) / (factor.High - factor.Low);
}

std::vector<double> FactorValues(const TSampleSettings& settings, const std::vector<double>& units)
{
    return FactorValues(settings.Factors, units);
}

std::vector<double> FactorValues(const std::vector<TFactor>& factors, const std::vector<double>& units)
{
    std::vector<double> row(units.size());
    // Units and factors are matched by position, so there must be at least as many factors as
    // units.
    for (std::size_t i = 0; i < units.size(); ++i)
        row[i] = FactorValue(factors[i], units[i]);
    return row;
}
