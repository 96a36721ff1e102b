/*
 * Builds the plain-text report of an exception and handles what escapes the application's event
 * handlers. BuildReport resolves each recorded return address into a location, takes the innermost
 * entry as the raise location and passes the result to FormatReport. TraceException and
 * TraceCurrentException build such a report, and ShowUnlessIgnored drops it when any ignored text
 * occurs in it, or else has the UI hooks open an error window. Report building and the
 * ignored-text list share one lock, so they can be used from any thread.
 */
#include "uExceptionLogger.h"

#include "uExceptions.h"
#include "uUiHooks.h"

#include <cxxabi.h>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// A location line; a stack entry without a unit (no debug information) names its module instead.
QString LocationLine(const TLocationInfo& aLocation, bool aModuleInPlaceOfUnit) {
    const QString unit =
        aModuleInPlaceOfUnit && aLocation.UnitName.isEmpty() ? aLocation.ModuleName : aLocation.UnitName;
    return kCRLF + QStringLiteral(" Module: ") + unit + QStringLiteral(" / Procedure: ") +
           aLocation.ProcedureName + QStringLiteral(" / Line:") + QString::number(aLocation.LineNumber) +
           QStringLiteral(" / Source File: ") + aLocation.SourceName;
}

// Rethrows the exception being handled to learn its dynamic type: a std::exception gives the
// typeid of the object itself, and any other type gives the type the C++ ABI records for the
// current exception, or an empty name when there is none. A bare throw with no active exception
// terminates the program, so call this only inside a catch block.
QString CurrentExceptionClassName() {
    try {
        throw;
    } catch (const std::exception& e) {
        return DemangledTypeName(typeid(e));
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? DemangledTypeName(*type) : QString();
    }
}

} // namespace

TExceptionLogger::TExceptionLogger()
    : fCriticalSection(QStringLiteral("TExceptionLogger.fCriticalSection"))
    , fIgnoredTexts(DefaultIgnoredTexts()) {}

QStringList TExceptionLogger::DefaultIgnoredTexts() {
    return {QStringLiteral("Procedure: FindDynaMethod"),
            QStringLiteral("Procedure: ssl3_ciphers"),
            QStringLiteral("Procedure: TCustomForm.WMShowWindow"),
            QStringLiteral("Procedure: TControl.WMLButtonUp"),
            QStringLiteral("Procedure: @UStrFromString"),
            QStringLiteral("Procedure: Unknown function at DrawThemeEdge")};
}

QString TExceptionLogger::FormatReport(const TExceptionReportData& aData) {
    // Each LocationLine starts with its own CR LF, so the stack entries follow the header line by
    // line with no separator added here.
    QString report = QStringLiteral("EXCEPTION TRACER Exception: ") + aData.ClassName + kCRLF +
                     QStringLiteral("  Message: ") + aData.Message + kCRLF + kCRLF +
                     QStringLiteral(" occured at: ") + LocationLine(aData.RaiseLocation, false) + kCRLF +
                     kCRLF + QStringLiteral("Stack back trace for Exception: ");
    for (const TLocationInfo& entry : aData.StackEntries) {
        report += LocationLine(entry, true);
    }
    return report;
}

QString TExceptionLogger::BuildReport(const QString& aClassName, const QString& aMessage,
                                      const TStackTrace& aTrace) {
    // Address resolution runs under the same lock as the ignored texts, so reports from several
    // threads are built one at a time.
    const TVLock lock(fCriticalSection);
    TExceptionReportData data;
    data.ClassName = aClassName;
    data.Message = aMessage;
    for (const std::uintptr_t address : aTrace) {
        data.StackEntries.push_back(LocationOfReturnAddress(address));
    }
    if (!data.StackEntries.empty()) {
        data.RaiseLocation = data.StackEntries.front();
    }
    return FormatReport(data);
}

QString TExceptionLogger::GetExceptionDebugInfo(const std::exception& E) {
    return BuildReport(DemangledTypeName(typeid(E)), ExceptionMessage(E), StackTraceOfException(E));
}

QString TExceptionLogger::GetCurrentExceptionDebugInfo() {
    return BuildReport(CurrentExceptionClassName(), CurrentExceptionMessage(),
                       StackTraceOfCurrentException());
}

QStringList TExceptionLogger::IgnoredTexts() const {
    const TVLock lock(fCriticalSection);
    return fIgnoredTexts;
}

void TExceptionLogger::SetIgnoredTexts(const QStringList& aTexts) {
    const TVLock lock(fCriticalSection);
    fIgnoredTexts = aTexts;
}

bool TExceptionLogger::IsIgnored(const QString& aReport) const {
    const TVLock lock(fCriticalSection);
    for (const QString& text : fIgnoredTexts) {
        // This is a case-sensitive substring match over the whole report: an ignored text found
        // only in a deep stack line still suppresses the window.
        if (aReport.contains(text)) {
            return true;
        }
    }
    return false;
}

void TExceptionLogger::TraceException(const QObject* Sender, const std::exception& E) {
    ShowUnlessIgnored(ExceptionMessage(E), GetExceptionDebugInfo(E));
}

void TExceptionLogger::TraceCurrentException(const QObject* Sender) {
    ShowUnlessIgnored(CurrentExceptionMessage(), GetCurrentExceptionDebugInfo());
}

void TExceptionLogger::ShowUnlessIgnored(const QString& aMessage, const QString& aReport) const {
    if (IsIgnored(aReport)) {
        return;
    }
    try {
        UiHooks().ShowExceptionWindow(aMessage, aReport);
    } catch (...) {
        // The handler of last resort: nothing it does may fail the event that brought it here.
    }
}

TExceptionLogger& ExceptionLogger() {
    // This is a function-local static, built on its first call; C++ makes that first construction
    // thread-safe.
    static TExceptionLogger logger;
    return logger;
}
