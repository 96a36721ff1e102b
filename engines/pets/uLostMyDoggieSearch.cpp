/*
 * Builds LostMyDoggie missing-pets page requests around ZIP codes. MakeSearchLinks hands
 * MakeZipCodeLinks a plan that accepts pet categories and calls MakeSearchLink for each place or
 * ZIP code, distance and page. MakeSearchLink turns the search's LostMyDoggie options into a GET
 * address. GetPickList answers the choices of a pet-type property from LostMyDoggiePickList.
 */
#include "uLostMyDoggieSearch.h"

#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uLostMyDoggieParser.h"
#include "uPetPickLists.h"
#include "uPetReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

TLostMyDoggieSiteSearch::TLostMyDoggieSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssLostMyDoggie;
}

void TLostMyDoggieSiteSearch::GetPickList(const QString& aPetType, const QString& aPropName,
                                          QStringList& aValues) {
    // The returned list replaces whatever aValues held.
    aValues = LostMyDoggiePickList(aPetType, aPropName);
}

std::shared_ptr<TBaseSearchThread> TLostMyDoggieSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TLostMyDoggieSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

TSearchLinks TLostMyDoggieSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &IsPetCategory;
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink>
TLostMyDoggieSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius, int aPage) {
    const TSearch& search = ParentSearch();
    // A place's ZIP code takes precedence over aZip; with neither there is no request.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    // The site has no radius of 0; its smallest is 1.
    const QString radius = aRadius == 0 ? QStringLiteral("1") : QString::number(aRadius);
    // Lost maps to "1" and Found to "3".
    const QString searchType = MapPick(SearchOptionText(search, QStringLiteral("lostmydoggie_search_type")),
                                       {{"Lost", "1"}, {"Found", "3"}});
    const QString petKindValue = SearchOptionText(search, QStringLiteral("lostmydoggie_pet_type"));
    QString petKind;
    // A pet type outside these five leaves PetKindID empty; "Cat" gives "2".
    for (const auto& [name, id] :
         {std::pair{"Dog", "1"}, {"Cat", "2"}, {"Bird", "3"}, {"Ferret", "4"}, {"Cow", "5"}}) {
        if (petKindValue == QLatin1String(name)) {
            petKind = QLatin1String(id);
        }
    }
    const QString sex = MapPick(SearchOptionText(search, QStringLiteral("lostmydoggie_pet_sex")),
                                {{"All", "0"}, {"Male", "M"}, {"Female", "F"}});
    QString name = SearchOptionText(search, QStringLiteral("lostmydoggie_pet_name")).trimmed();
    // Without a pet name, the search's keywords are sent as the name.
    if (name.isEmpty()) {
        name = search.Keywords().trimmed();
    }

    const QString url = QStringLiteral("http://") + SiteHost(ssLostMyDoggie) +
                        QStringLiteral("/missing-pets.cfm?AlertTypeID=") + searchType +
                        QStringLiteral("&PetKindID=") + petKind + QStringLiteral("&BREEDID=") +
                        SearchOptionInternal(search, QStringLiteral("lostmydoggie_pet_breed")) +
                        QStringLiteral("&PetColor=") +
                        SearchOptionInternal(search, QStringLiteral("lostmydoggie_pet_color")) +
                        QStringLiteral("&PetWeight=") +
                        SearchOptionInternal(search, QStringLiteral("lostmydoggie_pet_size")) +
                        QStringLiteral("&PetGender=") + sex + QStringLiteral("&PETNAME=") + URLEncode(name) +
                        QStringLiteral("&ZIPCODE=") + URLEncode(zip) + QStringLiteral("&RADIUS=") + radius;
    auto link = std::make_unique<TSearchLink>(url);
    // Ten rows a page, asked for by the first row's number: page 2 gives
    // "&startr1=11&page_number=2", and page 3 gives "&startr1=21&page_number=3".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&startr1=") + QString::number(aPage * 10 - 9) +
                              QStringLiteral("&page_number=") + QString::number(aPage));
    }
    // The "rdm" value goes on the paged address in a field of its own, leaving LinkWithPage
    // without it.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
