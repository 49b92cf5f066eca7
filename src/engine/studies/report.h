// The texts of an analysis: CSV tables with SALib's column names, and a table for people to read.
#pragma once

#include "engine/studies/sensitivity.h"

#include <string>

// Sobol': metric,[site,]name,S1,S1_conf,ST,ST_conf. Morris: metric,[site,]name,mu,mu_star,sigma,mu_star_conf.
// One line per factor of each metric and site that has indices; numbers in round-trip form.
std::string IndicesCsv(const TAnalysis& analysis);
// metric,[site,]name_1,name_2,S2,S2_conf: one line per pair of factors; only for second-order designs.
std::string SecondOrderCsv(const TAnalysis& analysis);
// The second-order file beside an indices file: indices.csv -> indices_S2.csv.
std::string SecondOrderFileName(const std::string& indicesFile);
// Writes IndicesCsv to the file and, for second-order designs, SecondOrderCsv beside it; each file is
// replaced only once complete. Raises ECsvError naming the file that cannot be written.
void WriteIndices(const std::string& fileName, const TAnalysis& analysis);
// Per metric and site: a title line with the blocks used and left out, then the indices with four
// significant digits in aligned columns, or the reason there are none.
std::string IndicesTable(const TAnalysis& analysis);
