/*
 * Builds, writes and reads back study designs, tables with one model run per row under comment
 * lines that record how the sample was drawn. MakeDesign crosses a sample with the sites that
 * ReadSites loads, and DesignText turns the result into text. ReadDesign reverses that: the
 * recorded settings are parsed first, then the header is checked against them, then the rows are
 * read. The key names and the factor order written by DesignText must therefore stay in step with
 * what ReadSettings and ReadDesign accept.
 */
#include "engine/studies/design.h"

#include "engine/core/numtext.h"
#include "engine/files/csv.h"

#include <charconv>
#include <set>

namespace {

// The leading blank follows the '#' that DesignText writes. The title holds no ": ", so
// ReadSettings passes over it when the file is read back.
constexpr std::string_view DesignTitle = " modelsweep design";

// A setting's integer value; refuses anything else.
template <class Integer>
Integer SettingInteger(const TCsvTable& table, const TCsvRecord& line, const std::string& key,
                       const std::string& text, Integer smallest)
{
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so comparing the end pointer is what
    // refuses "12x", which would otherwise pass as 12. Overflow arrives as an error code. The
    // return below relies on Fail not coming back.
    if (error != std::errc() || end != text.data() + text.size() || value < smallest)
        table.Fail(line.Line, key + ": '" + text + "' is not a whole number of at least " +
                                  std::to_string(smallest) + ".");
    return value;
}

// The settings recorded in the comment lines, or none when no line names the method.
std::optional<TSampleSettings> ReadSettings(const TCsvTable& table)
{
    TSampleSettings s;
    bool hasMethod = false;
    // -1 marks a 'parameters' line not yet seen; an accepted count is at least 1, so the two
    // cannot be confused.
    int parameters = -1;
    // Faults that concern the settings as a whole are reported at the last settings line, or at
    // the header when there is none.
    int lastLine = table.Header().Line;
    for (const TCsvRecord& comment : table.Comments()) {
        const std::string& text = comment.Fields[0];
        const std::size_t colon = text.find(": ");
        // Comments without the leading blank or without ": " are free remarks and are skipped. For
        // " n: 1024" the colon is at index 2, so the key is the one character from index 1 and the
        // value starts at index 4.
        if (text.empty() || text[0] != ' ' || colon == std::string::npos)
            continue;
        const std::string key = text.substr(1, colon - 1);
        const std::string value = text.substr(colon + 2);
        lastLine = comment.Line;
        // A key not listed here is ignored. A repeated key overwrites the earlier value, except
        // param, which adds a factor each time.
        if (key == "method") {
            s.Method = FindSampleMethod(value);
            if (!s.Method)
                table.Fail(comment.Line, "unknown method '" + value + "'.");
            hasMethod = true;
        } else if (key == "n") {
            s.N = SettingInteger(table, comment, key, value, 1);
        } else if (key == "parameters") {
            parameters = SettingInteger(table, comment, key, value, 1);
        } else if (key == "levels") {
            s.Levels = SettingInteger(table, comment, key, value, 1);
        } else if (key == "candidates") {
            s.Candidates = SettingInteger(table, comment, key, value, 1);
        } else if (key == "seed") {
            // The type is given explicitly because the literal 0 would deduce int, and larger
            // 64-bit seeds would then be refused.
            s.Seed = SettingInteger<std::uint64_t>(table, comment, key, value, 0);
        } else if (key == "second-order") {
            if (value != "yes" && value != "no")
                table.Fail(comment.Line, "second-order: 'yes' or 'no', not '" + value + "'.");
            s.SecondOrder = value == "yes";
        } else if (key == "param") {
            // ParseFactor knows nothing of the file, so its error is raised again with the line it
            // came from.
            try {
                s.Factors.push_back(ParseFactor(value));
            } catch (const EStudyError& e) {
                table.Fail(comment.Line, e.Message());
            }
        }
    }
    // Without a method the other settings are dropped and the design counts as one written by
    // hand, though a malformed value above has already been refused.
    if (!hasMethod)
        return std::nullopt;
    if (parameters < 0)
        table.Fail(lastLine, "the settings lack the 'parameters' line.");
    // The recorded count guards against a lost or added param line: "parameters: 3" above two
    // param lines is refused.
    if (parameters != static_cast<int>(s.Factors.size()))
        table.Fail(lastLine, "the settings list " + std::to_string(s.Factors.size()) + " param lines for " +
                                 std::to_string(parameters) + " parameters.");
    // Checked only once all lines are in, so the settings may stand in any order.
    try {
        CheckSettings(s);
    } catch (const EStudyError& e) {
        table.Fail(lastLine, "the settings do not make a design: " + e.Message());
    }
    return s;
}

}  // namespace

TDesign MakeDesign(const TSampleSettings& settings, const std::vector<TSite>& sites)
{
    // Sampled once, outside the site loop, so that every site gets the same rows in the same
    // order.
    const TRows sample = Sample(settings);
    TDesign design;
    design.Settings = settings;
    for (const TFactor& f : settings.Factors)
        design.Names.push_back(f.Name);
    const bool multiSite = !sites.empty();
    design.HasSite = design.HasParFile = design.HasDriverFile = multiSite;
    // Without sites, a single blank site makes the loop below run once. Its empty names stay out
    // of the text because the three Has flags are false.
    const std::vector<TSite> each = multiSite ? sites : std::vector<TSite>{TSite{}};
    // Numbering runs on across sites: 3 sample rows and 2 sites give runs 1 to 3 for the first
    // site and 4 to 6 for the second.
    long run = 0;
    for (const TSite& site : each) {
        for (const std::vector<double>& values : sample)
            design.Runs.push_back({++run, site.Name, site.ParFile, site.DriverFile, values});
    }
    return design;
}

std::vector<TSite> ReadSites(const std::string& fileName)
{
    const TCsvTable table = TCsvTable::Read(fileName);
    const int name = table.Column("site");
    const int par = table.Column("par");
    const int drr = table.Column("drr");
    // Unknown columns are looked for before missing ones, so a misspelt heading is reported by its
    // own name rather than as a missing column.
    for (const std::string& column : table.Header().Fields) {
        if (column != "site" && column != "par" && column != "drr")
            table.Fail(table.Header().Line, "unknown column '" + column + "'; a site table has site, par and drr.");
    }
    if (name < 0 || par < 0 || drr < 0)
        table.Fail(table.Header().Line, "a site table needs the columns site, par and drr.");
    std::vector<TSite> sites;
    std::set<std::string> names;
    for (const TCsvRecord& r : table.Records()) {
        const TSite site{r.Fields[static_cast<std::size_t>(name)], r.Fields[static_cast<std::size_t>(par)],
                         r.Fields[static_cast<std::size_t>(drr)]};
        // Blank cells are refused here because in a design an empty par or drr means the study's
        // own file, so a gap would silently change which file the run uses.
        for (const int column : {name, par, drr}) {
            if (r.Fields[static_cast<std::size_t>(column)].empty())
                table.Fail(r, static_cast<std::size_t>(column), "no value.");
        }
        if (!names.insert(site.Name).second)
            table.Fail(r, static_cast<std::size_t>(name), "site '" + site.Name + "' is listed twice.");
        sites.push_back(site);
    }
    if (sites.empty())
        table.Fail(table.Header().Line, "no site listed.");
    return sites;
}

std::string DesignText(const TDesign& design)
{
    std::string text = "#" + std::string(DesignTitle) + "\n";
    if (design.Settings) {
        const TSampleSettings& s = *design.Settings;
        const auto setting = [&text](const std::string& key, const std::string& value) {
            text += "# " + key + ": " + value + "\n";
        };
        setting("method", std::string(s.Method->Name));
        if (s.Method->UsesN)
            setting("n", std::to_string(s.N));
        setting("parameters", std::to_string(s.Factors.size()));
        // Zero means the setting is not in use. It must be left out rather than written as 0,
        // since ReadSettings accepts only values of at least 1; the same goes for candidates
        // below.
        if (s.Levels != 0)
            setting("levels", std::to_string(s.Levels));
        if (s.Method->TakesSecondOrder)
            setting("second-order", s.SecondOrder ? "yes" : "no");
        if (s.Candidates != 0)
            setting("candidates", std::to_string(s.Candidates));
        if (s.Method->DrawsRandomNumbers)
            setting("seed", std::to_string(s.Seed));
        // The order matters: ReadDesign requires the parameter columns to follow the param lines
        // one for one.
        for (const TFactor& f : s.Factors)
            setting("param", FactorText(f));
    }
    const auto field = [&text](const std::string& value) {
        text += ',';
        text += value;
    };
    text += "run";
    if (design.HasSite)
        field("site");
    if (design.HasParFile)
        field("par");
    if (design.HasDriverFile)
        field("drr");
    for (const std::string& name : design.Names)
        field(name);
    text += '\n';
    for (const TDesignRun& run : design.Runs) {
        text += std::to_string(run.Run);
        if (design.HasSite)
            field(CsvField(run.Site));
        if (design.HasParFile)
            field(CsvField(run.ParFile));
        if (design.HasDriverFile)
            field(CsvField(run.DriverFile));
        for (const double value : run.Values)
            field(FormatShortest(value));
        text += '\n';
    }
    return text;
}

// The text is complete before ReplaceFile is called, so a failure while building it leaves an
// existing file as it was.
void WriteDesign(const std::string& fileName, const TDesign& design) { ReplaceFile(fileName, DesignText(design)); }

TDesign ReadDesign(const std::string& fileName)
{
    const TCsvTable table = TCsvTable::Read(fileName);
    const TCsvRecord& header = table.Header();
    TDesign design;
    design.Settings = ReadSettings(table);

    // -1 stands for a column that is absent. Columns are found by name, so their order in the file
    // is free apart from the order among the factors.
    int runColumn = -1, siteColumn = -1, parColumn = -1, drrColumn = -1;
    std::vector<std::size_t> factorColumns;
    std::set<std::string> seen;
    for (std::size_t c = 0; c < header.Fields.size(); ++c) {
        const std::string& name = header.Fields[c];
        if (!seen.insert(name).second)
            table.Fail(header, c, "the column name appears twice.");
        if (name == "run")
            runColumn = static_cast<int>(c);
        else if (name == "site")
            siteColumn = static_cast<int>(c);
        else if (name == "par")
            parColumn = static_cast<int>(c);
        else if (name == "drr")
            drrColumn = static_cast<int>(c);
        else {
            // Any other heading has to be a valid factor name, so a mistyped one is either refused
            // here or taken as a factor and, when settings are present, caught by the comparison
            // below.
            try {
                CheckFactorName(name);
            } catch (const EStudyError& e) {
                table.Fail(header, c, e.Message());
            }
            factorColumns.push_back(c);
            design.Names.push_back(name);
        }
    }
    if (runColumn < 0)
        table.Fail(header.Line, "no 'run' column.");
    if (design.Settings) {
        std::vector<std::string> settingNames;
        for (const TFactor& f : design.Settings->Factors)
            settingNames.push_back(f.Name);
        // The comparison includes the order, so columns Tb,kW under param lines kW,Tb are refused.
        // Each run stores its values by position, and a swapped pair would give each factor the
        // other's numbers.
        if (settingNames != design.Names)
            table.Fail(header.Line, "the parameter columns differ from the param lines above them.");
    }
    // The three flags are independent, so a design written by hand may have a par column without a
    // site column.
    design.HasSite = siteColumn >= 0;
    design.HasParFile = parColumn >= 0;
    design.HasDriverFile = drrColumn >= 0;

    std::set<long> runs;
    const auto text = [](const TCsvRecord& r, int column) {
        return column < 0 ? std::string() : r.Fields[static_cast<std::size_t>(column)];
    };
    for (const TCsvRecord& r : table.Records()) {
        TDesignRun run;
        run.Run = table.RunNumber(r, static_cast<std::size_t>(runColumn));
        // Only uniqueness is tested here; the rows keep the order of the file whatever their
        // numbers.
        if (!runs.insert(run.Run).second)
            table.Fail(r, static_cast<std::size_t>(runColumn), "run " + std::to_string(run.Run) + " appears twice.");
        run.Site = text(r, siteColumn);
        run.ParFile = text(r, parColumn);
        run.DriverFile = text(r, drrColumn);
        for (const std::size_t c : factorColumns)
            run.Values.push_back(table.Number(r, c));
        design.Runs.push_back(std::move(run));
    }
    if (design.Runs.empty())
        table.Fail(header.Line, "no run below the header.");
    return design;
}
