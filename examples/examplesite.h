// The example site built into the program: its parameter file and its weather, written wherever the
// user keeps them, so that the example works from any install location.
#pragma once

#include <functional>
#include <string>

struct TExampleSiteFiles {
    std::string Params;
    std::string Drivers;
    std::string Output;
    std::string Observations;  // soil water and snow pack measured at the site, for Output > Observations
};

// Asked whether a parameter file already there, whose bytes differ from the example's (the user may
// have edited and saved it), is to be replaced: false keeps it.
using TReplaceChangedParams = std::function<bool(const std::string& fileName)>;

// Writes the example site's parameter file, ten years of its daily weather and its observations into
// folder, creating it if missing. A file already there with the same bytes is left alone; weather that differs is
// replaced whole, a parameter file that differs only when replaceChangedParams agrees. Throws
// std::runtime_error when the folder cannot be made or written. The output file is only named, not
// written.
TExampleSiteFiles WriteExampleSite(const std::string& folder, const TReplaceChangedParams& replaceChangedParams);
