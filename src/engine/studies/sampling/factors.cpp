#include "engine/studies/sampling/factors.h"

#include "engine/core/numtext.h"

#include <boost/random/sobol.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <unistd.h>

namespace {

constexpr std::array<std::pair<TSampleMethod, std::string_view>, 5> MethodNames{{
    {TSampleMethod::MonteCarlo, "mc"},
    {TSampleMethod::LatinHypercube, "lhs"},
    {TSampleMethod::Grid, "grid"},
    {TSampleMethod::Sobol, "sobol"},
    {TSampleMethod::Morris, "morris"},
}};

// A design of this many rows is a mistake long before it is a file.
constexpr long MaxSampleRows = 100'000'000;

// Campolongo's selection keeps a distance for every pair of candidates.
constexpr int MaxCandidates = 5000;

// The rows of a design that half of this machine's memory holds, with each value kept as a number
// and read back as text (about 40 bytes a value).
long RowsThatFitInMemory(std::size_t factors)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return MaxSampleRows;
    const double bytes = static_cast<double>(pages) * static_cast<double>(pageSize) / 2;
    return static_cast<long>(std::min<double>(MaxSampleRows, bytes / (40.0 * static_cast<double>(factors + 2))));
}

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
    try {
        return StrToFloat(text);
    } catch (const EConvertError& e) {
        throw EStudyError(name + ": " + e.Message());
    }
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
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

std::string_view MethodName(TSampleMethod method)
{
    for (const auto& [m, name] : MethodNames) {
        if (m == method)
            return name;
    }
    return {};
}

std::optional<TSampleMethod> MethodFromName(std::string_view name)
{
    for (const auto& [m, text] : MethodNames) {
        if (text == name)
            return m;
    }
    return std::nullopt;
}

bool IsReservedColumn(std::string_view name)
{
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
    if (rest.find(':') == std::string_view::npos) {
        for (const std::string_view value : Split(rest, ','))
            factor.Values.push_back(FactorNumber(factor.Name, value));
        return factor;
    }
    const std::vector<std::string_view> parts = Split(rest, ':');
    if (parts.size() > 3)
        throw EStudyError(factor.Name + ": expected LOW:HIGH or LOW:HIGH:log, not '" + std::string(rest) + "'.");
    factor.Low = FactorNumber(factor.Name, parts[0]);
    factor.High = FactorNumber(factor.Name, parts[1]);
    if (parts.size() == 3) {
        if (Trimmed(parts[2]) != "log")
            throw EStudyError(factor.Name + ": expected 'log' after LOW:HIGH, not '" + std::string(parts[2]) + "'.");
        factor.Log = true;
    }
    if (!(factor.Low < factor.High))
        throw EStudyError(factor.Name + ": LOW must be less than HIGH.");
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
    if (unit <= 0)
        return factor.Low;
    if (unit >= 1)
        return factor.High;
    if (factor.Log) {
        const double low = std::log(factor.Low);
        return std::exp(low + unit * (std::log(factor.High) - low));
    }
    return factor.Low + unit * (factor.High - factor.Low);
}

double FactorUnit(const TFactor& factor, double value)
{
    if (factor.Log) {
        const double low = std::log(factor.Low);
        return (std::log(value) - low) / (std::log(factor.High) - low);
    }
    return (value - factor.Low) / (factor.High - factor.Low);
}

void CheckSettings(const TSampleSettings& s)
{
    const std::string method(MethodName(s.Method));
    if (s.Factors.empty())
        throw EStudyError("No parameter to sample: give at least one --param.");
    for (std::size_t i = 0; i < s.Factors.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (s.Factors[i].Name == s.Factors[j].Name)
                throw EStudyError("Parameter " + s.Factors[i].Name + " is given twice.");
        }
        if (!s.Factors[i].IsRange() && s.Method != TSampleMethod::Grid)
            throw EStudyError(s.Factors[i].Name + ": listed values suit only the grid method; " + method +
                              " needs LOW:HIGH.");
    }
    const bool usesN = s.Method != TSampleMethod::Grid;
    const bool usesLevels = s.Method == TSampleMethod::Grid || s.Method == TSampleMethod::Morris;
    if (!usesN && s.N != 0)
        throw EStudyError("--n does not apply to grid: its size is the product of the levels.");
    if (!usesLevels && s.Levels != 0)
        throw EStudyError("--levels applies only to grid and morris.");
    if (s.SecondOrder && s.Method != TSampleMethod::Sobol)
        throw EStudyError("--second-order applies only to sobol.");
    if (s.Candidates != 0 && s.Method != TSampleMethod::Morris)
        throw EStudyError("--candidates applies only to morris.");

    // Sobol' indices and Morris statistics need a spread over at least two blocks.
    const int minimumN = s.Method == TSampleMethod::Sobol || s.Method == TSampleMethod::Morris ? 2 : 1;
    if (usesN && s.N < minimumN)
        throw EStudyError("--n: " + method + " needs at least " + std::to_string(minimumN) + ".");
    switch (s.Method) {
    case TSampleMethod::Grid:
        for (const TFactor& f : s.Factors) {
            if (f.IsRange() && s.Levels < 2)
                throw EStudyError("--levels: a grid over the range of " + f.Name + " needs at least 2 levels.");
        }
        break;
    case TSampleMethod::Sobol:
        // A and B together take two dimensions of the sequence per parameter.
        if (2 * s.Factors.size() > boost::random::default_sobol_table::max_dimension)
            throw EStudyError("sobol: at most " +
                              std::to_string(boost::random::default_sobol_table::max_dimension / 2) +
                              " parameters.");
        break;
    case TSampleMethod::Morris:
        if (s.Levels < 2 || s.Levels % 2 != 0)
            throw EStudyError("--levels: morris needs an even number of levels, at least 2.");
        if (s.Candidates != 0 && s.Candidates <= s.N)
            throw EStudyError("--candidates: choose the " + std::to_string(s.N) +
                              " trajectories out of more than " + std::to_string(s.N) + ".");
        // The selection keeps the distance of every pair of candidates.
        if (s.Candidates > MaxCandidates)
            throw EStudyError("--candidates: at most " + std::to_string(MaxCandidates) +
                              " (the selection compares every pair of candidate trajectories).");
        break;
    case TSampleMethod::MonteCarlo:
    case TSampleMethod::LatinHypercube:
        break;
    }
    long rows = 1;
    const long perBlock = BlockRowCount(s);
    if (s.Method == TSampleMethod::Grid) {
        for (const TFactor& f : s.Factors) {
            const long levels = f.IsRange() ? s.Levels : static_cast<long>(f.Values.size());
            if (rows > MaxSampleRows / levels)
                throw EStudyError("The grid would have more than " + std::to_string(MaxSampleRows) + " rows.");
            rows *= levels;
        }
    } else if (s.N > MaxSampleRows / perBlock) {
        throw EStudyError("The design would have more than " + std::to_string(MaxSampleRows) + " rows.");
    } else {
        rows = s.N * perBlock;
    }
    const long fit = RowsThatFitInMemory(s.Factors.size());
    if (rows > fit)
        throw EStudyError("The design would have " + std::to_string(rows) + " rows; this machine's memory holds at most " +
                          std::to_string(fit) + " of " + std::to_string(s.Factors.size()) + " parameters.");
}

long SampleRowCount(const TSampleSettings& s)
{
    if (s.Method != TSampleMethod::Grid)
        return static_cast<long>(s.N) * BlockRowCount(s);
    long rows = 1;
    for (const TFactor& f : s.Factors)
        rows *= f.IsRange() ? s.Levels : static_cast<long>(f.Values.size());
    return rows;
}

int BlockRowCount(const TSampleSettings& s)
{
    const int d = static_cast<int>(s.Factors.size());
    switch (s.Method) {
    case TSampleMethod::Sobol:
        return s.SecondOrder ? 2 * d + 2 : d + 2;
    case TSampleMethod::Morris:
        return d + 1;
    case TSampleMethod::MonteCarlo:
    case TSampleMethod::LatinHypercube:
    case TSampleMethod::Grid:
        break;
    }
    return 1;
}
