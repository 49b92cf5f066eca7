/*
 * Puts the example site's input files into a folder and replaces only what differs. Text held in
 * memory and files made by a generator function both go to a temporary neighbour first; Install
 * then compares that with the target and renames it into place. Order matters: the observations
 * come from a model run that reads the driver file, so the weather must be in place before them.
 */
#include "examplesite.h"

#include "observations.h"
#include "sitepar.h"
#include "weather.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as stored, so comparisons are byte for byte; a file that cannot be
// opened gives an empty string.
std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::runtime_error CannotWrite(const fs::path& path)
{
    return std::runtime_error("Cannot write the example site's files to " + path.string() + ".");
}

// A new file is written beside the old under a temporary name and takes its place only when
// complete and different, so a failure never leaves a torn file behind.
void Install(const fs::path& temporary, const fs::path& target)
{
    std::error_code error;
    if (fs::exists(target, error) && Contents(target) == Contents(temporary)) {
        fs::remove(temporary, error);
        return;
    }
    // Both names lie in the same folder, so the rename needs no copying and puts the new file in
    // the old one's place.
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        throw CannotWrite(target);
    }
}

void InstallText(std::string_view text, const fs::path& target)
{
    const fs::path temporary = target.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffered bytes, so a full disk shows in the stream's state before it
        // is tested below.
        out.close();
        if (!out) {
            std::error_code error;
            fs::remove(temporary, error);
            throw CannotWrite(target);
        }
    }
    Install(temporary, target);
}

// Writes target through write(temporary name), replacing it only when complete and different.
template <class Write>
void InstallWritten(const fs::path& target, Write write)
{
    const fs::path temporary = target.string() + ".new";
    try {
        write(temporary.string());
    } catch (const std::exception&) {
        std::error_code error;
        fs::remove(temporary, error);
        throw CannotWrite(target);
    }
    Install(temporary, target);
}

}  // namespace

TExampleSiteFiles WriteExampleSite(const std::string& folder, const TReplaceChangedParams& replaceChangedParams)
{
    const fs::path dir(folder);
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir, error))
        throw CannotWrite(dir);
    TExampleSiteFiles files{(dir / "site.par").string(), (dir / "site.drr").string(), (dir / "site.out").string(),
                            (dir / "site-obs.csv").string()};
    // True only for a file that exists and differs. A missing file is installed without asking,
    // and an identical one passes through InstallText, which leaves it untouched.
    const bool changed = fs::exists(files.Params, error) && Contents(files.Params) != ExampleSiteParams();
    if (!changed || replaceChangedParams(files.Params))
        InstallText(ExampleSiteParams(), files.Params);
    InstallWritten(files.Drivers, [](const std::string& name) { WriteExampleWeather(name, ExampleWeatherYears); });
    // Made by a run of the example's own parameters, whatever the user kept in site.par.
    const fs::path exampleParams = dir / "site.par.example";
    InstallText(ExampleSiteParams(), exampleParams);
    try {
        InstallWritten(files.Observations, [&](const std::string& name) {
            WriteExampleObservations(exampleParams.string(), files.Drivers, name);
        });
    } catch (...) {
        // The helper copy goes on failure too, and the rethrow passes the exception on unchanged.
        fs::remove(exampleParams, error);
        throw;
    }
    fs::remove(exampleParams, error);
    return files;
}
