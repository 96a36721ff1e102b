/*
 * Turns a search's stored options into the fields of one Craigslist request, and those fields into
 * the query string. FillFromOptions reads each option through the helpers below. They leave a
 * field at its zero or empty default when the option is missing, is not positive or is "0".
 * MakeSearchLink then appends a parameter only for a field that differs from that default, so an
 * unset option never reaches the URL. MakeSearchLinkWithPage adds the page offset to that link.
 */
#include "uCraigSearchRequest.h"

#include "uPropertyContainer.h"
#include "uTextUtils.h"

#include <utility>

namespace {

// Zero and negative values are left out, so 0 is how a number field says "no limit": a PriceMax of
// 0 adds nothing, while 500 adds "&max_price=500".
void AddNumber(QString& aURL, const char* aKey, int aValue) {
    if (aValue > 0) {
        aURL += QLatin1String(aKey) + QString::number(aValue);
    }
}

// An empty value adds nothing, so an empty string field means "not set".
void AddText(QString& aURL, const char* aKey, const QString& aValue) {
    if (!aValue.isEmpty()) {
        aURL += QLatin1String(aKey) + aValue;
    }
}

// Option readers: a search that lacks an option (not yet offered, or stored before the option
// existed) reads as the field's default, whatever its category.
qint32 IntOption(const TPropertyContainer& aOptions, const QString& aName) {
    // A missing option gives 0, which AddNumber then leaves out of the URL.
    const TProp* prop = aOptions.GetPropByName(aName);
    return prop ? prop->AsInteger() : 0;
}

// A missing option reads as false, which adds no flag to the URL.
bool BoolOption(const TPropertyContainer& aOptions, const QString& aName) {
    const TProp* prop = aOptions.GetPropByName(aName);
    return prop ? prop->AsBoolean() : false;
}

// A pick list sets its field to the chosen option's value sent to the site; "0" means not set.
void ReadPickList(const TPropertyContainer& aOptions, const QString& aName, QString& aField) {
    // The cast also rejects an option of another kind, so only a pick-list option can set the
    // field; otherwise the field keeps what it had.
    const auto* prop = dynamic_cast<const TPickProp*>(aOptions.GetPropByName(aName));
    if (!prop) {
        return;
    }
    const QString value = prop->InternalValue();
    // Choosing the "0" entry leaves the field as it was instead of emptying it.
    if (value != QLatin1String("0")) {
        aField = value;
    }
}

// The maximum counts only when positive; a minimum above it swaps the two.
void ReadIntegerPair(const TPropertyContainer& aOptions, const QString& aMinName, const QString& aMaxName,
                     int& aMin, int& aMax) {
    aMin = IntOption(aOptions, aMinName);
    const qint32 max = IntOption(aOptions, aMaxName);
    // A negative maximum becomes 0, that is, no maximum.
    aMax = max > 0 ? max : 0;
    // The swap needs both bounds positive. A minimum of 2015 with a maximum of 2010 becomes 2010
    // and 2015, while a minimum of 5 with no maximum stays 5 and 0, and only the minimum is sent.
    if (aMin > 0 && aMax > 0 && aMin > aMax) {
        std::swap(aMin, aMax);
    }
}

} // namespace

void TCraigSearchRequest::FillFromOptions(const TPropertyContainer& aOptions, const QString& aMainCategory) {
    if (const TProp* makeModel = aOptions.GetPropByName(QStringLiteral("craigslist_autoMakeModel"))) {
        AutoMakeAndModel = makeModel->Value(); // the stored text, never its "undefined" display
    }
    // These are read whatever aMainCategory is; when the search does not have them, the fields
    // stay at their defaults and add nothing to the URL.
    ReadIntegerPair(aOptions, QStringLiteral("craigslist_autoMinYear"),
                    QStringLiteral("craigslist_autoMaxYear"), AutoYearMin, AutoYearMax);
    ReadIntegerPair(aOptions, QStringLiteral("craigslist_autoMilesMin"),
                    QStringLiteral("craigslist_autoMilesMax"), AutoMilesMin, AutoMilesMax);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoPaintColor"), AutoPaint);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoSize"), AutoSize);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoType"), AutoBodyType);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoDrive"), AutoDriveTrain);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoFuel"), AutoFuelType);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoTransmission"), AutoTransmission);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoTitleStatus"), AutoTitleStatus);
    ReadPickList(aOptions, QStringLiteral("craigslist_autoCondition"), AutoCondition);
    ReadPickList(aOptions, QStringLiteral("craigslist_housingType"), HousingType);
    ReadIntegerPair(aOptions, QStringLiteral("craigslist_housingSqFtMin"),
                    QStringLiteral("craigslist_housingSqFtMax"), HousingSqFtMin, HousingSqFtMax);

    // Only the first matching branch runs. Price limits are therefore read for housing and for
    // sale/wanted only, and an unknown category reads no category options at all.
    if (aMainCategory == QLatin1String("personals")) {
        ReadIntegerPair(aOptions, QStringLiteral("age_min"), QStringLiteral("age_max"), PersonalsAgeMin,
                        PersonalsAgeMax);
    } else if (aMainCategory == QLatin1String("housing")) {
        PriceMin = IntOption(aOptions, QStringLiteral("price_min"));
        PriceMax = IntOption(aOptions, QStringLiteral("price_max"));
        if (const TProp* bedrooms = aOptions.GetPropByName(QStringLiteral("bedrooms"))) {
            // The site takes a plain number, so only the first "+" is removed: "3+" becomes "3".
            // "0" leaves HousingBedrooms empty, so no bedrooms parameter is sent.
            QString text = bedrooms->AsString();
            const qsizetype plus = text.indexOf(QLatin1Char('+'));
            if (plus >= 0) {
                text.remove(plus, 1);
            }
            if (text != QLatin1String("0")) {
                HousingBedrooms = text;
            }
        }
        HousingCats = BoolOption(aOptions, QStringLiteral("cats"));
        HousingDogs = BoolOption(aOptions, QStringLiteral("dogs"));
    } else if (aMainCategory == QLatin1String("for sale/wanted")) {
        PriceMin = IntOption(aOptions, QStringLiteral("price_min"));
        PriceMax = IntOption(aOptions, QStringLiteral("price_max"));
    } else if (aMainCategory == QLatin1String("jobs")) {
        JobsTelecomute = BoolOption(aOptions, QStringLiteral("telecommute"));
        JobsContract = BoolOption(aOptions, QStringLiteral("contract"));
        JobsInternship = BoolOption(aOptions, QStringLiteral("internship"));
        JobsPartTime = BoolOption(aOptions, QStringLiteral("part_time"));
        JobsNonProfit = BoolOption(aOptions, QStringLiteral("non_profit"));
    } else if (aMainCategory == QLatin1String("gigs")) {
        ReadPickList(aOptions, QStringLiteral("craigslist_gigsPay"), GigsPay);
    }
}

QString TCraigSearchRequest::MakeSearchLink() const {
    // Every later parameter starts with "&", so "?sort=date" has to come first and is always
    // written.
    QString url = BaseLink + QStringLiteral("?sort=date");
    AddNumber(url, "&min_price=", PriceMin);
    AddNumber(url, "&max_price=", PriceMax);
    // The make and model is encoded before AddText checks it; an empty one stays empty and is left
    // out.
    AddText(url, "&auto_make_model=", AutoMakeAndModel.isEmpty() ? QString() : URLEncode(AutoMakeAndModel));
    AddNumber(url, "&min_auto_year=", AutoYearMin);
    AddNumber(url, "&max_auto_year=", AutoYearMax);
    AddNumber(url, "&min_auto_miles=", AutoMilesMin);
    AddNumber(url, "&max_auto_miles=", AutoMilesMax);
    AddText(url, "&auto_paint=", AutoPaint);
    AddText(url, "&auto_size=", AutoSize);
    AddText(url, "&auto_bodytype=", AutoBodyType);
    AddText(url, "&auto_drivetrain=", AutoDriveTrain);
    AddText(url, "&auto_fuel_type=", AutoFuelType);
    AddText(url, "&auto_transmission=", AutoTransmission);
    AddText(url, "&auto_title_status=", AutoTitleStatus);
    AddText(url, "&condition=", AutoCondition);
    AddText(url, "&housing_type=", HousingType);
    AddNumber(url, "&minSqft=", HousingSqFtMin);
    AddNumber(url, "&maxSqft=", HousingSqFtMax);
    AddText(url, "&bedrooms=", HousingBedrooms);
    if (HousingCats) {
        url += QStringLiteral("&addTwo=purrr");
    }
    if (HousingDogs) {
        url += QStringLiteral("&addThree=wooof");
    }
    AddNumber(url, "&min_pers_age=", PersonalsAgeMin);
    AddNumber(url, "&max_pers_age=", PersonalsAgeMax);
    // All five job flags together are the same as none.
    if (!(JobsTelecomute && JobsContract && JobsInternship && JobsPartTime && JobsNonProfit)) {
        if (JobsTelecomute) {
            url += QStringLiteral("&addOne=telecommuting");
        }
        if (JobsContract) {
            url += QStringLiteral("&addTwo=contract");
        }
        if (JobsInternship) {
            url += QStringLiteral("&addThree=internship");
        }
        if (JobsPartTime) {
            url += QStringLiteral("&addFour=part-time");
        }
        if (JobsNonProfit) {
            url += QStringLiteral("&addFive=non-profit");
        }
    }
    AddText(url, "&is_paid=", GigsPay);
    AddText(url, "&nh=", Neighbourhood);
    if (!Keywords.isEmpty()) {
        // Encoded blanks ("%20") become "+", so "red bike" gives "&query=red+bike"; an encoding
        // that comes out empty is sent as a lone "+".
        QString query = URLEncode(Keywords);
        query.replace(QStringLiteral("%20"), QStringLiteral("+"));
        url += QStringLiteral("&query=") + (query.isEmpty() ? QStringLiteral("+") : query);
    }
    if (OnlySearchTitles) {
        url += QStringLiteral("&srchType=T");
    }
    if (HasImages) {
        url += QStringLiteral("&hasPic=1");
    }
    if (PostedToday) {
        url += QStringLiteral("&postedToday=1");
    }
    // Blanks still in the URL, for example in BaseLink, a pick-list value or the neighbourhood,
    // become "+" too.
    url.replace(QLatin1Char(' '), QLatin1Char('+'));
    return url;
}

QString TCraigSearchRequest::MakeSearchLinkWithPage() const {
    QString url = MakeSearchLink();
    // Page 1 keeps the plain link. Rows are counted 100 to a page, so page 3 starts at row 200 and
    // "?sort=date" becomes "?s=200&sort=date".
    if (PageToDisplay > 1) {
        const qsizetype question = url.indexOf(QLatin1Char('?'));
        if (question >= 0) {
            url.insert(question + 1,
                       QStringLiteral("s=") + QString::number(PageToDisplay * 100 - 100) + QLatin1Char('&'));
        }
    }
    return url;
}
