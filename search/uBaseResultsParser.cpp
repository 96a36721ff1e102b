/*
 * Turns an RSS page into ads and holds the link helpers that engines share. Parse calls
 * ParseRssFeed, which walks each item, takes its fields with FirstGroup2, skips items whose link
 * IsWebLink rejects or that have no date, and lets ResultParsedHook adjust the fields. Each ad
 * then goes to ReportResult, which calls OnResultParsed and adds one to one of three counters that
 * ResetCounters sets back to 0. LinkScheme and TrimmedLink use the same two character tests, so
 * the scheme check and the trimming read a link the same way.
 */
#include "uBaseResultsParser.h"

#include "uLogger.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

namespace {
// Case is ignored, and the dot matches line breaks, so a tag whose content spans several lines
// still matches.
constexpr TVRegExOptions kPageOptions = preCaseLess | preSingleLine;

// Tabs and line breaks, which browsers take out of a link wherever they stand ("java<TAB>script:"
// is "javascript:" to them).
bool IsDroppedFromLinks(QChar aChar) {
    return aChar == QLatin1Char('\t') || aChar == QLatin1Char('\n') || aChar == QLatin1Char('\r');
}

// Blanks and control characters (C0 and DEL), which browsers take off both ends of a link: to them
// "\0http://host/x" is "http://host/x".
bool IsTrimmedFromLinks(QChar aChar) {
    // isSpace also covers blanks above 0x20, such as U+00A0 and U+3000.
    return aChar.unicode() <= 0x20 || aChar.unicode() == 0x7F || aChar.isSpace();
}

// The scheme a link names, in lower case ("https", "javascript"), or empty for a link without one.
// Read as browsers read it: white space before it is passed over, tabs and line breaks in it too.
QString LinkScheme(const QString& aLink) {
    qsizetype start = 0;
    // Leading blanks and controls are passed over, so "  javascript:x" still gives "javascript".
    while (start < aLink.size() && IsTrimmedFromLinks(aLink[start])) {
        ++start;
    }
    // A scheme is a letter, then letters, digits, "+", "." and "-", up to a ":".
    const auto isLetter = [](QChar aChar) {
        return (aChar >= QLatin1Char('a') && aChar <= QLatin1Char('z')) ||
               (aChar >= QLatin1Char('A') && aChar <= QLatin1Char('Z'));
    };
    // "/path", "//host/x" and "1abc:" give no scheme and are taken as relative.
    if (start >= aLink.size() || !isLetter(aLink[start])) {
        return {};
    }
    QString scheme(aLink[start]);
    for (qsizetype i = start + 1; i < aLink.size(); ++i) {
        const QChar c = aLink[i];
        if (c == QLatin1Char(':')) {
            return scheme.toLower();
        }
        if (IsDroppedFromLinks(c)) {
            // Skipped without being added: "java\tscript:" gives "javascript".
            continue;
        }
        if (!isLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('+') &&
            c != QLatin1Char('.') && c != QLatin1Char('-')) {
            return {};
        }
        scheme += c;
    }
    // A link with no colon at all, such as "page.html", has no scheme.
    return {};
}

// Group 2 of the first match of aPattern in aText, or empty.
QString FirstGroup2(const QString& aPattern, const QString& aText) {
    // Group 2 is the content, because group 1 of the feed patterns is the optional CDATA opener.
    TVRegEx regex(aPattern, kPageOptions);
    regex.SetSubject(aText);
    return regex.Match() ? regex.GetSubExpression(2) : QString();
}
} // namespace

void TBaseResultsParser::ResultParsedHook(QString&, QString&, QString&, QString&, bool&, QDateTime&, QString&,
                                          QString&, QString&, QString&) {}

int TBaseResultsParser::Parse() {
    return ParseRssFeed();
}

bool TBaseResultsParser::IsWebLink(const QString& aLink) {
    const QString scheme = LinkScheme(aLink);
    // Links without a scheme pass, since AbsoluteLink resolves them later against the host.
    return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString TBaseResultsParser::TrimmedLink(const QString& aLink) {
    qsizetype first = 0;
    qsizetype end = aLink.size();
    while (first < end && IsTrimmedFromLinks(aLink[first])) {
        ++first;
    }
    while (end > first && IsTrimmedFromLinks(aLink[end - 1])) {
        --end;
    }
    QString link = aLink.mid(first, end - first);
    link.removeIf(IsDroppedFromLinks);
    return link;
}

QString TBaseResultsParser::AbsoluteLink(const QString& aLink, const QString& aHost,
                                         const QString& aPageURL) {
    const QString link = TrimmedLink(aLink);
    if (!LinkScheme(link).isEmpty()) {
        // Non-web schemes come back too; callers reject them with IsWebLink.
        return link;
    }
    if (link.startsWith(QLatin1String("//"))) {
        const QString pageScheme = LinkScheme(aPageURL);
        return (pageScheme.isEmpty() ? QStringLiteral("http") : pageScheme) + QLatin1Char(':') + link;
    }
    const QString separator = link.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return QStringLiteral("http://") + aHost + separator + link;
}

QString TBaseResultsParser::HostOf(const QString& aURL) {
    const qsizetype first = aURL.indexOf(QLatin1Char('/'));
    const qsizetype second = first < 0 ? -1 : aURL.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0) {
        return {};
    }
    const qsizetype third = aURL.indexOf(QLatin1Char('/'), second + 1);
    return third < 0 ? aURL.mid(second + 1) : aURL.mid(second + 1, third - second - 1);
}

void TBaseResultsParser::ResetCounters() {
    fResultsReallyAdded = 0;
    fDiscardedResultsDueToDateRange = 0;
    fDiscardedResultsOther = 0;
}

TProcessPostResult TBaseResultsParser::ReportResult(const QString& aDate, const QString& aName,
                                                    const QString& aLink, double aPrice, bool aHasImage,
                                                    const QDateTime& aLocalDateTime,
                                                    const QString& aDescription, const QString& aContact,
                                                    const QString& aPhoneNumber, const QString& aImageUrl,
                                                    const IEntryPropertiesPtr& aEntryProps) {
    if (!fOnResultParsed) {
        // Without a callback the ad is in none of the counters.
        return pprDiscardedUnknown;
    }
    const TProcessPostResult result =
        fOnResultParsed(aDate, aName, aLink, aPrice, aHasImage, aLocalDateTime, aDescription, aContact,
                        aPhoneNumber, aImageUrl, aEntryProps);
    switch (result) {
    case pprAdded:
        ++fResultsReallyAdded;
        break;
    case pprDiscardedDateRangeGeneral:
    case pprDiscardedNotInLatestDates:
        ++fDiscardedResultsDueToDateRange;
        break;
    // Already exists, active filter, deleted, identical title and unknown all count as other.
    default:
        ++fDiscardedResultsOther;
        break;
    }
    return result;
}

int TBaseResultsParser::ParseRssFeed() {
    int count = 0;
    try {
        if (fHTML.isEmpty()) {
            // An empty page gives 0, and 0 ends the paging.
            return 0;
        }
        // The match is lazy, so each item is matched apart; group 1 is its body without the
        // surrounding white space.
        TVRegEx items(QStringLiteral("<item>\\s*(.*?)\\s*</item>"), kPageOptions);
        items.SetSubject(fHTML);
        TVRegEx dateParts(QStringLiteral("(\\d+)\\s+(.+?)\\s"), kPageOptions);
        TVRegEx priceRegex(QStringLiteral("\\$\\s*([\\d\\.]+)"), kPageOptions);
        TVRegEx imageRegex(QStringLiteral("<img[^>]+src=\"(.*?)\""), kPageOptions);
        for (bool found = items.Match(); found; found = items.MatchAgain()) {
            const QString item = items.GetSubExpression(1);
            QString title = UnEscapeHTML(FirstGroup2(
                QStringLiteral("<title>\\s*?(<!\\[CDATA\\[)?\\s*?(.*?)\\s*(\\]\\]>)?\\s*?</title>"), item));
            const QString pubDate = FirstGroup2(
                QStringLiteral("<pubDate>\\s*?(<!\\[CDATA\\[)?\\s*?(.*?)\\s*(\\]\\]>)?\\s*?</pubDate>"),
                item);
            // A link outside CDATA is XML text: "&amp;" in it stands for "&" of the address.
            QString link;
            {
                TVRegEx linkRegex(
                    QStringLiteral("<link>\\s*?(<!\\[CDATA\\[)?\\s*?(.*?)\\s*(\\]\\]>)?\\s*?</link>"),
                    kPageOptions);
                linkRegex.SetSubject(item);
                if (linkRegex.Match()) {
                    // CDATA content is not escaped, so it is taken as it stands.
                    link = linkRegex.GetSubExpression(1).isEmpty()
                               ? UnEscapeHTML(linkRegex.GetSubExpression(2))
                               : linkRegex.GetSubExpression(2);
                }
            }
            if (!IsWebLink(link)) {
                // Such an item is neither reported nor counted.
                continue;
            }
            QString description = FirstGroup2(
                QStringLiteral(
                    "<description>\\s*?(<!\\[CDATA\\[)?\\s*?(.*?)\\s*(\\]\\]>)?\\s*?</description>"),
                item);

            // "Sat, 12 Dec 2026 08:00:00 GMT" gives "Dec 12"; an item without such a date is left out.
            dateParts.SetSubject(pubDate);
            if (!dateParts.Match()) {
                continue;
            }
            // The day and month are swapped into the "Dec 12" form that the callback expects.
            QString date = dateParts.GetSubExpression(2) + QLatin1Char(' ') + dateParts.GetSubExpression(1);

            // Commas are taken out first, so "$1,200" gives "1200" and not "1".
            priceRegex.SetSubject(QString(title).remove(QLatin1Char(',')));
            QString priceText = priceRegex.Match() ? priceRegex.GetSubExpression(1) : QString();
            imageRegex.SetSubject(item);
            bool hasImage = imageRegex.Match();
            // The first img src in the item, which may be inside the escaped description.
            QString imageUrl = hasImage ? imageRegex.GetSubExpression(1) : QString();
            QDateTime localDateTime;
            QString contact;
            QString phone;

            // The hook may rewrite any field, the price text included, before ExtractDouble
            // converts it.
            ResultParsedHook(date, title, link, priceText, hasImage, localDateTime, description, contact,
                             phone, imageUrl);
            ReportResult(date, title, link, ExtractDouble(priceText), hasImage, localDateTime, description,
                         contact, phone, imageUrl, nullptr);
            // Every reported item counts, whatever the callback answered, so a page of discarded
            // ads still lets paging go on.
            ++count;
        }
    } catch (...) {
        // Any exception ends the loop; the items counted up to it are returned, and the page URL
        // is logged.
        Logger().Debug(QStringLiteral("The RSS page %1 could not be read to its end: %2")
                           .arg(fURL, CurrentExceptionMessage()));
    }
    return count;
}
