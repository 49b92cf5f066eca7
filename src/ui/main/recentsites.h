// The sites run last, with their times, remembered from one start of the program to the next in the
// user's configuration folder.
#pragma once

#include <QString>

#include <string>
#include <vector>

struct TRecentSite {
    std::string ParamFile;
    std::string DriverFile;
    std::string OutputFile;
    double StartTime = 0;
    double StopTime = 0;
    double TimeStep = 0;

    friend bool operator==(const TRecentSite&, const TRecentSite&) = default;
};

inline constexpr int RecentSiteCount = 8;

// Most recent first; an entry that no longer reads is left out.
std::vector<TRecentSite> RecentSites();

// Puts site first, replacing the entry of the same three files and dropping the oldest beyond
// RecentSiteCount.
void RememberSite(const TRecentSite& site);

// The menu's text: the three files' names and the times; the folders are in the item's tip.
QString RecentSiteCaption(const TRecentSite& site, int number);
QString RecentSiteTip(const TRecentSite& site);
