// The values of one Craigslist query and the query string made from them: price, vehicle, housing,
// personals, job and gig filters, the neighbourhood, the keywords and the page offset.
#pragma once

#include <QString>

class TPropertyContainer;

class TCraigSearchRequest {
public:
    TCraigSearchRequest() = default;

    // The search URL: BaseLink with "?sort=date" and the parts whose values are set, in a fixed
    // order; every blank of the result is written as "+".
    QString MakeSearchLink() const;
    // The same URL; for a page after the first, "s=" with the offset of its first row and "&" come
    // right after the first "?".
    QString MakeSearchLinkWithPage() const;
    // A request carries nothing beyond its link.
    QString Serialize() const { return {}; }
    void DeSerialize(const QString& /*aData*/) {}

    // Fills the option fields from a search's options: the vehicle and housing options for every
    // category, then the fields of aMainCategory ("personals", "housing", "for sale/wanted",
    // "jobs", "gigs"). An option the search lacks leaves its field at the default.
    void FillFromOptions(const TPropertyContainer& aOptions, const QString& aMainCategory);

    QString BaseLink;
    int PriceMin = 0;
    int PriceMax = 0;
    QString AutoMakeAndModel;
    int AutoYearMin = 0;
    int AutoYearMax = 0;
    int AutoMilesMin = 0;
    int AutoMilesMax = 0;
    QString AutoPaint;
    QString AutoSize;
    QString AutoBodyType;
    QString AutoDriveTrain;
    QString AutoFuelType;
    QString AutoTransmission;
    QString AutoTitleStatus;
    QString AutoCondition;
    QString HousingType;
    int HousingSqFtMin = 0;
    int HousingSqFtMax = 0;
    QString HousingBedrooms;
    bool HousingCats = false;
    bool HousingDogs = false;
    int PersonalsAgeMin = 0;
    int PersonalsAgeMax = 0;
    bool JobsTelecomute = false;
    bool JobsContract = false;
    bool JobsInternship = false;
    bool JobsPartTime = false;
    bool JobsNonProfit = false;
    QString GigsPay;
    QString Keywords;
    bool OnlySearchTitles = false;
    bool HasImages = false;
    bool PostedToday = false;
    QString Neighbourhood;
    int PageToDisplay = 1;
};
