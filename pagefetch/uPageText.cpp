/*
 * Turns page markup into plain text for messages. ExtractDataTags makes one pass over the text and
 * keeps only the characters between a '>' and the next '<'. UnEscapeHTML then decodes numeric
 * references and a fixed set of named entities. GetEntryDescription, for one, runs the extraction
 * first and the decoding after it.
 */
#include "uPageText.h"

#include <QRegularExpression>

QString ExtractDataTags(const QString& s) {
    QString result;
    bool inText = false;
    const qsizetype last = s.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = s.at(i);
        // A '>' that ends the input starts no text. So "<br>" yields nothing here and comes back
        // from the fallback below as "<br>".
        if (c == QLatin1Char('>') && i < last) {
            inText = true;
        } else if (c == QLatin1Char('<')) {
            if (inText) {
                result += QLatin1Char(' ');
            }
            // Example: "<b>Hi</b> x" gives "Hi" plus the blank added at "</b", then the source's "
            // x", so "Hi  x".
            inText = false;
        } else if (inText && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            result += c;
        }
    }
    result = result.trimmed();
    return result.isEmpty() ? s.trimmed() : result;
}

QString UnEscapeHTML(const QString& s) {
    static const QRegularExpression reference(QStringLiteral("&#(x?)(\\d+);"));
    QString result;
    qsizetype from = 0;
    auto it = reference.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += s.mid(from, match.capturedStart() - from);
        bool ok = false;
        // The base is 16 when the 'x' is present and 10 otherwise.
        const uint code = match.captured(2).toUInt(&ok, match.captured(1).isEmpty() ? 10 : 16);
        // Zero or a value above the Unicode range is dropped without replacement, since the text
        // before the match is copied but the match itself is not.
        if (ok && code > 0 && code <= 0x10FFFF) {
            const char32_t cp = code;
            result += QString::fromUcs4(&cp, 1);
        }
        from = match.capturedEnd();
    }
    result += s.mid(from);
    result.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    result.remove(QStringLiteral("#0"));
    result.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    result.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    // "&amp;" is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    result.replace(QStringLiteral("&bull;"), QString(QChar(0x2022)));
    return result;
}
