/*
 * Parses a Boats.com result page into listing rows. Each row is read for its link and title, its
 * price or call-for-price note, its photo, and a data block holding boat class and location. These
 * are reported to the search together with a property set, and Parse sums the 0 or 1 that each row
 * returns.
 */
#include "uBoatsComParser.h"

#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uEntryProperties.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TBoatsComSiteResultsParser::Parse() {
    if (HTML().isEmpty()) {
        return 0;
    }
    // A row starts at a details-row div, plain or enhanced, and ends before the next one or the
    // navigation div. Group 2 holds the row's body.
    TVRegEx rows(QStringLiteral("<div [^>]*?id=\"searchResultsDetailsRow(Enhanced)?\"(.*?)(?=(<div "
                                "[^>]*?id=\"searchResultsDetailsRow(Enhanced)?\"|<div "
                                "[^>]*?class=\"searchResultsNav\"))"),
                 preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(2));
    }
    return found;
}

int TBoatsComSiteResultsParser::ParseRow(const QString& aRow) {
    TVRegEx regex(preCaseLess | preSingleLine);
    regex.SetSubject(aRow);
    regex.SetRegEx(QStringLiteral("<div [^>]*?id=\"searchResultsDetailsRowTitle\"[^>]*?>[^>]*?<a "
                                  "[^>]*?href=\"([^>]*?)\"[^>]*?>\\s*(.*?)\\s*</a>"));
    QString link;
    QString title;
    if (regex.Match()) {
        link = SitePageLink(ssBoatsCom, UnEscapeHTML(regex.GetSubExpression(1)), URL());
        title = CollapseWhitespace(UnEscapeHTML(regex.GetSubExpression(2)), 2);
    }

    QString priceText;
    // The price cell either says "Call For Price", which is added to the title and leaves the
    // price text empty, or holds text after an "&nbsp;", which becomes the price text.
    regex.SetRegEx(QStringLiteral("<div [^>]*?id=\"searchResultsDetailsRowPrice\".*?>\\s*((Call For "
                                  "Price)|[^<]*?&nbsp;([^<]*?))\\s*</div>"));
    if (regex.Match()) {
        if (regex.GetSubExpressionLength(2) > 0) {
            title += QStringLiteral(" - Call For Price");
        } else {
            priceText = UnEscapeHTML(regex.GetSubExpression(3)).remove(QLatin1Char('$')).trimmed();
            if (!priceText.isEmpty()) {
                title += QStringLiteral(" - $") + priceText;
            }
        }
    }
    // For a call-for-price row, or when no price cell matched, this gets empty text.
    const double price = ListingPrice(priceText);

    regex.SetRegEx(QStringLiteral(
        "<div [^>]*id=\"searchResultsDetailsPhoto(Enhanced)?\">.*?<img\\s+[^>]*?src=\"(.*?)\""));
    // The picture flag is true whenever the photo div holds an img tag; its src is taken as found,
    // without unescaping.
    const bool hasImage = regex.Match();
    const QString imageUrl = hasImage ? regex.GetSubExpression(2) : QString();

    auto properties = std::make_shared<TEntryProperties>();
    // The data block is group 2: the text between the first data div and the second, in either the
    // plain or the Alt form.
    const QString data =
        FirstMatch(QStringLiteral("<div [^>]*id=\"searchResultsDetailsData1(Alt)?\">(.*?)<div "
                                  "[^>]*id=\"searchResultsDetailsData2(Alt)?\">"),
                   aRow, 2);
    // From here on the patterns search only the data block, so a class or location elsewhere in
    // the row is not picked up.
    regex.SetSubject(data);
    regex.SetRegEx(QStringLiteral("<b>Boat\\s+Class</b>.*?<td [^>]*>(.*?)</td>"));
    if (regex.Match()) {
        properties->SetPropValue(QStringLiteral("boat_class"),
                                 UnEscapeHTML(regex.GetSubExpression(1)).trimmed());
    }
    regex.SetRegEx(QStringLiteral("<b>Location:</b>.*?<td [^>]*>(.*?)</td>"));
    if (regex.Match()) {
        properties->SetPropValue(QStringLiteral("specific_location"),
                                 UnEscapeHTML(regex.GetSubExpression(1)).trimmed());
    }

    // A row without a title or a link returns 0, though its properties were already read.
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    const TProcessPostResult answer = ReportResult(QString(), title, link, price, hasImage, QDateTime(),
                                                   QString(), QString(), QString(), imageUrl, properties);
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
