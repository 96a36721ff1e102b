/*
 * Reads the details of an ad from its page text with regular expressions: phone, e-mail, seller,
 * description, image links, mileage and ZIP code, each picked by the site the ad came from.
 * Mileage and ZIP code are cached in the entry's properties, so the page and the geocoding service
 * are asked at most once per entry. An unread page or failed lookup caches nothing, and a failed
 * lookup is counted through NoteAdReadFailed. The rest converts Craigslist dates, measures
 * great-circle distances, compresses a ticked place tree to its topmost ticked nodes and expands
 * it back to leaves, and offers small text and image utilities.
 */
#include "uAdTextUtils.h"

#include "uAdReadFailures.h"
#include "uDownload.h"
#include "uEntry.h"
#include "uPlace.h"
#include "uSharedClients.h"
#include "uShutdown.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <QBuffer>
#include <QMetaProperty>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The options almost every ad-text pattern here is built with; GeocodingCoordinatesUrl builds its
// pattern without them.
constexpr TVRegExOptions kAdTextOptions = preCaseLess | preSingleLine;

const QString kPropMileage = QStringLiteral("mileage");
const QString kPropZip = QStringLiteral("zip");

// Group aGroup of the first match of aPattern in aText; empty when it does not match.
QString FirstGroup(const QString& aPattern, const QString& aText, int aGroup = 1) {
    TVRegEx regex(aPattern, kAdTextOptions);
    regex.SetSubject(aText);
    return regex.Match() ? regex.GetSubExpression(aGroup) : QString();
}

// Group 1 of every match, in order.
QStringList AllFirstGroups(const QString& aPattern, const QString& aText) {
    QStringList result;
    TVRegEx regex(aPattern, kAdTextOptions);
    regex.SetSubject(aText);
    // Match finds the first hit and MatchAgain each later one, so the groups come back in text
    // order.
    if (regex.Match()) {
        do {
            result.append(regex.GetSubExpression(1));
        } while (regex.MatchAgain());
    }
    return result;
}

// The text inside markup. ExtractDataTags hands back its input when it finds no text at all; here
// that means there is no text.
QString TextOfMarkup(const QString& aMarkup) {
    const QString text = ExtractDataTags(aMarkup);
    // Example: for "abc", ExtractDataTags finds no tags and returns "abc", which equals the input,
    // so the result is empty. Callers therefore wrap bare values in tags first.
    return text == TrimControls(aMarkup) ? QString() : text;
}

bool IsCraigslist(const IEntry& aEntry) {
    return aEntry.GetFromSite() == ssCraigslist;
}

// Craigslist ids look like phone numbers, so the ad's own id is taken out of its texts. An id of 1
// means the link had none, and taking every "1" out would spoil the numbers instead.
QString WithoutCraigsID(const IEntry& aEntry, const QString& aText) {
    // Example: with id 7012345678, "call 7012345678 or 555-123-4567" loses the id, and only the
    // real phone number can match.
    const qint64 id = aEntry.GetCraigsID();
    if (id <= 1) {
        return aText;
    }
    QString result = aText;
    return result.remove(QString::number(id));
}

QString CraigslistPhone(IEntry& aEntry, const QString& aContactText) {
    // The contact text comes first; only when it holds no number is the whole entry text searched,
    // also without the id.
    QString phone = GetPhoneNumberFromContactInfoText(WithoutCraigsID(aEntry, aContactText));
    if (phone.isEmpty()) {
        phone = GetPhoneNumberFromText(WithoutCraigsID(aEntry, aEntry.GetEntryText()));
    }
    return phone;
}

// The text the details of an ad come from when the caller gives none.
QString DefaultDetailsText(IEntry& aEntry) {
    // Craigslist details come from the contact-info text, and every other site's from the entry
    // text.
    return IsCraigslist(aEntry) ? aEntry.GetEntryContactInfoText() : aEntry.GetEntryText();
}

// Guarded by the mutex so GeocodingEndpoint and SetGeocodingEndpoint can run on different threads.
struct GeocodingEndpointHolder {
    std::mutex mutex;
    QString endpoint = QStringLiteral("https://maps.googleapis.com/maps/api/geocode/json");
};

GeocodingEndpointHolder& TheGeocodingEndpoint() {
    // A function-local static is built on first use, and C++ makes that first construction happen
    // once even when threads race.
    static GeocodingEndpointHolder holder;
    return holder;
}

// The ZIP code of a geocoding answer.
QString ZipOfGeocodingAnswer(const QString& aAnswer) {
    // Matches only a component whose "types" list holds "postal_code" alone. Example: "short_name"
    // : "60614", "types" : [ "postal_code" ] gives "60614".
    return FirstGroup(QStringLiteral("\"short_name\"\\s*:\\s*\"(\\d+)\"\\s*\\,\\s*\"types\"\\s*:\\s*\\[\\s*"
                                     "\"postal_code\"\\s*\\]"),
                      aAnswer);
}

// Whether the service answered that it could not look the place up (over its quota, the request
// refused, an error of its own): that says nothing about the place. "ZERO_RESULTS" does: there is none.
bool GeocodingFailed(const QString& aAnswer) {
    const QString status = FirstGroup(QStringLiteral("\"status\"\\s*:\\s*\"([^\"]*)\""), aAnswer);
    // A missing status counts as no failure. Example: "OVER_QUERY_LIMIT" is a failure, while
    // "ZERO_RESULTS" is not and yields an empty ZIP code.
    return !status.isEmpty() && status != QLatin1String("OK") && status != QLatin1String("ZERO_RESULTS");
}

// The ZIP code the service gives for aUrl; not read when the request or the service failed. An
// empty address asks nothing and has no ZIP code.
TEntryText AskGeocoding(const QString& aUrl) {
    // Counts as read, so GetEntryZipCode caches the empty ZIP code and does not ask again.
    if (aUrl.isEmpty()) {
        return {QString(), true};
    }
    const auto clients = CurrentSharedHttpClients();
    const TDownloadResult answer =
        DownloadPage(aUrl, clients ? clients->GeocodingClient() : nullptr, {}, kMaxGeocodingAnswerBytes);
    // Counted in every TAdReadFailures scope of this thread, and GetEntryZipCode caches nothing
    // for it, so a later call asks again.
    if (!answer.Read || GeocodingFailed(answer.Text)) {
        NoteAdReadFailed(QStringLiteral("its ZIP code could not be looked up"));
        return {};
    }
    return {ZipOfGeocodingAnswer(answer.Text), true};
}

// Keeps the order of first appearance; values compare as exact strings.
void AppendOnce(QStringList& aList, QSet<QString>& aSeen, const QString& aValue) {
    if (!aSeen.contains(aValue)) {
        aSeen.insert(aValue);
        aList.append(aValue);
    }
}

// A place without children is itself a leaf; otherwise each subtree is walked in child order.
void AddLeaves(TPlace* aPlace, std::vector<TPlace*>& aList) {
    if (aPlace->Children().empty()) {
        aList.push_back(aPlace);
        return;
    }
    for (TPlace* child : aPlace->Children()) {
        AddLeaves(child, aList);
    }
}

// Children are visited first. A ticked node is kept only at the top or under a partly ticked
// parent, because a ticked parent already covers it. Example: a partly ticked root with ticked A
// and unticked B gives [A]; a ticked root gives [root] alone.
void CompressNode(const TCheckedTreeNode& aNode, const TCheckedTreeNode* aParent,
                  std::vector<TPlace*>& aList) {
    for (const TCheckedTreeNode& child : aNode.Children) {
        CompressNode(child, &aNode, aList);
    }
    if (aNode.StateIndex == kTreeStateTicked &&
        (aParent == nullptr || aParent->StateIndex == kTreeStatePartlyTicked)) {
        aList.push_back(aNode.Data);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Ad details

namespace {

// The text without its HTML comments ("<!--" up to the next "-->"), in one pass: the expression
// "<!--.*?-->" tries every "<!--" again up to the text's end when none is closed, which takes the
// square of the text's length over many of them.
QString WithoutHtmlComments(const QString& aText) {
    const QLatin1String open("<!--");
    const QLatin1String close("-->");
    QString result;
    qsizetype done = 0;
    for (qsizetype start = aText.indexOf(open); start >= 0; start = aText.indexOf(open, done)) {
        const qsizetype end = aText.indexOf(close, start + open.size());
        // Later openings lie after this one, so their search for "-->" would fail too.
        if (end < 0) {
            break; // no later comment is closed either
        }
        // Example: "a<!--x-->b<!--y" copies "a", skips to after "-->", then stops at the unclosed
        // comment and appends "b<!--y", giving "ab<!--y".
        result += QStringView(aText).sliced(done, start - done);
        done = end + close.size();
    }
    // Nothing was removed, so the input is handed back as it is.
    if (done == 0) {
        return aText;
    }
    result += QStringView(aText).sliced(done);
    return result;
}

} // namespace

QString GetPhoneNumberFromText(const QString& aText) {
    // Example: "Call (555) 123-4567." matches '(' before "555", ") " and "-" as separators of up
    // to three non-digits, and '.' as the non-word end, so the result is "555-123-4567".
    TVRegEx regex(QStringLiteral("([^\\d])(\\d{3})([^\\d]{0,3})(\\d{3})([^\\d]{0,3})(\\d{4})([^\\w]|$)"),
                  kAdTextOptions);
    regex.SetSubject(WithoutHtmlComments(aText));
    if (!regex.Match()) {
        return {};
    }
    return regex.GetSubExpression(2) + QLatin1Char('-') + regex.GetSubExpression(4) + QLatin1Char('-') +
           regex.GetSubExpression(6);
}

QString GetPhoneNumberFromContactInfoText(const QString& aText) {
    const QString phone = GetPhoneNumberFromText(aText);
    if (!phone.isEmpty()) {
        return phone;
    }
    // The fallback takes the first list item after "call:" that begins with a digit, before the
    // "reply by email:" heading, and decodes its entities.
    return UnEscapeHTML(
        FirstGroup(QStringLiteral("call:.*?<li>[^<]*?(\\d.*?)\\s*</li>.*?<b>reply by email:</b>"), aText));
}

QString GetEntryPhoneNumber(IEntry& aEntry) {
    if (IsCraigslist(aEntry)) {
        // Craigslist ads also drop the ad's id and fall back to the whole entry text.
        return CraigslistPhone(aEntry, aEntry.GetEntryContactInfoText());
    }
    return GetPhoneNumberFromText(aEntry.GetEntryContactInfoText());
}

QString GetEntryEmail(IEntry& aEntry, const QString& aText) {
    // Any address in the text wins. Other sites stop here even when none is found, and Craigslist
    // tries its mailto link, then the whole entry text.
    const QString email = ExtractEmailAddress(aText);
    if (!email.isEmpty() || !IsCraigslist(aEntry)) {
        return email;
    }
    TVRegEx mailto(QStringLiteral("class=\"mailto\">([^<]*?@[^<]*?\\.[^<\\?]*)"), kAdTextOptions);
    mailto.SetSubject(aText);
    if (mailto.Match()) {
        return mailto.GetSubExpression(1).trimmed();
    }
    return ExtractEmailAddress(aEntry.GetEntryText());
}

QString GetEntryEmail(IEntry& aEntry) {
    return GetEntryEmail(aEntry, DefaultDetailsText(aEntry));
}

void GetEntryContactDetails(IEntry& aEntry, const QString& aText, QString& aEmail, QString& aPhone) {
    // An empty aText means the site's default text, as in DefaultDetailsText.
    const QString text = aText.isEmpty() ? DefaultDetailsText(aEntry) : aText;
    if (IsCraigslist(aEntry)) {
        aEmail = GetEntryEmail(aEntry, text);
        aPhone = CraigslistPhone(aEntry, text);
    } else {
        aEmail = ExtractEmailAddress(text);
        aPhone = GetPhoneNumberFromText(text);
    }
}

bool IsCraigslistEmailAddress(const QString& aAddress) {
    const QString domain = SiteDomain(ssCraigslist);
    if (domain.isEmpty() || !aAddress.endsWith(domain, Qt::CaseInsensitive)) {
        return false;
    }
    // The domain itself or a sub-domain of it, not a name that merely ends in the same letters.
    const qsizetype before = aAddress.size() - domain.size() - 1;
    return before >= 0 &&
           (aAddress.at(before) == QLatin1Char('@') || aAddress.at(before) == QLatin1Char('.'));
}

bool AdReadStopped() {
    // Either a stop of downloads or the application's shutdown counts as a stopped read.
    return DownloadStopRequested() || IsApplicationTerminating();
}

QString GetEntryMileage(IEntry& aEntry) {
    const IEntryPropertiesPtr properties = aEntry.GetEntryProperties();
    // The cached value is returned even when empty, so an ad known to have no mileage is not read
    // again.
    if (properties->HasProp(kPropMileage)) {
        return properties->GetPropValue(kPropMileage);
    }
    QString mileage;
    if (IsCraigslist(aEntry)) {
        const TEntryText page = aEntry.ReadEntryText();
        // Returning before SetPropValue leaves nothing cached, so a later call reads the page
        // again.
        if (!page.Read) {
            return {};
        }
        const QString odometer =
            FirstGroup(QStringLiteral("<p\\s+class=\"attrgroup\".*?odometer:\\s*(.*?)</span>"), page.Text);
        // The <tag> wrapper gives ExtractDataTags text between tags; a bare value would come back
        // from TextOfMarkup as no text.
        mileage = TextOfMarkup(QStringLiteral("<tag>") + odometer + QStringLiteral("</tag>")).trimmed();
        // Odometers are often written in thousands ("85" for 85,000 miles).
        if (!mileage.isEmpty() && mileage.size() <= 3) {
            // Example: "85" becomes "85000" and "120" becomes "120000", while "85,000" has six
            // characters and stays as it is.
            mileage += QStringLiteral("000");
        }
    }
    // Sites other than Craigslist cache an empty mileage here.
    properties->SetPropValue(kPropMileage, mileage);
    return mileage;
}

QString GeocodingEndpoint() {
    auto& holder = TheGeocodingEndpoint();
    const std::lock_guard lock(holder.mutex);
    return holder.endpoint;
}

void SetGeocodingEndpoint(const QString& aEndpoint) {
    auto& holder = TheGeocodingEndpoint();
    const std::lock_guard lock(holder.mutex);
    holder.endpoint = aEndpoint;
}

QString GeocodingAddressUrl(const QString& aAddress) {
    // The address is one query value: encoded whole, it cannot add or change other keys.
    return GeocodingEndpoint() + QStringLiteral("?sensor=false&address=") + URLEncode(aAddress);
}

QString GeocodingCoordinatesUrl(const QString& aLatLng) {
    // Example: "41.88,-87.63" passes, while "41.88, -87.63" fails on the blank and gives an empty
    // URL.
    TVRegEx pair(QStringLiteral("\\A-?\\d{1,3}(?:\\.\\d+)?,-?\\d{1,3}(?:\\.\\d+)?\\z"), {});
    pair.SetSubject(aLatLng);
    if (!pair.Match()) {
        return {};
    }
    return GeocodingEndpoint() + QStringLiteral("?sensor=false&latlng=") + aLatLng;
}

QString GetEntryZipCode(IEntry& aEntry) {
    // Only Craigslist pages are searched, and nothing is cached for other sites.
    if (!IsCraigslist(aEntry)) {
        return {};
    }
    const IEntryPropertiesPtr properties = aEntry.GetEntryProperties();
    if (properties->HasProp(kPropZip)) {
        return properties->GetPropValue(kPropZip);
    }
    const TEntryText read = aEntry.ReadEntryText();
    if (!read.Read) {
        return {};
    }
    const QString& page = read.Text;
    // Starts as read and empty, so a page with neither a map link nor coordinates caches an empty
    // ZIP code.
    TEntryText zip{QString(), true};
    TVRegEx address(
        QStringLiteral("href=\"(?:https?:)?//(?:maps\\.google\\.[a-z.]+|www\\.google\\.[a-z.]+/maps)"
                       "[^\"?]*\\?q=loc%3A\\+([^\"]*)\""),
        kAdTextOptions);
    address.SetSubject(page);
    if (address.Match()) {
        // The link carries the address form-encoded; the query gets it decoded and encoded again.
        QString text = UnEscapeHTML(address.GetSubExpression(1));
        // Plus signs become blanks before the percent decoding, so an encoded "%2B" still ends as
        // '+'.
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
        zip = AskGeocoding(GeocodingAddressUrl(QUrl::fromPercentEncoding(text.toUtf8()).trimmed()));
    } else {
        // Example: "maps/preview/@41.88,-87.63,16z" gives "41.88,-87.63".
        const QString latLng = FirstGroup(QStringLiteral("maps/preview/@(.*?),\\d+z"), page);
        if (!latLng.isEmpty()) {
            // A pair GeocodingCoordinatesUrl rejects gives an empty URL, which AskGeocoding
            // answers as read with no ZIP code.
            zip = AskGeocoding(GeocodingCoordinatesUrl(latLng));
        }
    }
    if (!zip.Read) {
        return {};
    }
    properties->SetPropValue(kPropZip, zip.Text);
    return zip.Text;
}

QString GetEntryDescription(IEntry& aEntry, const QString& aText) {
    if (!IsCraigslist(aEntry)) {
        return {};
    }
    // The two layouts are tried in this order and the first match wins; the lazy body ends at the
    // first closing tag.
    for (const QString& pattern : {QStringLiteral("<section\\s+id=\"postingbody\".*?>(.*?)</section>"),
                                   QStringLiteral("<div\\s+class=\"postingbody\".*?>(.*?)</div>")}) {
        TVRegEx regex(pattern, kAdTextOptions);
        regex.SetSubject(aText);
        if (regex.Match()) {
            // The '>' and '<' around the body let text at its very start and end count as text
            // between tags.
            return UnEscapeHTML(
                TextOfMarkup(QLatin1Char('>') + regex.GetSubExpression(1) + QLatin1Char('<')));
        }
    }
    // With no body found, a removal notice gives "removed" and anything else gives the whole text.
    if (aText.contains(QLatin1String("<div class=\"removed\">"), Qt::CaseInsensitive)) {
        return QStringLiteral("removed");
    }
    return aText;
}

QString GetEntryImageURLs(IEntry& aEntry, const QString& aText) {
    QStringList urls;
    QSet<QString> seen;
    switch (aEntry.GetFromSite()) {
    case ssCraigslist:
        // Every image source, with repeats dropped.
        for (const QString& url : AllFirstGroups(QStringLiteral("<img[^>]*?src=\"(.*?)\""), aText)) {
            AppendOnce(urls, seen, url);
        }
        break;
    case ssCarsCom: {
        TVRegEx block(QStringLiteral("<div\\s+id=\"sellerMainPhoto\"(.*?)<div\\s+class=\"clear\""),
                      kAdTextOptions);
        block.SetSubject(aText);
        if (block.Match()) {
            for (QString url :
                 AllFirstGroups(QStringLiteral("<img\\s+.*?src=\"(.*?\\.jpg)"), block.GetSubExpression(1))) {
                // Only .jpg images inside the seller's photo block count. The thumbnail path is
                // rewritten to the main one before the repeat check, so a thumbnail and its full
                // picture count once.
                AppendOnce(
                    urls, seen,
                    url.replace(QLatin1String("/thumbnail/"), QLatin1String("/main/"), Qt::CaseInsensitive));
            }
        }
        break;
    }
    case ssAutotrader: {
        const QString scaler =
            QStringLiteral("//") + SiteImageHost(ssAutotrader) + QStringLiteral("/scaler/");
        // Every "url" value of the page's JSON is unescaped from "\/" and kept only when it points
        // at the site's scaler path.
        for (QString url : AllFirstGroups(QStringLiteral("\"url\"\\s*:\\s*\"([^\"]*)\""), aText)) {
            url.replace(QLatin1String("\\/"), QLatin1String("/"));
            if (url.contains(scaler, Qt::CaseInsensitive)) {
                AppendOnce(urls, seen, url);
            }
        }
        break;
    }
    default:
        break;
    }
    // Joined with CR LF, and empty when no image was found.
    return urls.join(QStringLiteral("\r\n"));
}

QString GetEntrySeller(IEntry& aEntry, const QString& aText) {
    switch (aEntry.GetFromSite()) {
    case ssCraigslist:
        return UnEscapeHTML(FirstGroup(
            QStringLiteral("<b>\\s*contact name\\s*:\\s*</b>\\s*<ul>\\s*<li>\\s*(.+?)\\s*</li>\\s*</ul>"),
            aText));
    case ssEbayMotors: {
        QStringList parts;
        const QString user =
            FirstGroup(QStringLiteral("<span\\s+class=\"mbg-nw\">\\s*(.*?)\\s*</span>"), aText);
        if (!user.isEmpty()) {
            parts << QStringLiteral("username: ") + UnEscapeHTML(user);
        }
        // The domain is escaped because its dots would otherwise match any character.
        const QString storesHost =
            QRegularExpression::escape(QStringLiteral("stores.") + SiteDomain(ssEbayMotors));
        const QString store =
            FirstGroup(QStringLiteral("//") + storesHost + QStringLiteral("/([^?\"]*)"), aText);
        if (!store.isEmpty()) {
            parts << QStringLiteral("eBay store: ") + UnEscapeHTML(store);
        }
        const QString location = FirstGroup(
            QStringLiteral("<th\\s+[^>]*?>\\s*Item\\s+Location\\s*:\\s*</th>\\s*<td\\s+[^>]*?>\\s*<span>(.*?)"
                           "</span>\\s*</td>"),
            aText);
        // The dealer is the first line of the location cell, up to its <br>.
        const QString dealer = FirstGroup(QStringLiteral("<div>\\s*(.*?)\\s*<br/?>"), location);
        if (!dealer.isEmpty()) {
            parts << QStringLiteral("dealer: ") + UnEscapeHTML(dealer);
        }
        // Example: "username: joe / dealer: Main Motors"; parts that were not found are left out.
        return parts.join(QStringLiteral(" / "));
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Craigslist dates

void DisassambleCraigsDate(const QString& aDate, QString& aMonth, int& aDay) {
    // Letters go to the month and digits are run together into the day. Example: "Mar 05" gives
    // "Mar" and 5.
    aMonth.clear();
    QString digits;
    for (const QChar c : aDate) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            aMonth += c;
        } else if (u >= '0' && u <= '9') {
            digits += c;
        }
    }
    bool ok = false;
    const int day = digits.toInt(&ok);
    // No digits or a day of 0 gives day 1.
    aDay = ok && day != 0 ? day : 1;
}

int CraigsMonthToInt(const QString& aMonth) {
    if (aMonth.isEmpty()) {
        return 1;
    }
    // Example: "MAR" becomes "Mar" and gives 3; a name that matches no month gives 1.
    const QString month = aMonth.left(1).toUpper() + aMonth.mid(1).toLower();
    for (int i = 1; i <= 12; ++i) {
        if (month == IntToCraigsMonth(i)) {
            return i;
        }
    }
    return 1;
}

QString IntToCraigsMonth(int aMonth) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1..12 gives "Jan".
    return QString::fromLatin1(aMonth >= 1 && aMonth <= 12 ? kMonths[aMonth - 1] : kMonths[0]);
}

bool DateExists(int aMonth, int aDay) {
    // Leap-year lengths, so February 29 counts as existing.
    static const int kDaysInLeapYear[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return aMonth >= 1 && aMonth <= 12 && aDay >= 1 && aDay <= kDaysInLeapYear[aMonth - 1];
}

// ---------------------------------------------------------------------------------------------
// Distances

double DistanceBetween(double aLat1, double aLon1, double aLat2, double aLon2) {
    // A coordinate of exactly 0 counts as unknown, and the distance as well.
    if (aLat1 == 0 || aLon1 == 0 || aLat2 == 0 || aLon2 == 0) {
        return -1;
    }
    const double toRadians = M_PI / 180.0;
    const double lat1 = aLat1 * toRadians;
    const double lat2 = aLat2 * toRadians;
    const double halfDLat = std::abs(aLat2 - aLat1) * toRadians / 2;
    const double halfDLon = std::abs(aLon2 - aLon1) * toRadians / 2;
    double a = std::sin(halfDLat) * std::sin(halfDLat) +
               std::cos(lat1) * std::cos(lat2) * std::sin(halfDLon) * std::sin(halfDLon);
    // Rounding can leave a a hair outside [0, 1], where the square roots are not defined.
    a = std::clamp(a, 0.0, 1.0);
    // The haversine formula; the result is the central angle's half, scaled by the constant.
    return 7912 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

bool CoordinatesAreNear(double aLat1, double aLon1, double aLat2, double aLon2, double aRange) {
    // A range of 0 is never near, even for equal coordinates.
    if (aRange == 0) {
        return false;
    }
    const double distance = DistanceBetween(aLat1, aLon1, aLat2, aLon2);
    // The -1 of an unknown distance is never near.
    return distance >= 0 && distance <= aRange;
}

bool PlacesAreNear(const TPlace* aPlace1, const TPlace* aPlace2, double aRange) {
    // The same pointer, two nulls included, counts as near without looking at coordinates.
    if (aPlace1 == aPlace2) {
        return true;
    }
    if (aPlace1 == nullptr || aPlace2 == nullptr) {
        return false;
    }
    return CoordinatesAreNear(aPlace1->Latitude(), aPlace1->Longitude(), aPlace2->Latitude(),
                              aPlace2->Longitude(), aRange);
}

// ---------------------------------------------------------------------------------------------
// Compact places and categories

std::vector<TPlace*> GetCompressedLocations(const std::vector<TCheckedTreeNode>& aTopNodes) {
    std::vector<TPlace*> result;
    for (const TCheckedTreeNode& node : aTopNodes) {
        CompressNode(node, nullptr, result);
    }
    return result;
}

void GetCategoriesFromCompressed(const std::vector<TPlace*>& aCompressed, std::vector<TPlace*>& aList) {
    aList.clear();
    for (TPlace* category : aCompressed) {
        if (category != nullptr) {
            AddLeaves(category, aList);
        }
    }
}

void InsertAfter(const QString& aName, TPlace* aPlace, std::vector<TPlace*>& aList) {
    const auto found =
        std::find_if(aList.begin(), aList.end(), [&aName](const TPlace* p) { return p->Name() == aName; });
    // Only the first place of that name counts; without one, aPlace goes to the front.
    aList.insert(found == aList.end() ? aList.begin() : found + 1, aPlace);
}

// ---------------------------------------------------------------------------------------------
// Other utilities

QString RemoveErrorousCharacters(const QString& aText) {
    // Most texts have none: they are handed back without a copy.
    if (std::all_of(aText.cbegin(), aText.cend(), [](QChar c) { return c.unicode() < 126; })) {
        return aText;
    }
    QString result;
    result.reserve(aText.size());
    for (const QChar c : aText) {
        // Code 126 ('~') is dropped as well as every code above it.
        if (c.unicode() < 126) {
            result += c;
        }
    }
    return result;
}

QString SpellNumber(int n) {
    static const char* const kNumbers[9] = {"one", "two",   "three", "four", "five",
                                            "six", "seven", "eight", "nine"};
    return n >= 1 && n <= 9 ? QString::fromLatin1(kNumbers[n - 1]) : QString();
}

QString YesNoToTrueFalse(const QString& aText) {
    QString result = aText;
    // Replaces substrings in any case. Example: "No" becomes "false" and "YES" becomes "true".
    result.replace(QLatin1String("no"), QLatin1String("false"), Qt::CaseInsensitive);
    result.replace(QLatin1String("yes"), QLatin1String("true"), Qt::CaseInsensitive);
    return result;
}

QString EncodeASCII(const QString& aText) {
    QString result;
    result.reserve(aText.size() * 3);
    for (const QChar c : aText) {
        // Each character becomes its code in at least three decimal digits. Example: "Hi" gives
        // "072105".
        result += QStringLiteral("%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
    }
    return result;
}

QString Encode64(const QString& aText) {
    if (aText.isEmpty()) {
        return {};
    }
    // Text already between "__" markers is returned unchanged, so encoding twice changes nothing.
    if (aText.size() >= 5 && aText.startsWith(QLatin1String("__")) && aText.endsWith(QLatin1String("__"))) {
        return aText;
    }
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-,";
    const QChar pad = QLatin1Char(kAlphabet[64]);
    // Each code counts as one byte; a code of 0 counts as missing, as in the form readers expect.
    const auto code = [&aText](qsizetype i) -> unsigned {
        // Only the low byte of each character is encoded. A low byte of 0 counts as missing, also
        // in the middle of the text.
        return i < aText.size() ? aText.at(i).unicode() & 0xFF : 0;
    };
    QString result = QStringLiteral("__");
    for (qsizetype i = 0; i < aText.size(); i += 3) {
        const unsigned c1 = code(i);
        const unsigned c2 = code(i + 1);
        const unsigned c3 = code(i + 2);
        result += QLatin1Char(kAlphabet[c1 >> 2]);
        result += QLatin1Char(kAlphabet[((c1 & 3) << 4) | (c2 >> 4)]);
        // Example: "Ma" gives 77, 97 and 0, which become indexes 19, 22, 4 and the pad, so
        // "__TWE,__".
        if (c2 == 0) {
            result += pad;
            result += pad;
            continue;
        }
        result += QLatin1Char(kAlphabet[((c2 & 15) << 2) | (c3 >> 6)]);
        result += c3 == 0 ? pad : QLatin1Char(kAlphabet[c3 & 63]);
    }
    result += QStringLiteral("__");
    return result;
}

QString ValidateKeywords(const QString& aText) {
    // Blanks and '|' are stripped from both ends. Example: " |ford mustang| " gives "ford
    // mustang".
    QString result = FirstGroup(QStringLiteral("[\\s\\|]*(.*?)[\\s\\|]*\\Z"), aText);
    // A line break inside becomes a blank, whatever form it has (CR LF here, LF from Qt's editors).
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The Unicode hyphens and dashes U+2010 to U+2015 become ASCII '-'.
    for (const char16_t dash : {u'\u2010', u'\u2011', u'\u2012', u'\u2013', u'\u2014', u'\u2015'}) {
        result.replace(QChar(dash), QLatin1Char('-'));
    }
    return result;
}

QByteArray ResizeImage(const QByteArray& aImage, QImage& aBitmap, int aHeightLimit, int aWidthLimit) {
    // Cleared first, so every failing path leaves aBitmap null.
    aBitmap = QImage();
    QImage image;
    if (aHeightLimit <= 0 || aWidthLimit <= 0 || !image.loadFromData(aImage) || image.width() <= 0 ||
        image.height() <= 0) {
        return {};
    }
    // Only the longer side is fitted to its own limit; a square uses the width. Example: 800x600
    // with a width limit of 200 gives 200x150.
    const double factor = image.height() > image.width() ? double(aHeightLimit) / image.height()
                                                         : double(aWidthLimit) / image.width();
    const int width = std::max(1, static_cast<int>(std::nearbyint(image.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::nearbyint(image.height() * factor)));
    aBitmap = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90; a failed save clears aBitmap too.
    if (!aBitmap.save(&buffer, "JPG", 90)) {
        aBitmap = QImage();
        return {};
    }
    return jpeg;
}

void ReplacePlaceholderRecursive(QObject* aComponent, const QString& aPlaceholder, const QString& aValue) {
    if (aComponent == nullptr || aPlaceholder.isEmpty()) {
        return;
    }
    const QMetaObject* meta = aComponent->metaObject();
    for (const char* name : {"windowTitle", "title", "text", "toolTip", "statusTip"}) {
        const int index = meta->indexOfProperty(name);
        if (index < 0) {
            continue;
        }
        const QMetaProperty property = meta->property(index);
        // Only readable, writable QString properties are changed.
        if (!property.isReadable() || !property.isWritable() ||
            property.metaType().id() != QMetaType::QString) {
            continue;
        }
        const QString before = property.read(aComponent).toString();
        QString after = before;
        // Matches the placeholder in any case and writes back only when the text changed; all
        // children are then walked in the same way.
        after.replace(aPlaceholder, aValue, Qt::CaseInsensitive);
        if (after != before) {
            property.write(aComponent, after);
        }
    }
    for (QObject* child : aComponent->children()) {
        ReplacePlaceholderRecursive(child, aPlaceholder, aValue);
    }
}
