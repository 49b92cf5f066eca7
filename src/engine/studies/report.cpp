/*
 * Turns a finished analysis into text: CSV for programs and an aligned table for people. Both walk
 * the metric items in order and, within each, the factors in the settings' order. Single-factor
 * indices come through the method descriptor's FactorIndices, so they need no code per method,
 * while pairs are read straight from the Sobol' result. An item with a problem text has no
 * indices: the CSV tables pass over it and the table prints the reason. WriteIndices alone writes
 * files; the other functions build strings.
 */
#include "engine/studies/report.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"

#include <algorithm>
#include <filesystem>

namespace {

// Follows the Analysis pointer unchecked, so the analysis must come from a method that has one; it
// is null for mc, lhs and grid.
const TSensitivityAnalysis& MethodAnalysis(const TAnalysis& analysis) { return *analysis.Settings.Method->Analysis; }

// Second-order indices are Sobol' indices of a design with the BA rows.
bool HasSecondOrder(const TAnalysis& analysis)
{
    return analysis.Settings.Method->TakesSecondOrder && analysis.Settings.SecondOrder;
}

const std::string& Name(const TAnalysis& analysis, std::size_t i) { return analysis.Settings.Factors[i].Name; }

std::string LineStart(const TAnalysis& analysis, const TMetricIndices& item)
{
    // The site cell depends on the analysis and not on the item, so that each line has the cells
    // HeaderStart announces. Metric ET at site A gives "ET,A,", and "ET," in an analysis without
    // sites.
    std::string text = CsvField(item.Metric);
    if (analysis.HasSite) {
        text += ',';
        text += CsvField(item.Site);
    }
    text += ',';
    return text;
}

std::string HeaderStart(const TAnalysis& analysis) { return analysis.HasSite ? "metric,site," : "metric,"; }

// Each value brings its own leading comma, so the result attaches directly to a name already
// written; an empty list still ends the line.
std::string Numbers(const std::vector<double>& values)
{
    std::string text;
    for (const double v : values) {
        text += ',';
        text += CsvNumber(v);
    }
    text += '\n';
    return text;
}

// Rows of cells laid out in columns two blanks apart: text columns left-aligned, the rest right-aligned.
std::string Columns(const std::vector<std::vector<std::string>>& rows, std::size_t textColumns)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the widths grow to the longest row, new columns starting at
        // 0, and earlier maxima stay.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string padding(widths[c] - row[c].size(), ' ');
            line += (c ? "  " : "") + (c < textColumns ? row[c] + padding : padding + row[c]);
        }
        // A left-aligned last cell would otherwise leave its padding at the end of the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += "  " + line + "\n";
    }
    return text;
}

std::string Digits(double value) { return FormatGeneral(value, 4); }

}  // namespace

std::string IndicesCsv(const TAnalysis& analysis)
{
    const TSensitivityAnalysis& method = MethodAnalysis(analysis);
    std::string text = HeaderStart(analysis) + "name";
    // The header takes its names from Columns and the rows their values from FactorIndices, so the
    // two must keep the same order.
    for (const std::string_view column : method.Columns)
        text.append(",").append(column);
    text += '\n';
    for (const TMetricIndices& item : analysis.Items) {
        if (!item.Problem.empty())
            continue;
        for (std::size_t i = 0; i < analysis.Settings.Factors.size(); ++i)
            text += LineStart(analysis, item) + CsvField(Name(analysis, i)) + Numbers(method.FactorIndices(item, i));
    }
    return text;
}

// Reads S2 without asking whether the design has it; WriteIndices tests HasSecondOrder before
// calling.
std::string SecondOrderCsv(const TAnalysis& analysis)
{
    std::string text = HeaderStart(analysis) + "name_1,name_2,S2,S2_conf\n";
    const std::size_t d = analysis.Settings.Factors.size();
    for (const TMetricIndices& item : analysis.Items) {
        if (!item.Problem.empty())
            continue;
        for (std::size_t i = 0; i < d; ++i) {
            // Starting above i gives each pair once and leaves out the diagonal: three factors
            // make the pairs 0-1, 0-2 and 1-2.
            for (std::size_t j = i + 1; j < d; ++j) {
                text += LineStart(analysis, item);
                text += CsvField(Name(analysis, i));
                text += ',';
                text += CsvField(Name(analysis, j));
                text += Numbers({item.Sobol.S2[i][j], item.Sobol.S2Conf[i][j]});
            }
        }
    }
    return text;
}

std::string SecondOrderFileName(const std::string& indicesFile)
{
    std::filesystem::path path(indicesFile);
    // Only the last extension is split off, so out/run.v1.csv becomes out/run.v1_S2.csv.
    const std::string name = path.stem().string() + "_S2" + path.extension().string();
    return path.replace_filename(name).string();
}

void WriteIndices(const std::string& fileName, const TAnalysis& analysis)
{
    // The first file is already replaced when the second is begun, so a failure on the second
    // leaves the new first file in place.
    ReplaceFile(fileName, IndicesCsv(analysis));
    if (HasSecondOrder(analysis))
        ReplaceFile(SecondOrderFileName(fileName), SecondOrderCsv(analysis));
}

std::string IndicesTable(const TAnalysis& analysis)
{
    const std::size_t d = analysis.Settings.Factors.size();
    const TSensitivityAnalysis& method = MethodAnalysis(analysis);
    const std::string blocks = std::string(" ").append(method.Blocks);
    std::string text;
    for (const TMetricIndices& item : analysis.Items) {
        if (!text.empty())
            text += "\n";
        // The title precedes the test for a problem, so that an item without indices still shows
        // how many blocks were used and left out.
        text += item.Metric + (item.Site.empty() ? "" : " at site " + item.Site) + ": " +
                std::to_string(item.Blocks) + blocks + " analysed, " + std::to_string(item.DroppedBlocks) +
                " left out for failed or missing runs\n";
        if (!item.Problem.empty()) {
            text += "  no indices: " + item.Problem + "\n";
            continue;
        }
        std::vector<std::vector<std::string>> rows{{"name"}};
        for (const std::string_view column : method.Columns)
            rows[0].emplace_back(column);
        for (std::size_t i = 0; i < d; ++i) {
            rows.push_back({Name(analysis, i)});
            for (const double value : method.FactorIndices(item, i))
                rows.back().push_back(Digits(value));
        }
        text += Columns(rows, 1);
        if (!HasSecondOrder(analysis))
            continue;
        const TSobolIndices& s = item.Sobol;
        rows = {{"name_1", "name_2", "S2", "S2_conf"}};
        for (std::size_t i = 0; i < d; ++i) {
            for (std::size_t j = i + 1; j < d; ++j)
                rows.push_back({Name(analysis, i), Name(analysis, j), Digits(s.S2[i][j]), Digits(s.S2Conf[i][j])});
        }
        text += '\n';
        // Both factor names are text here, hence two left-aligned columns where the table above
        // has one.
        text += Columns(rows, 2);
    }
    return text;
}
