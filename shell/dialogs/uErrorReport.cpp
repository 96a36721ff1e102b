/*
 * Builds the error report mail and its relay request body. The two names a report carries are kept
 * in globals guarded by one mutex. MakeErrorReportSender binds the relay settings and a post
 * function. Each send reads the names at that moment, so names set after the sender is made still
 * reach the mail.
 */
#include "uErrorReport.h"

#include "uTextUtils.h"

#include <mutex>

namespace {

const QString kProductName = QStringLiteral("Quorvane");

std::mutex gNamesMutex;
QString gSubjectSuffix;
QString gHeader;

// One form field as name=value, with only the value URL-encoded; the names passed here are fixed
// ASCII words.
QString Field(const char* aName, const QString& aValue) {
    return QString::fromLatin1(aName) + QLatin1Char('=') + URLEncode(aValue);
}

} // namespace

QString DefaultErrorReportSubjectSuffix() {
    return kProductName + QStringLiteral(QV_VERSION);
}

QString DefaultErrorReportHeader() {
    return QStringLiteral("<p>Application: ") + kProductName + QStringLiteral(" - ") +
           QStringLiteral(QV_VERSION) + QStringLiteral("</p>");
}

void SetErrorReportNames(const QString& aSubjectSuffix, const QString& aHeader) {
    // Both names are written under one lock, so each reader gets a whole string and never one
    // being written.
    const std::lock_guard lock(gNamesMutex);
    gSubjectSuffix = aSubjectSuffix;
    gHeader = aHeader;
}

void ClearErrorReportNames() {
    // After this, a report carries an empty header and an empty subject suffix.
    SetErrorReportNames(QString(), QString());
}

QString ErrorReportSubjectSuffix() {
    const std::lock_guard lock(gNamesMutex);
    return gSubjectSuffix;
}

QString ErrorReportHeader() {
    const std::lock_guard lock(gNamesMutex);
    return gHeader;
}

QString ErrorReportHtml(const QString& aHeader, const QString& aNote, const QString& aReport) {
    // The report is escaped before CR LF turns into <br/>, so the tags added here stay tags. The
    // header is inserted as given and must already be HTML.
    QString report = EscapeHTML(aReport);
    report.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    return QStringLiteral("<html><head></head><body><div>") + aHeader + QStringLiteral("</div>") +
           QStringLiteral("<p>Custom note: ") + EscapeHTML(aNote) + QStringLiteral("</p>") +
           QStringLiteral("<p>") + report + QStringLiteral("</p>") + QStringLiteral("</body>") +
           QStringLiteral("</html>");
}

QByteArray ErrorReportRelayBody(const TErrorReportRelay& aRelay, const QString& aSubjectSuffix,
                                const QString& aHtml) {
    // Every value is encoded, so none can add fields of its own.
    const QStringList fields = {
        Field("auth", aRelay.Auth),
        Field("account", aRelay.SenderAccount),
        Field("to", aRelay.SupportRecipient),
        Field("subject", kProductName + QStringLiteral(" error report: ") + aSubjectSuffix),
        Field("content", QStringLiteral("Content-type: text/html; charset=utf-8")),
        Field("from",
              kProductName + QStringLiteral(" error report <") + aRelay.SenderAccount + QLatin1Char('>')),
        Field("message", QString::fromLatin1(aHtml.toUtf8().toBase64())),
    };
    // The fields are joined with & in the order listed above, and the result is sent as UTF-8
    // bytes.
    return fields.join(QLatin1Char('&')).toUtf8();
}

TSendErrorReport MakeErrorReportSender(const TErrorReportRelay& aRelay, TPostToMailRelay aPost) {
    // Without a post function there is no sender: callers get an empty function.
    if (!aPost) {
        return {};
    }
    return [aRelay, post = std::move(aPost)](const QString& aNote, const QString& aDebugInfo) {
        // The names are read here, at each send, not when the sender was made.
        const QString html = ErrorReportHtml(ErrorReportHeader(), aNote, aDebugInfo);
        // Whatever post raises when the relay refuses passes out of the sender to its caller.
        post(ErrorReportRelayBody(aRelay, ErrorReportSubjectSuffix(), html));
    };
}
