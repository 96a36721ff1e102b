// The process's command line, captured once at the top of main() so that locks and the logger
// can read it before any Qt object exists, and the functions that read switches and values.
#pragma once

#include <QString>
#include <QStringList>

// Stores the arguments after the program name. Call first thing in main().
void SetCommandLineArgs(int argc, const char* const* argv);
void SetCommandLineArgs(const QStringList& aArgs); // for tests and helpers
QStringList CommandLineArgs();
// Changes whenever the stored arguments are set, so a reader can cache what it found in them.
quint64 CommandLineGeneration();

// True when some argument equals aSwitch as a whole.
bool IsCommandLineSwitchAvailable(const QString& aSwitch, bool aIgnoreCase);

// The value of a named argument, empty when nothing matches; the first match wins.
// Separator " ": the argument equal to aName that is not the last one; the value is the next argument.
// Any other separator: the argument that starts with aName + aSeparator; the value is the rest after
// the first separator. Names compare ignoring case when asked; values keep the case they were given.
QString GetCommandLineParamValue(const QString& aName, bool aIgnoreCase, const QString& aSeparator);
bool GetCommandLineParamValue(const QString& aName, bool aIgnoreCase, const QString& aSeparator,
                              QString& aValue);
