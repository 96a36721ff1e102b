/*
 * Reads the LostPetAtlas results page. Parse finds each odd or even table row and hands its markup
 * to ParseRow. ParseRow builds one listing from the row's title link, pet type, lost-or-found
 * label, date and thumbnail, and reports it through ReportResult. A row without a title or a link
 * counts as nothing.
 */
#include "uLostPetAtlasParser.h"

#include "uAdTextUtils.h"
#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <QRegularExpression>

int TLostPetAtlasSiteResultsParser::Parse() {
    // Group 2 is the row's markup after its class attribute; group 1 only pins the odd or even
    // class.
    TVRegEx rows(QStringLiteral("<tr class=\".*?(odd|even).*?\"(.*?)</tr>"), preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(2));
    }
    return found;
}

int TLostPetAtlasSiteResultsParser::ParseRow(const QString& aRow) {
    const QString titlePattern = QStringLiteral(
        "<td class=\"views-field views-field-title\".*?<a href=\"(.*?)\".*?>\\s*(.*?)\\s*</a>");
    // One pattern serves both reads: group 2 is the link text that becomes the title, group 1 the
    // href.
    QString title = UnEscapeHTML(FirstMatch(titlePattern, aRow, 2));
    const QString href = UnEscapeHTML(FirstMatch(titlePattern, aRow, 1));
    if (title.isEmpty() || href.isEmpty()) {
        return 0;
    }
    const QString link = SitePageLink(ssLostPetAtlas, href, URL());
    // The labels go in front in this order, so type "Dog", label "Lost" and text "Brown terrier"
    // read "Lost Dog - Brown terrier".
    const QString petType = UnEscapeHTML(
        FirstMatch(QStringLiteral("<td class=\"views-field views-field-type\">\\s*(.*?)\\s*</td>"), aRow));
    if (!petType.isEmpty()) {
        title = petType + QStringLiteral(" - ") + title;
    }
    const QString lostOrFound = UnEscapeHTML(FirstMatch(
        QStringLiteral("<td class=\"views-field views-field-field-lostorfound-value\">\\s*(.*?)\\s*</td>"),
        aRow));
    if (!lostOrFound.isEmpty()) {
        title = lostOrFound + QLatin1Char(' ') + title;
    }
    // Only month and day are kept: a date ending in -03-07 becomes IntToCraigsMonth(3) + " 07",
    // and the day keeps its leading zero. A row without such a span reports an empty date.
    TVRegEx regex(
        QStringLiteral("<span class=\"date-display-single\">.*?(\\d{4})-(\\d{2})-(\\d{2})\\s*</span>"),
        preCaseLess | preSingleLine);
    regex.SetSubject(aRow);
    QString date;
    if (regex.Match()) {
        date = IntToCraigsMonth(regex.GetSubExpression(2).toInt()) + QLatin1Char(' ') +
               regex.GetSubExpression(3);
    }
    // The host is escaped so its dots match only dots; any other image leaves the URL empty.
    const QString imageUrl = UnEscapeHTML(FirstMatch(
        QStringLiteral("<img[^>]*?\\ssrc=\"(http://") + QRegularExpression::escape(SiteHost(ssLostPetAtlas)) +
            QStringLiteral("/sites/default/files/imagecache/thumbnail/images/[^\"]*?\\.JPG)\""),
        aRow));
    const TProcessPostResult answer = ReportResult(date, title, link, -1, false, QDateTime(), QString(),
                                                   QString(), QString(), imageUrl, nullptr);
    // Every answer except the latest-days discard counts the row.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
