/*
 * Reads a TabbyTracker lost-cat or found-cat page. Parse splits it into rows that each open with a
 * 30-high tr tag. ParseRow makes one listing from a row's cells: the title and link, two further
 * cell texts, a reward as the price, and a photo flag.
 */
#include "uTabbyTrackerParser.h"

#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uPetReads.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TTabbyTrackerSiteResultsParser::Parse() {
    // The lookahead ends a row where the next row or the table's end begins without consuming it,
    // so the next match can start there.
    TVRegEx rows(QStringLiteral("<tr height=\"30\"(.*?)(?=<tr height=\"30\"|</table>)"),
                 preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(1));
    }
    return found;
}

int TTabbyTrackerSiteResultsParser::ParseRow(const QString& aRow) {
    const QString name = QStringLiteral(
        "(<td class=\"resultscell\".*?</td>){1}.*?<a href=\"(.*?)\".*?title=\"(.*?)\".*?>\\s*(.*?)\\s*</a>");
    // The title comes from the link's title attribute (group 3), not from its text (group 4).
    QString title = UnEscapeHTML(FirstMatch(name, aRow, 3));
    const QString href = UnEscapeHTML(FirstMatch(name, aRow, 2));
    if (title.isEmpty() || href.isEmpty()) {
        return 0;
    }
    const QString link = SitePageLink(ssTabbyTracker, href, URL());
    // This is the cell after the first three resultscell cells, with its tags removed.
    const QString third =
        UnEscapeHTML(
            ExtractDataTags(FirstMatch(
                QStringLiteral("(<td class=\"resultscell\".*?</td>){3}.*?>\\s*(.*?)\\s*</td>"), aRow, 2)))
            .trimmed();
    if (!third.isEmpty()) {
        title += QStringLiteral(" - ") + third;
    }
    const QString fourthPattern =
        QStringLiteral("(<td class=\"resultscell\".*?</td>){4}.*?>\\s*(.*?)\\s*</td>");
    if (Matches(fourthPattern, aRow)) {
        title += QStringLiteral(" - ") + UnEscapeHTML(ExtractDataTags(FirstMatch(fourthPattern, aRow, 2)));
    }
    // The price stays -1 unless the cell after the first six holds a "$" amount; "$1,500" gives
    // 1500 and adds " - $1,500" to the title.
    double price = -1;
    AddReward(
        FirstMatch(QStringLiteral("(<td class=\"resultscell\".*?</td>){6}.*?>.*?(\\$[\\d\\,]+).*?</td>"),
                   aRow, 2),
        title, price);
    // The photo flag comes from the image's alt text, matched in any case.
    const bool hasImage =
        aRow.contains(QLatin1String("alt=\"Lost Cat Photo Available\""), Qt::CaseInsensitive);
    const TProcessPostResult answer = ReportResult(QString(), title, link, price, hasImage, QDateTime(),
                                                   QString(), QString(), QString(), QString(), nullptr);
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
