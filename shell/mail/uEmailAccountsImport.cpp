/*
 * Cuts each line of an account file into fields with SplitAccountLine, then ParseEmailAccounts
 * builds one TEmailAccount per non-blank line. Each line's port and TLS keyword are checked, and
 * the account must repeat neither one of the user's accounts nor an earlier line. The first bad
 * line throws, so the caller gets every account of the file or none. Progress is reported after
 * each accepted line.
 */
#include "uEmailAccountsImport.h"

#include "uEmailAccounts.h"
#include "uExceptions.h"

#include <QLocale>

namespace {

// Used when a line has fewer than five fields; unlike the other errors it quotes the line itself,
// not its number.
QString ParseError(const QString& aLine) {
    return QStringLiteral("Could not parse line: \r\n") + aLine + QStringLiteral("\r\n") +
           QStringLiteral("\r\n") +
           QStringLiteral("Are you sure you are using the correct CSV format for email accounts?");
}

// The same server and login: the same account, whatever its other settings.
bool SameAccount(const IEmailAccount& aOne, const IEmailAccount& aOther) {
    return aOne.GetSMTPHost().compare(aOther.GetSMTPHost(), Qt::CaseInsensitive) == 0 &&
           aOne.GetSMTPPort() == aOther.GetSMTPPort() &&
           aOne.GetUsername().compare(aOther.GetUsername(), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList SplitAccountLine(const QString& aLine, const QString& aSeparator) {
    QStringList fields;
    QString field;
    int i = 0;
    const int n = aLine.size();
    // The bound is i <= n, so a separator ending the line still yields a last, empty field: "a,b,"
    // with "," gives "a", "b", "".
    while (i <= n) {
        // Leading blanks, then perhaps a quoted field.
        int start = i;
        // Blanks are skipped only to find an opening quote; a blank that begins the separator,
        // such as a tab separator, is not skipped, so an empty field before it stays empty.
        while (start < n && aLine.at(start).isSpace() && !aLine.mid(start).startsWith(aSeparator)) {
            ++start;
        }
        field.clear();
        int j = start;
        if (start < n && (aLine.at(start) == QLatin1Char('"') || aLine.at(start) == QLatin1Char('\''))) {
            const QChar quote = aLine.at(start);
            j = start + 1;
            bool closed = false;
            while (j < n) {
                // Inside quotes a doubled quote is one literal quote, and a separator is not a
                // split point: "p,""w" reads as p,"w.
                if (aLine.at(j) == quote) {
                    if (j + 1 < n && aLine.at(j + 1) == quote) {
                        field += quote;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                field += aLine.at(j++);
            }
            // The scan ran to the line's end, so the opening quote and the rest of the line,
            // separators included, become this one field.
            if (!closed) {
                // An unclosed quote is kept as written.
                field = aLine.mid(start, j - start);
            }
            // Text after the closing quote up to the next separator is appended unquoted, so
            // "ab"cd reads as abcd; with an empty separator the rest of the line is one field.
            const int next = aSeparator.isEmpty() ? -1 : aLine.indexOf(aSeparator, j);
            const QString rest = next < 0 ? aLine.mid(j) : aLine.mid(j, next - j);
            field += rest;
            fields << field.trimmed();
            if (next < 0) {
                break;
            }
            i = next + aSeparator.size();
            continue;
        }
        const int next = aSeparator.isEmpty() ? -1 : aLine.indexOf(aSeparator, i);
        fields << (next < 0 ? aLine.mid(i) : aLine.mid(i, next - i)).trimmed();
        if (next < 0) {
            break;
        }
        i = next + aSeparator.size();
    }
    return fields;
}

std::vector<IEmailAccountPtr> ParseEmailAccounts(const TEmailAccountsImportInput& aInput) {
    QString text = aInput.Text;
    // CRLF is changed first so that it yields one break, not two; a lone CR then becomes LF as
    // well.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the empty entry left by a final newline goes; other blank lines stay, so the 1-based
    // numbers in errors match the file.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    const std::vector<IEmailAccountPtr> existing =
        aInput.Existing != nullptr ? aInput.Existing->GetAccounts() : std::vector<IEmailAccountPtr>();
    std::vector<IEmailAccountPtr> accounts;
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        const QString where = QStringLiteral("Line ") + QString::number(index + 1) + QStringLiteral(": ");
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const QStringList fields = SplitAccountLine(line, aInput.Separator);
        if (fields.size() < 5) {
            throw Exception(ParseError(line));
        }
        auto account = std::make_shared<TEmailAccount>(aInput.Services);
        bool numeric = false;
        // A port that is not a number is accepted and becomes 25 below; only a numeric port
        // outside 1..31999 is refused.
        const int port = fields.at(2).toInt(&numeric);
        if (numeric && (port < 1 || port > 31999)) {
            throw Exception(where + fields.at(2) + QStringLiteral(" is not a valid port value"));
        }
        // For this type keyword the host gets TEmailAccount's prefix, and any SSL or TLS fields
        // are ignored.
        if (fields.at(0).compare(QStringLiteral("quillpost"), Qt::CaseInsensitive) == 0) {
            account->SetSMTPHost(TEmailAccount::QuillpostHostPrefix() + fields.at(1));
        } else {
            account->SetSMTPHost(fields.at(1));
            if (fields.size() > 5) {
                account->SetUseSSL(fields.at(5).compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0);
            } else {
                account->SetUseSSL(false);
            }
            // An empty seventh field leaves the account's default TLS type.
            if (fields.size() > 6 && !fields.at(6).isEmpty()) {
                static const QStringList kKeywords = {QStringLiteral("no"), QStringLiteral("implicit"),
                                                      QStringLiteral("require"), QStringLiteral("explicit")};
                // Matched case-insensitively; the position in this list becomes the TTlsType
                // value, so "require" gives 2.
                const int tls = kKeywords.indexOf(fields.at(6).toLower());
                if (tls < 0) {
                    throw Exception(where + QStringLiteral("unknown TLS type \"") + fields.at(6) +
                                    QStringLiteral("\" (use no, implicit, require or explicit)"));
                }
                account->SetTlsType(static_cast<TTlsType>(tls));
            }
        }
        account->SetSMTPPort(numeric ? port : 25);
        account->SetUsername(fields.at(3));
        account->SetPassword(fields.at(4));
        // Checked after the setters, so the comparison sees the final host with its prefix and the
        // defaulted port.
        for (const IEmailAccountPtr& other : existing) {
            if (SameAccount(*other, *account)) {
                throw Exception(where + QStringLiteral("the account ") + fields.at(3) +
                                QStringLiteral(" on ") + fields.at(1) +
                                QStringLiteral(" is already in your accounts"));
            }
        }
        for (const IEmailAccountPtr& other : accounts) {
            if (SameAccount(*other, *account)) {
                throw Exception(where + QStringLiteral("the account ") + fields.at(3) +
                                QStringLiteral(" on ") + fields.at(1) +
                                QStringLiteral(" is given twice in the file"));
            }
        }
        accounts.push_back(std::move(account));
        // The total counts blank lines too, so the count reported can end below it.
        if (aInput.Progress) {
            aInput.Progress(static_cast<int>(accounts.size()), static_cast<int>(lines.size()));
        }
    }
    return accounts;
}

QString DefaultListSeparator() {
    return QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
}
