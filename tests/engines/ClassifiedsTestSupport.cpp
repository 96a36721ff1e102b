/*
 * Builds the classifieds test world and asks a search which requests it would plan, with every
 * site's searching switched off. TClassifiedsWorld adds the Backpage categories and ZIP codes to
 * the engine test world, then registers them and the program's site-search factory in the shared
 * services before any search is made. PlanRequests runs the search, asks one site's engine for its
 * links on a thread that is never started, and turns each link into a TPlannedRequest.
 * SetSearchOption adds an option typed from the option table and sets its value under the search's
 * lock.
 */
#include "ClassifiedsTestSupport.h"

#include "TestSupport.h"
#include "uBackpageCategory.h"
#include "uBaseSiteSearch.h"
#include "uPropertyContainer.h"
#include "uSiteCategories.h"
#include "uSiteEngines.h"
#include "uSiteOptionsTable.h"
#include "uZipCodes.h"

#include <gtest/gtest.h>

// Lets gtest print planned requests on one line when plans differ, showing every field; Expanded
// prints as "expanded" or "selected".
std::ostream& operator<<(std::ostream& aStream, const TPlannedRequest& aRequest) {
    return aStream << "{" << aRequest.BaseLink.toStdString() << " | " << aRequest.LinkWithPage.toStdString()
                   << " | " << (aRequest.Expanded ? "expanded" : "selected") << " loc " << aRequest.Location
                   << " cat " << aRequest.Category << " page " << aRequest.Page << "}";
}

TClassifiedsWorld::TClassifiedsWorld()
    : TEngineTestWorld(QStringLiteral("classifieds/Places.xml"), QStringLiteral("classifieds/Categories.xml"))
    , fBackpageCategories(std::make_unique<TSiteCategories>(
          FixturePath(QStringLiteral("classifieds/cats-bckpg.xml")), CategoryClassOf<TBackpageCategory>()))
    , fZIPCodes(std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("search/ZipCodes.txt")))) {
    // The services hold raw pointers to objects this world owns through its unique_ptr members, so
    // a search made from these services must not outlive the world.
    Services()->BackpageCategories = fBackpageCategories.get();
    Services()->ZIPCodes = fZIPCodes.get();
    Services()->SiteSearchFactory = CreateSiteSearch;
}

TClassifiedsWorld::~TClassifiedsWorld() = default;

std::vector<TPlannedRequest> PlanRequests(TSearch& aSearch, TSiteSearchEnum aSite,
                                          std::vector<QString>* aFullLinks) {
    for (TBaseSiteSearch* site : aSearch.SiteSearches()) {
        site->SetDoSearch(false);
    }
    // The run has to come before MakeSearchLinks, because the links are made from the state it
    // leaves; every site was told not to search just above.
    aSearch.Search(nullptr, true, false);
    // This thread is never started; it is only handed to MakeSearchLinks.
    TBaseSearchThread thread(nullptr, true);
    const TSearchLinks links = aSearch.SiteSearch(aSite)->MakeSearchLinks(thread);
    std::vector<TPlannedRequest> plan;
    for (const auto& link : links) {
        // The brace order follows TPlannedRequest's fields: BaseLink, LinkWithPage, Expanded,
        // Location, Category, Page.
        plan.push_back({link->BaseLink(), link->LinkWithPage(), link->ExpandedLocations(),
                        link->LocationIndex(), link->CategoryIndex(), link->PageToDisplay()});
        if (aFullLinks) {
            // When aFullLinks is given, each link with its page and random part lands at the same
            // index as its plan entry.
            aFullLinks->push_back(link->LinkWithPageAndRandom());
        }
    }
    return plan;
}

void SetSearchOption(TSearch& aSearch, const QString& aName, const QString& aValue) {
    const TFixedOption* option = FindFixedOption(aName);
    // ASSERT_ in a void helper only returns from this helper; the calling test goes on unless it
    // checks HasFatalFailure.
    ASSERT_NE(option, nullptr) << aName.toStdString();
    const TVLock lock(aSearch.CriticalSection());
    bool alreadyThere = false;
    // alreadyThere is never read afterwards; the value is set on whatever prop AddProp returns.
    TProp* prop =
        aSearch.PropertyContainer().AddProp(QString(), aName, alreadyThere, ShownValuesOfType(option->Type),
                                            option->PickList, option->Type, option->Caption);
    QString error;
    ASSERT_TRUE(prop->SetValue(aValue, error)) << error.toStdString();
}
