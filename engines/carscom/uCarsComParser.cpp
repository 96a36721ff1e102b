/*
 * Reads the CarsCom listings answer. The JSON arrives as HTML page source, so ParseListings first
 * takes the text of the "pre" element, unescapes its entities, parses it and walks the
 * "listingResults" array. ParseListing turns each element into a title, link, price, phone, image
 * and property set and passes them to ReportResult. MemberText reads every member as text, so a
 * missing member and a member of the wrong type read the same way.
 */
#include "uCarsComParser.h"

#include "uEngineReads.h"
#include "uEntryProperties.h"
#include "uJsonUtils.h"
#include "uLogger.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace {

// A member as text: strings as they are, numbers in decimal (whole ones without a fraction), an
// absent or null member empty.
QString MemberText(const QJsonObject& aObject, const QString& aName) {
    // Passing false makes the member optional; "listingResults" below is read with true instead.
    const QJsonValue value = GetJSONPairValue(aObject, aName, false);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without a fraction, so 2015.0 gives "2015"; others get two decimals,
        // so 12345.5 gives "12345.50". The 1e15 bound keeps the qint64 cast within range.
        if (std::floor(number) == number && std::fabs(number) < 1e15) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'f', 2);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

const QString kPlaceholderPicture = QStringLiteral("ghostVehicleLarge.jpg");

} // namespace

int TCarsComSiteResultsParser::ParseListings() {
    // An empty page has no listings.
    if (HTML().isEmpty()) {
        return 0;
    }
    // Without a "pre" element there is no JSON to read, so the count is zero.
    const QString pre = FirstMatch(QStringLiteral("<pre[^>]*>(.+)<\\/pre>"), HTML());
    if (pre.isEmpty()) {
        return 0;
    }
    QJsonParseError error{};
    // Entities such as "&quot;" must be unescaped before parsing, or the JSON would not be valid.
    const QJsonDocument document = QJsonDocument::fromJson(UnEscapeHTML(pre).toUtf8(), &error);
    // A parse error or a JSON array is logged together with the page URL and the parser's error
    // text.
    if (!document.isObject()) {
        Logger().Debug(QStringLiteral("The CarsCom answer of %1 is not a JSON object: %2")
                           .arg(URL(), error.errorString()));
        return 0;
    }
    const QJsonArray listings =
        GetJSONPairValue(document.object(), QStringLiteral("listingResults"), true).toArray();
    int found = 0;
    for (const QJsonValue& listing : listings) {
        // An element that is not an object becomes an empty object, which ParseListing then skips
        // because it has no id.
        found += ParseListing(listing.toObject());
    }
    return found;
}

int TCarsComSiteResultsParser::ParseListing(const QJsonObject& aListing) {
    // A missing vehicle or seller reads as an empty object, so its members read as empty.
    const QJsonObject vehicle = GetJSONPairValue(aListing, QStringLiteral("vehicle"), false).toObject();
    const QJsonObject seller = GetJSONPairValue(vehicle, QStringLiteral("seller"), false).toObject();
    const QString id = MemberText(vehicle, QStringLiteral("id"));
    const QString make = MemberText(vehicle, QStringLiteral("make"));
    const QString model = MemberText(vehicle, QStringLiteral("model"));
    if (id.isEmpty() || make.isEmpty() || model.isEmpty()) {
        // One incomplete listing does not cost the others on the page.
        Logger().Debug(QStringLiteral("A CarsCom listing without id, make or model was skipped: ") +
                       JSONObjectToString(aListing));
        return 0;
    }

    QStringList titleParts;
    // Empty parts are left out of the title, so a listing without stock type and trim gives, for
    // example, "2015 Honda Civic".
    for (const QString& part : {MemberText(vehicle, QStringLiteral("displayStockType")),
                                MemberText(vehicle, QStringLiteral("year")), make, model,
                                MemberText(vehicle, QStringLiteral("trim"))}) {
        if (!part.isEmpty()) {
            titleParts << part;
        }
    }
    QString title = titleParts.join(QLatin1Char(' '));
    const QString link = QStringLiteral("http://") + SiteHost(ssCarsCom) +
                         QStringLiteral("/vehicledetail/detail/") + id + QStringLiteral("/overview/");

    const QString priceText = MemberText(vehicle, QStringLiteral("price"));
    // When the price reads as zero or more, it is rounded and grouped with the locale's separator
    // (21500 gives " - $21,500" in a US locale). A negative reading shows the raw text instead.
    // With no price text, nothing is added to the title.
    const double price = ListingPrice(priceText);
    if (!priceText.isEmpty()) {
        title += QStringLiteral(" - $") +
                 (price >= 0 ? FormatThousands(std::llround(price), QLocale().groupSeparator()) : priceText);
    }

    const QString phone = MemberText(seller, QStringLiteral("formattedPhoneNumber"));
    QString imageUrl = MemberText(vehicle, QStringLiteral("thumbnailUrl"));
    // A thumbnail that is the site's placeholder picture counts as no image.
    if (imageUrl.contains(kPlaceholderPicture)) {
        imageUrl.clear();
    }
    auto properties = std::make_shared<TEntryProperties>();
    properties->SetPropValue(QStringLiteral("mileage"), MemberText(vehicle, QStringLiteral("mileage")));
    properties->SetPropValue(QStringLiteral("color"), MemberText(vehicle, QStringLiteral("exteriorColor")));
    properties->SetPropValue(QStringLiteral("seller"), MemberText(seller, QStringLiteral("name")));
    properties->SetPropValue(QStringLiteral("stock_number"),
                             MemberText(vehicle, QStringLiteral("stockNumber")));

    const TProcessPostResult answer = ReportResult(QString(), title, link, price, true, QDateTime(),
                                                   QString(), QString(), phone, imageUrl, properties);
    // Only the "not in latest dates" answer counts zero. Every other answer of ReportResult counts
    // one.
    return answer == pprDiscardedNotInLatestDates ? 0 : 1;
}
