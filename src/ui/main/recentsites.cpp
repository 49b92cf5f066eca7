/*
 * Keeps a short list of sites in a settings file, newest first, and makes the menu texts for them.
 * RememberSite reads the list through RecentSites, puts the given site in front and writes the
 * whole list back, so entries that RecentSites skips disappear from the file at the next save.
 * Times are stored as text, written by Number and read by StrToFloat.
 */
#include "ui/main/recentsites.h"

#include "engine/core/numtext.h"
#include "ui/core/usersettings.h"

#include <QFileInfo>

#include <exception>

namespace {

QSettings Store() { return UserSettings("recent-sites.ini"); }

QString Name(const std::string& fileName) { return QFileInfo(QString::fromStdString(fileName)).fileName(); }

QString Number(double value) { return QString::fromStdString(FloatToText(value)); }

}  // namespace

std::vector<TRecentSite> RecentSites()
{
    QSettings store = Store();
    std::vector<TRecentSite> sites;
    const int count = store.beginReadArray("sites");
    // The limit counts accepted sites, not stored entries: with ten stored and two unreadable, the
    // other eight are still returned. With no array stored, count is 0 and the list is empty.
    for (int i = 0; i < count && static_cast<int>(sites.size()) < RecentSiteCount; ++i) {
        store.setArrayIndex(i);
        TRecentSite site;
        site.ParamFile = store.value("par").toString().toStdString();
        site.DriverFile = store.value("drr").toString().toStdString();
        site.OutputFile = store.value("out").toString().toStdString();
        // A time that StrToFloat rejects with an exception drops this entry alone; the loop goes
        // on to the next.
        try {
            site.StartTime = StrToFloat(store.value("start").toString().toStdString());
            site.StopTime = StrToFloat(store.value("stop").toString().toStdString());
            site.TimeStep = StrToFloat(store.value("step").toString().toStdString());
        } catch (const std::exception&) {
            continue;
        }
        // A missing key reads as an empty string, so an entry lacking a file name ends here.
        if (site.ParamFile.empty() || site.DriverFile.empty() || site.OutputFile.empty())
            continue;
        sites.push_back(site);
    }
    store.endArray();
    return sites;
}

void RememberSite(const TRecentSite& site)
{
    std::vector<TRecentSite> sites{site};
    for (const TRecentSite& kept : RecentSites()) {
        // Times are left out, unlike in operator==, so running the same files with another stop
        // time replaces the entry. Paths are compared as plain text.
        const bool sameFiles = kept.ParamFile == site.ParamFile && kept.DriverFile == site.DriverFile &&
                               kept.OutputFile == site.OutputFile;
        // With eight other sites kept, the new one and the first seven fill the list and the
        // eighth is dropped.
        if (!sameFiles && static_cast<int>(sites.size()) < RecentSiteCount)
            sites.push_back(kept);
    }
    QSettings store = Store();
    // Clears the old array first, so no entries of a longer list stay behind the new ones.
    store.remove("sites");
    store.beginWriteArray("sites", static_cast<int>(sites.size()));
    for (int i = 0; i < static_cast<int>(sites.size()); ++i) {
        const TRecentSite& s = sites[static_cast<std::size_t>(i)];
        store.setArrayIndex(i);
        store.setValue("par", QString::fromStdString(s.ParamFile));
        store.setValue("drr", QString::fromStdString(s.DriverFile));
        store.setValue("out", QString::fromStdString(s.OutputFile));
        store.setValue("start", Number(s.StartTime));
        store.setValue("stop", Number(s.StopTime));
        store.setValue("step", Number(s.TimeStep));
    }
    store.endArray();
}

QString RecentSiteCaption(const TRecentSite& site, int number)
{
    // The ampersand makes the number the item's shortcut key. The number is filled in first; the
    // six strings then replace %2 to %7 together, so a file name containing %5 stays as it is.
    return QString("&%1 %2, %3, %4 (%5 to %6, step %7)")
        .arg(number)
        .arg(Name(site.ParamFile), Name(site.DriverFile), Name(site.OutputFile), Number(site.StartTime),
             Number(site.StopTime), Number(site.TimeStep));
}

QString RecentSiteTip(const TRecentSite& site)
{
    return QString::fromStdString(site.ParamFile + "\n" + site.DriverFile + "\n" + site.OutputFile);
}
