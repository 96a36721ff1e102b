/*
 * Splits a FidoFinder results page into rows and reports each row as one result.
 */
#include "uFidoFinderParser.h"

#include "uEngineLinks.h"
#include "uEngineReads.h"
#include "uPetReads.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

int TFidoFinderSearchSiteResultsParser::Parse() {
    // Each row runs up to the next row or the navigation block; the lookahead leaves that div for
    // the next match, so a last row with neither after it is not read.
    TVRegEx rows(QStringLiteral("<div class=\"resultsrow\"(.*?)(?=<div class=\"(resultsrow|resultsnav)\")"),
                 preCaseLess | preSingleLine);
    rows.SetSubject(HTML());
    int found = 0;
    for (bool matched = rows.Match(); matched; matched = rows.MatchAgain()) {
        found += ParseRow(rows.GetSubExpression(1));
    }
    return found;
}

int TFidoFinderSearchSiteResultsParser::ParseRow(const QString& aRow) {
    const QString name = QStringLiteral(
        "<div class=\"resultsname\".*?<a href=\"(.*?)\".*?title=\"(.*?)\".*?>\\s*(.*?)\\s*</a>");
    // The title comes from the anchor's title attribute, not its visible text; a row without a
    // title or a link is not counted.
    QString title = UnEscapeHTML(FirstMatch(name, aRow, 2));
    const QString href = UnEscapeHTML(FirstMatch(name, aRow, 1));
    if (title.isEmpty() || href.isEmpty()) {
        return 0;
    }
    const QString link = SitePageLink(ssFidoFinder, href, URL());
    // Gender and color are added to the title in that order when their cells are present, e.g.
    // "Rex - Male - Black".
    for (const QString& pattern : {QStringLiteral("<div class=\"resultsgender\">\\s*(.*?)\\s*</div>"),
                                   QStringLiteral("<div class=\"resultscolor\">\\s*(.*?)\\s*</div>")}) {
        if (Matches(pattern, aRow)) {
            title += QStringLiteral(" - ") + FirstMatch(pattern, aRow);
        }
    }
    double price = -1;
    AddReward(FirstMatch(QStringLiteral("<div class=\"resultsreward\">\\s*(\\$[\\d\\,]+)"), aRow), title,
              price);
    const TProcessPostResult answer = ReportResult(QString(), title, link, price, false, QDateTime(),
                                                   QString(), QString(), QString(), QString(), nullptr);
    // Every answer except being outside the latest days counts as one found row.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
