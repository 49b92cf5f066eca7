// What the windows remember from one start of the program to the next: an INI file of the given name
// in the user's configuration folder, found again at every use so that it follows the environment.
#pragma once

#include <QSettings>
#include <QString>

QSettings UserSettings(const QString& fileName);
