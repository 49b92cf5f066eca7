// The example site built into the program: its parameter file and its weather, written wherever the
// user keeps them, so that the example works from any install location.
#pragma once

#include <string>

struct TExampleSiteFiles {
    std::string Params;
    std::string Drivers;
    std::string Output;
};

// Writes the example site's parameter file and ten years of its daily weather into folder, creating
// it if missing. A file already there with the same bytes is left alone; one that differs is replaced
// whole. Throws std::runtime_error when the folder cannot be made or written. The output file is only
// named, not written.
TExampleSiteFiles WriteExampleSite(const std::string& folder);
