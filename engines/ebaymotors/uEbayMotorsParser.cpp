/*
 * Extracts eBay Motors listings from a result page's HTML with regular expressions. Parse first
 * reads the "Page X of Y" marker, then cuts the page into rows and passes each one to ParseRow,
 * adding up what it returns. ParseRow pulls the link, title, price, image and vehicle properties
 * out of one row. It reports the row only when both title and link were found, and counts it
 * unless the answer says the row lies outside the latest dates.
 */
#include "uEbayMotorsParser.h"

#include "uEngineReads.h"
#include "uEntryProperties.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TEbayMotorsComSiteResultsParser::Parse() {
    if (HTML().isEmpty()) {
        return 0;
    }
    TVRegEx pages(QStringLiteral("<span\\s+class=\"page\">\\s*Page\\s+(\\d+)\\s+of\\s+(\\d+)\\s*</span>"),
                  preCaseLess | preSingleLine);
    pages.SetSubject(HTML());
    // With "Page 3 of 5" and a PageIndex of 6, 5 < 6, so the page reports nothing; a page without
    // the marker is parsed.
    if (pages.Match() && pages.GetSubExpression(2).toInt() < PageIndex()) {
        return 0;
    }
    // Each row runs from an item anchor to the first "</table>" followed by a "hr" div, or to the
    // pager table; the lookahead leaves that end in place, and group 1 holds the row's table from
    // its attributes on.
    TVRegEx rows(
        QStringLiteral("<a [^>]*name=\"item[^>]+>.*?<table (.*?)(?=(</table>\\s*<div \\s*class=\"hr\">|"
                       "<table [^>]*class=\"pager\"))"),
        preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    // MatchAgain carries on after the previous row, so every row is visited once in page order.
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(1));
    }
    return found;
}

int TEbayMotorsComSiteResultsParser::ParseRow(const QString& aRow) {
    // A supertitle "Certified" and a title "Ford Focus" make "Certified - Ford Focus".
    const QString superTitle = UnEscapeHTML(
        FirstMatch(QStringLiteral("<div \\s*class=\"supertitle\">\\s*([^<]*?)\\s*</div>"), aRow));
    TVRegEx regex(preCaseLess | preSingleLine);
    regex.SetSubject(aRow);
    regex.SetRegEx(QStringLiteral(
        "<div [^>]*?class=\"ttl\"[^>]*?>[^>]*?<a [^>]*?href=\"([^>]*?)\"[^>]*?>\\s*(.*?)\\s*</a>"));
    QString link;
    QString title;
    if (regex.Match()) {
        link = UnEscapeHTML(regex.GetSubExpression(1));
        title = UnEscapeHTML(regex.GetSubExpression(2));
        if (!superTitle.isEmpty()) {
            title = superTitle + QStringLiteral(" - ") + title;
        }
    }
    // The capture stops at the first "." or "</td>", so "$12,500.00" becomes "12,500" once "$" is
    // removed, and the title ends in " - $12,500".
    const QString priceText =
        UnEscapeHTML(FirstMatch(QStringLiteral(
                                    "<td \\s*class=\"prices.*?\" \\s*itemprop=\"price\">([^<]*?)(\\.|</td>)"),
                                aRow))
            .remove(QLatin1Char('$'))
            .trimmed();
    if (!priceText.isEmpty()) {
        title += QStringLiteral(" - $") + priceText;
    }
    const double price = ListingPrice(priceText);

    regex.SetRegEx(QStringLiteral("<img\\s+[^>]*?itemprop=\"image\"\\s+[^>]*?src=\"(.*?)\""));
    const bool hasImage = regex.Match();
    const QString imageUrl = hasImage ? regex.GetSubExpression(1) : QString();

    auto properties = std::make_shared<TEntryProperties>();
    regex.SetRegEx(QStringLiteral("<td\\s+class=\"year\">\\s*(<div>)?\\s*(\\d+)\\s*(</div>)?\\s*</td>"));
    if (regex.Match()) {
        properties->SetPropValue(QStringLiteral("year_manufactured"), regex.GetSubExpression(2));
    }
    regex.SetRegEx(QStringLiteral("<td\\s+class=\"mileage\">\\s*(<div>)?\\s*([^<]*+)\\s*(</div>)?\\s*</td>"));
    if (regex.Match()) {
        // "45,120" is stored as "45120"; periods are removed as well as commas.
        properties->SetPropValue(
            QStringLiteral("mileage"),
            regex.GetSubExpression(2).remove(QLatin1Char('.')).remove(QLatin1Char(',')).trimmed());
    }
    // The location is the text just before a line break that is followed by "(N mi from".
    regex.SetRegEx(QStringLiteral(">\\s*([^<]*?)\\s?<br/?>\\s*\\(\\d+ mi from"));
    if (regex.Match()) {
        properties->SetPropValue(QStringLiteral("specific_location"),
                                 UnEscapeHTML(regex.GetSubExpression(1)));
    }
    // An auction's remaining time has a key of its own, so the year stays what it is.
    regex.SetRegEx(QStringLiteral(">\\s*time\\s+left:(.*?)</span>"));
    if (regex.Match()) {
        properties->SetPropValue(QStringLiteral("time_left"),
                                 UnEscapeHTML(ExtractDataTags(regex.GetSubExpression(1))).trimmed());
    }

    // The image and properties found above are dropped with the row when title or link is missing.
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    const TProcessPostResult answer = ReportResult(QString(), title, link, price, hasImage, QDateTime(),
                                                   QString(), QString(), QString(), imageUrl, properties);
    // Every answer other than pprDiscardedNotInLatestDates counts the row as 1.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
