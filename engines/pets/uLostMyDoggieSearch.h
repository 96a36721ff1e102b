// The LostMyDoggie engine: the site's missing-pets pages searched around a ZIP code (the search's
// own or each selected place's), with the search's LostMyDoggie options as the site's ids.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

#include <QStringList>

class TPlace;

class TLostMyDoggieSiteSearch : public TBaseSiteSearch {
public:
    explicit TLostMyDoggieSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

    // The breed, colour or size list (aPropName lostmydoggie_pet_breed, _color or _size) of the pet
    // kind aPetType ("Dog", "Cat", "Bird") into aValues; empty for any other kind or option.
    static void GetPickList(const QString& aPetType, const QString& aPropName, QStringList& aValues);

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request for aPlace's ZIP code or for aZip within aRadius; nothing without a ZIP code.
    // Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius,
                                                int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
