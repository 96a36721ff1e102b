// The program's entry in the desktop's autostart folder ($XDG_CONFIG_HOME/autostart), which starts
// it for a program user when the desktop session begins.
#pragma once

#include <QString>

// The path of the entry file.
QString AutoStartEntryPath();

// True when the entry exists, is not disabled, and starts the program for aUserName or for no
// particular user.
bool GetAutoStartEntry(const QString& aUserName);

// On: writes the entry that starts aProgram with "-u" and aUserName. Off: removes the entry when it
// belongs to aUserName or to no particular user. Raises when the entry cannot be written or removed.
void SetAutoStartEntry(const QString& aUserName, bool aOn, const QString& aProgram);

// An argument of an Exec line, quoted so the desktop passes it on unchanged.
QString DesktopExecArgument(const QString& aArgument);
// A value of a desktop entry key with its backslash escapes, and back.
QString DesktopEscapeValue(const QString& aValue);
QString DesktopUnescapeValue(const QString& aValue);
