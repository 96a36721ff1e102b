/*
 * Reads one downloaded Craigslist page and reports each ad to the base parser. Parse picks one of
 * three readers: category index pages grouped under day headings, search result pages with a row
 * range, or an RSS feed when the URL asks for one. The two HTML readers pass their text to
 * ParseRows. ParseRows cuts out each row with its own regex object, turns it into a TResultRow
 * through ParseResultRow, which works with the shared fRe, and hands it to ReportRow. Separate
 * regex members are needed because these loops nest: the day loop, the row loop and the per-row
 * patterns each keep their own position.
 */
#include "uCraigslistParser.h"

#include "uAdTextUtils.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QDomDocument>
#include <QTimeZone>

namespace {

// Every page regex is case-less and lets "." match line breaks, so rows that span lines are
// matched whole.
constexpr TVRegExOptions kPageOptions = preCaseLess | preSingleLine;

// Search rows: a p element whose class list contains "row", possibly among other classes.
const QString kSearchRowPattern = QStringLiteral("<p\\s+class=\"[^\"]*\\s?row\\s?[^\"]*\"[^>]*?>(.*?)</p>");
// Category index rows: the class must be exactly "row".
const QString kCategoryRowPattern = QStringLiteral("<p\\s+class=\"row\"[^>]*?>(.*?)</p>");

// The first child element of aParent whose name equals aName ignoring case, or a null element.
QDomElement GetNodeByName(const QDomNode& aParent, const QString& aName) {
    // Only direct children are searched, not deeper descendants.
    for (QDomNode child = aParent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement() && child.nodeName().compare(aName, Qt::CaseInsensitive) == 0) {
            return child.toElement();
        }
    }
    return {};
}

// The characters of aText up to its first blank.
QString UpToFirstBlank(const QString& aText) {
    // With no blank, the whole text is returned.
    const qsizetype blank = aText.indexOf(QLatin1Char(' '));
    return blank < 0 ? aText : aText.left(blank);
}

// A price written in a title without a price of its own: "$950 couch", "couch - $950",
// "EUR 300 bike", "bike EUR 300".
QString PriceFromTitle(const QString& aTitle) {
    QString price;
    // The last "$" wins, so "was $50 now $40" gives "40"; a "$" anywhere in the title is preferred
    // to "EUR".
    const qsizetype dollar = aTitle.lastIndexOf(QLatin1Char('$'));
    const qsizetype euro = aTitle.indexOf(QLatin1String("EUR"));
    if (dollar >= 0) {
        if (aTitle.startsWith(QLatin1Char('$'))) {
            price = UpToFirstBlank(aTitle.mid(1));
        } else {
            price = UpToFirstBlank(aTitle.mid(dollar + 1).trimmed());
        }
    } else if (euro >= 0) {
        // After a later "EUR", the whole rest of the title is kept, trimmed: "bike EUR 300" gives
        // "300".
        price = euro == 0 ? UpToFirstBlank(aTitle.mid(3)) : aTitle.mid(euro + 3).trimmed();
    } else if (aTitle.size() >= 2 && aTitle.at(0) == QLatin1Char('A') && aTitle.at(1) == QLatin1Char('?')) {
        price = UpToFirstBlank(aTitle.mid(2));
    }
    return price.trimmed();
}

} // namespace

// fRegExImageUrl gets no options here; ExtractImageUrl sets them before each use.
TCraigSiteResultsParser::TCraigSiteResultsParser()
    : fGMTOffset(MachineGMTOffset())
    , fRegExQueryListings(kPageOptions)
    , fRegExpDateBlock(kPageOptions)
    , fRe(kPageOptions) {}

int TCraigSiteResultsParser::MachineGMTOffset() {
    // For UTC-5 the offset is -18000 seconds, the bias is 300 minutes and the result is 5. For
    // UTC+5:30 the values are 19800, -330 and -5, the half hour being dropped.
    const int offsetSeconds = QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc());
    const int biasMinutes = -offsetSeconds / 60;
    return biasMinutes / 60;
}

int TCraigSiteResultsParser::Parse() {
    // An empty page reports nothing and is not treated as an error.
    if (HTML().isEmpty()) {
        return 0;
    }
    try {
        if (OnlyCatListings()) {
            const int found = ParseCategoryListings();
            // A category page without day blocks is tried once more as a search page.
            return found > 0 ? found : ParseSearchResults();
        }
        // The search class appends "&format=rss" when feeds are on, so the URL alone tells a feed
        // from a page.
        if (URL().contains(QLatin1String("&format=rss"))) {
            return ParseRssResults();
        }
        return ParseSearchResults();
    } catch (...) {
        Logger().Debug(QStringLiteral("The Craigslist page %1 could not be read: %2")
                           .arg(URL(), CurrentExceptionMessage()));
        return 0;
    }
}

QString TCraigSiteResultsParser::FirstMatch(const QString& aPattern, const QString& aText, int aGroup) {
    // This replaces fRe's pattern and subject, so a caller that keeps matching fRe afterwards has
    // to set its subject again.
    fRe.SetRegEx(aPattern);
    fRe.SetSubject(aText);
    return fRe.Match() ? fRe.GetSubExpression(aGroup) : QString();
}

int TCraigSiteResultsParser::ParseSearchResults() {
    const QString& html = HTML();
    if (html.contains(QLatin1String("Nothing found for that search.")) ||
        html.contains(QLatin1String(">no results</span>"))) {
        return 0;
    }
    // The rangeFrom and rangeTo spans give the numbers of the rows shown; a page without them has
    // no rows to read.
    fRe.SetRegEx(QStringLiteral("<span\\s+class=\"rangeFrom\"\\s*>(\\d+)</span>.*?"
                                "<span\\s+class=\"rangeTo\"\\s*>(\\d+)</span>"));
    fRe.SetSubject(html);
    if (!fRe.Match()) {
        return 0;
    }
    // A page past the last one repeats the end of the range.
    if (fRe.GetSubExpression(2).toLongLong() < fRe.GetSubExpression(1).toLongLong()) {
        // For example, a range from 121 to 120 marks the search as having run out of pages.
        SetSearchLinkPagesOverflow(true);
        return 0;
    }
    // Rows of nearby areas, the floater and the footer are not results of this search: the rows end
    // at the first of them. The page is not copied: a page of thousands of rows is megabytes.
    const qsizetype rowsFrom = fRe.MatchedExpressionOffset() - 1 + fRe.MatchedExpressionLength();
    fRe.SetRegEx(QStringLiteral("LOCAL results found\\.|<div[^>]*?\\s+id=\"floater\"|<footer>"));
    // rowsFrom is the 0-based index just past the range text. TVRegEx offsets are 1-based, hence
    // the -1 above and the +1 when the index is given back as a start.
    fRe.SetStart(int(rowsFrom) + 1);
    // Without any of the three markers, the rows run to the end of the page; otherwise they end at
    // the 0-based start of the first marker.
    const qsizetype rowsTo = fRe.MatchAgain() ? fRe.MatchedExpressionOffset() - 1 : html.size();
    return ParseRows(html, rowsFrom, rowsTo, kSearchRowPattern, QString());
}

int TCraigSiteResultsParser::ParseCategoryListings() {
    int found = 0;
    // Each match is one day. The heading text after its first word (group 1) and its day number
    // (group 2) make the date, so "<h4>Mon Jan 5</h4>" gives "Jan 5". Group 3 holds that day's
    // rows and group 4 is what ends them.
    fRegExpDateBlock.SetRegEx(QStringLiteral("<h4.*?>\\s*.+?\\s+(.*?)\\s+(\\d+)</h4>(.*?)"
                                             "(<h4\\s|<p\\s+class=\"nextpage\">)"));
    fRegExpDateBlock.SetSubject(HTML());
    for (bool day = fRegExpDateBlock.Match(); day; day = fRegExpDateBlock.MatchAgain()) {
        const QString date =
            fRegExpDateBlock.GetSubExpression(1) + QLatin1Char(' ') + fRegExpDateBlock.GetSubExpression(2);
        const QString rows = fRegExpDateBlock.GetSubExpression(3);
        // The heading that closes this day opens the next one.
        fRegExpDateBlock.SetStart(fRegExpDateBlock.GetSubExpressionOffset(4));
        // ParseRows uses fRegExQueryListings, so this loop's position in fRegExpDateBlock survives
        // while the rows are read.
        found += ParseRows(rows, 0, rows.size(), kCategoryRowPattern, date);
    }
    return found;
}

int TCraigSiteResultsParser::ParseRows(const QString& aText, qsizetype aFrom, qsizetype aTo,
                                       const QString& aRowPattern, const QString& aDate) {
    int found = 0;
    fRegExQueryListings.SetRegEx(aRowPattern);
    fRegExQueryListings.SetSubject(aText);
    // aFrom is turned into the 1-based start TVRegEx uses; offsets read back are made 0-based
    // again by the -1.
    fRegExQueryListings.SetStart(int(aFrom) + 1);
    for (bool row = fRegExQueryListings.MatchAgain(); row; row = fRegExQueryListings.MatchAgain()) {
        const qsizetype start = fRegExQueryListings.MatchedExpressionOffset() - 1;
        // Rows are found in text order, so the first one that starts at or after aTo ends the
        // part.
        if (start >= aTo) {
            break;
        }
        // In the copy, the pattern cannot see past aTo, so such a row is either matched within the
        // part or not at all. Because the copy holds every row left in the part, that call's count
        // is final.
        if (start + fRegExQueryListings.MatchedExpressionLength() > aTo) {
            // A row that runs past the end: the rest is matched in a copy of the text up to the end.
            return found + ParseRows(aText.mid(start, aTo - start), 0, aTo - start, aRowPattern, aDate);
        }
        // A row that cannot be taken is skipped; the rows after it still count.
        try {
            TResultRow result = ParseResultRow(fRegExQueryListings.MatchedExpression());
            // On a category page, the day heading gives the date; a search row keeps the date from
            // its own time element.
            if (!aDate.isEmpty()) {
                result.Date = aDate;
            }
            found += ReportRow(result);
        } catch (...) {
            Logger().Debug(QStringLiteral("A Craigslist result row of %1 was skipped: %2")
                               .arg(URL(), CurrentExceptionMessage()));
        }
    }
    return found;
}

TCraigSiteResultsParser::TResultRow TCraigSiteResultsParser::ParseResultRow(const QString& aRow) {
    TResultRow row;

    // Only month and day are used: month 3 with day "07" gives the month text of
    // IntToCraigsMonth(3), a blank and "7".
    fRe.SetRegEx(QStringLiteral("<time\\s+datetime=\"(\\d+?)-(\\d+?)-(\\d+?) (\\d+?):(\\d+?)\""));
    fRe.SetSubject(aRow);
    if (fRe.Match()) {
        row.Date = IntToCraigsMonth(fRe.GetSubExpression(2).toInt()) + QLatin1Char(' ') +
                   QString::number(fRe.GetSubExpression(3).toInt());
    }

    // The patterns that follow are matched against the row, which stays fRe's subject from the
    // line above.
    fRe.SetRegEx(
        QStringLiteral("<a\\s+href=\"([^\"]*?\\d+\\.html[^\"]*)\"[^>]*?hdrlnk[^>]*?>\\s*(.+?)\\s*</a>"));
    if (fRe.Match()) {
        row.Link = UnEscapeHTML(fRe.GetSubExpression(1));
        row.Title = UnEscapeHTML(RemoveTags(fRe.GetSubExpression(2)));
    }

    fRe.SetRegEx(QStringLiteral("<span class=\"price\">\\s*([^<]+?)\\s*</span>"));
    if (fRe.Match()) {
        const QString price = UnEscapeHTML(fRe.GetSubExpression(1));
        // The title shows the price as written, such as "couch - $950", while PriceText keeps only
        // the number.
        row.Title += QStringLiteral(" - ") + price;
        row.PriceText = price;
        // From the first digit on: "$1,850.50" is read as 1,850.50.
        const QString number = FirstMatch(QStringLiteral(".*?(\\d.*)"), price);
        if (!number.isEmpty()) {
            row.PriceText = number;
        }
        // FirstMatch made the price text fRe's subject, so the row is set back before the patterns
        // that follow.
        fRe.SetSubject(aRow);
    }

    fRe.SetRegEx(QStringLiteral("<span\\s+class=\"pnr\">.*?\\((.+?)\\).*?</span>"));
    if (fRe.Match()) {
        row.Location = UnEscapeHTML(ExtractDataTags(fRe.GetSubExpression(1))).trimmed();
    }

    fRe.SetRegEx(QStringLiteral("<a\\s+class=\"gc\".*?\\s+data-cat=\".*?\"\\s*>(.+?)</a>"));
    if (fRe.Match()) {
        row.Category = UnEscapeHTML(fRe.GetSubExpression(1)).trimmed();
    }

    // PriceFromTitle is tried only when no price span was found and the title is longer than three
    // characters.
    if (row.PriceText.isEmpty() && row.Title.size() > 3) {
        row.PriceText = PriceFromTitle(row.Title);
    }

    fRe.SetRegEx(QStringLiteral("<span\\s+class=\"px\">.*?(pic|img).*?</span>"));
    // A "pic" or "img" inside the px span marks the row as having an image, whether or not an
    // image URL is found.
    row.HasImage = fRe.Match();

    fRe.SetRegEx(QStringLiteral("data-latitude=\"(.+?)\"\\s+data-longitude=\"(.+?)\""));
    if (fRe.Match()) {
        // Craigslist writes zeros for an ad without a map position.
        const QString zero = QStringLiteral("0.000000");
        if (fRe.GetSubExpression(1) != zero) {
            row.Latitude = fRe.GetSubExpression(1);
        }
        if (fRe.GetSubExpression(2) != zero) {
            row.Longitude = fRe.GetSubExpression(2);
        }
    }

    row.ImageUrl = ExtractImageUrl(aRow);
    return row;
}

QString TCraigSiteResultsParser::ExtractImageUrl(const QString& aRow) {
    // Both forms give a URL on the Craigslist image host, with the name from the page placed after
    // it.
    const QString imageHost = QStringLiteral("http://") + SiteImageHost(ssCraigslist) + QLatin1Char('/');
    fRegExImageUrl.SetOptions(kPageOptions);
    fRegExImageUrl.SetSubject(aRow);
    // First form: an id attribute that names a .jpg file directly.
    fRegExImageUrl.SetRegEx(QStringLiteral("id=\"([^\"]*?\\.jpg)\""));
    if (fRegExImageUrl.Match()) {
        return imageHost + UnEscapeHTML(fRegExImageUrl.GetSubExpression(1));
    }
    // "data-ids" lists the pictures as "<kind>:<id>"; the first one is the thumbnail.
    fRegExImageUrl.SetRegEx(
        QStringLiteral("<a[^>]+class=\"i(\\s+[^\"]*)?\"[^>]+data-ids?=\"[^\"]+?:(.*?)(\\,|\")"));
    // Group 2 is the text after the first ":" up to a "," or the closing quote, so
    // data-ids="1:abc,1:def" gives "abc" and the URL ends in "abc_300x300.jpg".
    if (fRegExImageUrl.Match()) {
        return imageHost + UnEscapeHTML(fRegExImageUrl.GetSubExpression(2)) + QStringLiteral("_300x300.jpg");
    }
    return {};
}

int TCraigSiteResultsParser::ReportRow(const TResultRow& aRow) {
    // Only values the row has become properties; empty ones are not set at all.
    auto properties = std::make_shared<TEntryProperties>();
    if (!aRow.Location.isEmpty()) {
        properties->SetPropValue(QStringLiteral("specific_location"), aRow.Location);
    }
    if (!aRow.Category.isEmpty()) {
        properties->SetPropValue(QStringLiteral("specific_category"), aRow.Category);
    }
    if (!aRow.Latitude.isEmpty()) {
        properties->SetPropValue(QStringLiteral("latitude"), aRow.Latitude);
    }
    if (!aRow.Longitude.isEmpty()) {
        properties->SetPropValue(QStringLiteral("longitude"), aRow.Longitude);
    }
    const TProcessPostResult answer =
        ReportResult(aRow.Date, aRow.Title, aRow.Link, ExtractDouble(aRow.PriceText), aRow.HasImage,
                     QDateTime(), QString(), QString(), QString(), aRow.ImageUrl, properties);
    // The row has been reported either way; it only stops counting when it falls outside the
    // latest days.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}

int TCraigSiteResultsParser::ParseRssResults() {
    QDomDocument document;
    // Without namespace processing the element names keep their prefixes ("dc:date").
    QString error;
    int errorLine = 0;
    int errorColumn = 0;
    // A malformed feed throws, and Parse turns that into 0 for the whole page.
    if (!document.setContent(HTML(), false, &error, &errorLine, &errorColumn)) {
        throw Exception(QStringLiteral("The feed is not well-formed XML (line %1, column %2): %3")
                            .arg(errorLine)
                            .arg(errorColumn)
                            .arg(error));
    }
    // Groups 1 to 6 are the date and the time, 7 is the zone's sign, and 8 and 9 are its hours and
    // minutes; the seconds must be present.
    TVRegEx dateRegex(QStringLiteral("(\\d+)-(\\d+)-(\\d+)T(\\d+):(\\d+):(\\d+)(\\-|\\+)(\\d+):(\\d+)"),
                      kPageOptions);
    // Cents count too: "$12.99" is 12.99, not 12.
    TVRegEx priceRegex(QStringLiteral("\\$\\s*(\\d+(?:\\.\\d+)?)"), kPageOptions);
    int found = 0;
    const QDomElement root = document.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // Only direct children of the root named "item" are read, ignoring case.
        if (!node.isElement() || node.nodeName().toLower() != QLatin1String("item")) {
            continue;
        }
        // An item that cannot be taken is skipped; the items after it still count.
        try {
            // A missing dc:date gives empty text, which does not match, so the item is skipped
            // without a log line.
            dateRegex.SetSubject(GetNodeByName(node, QStringLiteral("dc:date")).text());
            if (!dateRegex.Match()) {
                continue;
            }
            const QDate day(dateRegex.GetSubExpression(1).toInt(), dateRegex.GetSubExpression(2).toInt(),
                            dateRegex.GetSubExpression(3).toInt());
            const QTime time(dateRegex.GetSubExpression(4).toInt(), dateRegex.GetSubExpression(5).toInt(),
                             dateRegex.GetSubExpression(6).toInt());
            if (!day.isValid() || !time.isValid()) {
                throw Exception(QStringLiteral("The feed item date \"%1\" does not exist")
                                    .arg(dateRegex.MatchedExpression()));
            }
            // The zone is taken off to reach UTC: 10:00 with "-05:00" is 15:00 UTC, and 10:00 with
            // "+05:00" is 05:00 UTC.
            const qint64 zoneSeconds = dateRegex.GetSubExpression(8).toLongLong() * 3600 +
                                       dateRegex.GetSubExpression(9).toLongLong() * 60;
            QDateTime utc(day, time, Qt::UTC);
            utc =
                utc.addSecs(dateRegex.GetSubExpression(7) == QLatin1String("+") ? -zoneSeconds : zoneSeconds);
            // The machine's bias is then taken away to give the ad's day in local standard time.
            // With fGMTOffset 5, 15:00 UTC becomes 10:00 of the same day, and 02:00 UTC becomes
            // 21:00 of the day before.
            const QDate localDay = utc.addSecs(-static_cast<qint64>(fGMTOffset) * 3600).date();
            const QString date =
                IntToCraigsMonth(localDay.month()) + QLatin1Char(' ') + QString::number(localDay.day());

            const QString link = UnEscapeHTML(GetNodeByName(node, QStringLiteral("link")).text());
            QString title = UnEscapeHTML(GetNodeByName(node, QStringLiteral("title")).text());
            QString priceText;
            // Commas are removed only from a copy used for matching: "$1,250 sofa" gives priceText
            // "1250" and the title "$1,250 sofa - 1250".
            priceRegex.SetSubject(QString(title).remove(QLatin1Char(',')));
            if (priceRegex.Match()) {
                priceText = priceRegex.GetSubExpression(1);
                title += QStringLiteral(" - ") + priceText;
            }
            const QDomElement enclosure = GetNodeByName(node, QStringLiteral("enc:enclosure"));
            // Any enclosure element counts as an image, even one without a resource attribute.
            const bool hasImage = !enclosure.isNull();
            const QString imageUrl =
                hasImage ? UnEscapeHTML(enclosure.attribute(QStringLiteral("resource"))) : QString();
            const QString description =
                UnEscapeHTML(GetNodeByName(node, QStringLiteral("description")).text());

            const TProcessPostResult answer =
                ReportResult(date, title, link, ExtractDouble(priceText), hasImage, QDateTime(), description,
                             QString(), QString(), imageUrl, nullptr);
            // Counted the same way as ReportRow: only answers outside the latest days are left
            // out.
            if (answer != pprDiscardedNotInLatestDates) {
                ++found;
            }
        } catch (...) {
            Logger().Debug(QStringLiteral("A Craigslist feed item of %1 was skipped: %2")
                               .arg(URL(), CurrentExceptionMessage()));
        }
    }
    return found;
}
