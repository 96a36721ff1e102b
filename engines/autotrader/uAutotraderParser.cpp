/*
 * Reads an Autotrader result page. Parse cuts the page into listing pieces with one regular
 * expression and passes each piece to ParseListing. ParseListing takes the title, link, price,
 * description, phone, image and vehicle properties from the piece and hands them to ReportResult.
 * Parse returns the number of listings whose answer was not "outside the latest days".
 */
#include "uAutotraderParser.h"

#include "uEngineReads.h"
#include "uEntryProperties.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

namespace {
// Text of a page piece: tags dropped, entities decoded.
QString TextOf(const QString& aHtml) {
    return UnEscapeHTML(ExtractDataTags(aHtml)).trimmed();
}
} // namespace

int TAutotraderSiteResultsParser::Parse() {
    if (HTML().isEmpty()) {
        return 0;
    }
    // Each piece runs from a "listing-findcar" div to the next such div or the "listing-controls"
    // div. The lookahead leaves that next div unconsumed, so it can start the following match. A
    // listing followed by neither div is not matched. Group 2 is the piece's body.
    TVRegEx listings(QStringLiteral("<div\\s+(id=\"[^\"]*?\"\\s+)?class=\"[^\"]*?listing-findcar\\s(.*?)"
                                    "(?=<div\\s+(id=\"[^\"]*?\"\\s+)?class=\"[^\"]*?(listing-findcar|listing-"
                                    "controls)\\s)"),
                     preCaseLess | preSingleLine);
    listings.SetSubject(HTML());
    int found = 0;
    for (bool matched = listings.Match(); matched; matched = listings.MatchAgain()) {
        found += ParseListing(listings.GetSubExpression(2));
    }
    return found;
}

int TAutotraderSiteResultsParser::ParseListing(const QString& aListing) {
    // Group 2 is the digits of listingId, and the link is rebuilt from the site host and those
    // digits rather than taken from the href. Group 1 is the whole anchor, whose text becomes the
    // title.
    TVRegEx titleRegex(
        QStringLiteral("<div\\s+[^>]*?class=\"[^\"]*?listing-title[^>]*?>.*?(<a\\s+href=\"[^\"]*?"
                       "&amp;listingId=(\\d+)[^\"]*?\".*?>.*?</a>)"),
        preCaseLess | preSingleLine);
    titleRegex.SetSubject(aListing);
    QString title;
    QString link;
    if (titleRegex.Match()) {
        link = QStringLiteral("http://") + SiteHost(ssAutotrader) +
               QStringLiteral("/cars-for-sale/vehicledetails.xhtml?listingId=") +
               titleRegex.GetSubExpression(2);
        title = CollapseWhitespace(UnEscapeHTML(ExtractDataTags(titleRegex.GetSubExpression(1)))).trimmed();
    }

    // For example, "$12,995" gives "12,995", which is appended to the title as " - $12,995" and
    // also passed to ListingPrice.
    QString priceText =
        TextOf(
            FirstMatch(QStringLiteral("<h4 class=\"primary-price\".*?>\\s*(.*?)\\s*<.*?</h4>"), aListing, 0))
            .remove(QLatin1Char('$'))
            .trimmed();
    if (!priceText.isEmpty()) {
        title += QStringLiteral(" - $") + priceText;
    }
    const double price = ListingPrice(priceText);

    const QString description = TextOf(FirstMatch(
        QStringLiteral("<div\\s+[^>]*?class=\"[^\"]*?listing-description[^\"]*?\">\\s*(.*?)\\s*</div>"),
        aListing, 0));
    const QString phone = UnEscapeHTML(
        FirstMatch(QStringLiteral("<span\\s+class=\"owner-phone\">\\s*(.*?)\\s*</span>"), aListing));
    // Whether the listing has an image is judged from a "N photos" text, not from the image
    // address found below.
    const bool hasImage = Matches(QStringLiteral("\\d+\\s+photo(s)?"), aListing);
    const QString imageUrl =
        UnEscapeHTML(
            FirstMatch(QStringLiteral("<div\\s+class=\"listing-media\".*?<img\\s+[^>]*?src=\"(.*?)\""),
                       aListing))
            .trimmed();

    auto properties = std::make_shared<TEntryProperties>();
    // A single expression object is reused: each SetRegEx replaces the pattern, and each Match
    // searches the whole listing again.
    TVRegEx property(preCaseLess | preSingleLine);
    property.SetSubject(aListing);
    property.SetRegEx(QStringLiteral("<span\\s+class=\"mileage\">.*?>(\\d.*?)</span>"));
    if (property.Match()) {
        properties->SetPropValue(QStringLiteral("mileage"), property.GetSubExpression(1));
    }
    property.SetRegEx(QStringLiteral("<span\\s+class=\"color\">.*?<span(.*?)</span>"));
    if (property.Match()) {
        properties->SetPropValue(QStringLiteral("color"), TextOf(property.GetSubExpression(1)));
    }
    property.SetRegEx(QStringLiteral("<span\\s+class=\"owner-title.*?\">\\s*(.*?)\\s*</span>"));
    if (property.Match()) {
        properties->SetPropValue(QStringLiteral("seller"), UnEscapeHTML(property.GetSubExpression(1)));
    }
    property.SetRegEx(QStringLiteral("ZIP\\s+code\\s+(\\d+).*?<"));
    if (property.Match()) {
        properties->SetPropValue(QStringLiteral("zip"), property.GetSubExpression(1));
    }

    // A listing without a title or link is not reported and counts 0, even though its fields were
    // already read.
    if (title.isEmpty() || link.isEmpty()) {
        return 0;
    }
    const TProcessPostResult answer = ReportResult(QString(), title, link, price, hasImage, QDateTime(),
                                                   description, QString(), phone, imageUrl, properties);
    // Every answer other than pprDiscardedNotInLatestDates counts 1.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
