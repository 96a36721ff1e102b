#include "uRedact.h"

#include <QRegularExpression>

QString RedactSecrets(const QString& aText) {
    static const QRegularExpression keys(
        QStringLiteral(R"(((?:^|[?&;\s"'])(?:pass|password|passwd|pwd|proxyPassword|auth)=)([^&;\s"']*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"(([a-z][a-z0-9+.-]*://[^/\s:@]*:)([^/\s@]*)@)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString result = aText;
    result.replace(keys, QStringLiteral("\\1") + kRedacted);
    result.replace(userInfo, QStringLiteral("\\1") + kRedacted + QStringLiteral("@"));
    return result;
}

QString RedactSmtpLine(const QString& aLine, bool aAfterChallenge) {
    if (aAfterChallenge) {
        return kRedacted;
    }
    static const QRegularExpression auth(QStringLiteral(R"(^(\s*AUTH\s+\S+)\s+\S.*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString result = aLine;
    result.replace(auth, QStringLiteral("\\1 ") + kRedacted);
    return result;
}
