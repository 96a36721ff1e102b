/*
 * Reads LostMyDoggie missing-pets rows: each row's first link gives the link and title, three more
 * cells are added to the title, and a reward and a picture are read when present.
 */
#include "uLostMyDoggieParser.h"

#include "uEngineReads.h"
#include "uPetReads.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

namespace {
// A cell's text with its tags dropped; the cell is wrapped in "<>" so that text before its first
// tag is kept.
QString CellText(const QString& aCell) {
    return UnEscapeHTML(ExtractDataTags(QStringLiteral("<>") + aCell + QStringLiteral("<>"))).trimmed();
}
} // namespace

int TLostMyDoggieSiteResultsParser::Parse() {
    // A row runs from its opening tag to the first "</tr>" after it.
    TVRegEx rows(QStringLiteral("<tr class=\"normal-black-14\"(.*?)</tr>"), preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(1));
    }
    return found;
}

int TLostMyDoggieSiteResultsParser::ParseRow(const QString& aRow) {
    const QString anchor = QStringLiteral("<a href=\"(.*?)\">\\s*(.*?)\\s*</a>");
    QString title = UnEscapeHTML(FirstMatch(anchor, aRow, 2));
    // The link is reported as found in the row, not resolved against the page address.
    const QString link = UnEscapeHTML(FirstMatch(anchor, aRow, 1));
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    // Cells three and five are cut to text, while cell four is only unescaped, so its tags stay;
    // an absent cell still adds " - " with nothing after it.
    title += QStringLiteral(" - ") +
             CellText(FirstMatch(QStringLiteral("<td.*?<td.*?<td.*?>\\s*(.*?)\\s*</td>"), aRow));
    title += QStringLiteral(" - ") +
             UnEscapeHTML(FirstMatch(QStringLiteral("<td.*?<td.*?<td.*?<td.*?>\\s*(.*?)\\s*</td>"), aRow));
    title += QStringLiteral(" - ") +
             CellText(FirstMatch(QStringLiteral("<td.*?<td.*?<td.*?<td.*?<td.*?>\\s*(.*?)\\s*</td>"), aRow));
    double price = -1;
    AddReward(FirstMatch(QStringLiteral("<font color=\"red\">.*?(\\$[\\d\\,]+)"), aRow), title, price);
    QString imageUrl = UnEscapeHTML(FirstMatch(QStringLiteral("<img src=\"(.*?)\""), aRow));
    // A picture whose address contains "no-pic" counts as no picture.
    if (imageUrl.contains(QLatin1String("no-pic"))) {
        imageUrl.clear();
    }
    const TProcessPostResult answer =
        ReportResult(QString(), title, link, price, !imageUrl.isEmpty(), QDateTime(), QString(), QString(),
                     QString(), imageUrl, nullptr);
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
