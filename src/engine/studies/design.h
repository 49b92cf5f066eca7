// Design files: the runs of a study, one row each, with the settings that made them.
//
//   # modelsweep design
//   # method: sobol            settings, one "# key: value" line each, read back by the analysis
//   # n: 1024
//   # parameters: 2
//   # second-order: no
//   # param: kW=0.1:0.5
//   # param: Tb=-2:4
//   run,site,par,drr,kW,Tb     site, par and drr only in multi-site designs
//   1,north,north.par,north.drr,0.25,1.5
//
// Numbers are written in their shortest round-trip form. A design crossed with a site table holds
// the whole sample once per site, the sites one after another, so that every site's rows keep the
// method's row order and are analysed on their own.
#pragma once

#include "engine/studies/sampling.h"

#include <optional>
#include <string>
#include <vector>

struct TSite {
    std::string Name;
    std::string ParFile;
    std::string DriverFile;

    friend bool operator==(const TSite&, const TSite&) = default;
};

struct TDesignRun {
    long Run = 0;            // 1-based, unique within the design
    std::string Site;        // empty unless the design has a site column
    std::string ParFile;     // empty: the study's parameter file
    std::string DriverFile;  // empty: the study's driver file
    std::vector<double> Values;  // one per factor column

    friend bool operator==(const TDesignRun&, const TDesignRun&) = default;
};

struct TDesign {
    std::optional<TSampleSettings> Settings;  // none for a design written by hand
    std::vector<std::string> Names;           // factor columns, in order
    bool HasSite = false;
    bool HasParFile = false;
    bool HasDriverFile = false;
    std::vector<TDesignRun> Runs;

    friend bool operator==(const TDesign&, const TDesign&) = default;
};

// The sample of the settings, once for every site (once in all when there are none), runs numbered from 1.
TDesign MakeDesign(const TSampleSettings& settings, const std::vector<TSite>& sites);

// A site table: a header with the columns site, par and drr, then one site per line.
std::vector<TSite> ReadSites(const std::string& fileName);

std::string DesignText(const TDesign& design);
void WriteDesign(const std::string& fileName, const TDesign& design);
// Raises ECsvError naming the line and column of the first fault; nothing is returned then.
TDesign ReadDesign(const std::string& fileName);
