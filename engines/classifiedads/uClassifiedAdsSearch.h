// The ClassifiedAds engine: reads the site's RSS search feed for every pair of a region id of the
// searched places and a category id of the searched categories.
#pragma once

#include "uClassifiedsSiteSearch.h"
#include "uEngineLinks.h"

#include <QStringList>
#include <utility>

class TClassifiedAdsSitePlace;

class TClassifiedAdsSiteSearch : public TClassifiedsSiteSearch {
public:
    explicit TClassifiedAdsSiteSearch(TSearch& aParentSearch);

    // Page, category, place, region id of the place, category id of the category, in this order; a
    // request already made is made once.
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // Where the cache-busting numbers come from (tests give a fixed source).
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

private:
    // The feed of one region and category id for aPage. Under the search's data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace& aCategory, const QString& aRegionId, int aPage,
                                                const QString& aCategoryId);

    TRandomSource fRandom = DefaultRandomSource();
};

// Adds aSitePlace's ids to aIds; when aIds is still empty then, the ids of each child of its place,
// in child order, the same way. So the first place with ids (depth first) ends the descent below it,
// while its later siblings still add their own.
void DfsUntilIdsAvailable(const TClassifiedAdsSitePlace* aSitePlace, QStringList& aIds);

// The default feed parse; the site's links come without a scheme ("//host/..."): they are made
// absolute by the engines' one rule, so they take the feed's scheme.
class TClassifiedAdsResultsParser : public TBaseResultsParser {
public:
    void ResultParsedHook(QString& aDate, QString& aTitle, QString& aLink, QString& aPriceText,
                          bool& aHasImage, QDateTime& aLocalDateTime, QString& aDescription,
                          QString& aContact, QString& aPhone, QString& aImageUrl) override;
};
