/*
 * Opens INI settings by name; QSettings cannot be copied, so the return builds it in place.
 */
#include "ui/core/usersettings.h"

#include <QStandardPaths>

QSettings UserSettings(const QString& fileName)
{
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/" + fileName,
                     QSettings::IniFormat);
}
