/*
 * Parses a Backpage result page by first cutting it into day blocks, taking a date from each
 * block's heading, then cutting each block into rows. From each row it reads the link, the title,
 * the picture and a camera-icon flag. Every usable row goes to the search's result callback along
 * with a price pulled from its title. Rows the search rejects as outside the latest dates are not
 * counted in the returned total.
 */
#include "uBackpageParser.h"

#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

namespace {

// Matching ignores case, and the single-line flag lets a pattern's '.' run across line breaks, so
// one block or row can span many lines of HTML.
constexpr TVRegExOptions kPageOptions = preCaseLess | preSingleLine;

// The price text of a title: after a leading "$" up to the first blank, else the first word after
// the last "$"; a trailing "," goes. Empty when the title has no "$".
QString PriceText(const QString& aTitle) {
    if (!aTitle.contains(QLatin1Char('$'))) {
        return {};
    }
    QString text;
    // A title starting with "$" keeps the text up to the first blank, so "$250 sofa" gives "250".
    if (aTitle.startsWith(QLatin1Char('$'))) {
        const QString rest = aTitle.mid(1);
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        text = (blank < 0 ? rest : rest.left(blank)).trimmed();
    } else {
        // Otherwise the first word after the last "$" is taken: "Sofa, $1,200, like new" gives
        // "1,200,", and the trailing comma is then cut to "1,200".
        const QString rest = aTitle.mid(aTitle.lastIndexOf(QLatin1Char('$')) + 1).trimmed();
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        text = blank < 0 ? rest : rest.left(blank);
    }
    if (text.endsWith(QLatin1Char(','))) {
        text.chop(1);
    }
    return text;
}

} // namespace

int TBackpageResultsParser::Parse() {
    if (HTML().isEmpty()) {
        return 0;
    }
    int count = 0;
    // A day block runs from one date div up to the next date div, the larger-results div or the
    // end of the page. The lookahead leaves that boundary in place so the next match can start on
    // it.
    TVRegEx days(
        QStringLiteral(
            "<div\\s+class=\"date\"(.*?)(?=(<div\\s+class=\"date\"|<div\\s+class=\"largerResults|\\Z))"),
        kPageOptions);
    // The first period-and-blank is skipped, then two parts are captured: the text up to the next
    // period, and the digits after it. "Mon. Jan. 12" gives "Jan" and "12".
    TVRegEx heading(QStringLiteral("<div\\s+class=\"date\"[^>]*?>\\s*.*?\\.\\s+(.*?)\\.\\s+(\\d+)"),
                    kPageOptions);
    TVRegEx rows(QStringLiteral("<div class=\"cat(.*?)(?=(<div class=\"cat|\\Z))"), kPageOptions);
    TVRegEx summaryLink(
        QStringLiteral("<span class=\"summaryHeader\">\\s*<a\\s+href=\"(.*?)\"[^>]*?>\\s*(.*?)\\s*</a>"),
        kPageOptions);
    TVRegEx anyLink(QStringLiteral("<a\\s+href=\"(.*?)\"[^>]*?>\\s*(.*?)\\s*</a>"), kPageOptions);
    TVRegEx image(QStringLiteral("<a[^>]+class=\"summaryImage\".*?<img\\s+src=\"(.*?)\""), kPageOptions);
    const QString cameraIcon =
        QStringLiteral("src=\"http://") + SiteImageHost(ssBackpage) + QStringLiteral("/images/camera.gif\"");

    days.SetSubject(HTML());
    for (bool day = days.Match(); day; day = days.MatchAgain()) {
        const QString block = days.MatchedExpression();
        heading.SetSubject(block);
        // A block without a matching heading still yields its rows, but with an empty date.
        const QString date =
            heading.Match() ? heading.GetSubExpression(1) + QLatin1Char(' ') + heading.GetSubExpression(2)
                            : QString();
        rows.SetSubject(block);
        for (bool row = rows.Match(); row; row = rows.MatchAgain()) {
            const QString text = rows.GetSubExpression(1);
            // The summary-header link comes first; any link in the row is the fallback, and a row
            // with neither is skipped.
            TVRegEx* linkRegex = &summaryLink;
            summaryLink.SetSubject(text);
            if (!summaryLink.Match()) {
                anyLink.SetSubject(text);
                linkRegex = anyLink.Match() ? &anyLink : nullptr;
            }
            if (!linkRegex) {
                continue;
            }
            const QString link = UnEscapeHTML(linkRegex->GetSubExpression(1));
            const QString title = UnEscapeHTML(linkRegex->GetSubExpression(2));
            // A row without its link or title is passed over; so is a link the program would not open.
            if (link.isEmpty() || title.isEmpty() || !IsWebLink(link)) {
                continue;
            }
            image.SetSubject(text);
            QString imageUrl = image.Match() ? UnEscapeHTML(image.GetSubExpression(1)) : QString();
            // An image address that is not a web link is reported as empty rather than passed on.
            if (!IsWebLink(imageUrl)) {
                imageUrl.clear();
            }
            // The picture flag depends only on the camera icon from the site's image host, not on
            // whether an image address was found.
            const bool hasImage = text.contains(cameraIcon, Qt::CaseInsensitive);
            // Without a callback the row is parsed but neither reported nor counted.
            if (!OnResultParsed()) {
                continue;
            }
            // Reported straight to the search: this page keeps no counts of its own.
            const TProcessPostResult answer =
                OnResultParsed()(date, title, link, ExtractDouble(PriceText(title)), hasImage, QDateTime(),
                                 QString(), QString(), QString(), imageUrl, nullptr);
            // Every answer except the out-of-latest-dates one counts, including other discards.
            if (answer != pprDiscardedNotInLatestDates) {
                ++count;
            }
        }
    }
    return count;
}
