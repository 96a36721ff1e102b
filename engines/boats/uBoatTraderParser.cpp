/*
 * Parses a BoatTrader result page. The page is cut into listing rows, and each row is read for its
 * link, title, update date, price, description and picture, then reported to the search. Parse
 * adds up the 0 or 1 that each ParseRow call returns.
 */
#include "uBoatTraderParser.h"

#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TBoatTraderSiteResultsParser::Parse() {
    if (HTML().isEmpty()) {
        return 0;
    }
    // A row starts at an sBxS or sBxJ div and ends just before the next such div or the paging
    // div. A row is matched only when one of those follows it.
    TVRegEx rows(QStringLiteral("<div [^>]*?class=\"sBx(S|J)\"(.*?)(?=(<div [^>]*?class=\"sBx(S|J)\"|<div "
                                "[^>]*?class=\"gdBxSrch sPag\"))"),
                 preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        // Group 1 is only the S/J letter; the row's body is group 2.
        found += ParseRow(rows.GetSubExpression(2));
    }
    return found;
}

int TBoatTraderSiteResultsParser::ParseRow(const QString& aRow) {
    TVRegEx regex(preCaseLess | preSingleLine);
    regex.SetSubject(aRow);
    regex.SetRegEx(QStringLiteral(
        "<div [^>]*?class=\"sBar\"[^>]*?>[^>]*?<a [^>]*?href=\"([^>]*?)\"[^>]*?>\\s*(.*?)\\s*</a>"));
    QString link;
    QString title;
    if (regex.Match()) {
        link = SitePageLink(ssBoattrader, UnEscapeHTML(regex.GetSubExpression(1)), URL());
        title = UnEscapeHTML(regex.GetSubExpression(2));
    }
    QString date;
    // From "Updated a-b-c", only the first two dash-separated parts are kept, joined as "a-b".
    regex.SetRegEx(QStringLiteral("<span[^>]*>\\s*Updated\\s*(&nbsp;)?\\s*(.*?)-(.*?)-(.*?)\\s*</span>"));
    if (regex.Match()) {
        date = regex.GetSubExpression(2) + QLatin1Char('-') + regex.GetSubExpression(3);
    }
    // The price text has its "$" signs removed, and when it is not empty it is added to the title
    // as " - $<price>".
    QString priceText =
        UnEscapeHTML(
            FirstMatch(QStringLiteral("<div [^>]*?class=\"sBar\".*?<span [^>]*?class=\"rfloat\">\\s*(.*?)"
                                      "\\s*</span>"),
                       aRow))
            .remove(QLatin1Char('$'))
            .trimmed();
    if (!priceText.isEmpty()) {
        title += QStringLiteral(" - $") + priceText;
    }
    // "Call for price" and the like are no price.
    const double price = IsWholePrice(priceText) ? ListingPrice(priceText) : -1;
    const QString description =
        UnEscapeHTML(ExtractDataTags(FirstMatch(QStringLiteral("<div [^>]*?class=\"sDsc\">(.*?)</p>"), aRow)))
            .trimmed();
    const bool hasImage =
        Matches(QStringLiteral("<span [^>]*class=\"(rf|sr)Add\".*?>\\s*\\d+ Photos?\\s*</span>"), aRow);
    const QString imageUrl =
        FirstMatch(QStringLiteral("<div\\s+[^>]*?class=\"sImg\">.*?<img\\s+[^>]*?src=\"(.*?)\""), aRow);

    // A row without a title or a link is dropped only after every other field has been read.
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    const TProcessPostResult answer = ReportResult(date, title, link, price, hasImage, QDateTime(),
                                                   description, QString(), QString(), imageUrl, nullptr);
    // A row counts unless the search answers that it is outside the latest dates.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
