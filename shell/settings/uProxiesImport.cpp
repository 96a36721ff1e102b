/*
 * Turns delimited text into proxies. ParseProxiesText strips quotes, splits the text into lines
 * and matches each line against one regex built by LinePattern; ProxyOfLine then maps the eight
 * captures onto a new TProxy. Any line that fails aborts the whole import, and its message is
 * prefixed with a 1-based line number. ReadProxiesFile only loads the file as UTF-8 before
 * parsing.
 */
#include "uProxiesImport.h"

#include "uExceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Eight fields per line: LinePattern builds seven lazy groups that each end at a separator, plus
// one greedy tail group, and ProxyOfLine reads captures 1 to 8.
constexpr int kFields = 8;

QRegularExpression LinePattern(const QString& aSeparator) {
    // The first seven fields end at the first separator that follows them; the eighth takes the rest.
    QString pattern = QStringLiteral("^");
    // The separator is escaped so that one such as "|" or "." matches itself rather than acting as
    // a regex operator.
    const QString separator = QRegularExpression::escape(aSeparator);
    for (int i = 1; i < kFields; ++i) {
        // With separator ";" this adds "(.*?);" seven times. Any extra separators in a line
        // therefore end up inside the eighth field.
        pattern += QStringLiteral("(.*?)") + separator;
    }
    pattern += QStringLiteral("(.*)$");
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
}

std::shared_ptr<TProxy> ProxyOfLine(const QRegularExpression& aPattern, const QString& aLine) {
    const QRegularExpressionMatch match = aPattern.match(aLine);
    if (!match.hasMatch()) {
        throw Exception(QStringLiteral("Could not parse line: \r\n") + aLine + QStringLiteral("\r\n") +
                        QStringLiteral("\r\n") +
                        QStringLiteral("Are you sure you are using the correct CSV format for importing "
                                       "proxies??"));
    }
    QStringList fields;
    for (int i = 1; i <= kFields; ++i) {
        QString field = match.captured(i).trimmed();
        // Fields 1, 2, 3, 7 and 8 (enabled, type, host and both use flags) are lowered so that
        // "Yes" or "HTTP" still match. The port, user name and password keep their case.
        if (i == 1 || i == 2 || i == 3 || i == 7 || i == 8) {
            field = field.toLower();
        }
        fields << field;
    }
    auto proxy = std::make_shared<TProxy>();
    proxy->SetIsEnabled(fields[0] == QLatin1String("yes"));
    if (fields[1] == QLatin1String("http")) {
        proxy->SetProxyType(ptHttp);
    } else if (fields[1] == QLatin1String("socks4")) {
        proxy->SetProxyType(ptSocks4);
    } else if (fields[1] == QLatin1String("socks5")) {
        proxy->SetProxyType(ptSocks5);
    } else {
        throw Exception(QStringLiteral("Proxy type not recognized: ") + fields[1]);
    }
    proxy->SetHost(fields[2]);
    bool isNumber = false;
    const int port = fields[3].toInt(&isNumber);
    if (!isNumber) {
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(fields[3]));
    }
    proxy->SetPort(port);
    proxy->SetAuthUsername(fields[4]);
    proxy->SetAuthPassword(fields[5]);
    // Authentication is on exactly when a user name was given; a password alone does not enable
    // it.
    proxy->SetIsAuthEnabled(!fields[4].isEmpty());
    proxy->SetIsHttpEnabled(fields[6] == QLatin1String("yes"));
    proxy->SetIsSmtpEnabled(fields[7] == QLatin1String("yes"));
    return proxy;
}

} // namespace

TProxyList ParseProxiesText(const QString& aText, const QString& aSeparator,
                            const TProxiesImportProgress& aProgress) {
    QString text = aText;
    // Quotes are removed everywhere, inside fields too, so a password containing ' or " loses
    // those characters.
    text.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line end after the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    const QRegularExpression pattern = LinePattern(aSeparator);
    TProxyList proxies;
    for (int i = 0; i < lines.size(); ++i) {
        try {
            proxies.push_back(ProxyOfLine(pattern, lines[i]));
        } catch (const Exception& e) {
            // The user finds the line by its number, as an editor counts them.
            throw Exception(QStringLiteral("Line %1: ").arg(i + 1) + e.Message());
        }
        if (aProgress) {
            // Progress counts parsed proxies against all lines. Because a failing line throws, the
            // read count is always the line index plus one.
            aProgress(static_cast<int>(proxies.size()), static_cast<int>(lines.size()));
        }
    }
    return proxies;
}

TProxyList ReadProxiesFile(const QString& aFileName, const QString& aSeparator,
                           const TProxiesImportProgress& aProgress) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("Could not read the file \"%1\": %2").arg(aFileName, file.errorString()));
    }
    return ParseProxiesText(QString::fromUtf8(file.readAll()), aSeparator, aProgress);
}
