// The exception logger: the plain-text report of an exception (class, message, where it was thrown,
// the stack trace recorded at the throw) and the application's handler of what escapes an event
// handler, which drops a configurable list of harmless cases and has an error window shown.
// Free of widgets, so the session's start-up thread builds its reports with it too.
#pragma once

#include "uStackTrace.h"
#include "uVCriticalSection.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

class QObject;

// What a report is made of.
struct TExceptionReportData {
    QString ClassName;
    QString Message;
    TLocationInfo RaiseLocation;             // where the exception was thrown
    std::vector<TLocationInfo> StackEntries; // the recorded stack, innermost first
};

class TExceptionLogger {
public:
    TExceptionLogger();
    TExceptionLogger(const TExceptionLogger&) = delete;
    TExceptionLogger& operator=(const TExceptionLogger&) = delete;

    // The report text of E; callable from any thread.
    QString GetExceptionDebugInfo(const std::exception& E);
    // The same for the exception being handled, of any type; call only inside a catch block.
    QString GetCurrentExceptionDebugInfo();
    // The report's layout, lines ending in CR LF.
    static QString FormatReport(const TExceptionReportData& aData);

    // The application's handler: shows E in a new error window unless its report holds one of the
    // ignored texts. A failure to show it is swallowed.
    void TraceException(const QObject* Sender, const std::exception& E);
    // The same for the exception being handled, of any type; call only inside a catch block.
    void TraceCurrentException(const QObject* Sender);

    // Reports holding any of these texts (anywhere, also deep in the stack trace) show no window.
    static QStringList DefaultIgnoredTexts();
    QStringList IgnoredTexts() const;
    void SetIgnoredTexts(const QStringList& aTexts);
    bool IsIgnored(const QString& aReport) const;

private:
    QString BuildReport(const QString& aClassName, const QString& aMessage, const TStackTrace& aTrace);
    void ShowUnlessIgnored(const QString& aMessage, const QString& aReport) const;

    mutable TVCriticalSection fCriticalSection;
    QStringList fIgnoredTexts;
};

// The one logger of the program.
TExceptionLogger& ExceptionLogger();
