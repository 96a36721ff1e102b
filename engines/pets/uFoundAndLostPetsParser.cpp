/*
 * Reads the FoundAndLostPets search answer. Each "add_even" table row, running to the next such
 * row or the end of the table, gives a date, a view link, a title with its place and description,
 * and an optional picture, reported as one result.
 */
#include "uFoundAndLostPetsParser.h"

#include "uAdTextUtils.h"
#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TFoundAndLostPetsSiteResultsParser::Parse() {
    TVRegEx rows(QStringLiteral("<tr[^>]*?class=\"add_even\"(.*?)(?=<tr[^>]*?class=\"add_even\"|</table>)"),
                 preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(1));
    }
    return found;
}

int TFoundAndLostPetsSiteResultsParser::ParseRow(const QString& aRow) {
    // The first two of the three '-'-joined numbers become the date, taken as month and day; the
    // number after "ID:" builds the view link, e.g. ID 512 gives
    // ".../index.php?item=view_class&id=512".
    TVRegEx regex(
        QStringLiteral("(<td.*?</td>\\s*){1}.*?<td.*?>\\s*(\\d+)-(\\d+)-(\\d+)<br.*?ID\\s*:\\s*(\\d+)"),
        preCaseLess | preSingleLine);
    regex.SetSubject(aRow);
    QString date;
    QString link;
    if (regex.Match()) {
        date = IntToCraigsMonth(regex.GetSubExpression(2).toInt()) + QLatin1Char(' ') +
               regex.GetSubExpression(3);
        link = QStringLiteral("http://") + SiteHost(ssFoundAndLostPets) +
               QStringLiteral("/index.php?item=view_class&id=") + regex.GetSubExpression(5);
    }
    // The title is the bold text of the tenth cell, and the rest of that cell, with tags dropped,
    // is the description.
    const QString titlePattern = QStringLiteral("(<td.*?</td>\\s*){9}.*?<b>(.*?)</b>(.*?)</td>");
    QString title = UnEscapeHTML(FirstMatch(titlePattern, aRow, 2));
    // A row whose date-and-ID pattern did not match has no link and is not counted.
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    const QString description = UnEscapeHTML(ExtractDataTags(FirstMatch(titlePattern, aRow, 3)));
    const QString placePattern = QStringLiteral("(<td.*?</td>\\s*){13}.*?<td.*?>\\s*(.*?)\\s*</td>");
    // The fourteenth cell's text, when present, is put before the title as "place - title".
    if (Matches(placePattern, aRow)) {
        title = FirstMatch(placePattern, aRow, 2) + QStringLiteral(" - ") + title;
    }
    // A row without a picture has no picture link, not one of the site's bare host; nor has one whose
    // picture link is no web address.
    const QString src = UnEscapeHTML(
        FirstMatch(QStringLiteral("(<td.*?</td>\\s*){5}.*?<img src=\"(.*?)\">\\s*</td>"), aRow, 2));
    QString imageUrl = src.isEmpty() ? QString() : SitePageLink(ssFoundAndLostPets, src, URL());
    if (!IsWebLink(imageUrl)) {
        imageUrl.clear();
    }
    const TProcessPostResult answer = ReportResult(date, title, link, -1, !imageUrl.isEmpty(), QDateTime(),
                                                   description, QString(), QString(), imageUrl, nullptr);
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
