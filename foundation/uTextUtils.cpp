/*
 * Implements the shared text helpers, most as hand-written scans over QString; TVRegEx is kept for
 * tag removal, HTML references and date matching. Helpers build on each other: ExtractDouble reads
 * through StrToFloatDefSafe and StrToFloatSafe, SplitWords and CountWords share ForEachWord, Split
 * drives ForEachSplitField, which reads quoted fields with QuotedFieldEnd and AppendQuotedField,
 * and ExtractEmailAddress finds domains with DomainEnd. Long scans count their steps in one
 * TWorkCounter passed down by reference, so nested helpers add to the caller's count. No state is
 * kept between calls.
 */
#include "uTextUtils.h"

#include "uExceptions.h"
#include "uVRegEx.h"
#include "uWorkCounter.h"

#include <QLocale>
#include <QUuid>
#include <cmath>
#include <limits>
#include <utility>

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Only ASCII ranges count, unlike QChar::isLetterOrNumber, which accepts letters of any script;
// URLEncode relies on this to percent-encode them.
bool IsAsciiAlphaNum(QChar c) {
    return IsAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// s is taken by value, so replace works on a copy and the caller's string is left alone.
QString ReplaceIgnoringCase(QString s, const QString& aFrom, const QString& aTo) {
    return s.replace(aFrom, aTo, Qt::CaseInsensitive);
}

// ReplaceAll rewrites the regex's subject, so the result is read back from Subject().
QString ReplaceAllMatches(const QString& aPattern, TVRegExOptions aOptions, const QString& s,
                          const QString& aReplacement) {
    TVRegEx regex(aPattern, aOptions);
    regex.SetSubject(s);
    regex.SetReplacement(aReplacement);
    regex.ReplaceAll();
    return regex.Subject();
}

// The character of a numeric reference, U+FFFD for numbers that name no character.
QString CharacterOfReference(const QString& aDigits, int aBase) {
    bool ok = false;
    // Longer digit runs are taken as naming no character without parsing; 16 hexadecimal digits
    // already fill 64 bits. Example: "2F" in base 16 is 0x2F, which gives "/".
    const qulonglong code = aDigits.size() <= 16 ? aDigits.toULongLong(&ok, aBase) : 0;
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return QString(QChar(QChar::ReplacementCharacter));
    }
    const char32_t character = char32_t(code);
    // fromUcs4 writes one code unit, or a surrogate pair above U+FFFF: 0x1F600 becomes two QChars.
    return QString::fromUcs4(&character, 1);
}

QString PercentByte(uint aByte) {
    // Pads to two hex digits and upper-cases them: byte 10 gives "%0A", byte 233 gives "%E9".
    return QLatin1Char('%') + QStringLiteral("%1").arg(aByte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString RemoveTags(const QString& s) {
    // The lazy ".*?" stops at the first ">", so "<b>x</b>" leaves "x" instead of one match
    // spanning both tags.
    return ReplaceAllMatches(QStringLiteral("<.*?>"), preCaseLess | preSingleLine, s, QString());
}

QString ExtractDataTags(const QString& s) {
    // Text before the first tag is dropped because inText starts false. Example: "<p>Hi</p>"
    // collects " Hi " (a blank for each "<"), trimmed to "Hi"; "abc" with no tags collects nothing
    // and falls back to "abc".
    QString result;
    bool inText = false;
    const qsizetype last = s.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('>') && i < last) {
            inText = true;
        } else if (c == QLatin1Char('<')) {
            inText = false;
            result += QLatin1Char(' ');
        } else if (inText && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            result += c;
        }
    }
    result = TrimControls(result);
    return result.isEmpty() ? TrimControls(s) : result;
}

QString UnEscapeHTML(const QString& s) {
    // Hexadecimal references take the letters a to f too ("&#x2F;"), in either case, as HTML allows.
    TVRegEx regex(QStringLiteral("&#(?:x([0-9a-f]+)|([0-9]+));"), preCaseLess);
    regex.SetSubject(s);
    // The callback runs for each match; group 1 holds hexadecimal digits and group 2 decimal ones,
    // and only one of them took part, so an empty group 1 marks the decimal form. "&#x41;" and
    // "&#65;" both give "A".
    regex.SetOnReplace([](TVRegEx& aSender, QString& aReplaceWith) {
        const QString hex = aSender.GetSubExpression(1);
        aReplaceWith = hex.isEmpty() ? CharacterOfReference(aSender.GetSubExpression(2), 10)
                                     : CharacterOfReference(hex, 16);
    });
    regex.ReplaceAll();
    QString result = regex.Subject();
    // Named entities follow the numeric pass, and "&amp;" comes last so its output is not read
    // again: "&amp;lt;" becomes "&lt;", not "<".
    result = ReplaceIgnoringCase(result, QStringLiteral("&nbsp;"), QStringLiteral(" "));
    result = ReplaceIgnoringCase(result, QStringLiteral("#0"), QString());
    result = ReplaceIgnoringCase(result, QStringLiteral("&gt;"), QStringLiteral(">"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&lt;"), QStringLiteral("<"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&amp;"), QStringLiteral("&"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&bull;"), QString(QChar(0x2022)));
    return result;
}

QString EscapeHTML(const QString& s) {
    QString result = s;
    // "&" goes first so the ampersands of the "&lt;" and "&gt;" added next are not escaped again:
    // "<" gives "&lt;", not "&amp;lt;".
    result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    result.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    result.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return result;
}

QString EscapeHTMLAttribute(const QString& s) {
    QString result = EscapeHTML(s);
    // The quotes are replaced after EscapeHTML, so the "&" in "&quot;" and "&#39;" stays single.
    result.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    result.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return result;
}

QString UnEscapeXML(const QString& s) {
    // Only these five decimal references and "&#x9;" are turned back; named entities such as
    // "&amp;" stay as they are, and ignoring case matters only for the "x".
    QString result = s;
    result = ReplaceIgnoringCase(result, QStringLiteral("&#38;"), QStringLiteral("&"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&#60;"), QStringLiteral("<"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&#62;"), QStringLiteral(">"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&#34;"), QStringLiteral("\""));
    result = ReplaceIgnoringCase(result, QStringLiteral("&#39;"), QStringLiteral("'"));
    result = ReplaceIgnoringCase(result, QStringLiteral("&#x9;"), QStringLiteral("\t"));
    return result;
}

QString URLEncode(const QString& s) {
    QString result;
    result.reserve(s.size() * 3);
    const qsizetype size = s.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = s.at(i);
        if (IsAsciiAlphaNum(c) || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_')) {
            result += c;
        } else if (c.unicode() <= 0xFF) {
            // A code unit up to 255 is written as its one Latin-1 byte: "a b" gives "a%20b" and
            // "é" gives "%E9", not its UTF-8 bytes.
            result += PercentByte(c.unicode());
        } else {
            // Servers read three- or four-digit forms as other characters; UTF-8 bytes are what they expect.
            QString character(c);
            // A valid pair is encoded as one character: U+1F600 gives "%F0%9F%98%80" and "€" gives
            // "%E2%82%AC"; a lone surrogate has no UTF-8 form and is sent as U+FFFD, "%EF%BF%BD".
            if (c.isHighSurrogate() && i + 1 < size && s.at(i + 1).isLowSurrogate()) {
                character += s.at(++i);
            } else if (c.isSurrogate()) {
                character = QString(QChar(QChar::ReplacementCharacter));
            }
            for (const char byte : character.toUtf8()) {
                // The uchar cast keeps bytes above 0x7F from turning negative where char is
                // signed.
                result += PercentByte(uchar(byte));
            }
        }
    }
    return result;
}

namespace {

bool IsWordChar(QChar c) {
    return IsAsciiAlphaNum(c) || c == QLatin1Char('_');
}

// Where "(?:[\w-]+\.)+\w+" matching at aFrom ends, or -1: the labels each followed by a dot,
// then the longest run of word characters after the last dot that starts one (as the expression
// backtracks: from the last dot to the first).
qsizetype DomainEnd(const QString& s, qsizetype aFrom, TWorkCounter& aWork) {
    const qsizetype size = s.size();
    qsizetype last = -1; // the start of the word run after the last dot that has one
    qsizetype p = aFrom;
    for (;;) {
        qsizetype end = p;
        while (end < size && (IsWordChar(s.at(end)) || s.at(end) == QLatin1Char('-'))) {
            ++end;
        }
        // Counts the run and the character that ended it.
        aWork.Step(end - p + 1);
        if (end == p || end >= size || s.at(end) != QLatin1Char('.')) {
            break;
        }
        p = end + 1;
        if (p < size && IsWordChar(s.at(p))) {
            last = p;
        }
    }
    // No dot was followed by a word character, as in "a@localhost" or "a@b.": there is no domain.
    if (last < 0) {
        return -1;
    }
    qsizetype end = last;
    while (end < size && IsWordChar(s.at(end))) {
        ++end;
    }
    return end;
}

} // namespace

QString ExtractEmailAddress(const QString& s) {
    return ExtractEmailAddress(s, {});
}

QString ExtractEmailAddress(const QString& s, const std::function<void(qint64)>& aWork) {
    // The expression itself tries every start again, so over a long run of letters before an "@"
    // with no domain after it, it takes the square of the run's length. A match is a run of
    // [\w.-] ended by an "@" whose domain matches: the first such "@" gives the first match, from
    // the start of its run, and each character is looked at once or twice.
    TWorkCounter work(aWork);
    const qsizetype size = s.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = s.at(i);
        work.Step();
        if (c == QLatin1Char('@')) {
            if (i > runStart) {
                const qsizetype end = DomainEnd(s, i + 1, work);
                if (end >= 0) {
                    return s.mid(runStart, end - runStart);
                }
            }
            runStart = i + 1;
        } else if (!IsWordChar(c) && c != QLatin1Char('.') && c != QLatin1Char('-')) {
            runStart = i + 1;
        }
    }
    return QString();
}

QDateTime ParseDateTime(const QString& s) {
    // Only the year must have four digits; month, day and the time parts take any number of
    // digits, so the range checks fall to QDate and QTime below.
    TVRegEx regex(QStringLiteral("(\\d\\d\\d\\d)-(\\d+)-(\\d+)\\s+(\\d+):(\\d+):(\\d+)"), {});
    regex.SetSubject(s);
    if (!regex.Match()) {
        return QDateTime();
    }
    int parts[6] = {};
    bool allNumbers = true;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // toInt fails for a digit run too long for int, which is then reported as invalid rather
        // than read as 0.
        parts[i] = regex.GetSubExpression(i + 1).toInt(&ok);
        allNumbers = allNumbers && ok;
    }
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    // A month of 13, a 31st day in a 30-day month or an hour of 24 makes QDate or QTime invalid;
    // the message quotes only the matched part.
    if (!allNumbers || !date.isValid() || !time.isValid()) {
        throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(regex.MatchedExpression()));
    }
    return QDateTime(date, time);
}

double StrToFloatSafe(const QString& s) {
    QString text = s.trimmed();
    // Commas become dots and the C locale is used, so "1,5" and "1.5" both give 1.5 on any system;
    // "1,000.5" becomes "1.000.5" and raises.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Values that are not finite are refused too, so callers receive an ordinary number or an
    // exception.
    if (!ok || !std::isfinite(value)) {
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    }
    return value;
}

double StrToFloatDefSafe(const QString& s, double aDefault) {
    try {
        return StrToFloatSafe(s);
    } catch (const Exception&) {
        // Only Exception is caught; any other exception passes to the caller.
        return aDefault;
    }
}

double ExtractDouble(const QString& s) {
    QString number;
    const qsizetype size = s.size();
    // digitAt is false outside the text, so a comma near either end never counts as a thousands
    // separator.
    const auto digitAt = [&s, size](qsizetype aAt) {
        return aAt >= 0 && aAt < size && IsAsciiDigit(s.at(aAt));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = s.at(i);
        if (IsAsciiDigit(c)) {
            number += c;
        } else if (c == QLatin1Char('.')) {
            number += c;
        } else if (c == QLatin1Char(',')) {
            // Every other character, a minus sign included, is dropped, so "-3" gives 3. Examples:
            // "$1,500" gives "1500"; "1,234,567" gives "1234567" since each comma has exactly
            // three digits after it; "2,5 kg" gives "2.5"; "1.2.3" cannot be read and gives -1.
            const bool thousands =
                digitAt(i - 1) && digitAt(i + 1) && digitAt(i + 2) && digitAt(i + 3) && !digitAt(i + 4);
            if (!thousands) {
                number += QLatin1Char('.');
            }
        }
    }
    return StrToFloatDefSafe(number, -1);
}

QString Bool2SQLBool(bool b) {
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

QString BoolToYesNo(bool b) {
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

QString AddZerosAtStart(const QString& s, int aLength) {
    // "7" with aLength 3 gives "007"; a text already that long or longer is returned unchanged.
    return s.size() >= aLength ? s : QString(aLength - s.size(), QLatin1Char('0')) + s;
}

int GetClosestValue(int aValue, const QList<int>& aValues) {
    if (aValues.isEmpty()) {
        throw Exception(QStringLiteral("No values were provided."));
    }
    int best = aValues.first();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const int value : aValues) {
        // The difference is taken in 64 bits because between INT_MIN and INT_MAX it would overflow
        // int. An exact hit returns at once; otherwise the strict "<" keeps the earlier of two
        // equal distances, so 5 among {3, 7} gives 3.
        const qint64 distance = std::abs(qint64(value) - qint64(aValue));
        if (distance == 0) {
            return value;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = value;
        }
    }
    return best;
}

void GetMinMax(const QList<int>& aValues, int& aMin, int& aMax) {
    if (aValues.isEmpty()) {
        throw Exception(QStringLiteral("No values provided."));
    }
    // minmax_element finds both ends in one pass; the list is not empty here, so both iterators
    // point at values.
    const auto [min, max] = std::minmax_element(aValues.cbegin(), aValues.cend());
    aMin = *min;
    aMax = *max;
}

namespace {
// A word character as the program's patterns see \w: ASCII letters, digits and "_" only.
bool IsAsciiWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Calls aOnWord(begin, length) for every run of word characters.
template <typename F> void ForEachWord(const QString& s, F&& aOnWord) {
    const qsizetype size = s.size();
    qsizetype p = 0;
    while (p < size) {
        while (p < size && !IsAsciiWordChar(s.at(p))) {
            ++p;
        }
        const qsizetype begin = p;
        while (p < size && IsAsciiWordChar(s.at(p))) {
            ++p;
        }
        if (p > begin) {
            // Example: "a, b_c!" reports (0, 1) and (3, 3); a trailing non-word run makes a last
            // round that finds no word and calls nothing.
            aOnWord(begin, p - begin);
        }
    }
}
} // namespace

QStringList SplitWords(const QString& s) {
    QStringList words;
    ForEachWord(s, [&](qsizetype aBegin, qsizetype aLength) { words << s.mid(aBegin, aLength); });
    return words;
}

int CountWords(const QString& s) {
    int count = 0;
    ForEachWord(s, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

QString RemoveWhitespaces(const QString& s) {
    QString result = s;
    return result.remove(QLatin1Char(' '));
}

QString RemoveLineBreaks(const QString& s) {
    QString result = s;
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

QStringList Split(QChar aDelimiter, const QString& aStr) {
    QStringList fields;
    // No aBeforeField is passed, so quoted fields are not measured first. Example: a,"b,c", gives
    // "a", "b,c" and a last empty field.
    ForEachSplitField(aDelimiter, aStr, nullptr,
                      [&fields](QString&& aField) { fields << std::move(aField); });
    return fields;
}

qsizetype QuotedFieldEnd(QStringView aText, qsizetype aOpen, QChar aQuote, TWorkCounter& aWork) {
    const qsizetype size = aText.size();
    qsizetype end = aOpen + 1;
    // A doubled quote is stepped over as a pair. Example: for "a""b", opened at 0, the scan passes
    // the pair at 2 and stops at 5, the closing quote.
    while (end < size && (aText[end] != aQuote || (end + 1 < size && aText[end + 1] == aQuote))) {
        end += aText[end] == aQuote ? 2 : 1;
        aWork.Step();
    }
    return end;
}

qsizetype AppendQuotedField(QStringView aText, qsizetype aOpen, QChar aQuote, QString& aField,
                            TWorkCounter& aWork) {
    const qsizetype size = aText.size();
    qsizetype p = aOpen + 1;
    // The runs between quotes are copied whole.
    while (p < size) {
        // Example: for "a""b",x the runs "a" and "b" are copied, the pair at 2 adds one quote, and
        // 6, the comma after the closing quote, is returned.
        qsizetype next = aText.indexOf(aQuote, p);
        if (next < 0) {
            next = size;
        }
        aField.append(aText.sliced(p, next - p));
        aWork.Step(next - p + 1);
        p = next;
        if (p >= size) {
            break;
        }
        if (p + 1 < size && aText[p + 1] == aQuote) {
            aField += aQuote;
            p += 2;
            continue;
        }
        return p + 1;
    }
    // No closing quote: the rest of the text is the field and the text's size is returned.
    return p;
}

void ForEachSplitField(QChar aDelimiter, const QString& aStr,
                       const std::function<void(qsizetype)>& aBeforeField,
                       const std::function<void(QString&&)>& aField,
                       const std::function<void(qint64)>& aWork) {
    const QChar quote = QLatin1Char('"');
    const qsizetype size = aStr.size();
    TWorkCounter work(aWork);
    qsizetype p = 0;
    while (p < size) {
        QString field;
        if (aStr.at(p) == quote) {
            // A quoted field: up to the closing quote. Text after the closing quote and before the
            // next delimiter becomes a field of its own.
            if (aBeforeField) {
                // The extra measuring pass runs only when someone listens; its length counts the
                // opening quote and both characters of each doubled quote, so it is at least the
                // field's length and serves as its reserve.
                const qsizetype length = QuotedFieldEnd(aStr, p, quote, work) - p;
                aBeforeField(length);
                field.reserve(length);
            }
            p = AppendQuotedField(aStr, p, quote, field, work);
        } else {
            const qsizetype begin = p;
            while (p < size && aStr.at(p) != aDelimiter) {
                ++p;
                work.Step();
            }
            // An empty unquoted field is not reported before it is made.
            if (aBeforeField && p > begin) {
                aBeforeField(p - begin);
            }
            field = aStr.mid(begin, p - begin);
            work.Step(p - begin);
        }
        aField(std::move(field));
        work.Step();
        // The delimiter is passed; when it was the last character the loop ends, so the empty
        // field after it is given here: "a," gives "a" and "". Empty fields elsewhere, as in
        // "a,,b", come from the unquoted branch with begin equal to p.
        if (p < size && aStr.at(p) == aDelimiter) {
            ++p;
            if (p == size) {
                aField(QString());
            }
        }
    }
    work.Flush();
}

std::optional<QString> ReadFromLeft(const QString& aStr, int aIndex, QChar aSeparator, int aStart) {
    if (aIndex < 1) {
        return std::nullopt;
    }
    int count = 0;
    QString field;
    // aStart below 1 starts at the first character; the loop runs to i == size so the last field
    // is closed too. Empty runs between separators are not counted: ("a;;b;c", 2, ';') gives "b",
    // and a start of 2 in "abc;d" makes the first field "bc".
    for (qsizetype i = std::max(aStart, 1) - 1; i <= aStr.size(); ++i) {
        if (i == aStr.size() || aStr.at(i) == aSeparator) {
            if (!field.isEmpty() && ++count == aIndex) {
                return field;
            }
            field.clear();
        } else {
            field += aStr.at(i);
        }
    }
    return std::nullopt;
}

std::optional<QString> ReadFromRight(const QString& aStr, int aIndex, QChar aSeparator, int aStart) {
    if (aIndex < 1 || aStr.isEmpty()) {
        return std::nullopt;
    }
    // A start of 0, below 0 or past the end begins at the last character.
    const qsizetype from = (aStart <= 0 || aStart > aStr.size()) ? aStr.size() - 1 : aStart - 1;
    int count = 0;
    qsizetype end = -1; // one past the field's last character
    // Goes down to -1 so the field at the start is closed; end stays -1 between separators, so
    // repeated separators count once. Example: ("a;;b;c", 2, ';') passes "c", then finds "b"
    // between the separator at 2 and end 4.
    for (qsizetype i = from; i >= -1; --i) {
        if (i == -1 || aStr.at(i) == aSeparator) {
            if (end > i + 1 && ++count == aIndex) {
                return aStr.mid(i + 1, end - i - 1);
            }
            end = -1;
        } else if (end < 0) {
            end = i + 1;
        }
    }
    return std::nullopt;
}

QString GenerateGUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QStringList SplitTextLines(const QString& aText) {
    QStringList lines;
    const qsizetype size = aText.size();
    qsizetype p = 0;
    while (p < size) {
        const qsizetype begin = p;
        // CR and LF are each taken at most once after a line, so CR LF is one break but LF CR is
        // two: "a\n\rb" gives "a", "" and "b". Once p reaches the end no line is added, so a final
        // break adds no empty line.
        while (p < size && aText.at(p) != QLatin1Char('\r') && aText.at(p) != QLatin1Char('\n')) {
            ++p;
        }
        lines << aText.mid(begin, p - begin);
        if (p < size && aText.at(p) == QLatin1Char('\r')) {
            ++p;
        }
        if (p < size && aText.at(p) == QLatin1Char('\n')) {
            ++p;
        }
    }
    return lines;
}

QString JoinTextLines(const QStringList& aLines) {
    QString text;
    for (const QString& line : aLines) {
        // Every line, the last too, gets CR LF; an empty list gives an empty text.
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

QString WithCrLfLineBreaks(const QString& aText) {
    const qsizetype size = aText.size();
    const QChar* const text = aText.constData();
    // Most files already end every line with CR LF: then nothing is copied.
    qsizetype breaks = 0;
    bool asItIs = true;
    // Counts the breaks and checks that each LF follows a CR and each CR is followed by an LF.
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++breaks;
            asItIs = asItIs && i > 0 && text[i - 1] == QLatin1Char('\r');
        } else if (c == QLatin1Char('\r')) {
            ++breaks;
            asItIs = asItIs && i + 1 < size && text[i + 1] == QLatin1Char('\n');
        }
    }
    // The text must also end in LF, or its last line still needs a break; an empty text stays
    // empty, as JoinTextLines of no lines.
    if (size == 0 || (asItIs && text[size - 1] == QLatin1Char('\n'))) {
        return aText;
    }
    QString result;
    // Each lone CR or LF grows by one character and the last line may gain two: "a\nb" (3) becomes
    // "a\r\nb\r\n" (6), within 3 + 1 + 2.
    result.reserve(size + breaks + 2);
    qsizetype p = 0;
    while (p < size) {
        const qsizetype begin = p;
        while (p < size && text[p] != QLatin1Char('\r') && text[p] != QLatin1Char('\n')) {
            ++p;
        }
        result.append(QStringView(text + begin, p - begin)).append(QLatin1String("\r\n"));
        if (p < size && text[p] == QLatin1Char('\r')) {
            ++p;
        }
        if (p < size && text[p] == QLatin1Char('\n')) {
            ++p;
        }
    }
    return result;
}

QString TrimControls(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Every code unit up to the blank counts, so tabs, CR, LF and NUL go, but DEL and the no-break
    // space stay: "\t a \r\n" gives "a".
    while (begin < end && s.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && s.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return s.mid(begin, end - begin);
}
