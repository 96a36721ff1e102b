/*
 * Supports the ZIP-code engine tests with a world whose clock is fixed and whose services make
 * only the listed engines, each drawing fixed random numbers. TZipWorld's factory keeps the site
 * list, so every later search gets those engines, and NewSearch adds the options the table offers
 * for those sites and categories. MakeLinks asks one engine for its links on a thread that is
 * never started. ExpectLinks and ExpectLinkPlans compare those links with tables row by row, and
 * OnlyZipLink wraps the whole path into a single-link check.
 */
#include "ZipEngineTestSupport.h"

#include "TestSupport.h"
#include "uAutotraderSearch.h"
#include "uBoatTraderSearch.h"
#include "uBoatsComSearch.h"
#include "uCarsComSearch.h"
#include "uEbayMotorsSearch.h"
#include "uProp.h"
#include "uPropertyContainer.h"
#include "uSiteOptionsTable.h"
#include "uZipCodes.h"

#include <gtest/gtest.h>

namespace {
// The vehicle engines draw below bounds of their own, all above the fixed number.
void CheckVehicleBound(quint32 aBound) {
    // Every vehicle draw's bound must exceed kFixedRandom, so the fixed number lies inside the
    // range the engine draws from.
    EXPECT_GT(aBound, kFixedRandom);
}
} // namespace

QDateTime FixedNow() {
    // Given in UTC, so the fixed time does not depend on the machine's time zone.
    return QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
}

QString SiteFixture(const QString& aSite, const QString& aName) {
    return ReadFixture(aSite + QLatin1Char('/') + aName);
}

// TManualClockScope is the first base, so the clock is fixed before the trees load and restored
// only after they are freed.
TZipWorld::TZipWorld(const QString& aCategoriesFixture, std::vector<TFixedSite> aSites,
                     void (*aCheckBound)(quint32 aBound), int aOptionCategories)
    : TManualClockScope(FixedNow())
    , TEngineTestWorld(QStringLiteral("vehicles/Places.xml"), aCategoriesFixture)
    , fZipCodes(std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("vehicles/ZipCodes.txt"))))
    , fOptionCategories(aOptionCategories) {
    // The site list is copied out before aSites is moved into the factory below; in the other
    // order the loop would read a moved-from vector.
    for (const TFixedSite& site : aSites) {
        fSites.push_back(site.Site);
    }
    Services()->ZIPCodes = fZipCodes.get();
    Services()->NotificationFollowUpPause = [] {};
    // The factory owns the site list and the bound checker; a site not in the list gets no engine.
    Services()->SiteSearchFactory = [aSites = std::move(aSites),
                                     aCheckBound](TSearch& aParent,
                                                  TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
        for (const TFixedSite& site : aSites) {
            if (site.Site == aSite) {
                return site.Make(aParent, aCheckBound);
            }
        }
        return nullptr;
    };
}

TZipWorld::~TZipWorld() = default;

TSearchPtr TZipWorld::NewSearch(bool aWithOptions) const {
    TSearchPtr search = TEngineTestWorld::NewSearch();
    if (aWithOptions) {
        TOptionConditions conditions;
        conditions.Categories = fOptionCategories;
        for (const TSiteSearchEnum site : fSites) {
            // Sites is indexed by the enum value, so each site of this world has its flag switched
            // on.
            conditions.Sites[static_cast<std::size_t>(site)] = true;
        }
        // FillSearchProperties runs under the search's lock, as every property change in these
        // helpers does.
        const TVLock lock(search->CriticalSection());
        FillSearchProperties(search->PropertyContainer(), conditions, nullptr, {});
    }
    return search;
}

void TZipWorld::SetCriteria(TSearch& aSearch, std::span<const qint32> aPlaces,
                            std::span<const qint32> aCategories, const char* aZip, int aDistance) const {
    Select(aSearch, aPlaces, aCategories);
    // aZip must not be null. An empty string means places mode: only the distance is set and no
    // ZIP code is resolved.
    if (*aZip) {
        SetZip(aSearch, QString::fromLatin1(aZip), aDistance);
    } else {
        aSearch.SetDistance(aDistance);
    }
}

void TZipWorld::SetZip(TSearch& aSearch, const QString& aCode, int aDistance) const {
    aSearch.SetZIPCode(aCode);
    // The search keeps the code as typed, but the lookup uses the trimmed text: " 62701 " is
    // stored with its spaces and looked up as "62701".
    aSearch.SetZIPCodeObject(fZipCodes->GetCode(aCode.trimmed()));
    aSearch.SetDistance(aDistance);
}

void SetOptions(TSearch& aSearch, std::initializer_list<std::pair<const char*, const char*>> aOptions) {
    for (const auto& [key, value] : aOptions) {
        const TFixedOption* option = FindFixedOption(QString::fromLatin1(key));
        // A fatal failure here returns from SetOptions, and the remaining options are left unset.
        ASSERT_NE(option, nullptr) << "no option " << key;
        const TVLock lock(aSearch.CriticalSection());
        // The search is searched by the table's Key, which FindFixedOption found from the given
        // name, so an option NewSearch already added only takes the value.
        if (TProp* prop = aSearch.PropertyContainer().GetPropByName(option->Key)) {
            QString error;
            ASSERT_TRUE(prop->SetValue(QString::fromUtf8(value), error))
                << key << ": " << error.toStdString();
        } else {
            SetOption(aSearch, option->Key, option->Type, QString::fromUtf8(value), option->PickList);
        }
    }
}

std::vector<TMadeLink> MakeLinks(TSearch& aSearch, TSiteSearchEnum aSite) {
    TBaseSiteSearch* engine = aSearch.SiteSearch(aSite);
    EXPECT_NE(engine, nullptr);
    // EXPECT_NE is non-fatal, so the null case needs its own return.
    if (!engine) {
        return {};
    }
    TBaseSearchThread thread(nullptr, true);
    // The engine is given to the thread before any links are made from it.
    thread.SetSearch(engine);
    std::vector<TMadeLink> made;
    for (const auto& link : engine->MakeSearchLinks(thread)) {
        made.push_back({link->LinkWithPage(), link->LinkWithPageAndRandom(), link->LocationIndex(),
                        link->CategoryIndex(), link->PageToDisplay(), link->ExpandedLocations(),
                        link->ZIPCode()});
    }
    return made;
}

void ExpectLinks(const std::vector<TMadeLink>& aLinks, const TExpectedLinks& aExpected,
                 const QString& aRandomPart) {
    // The check is fatal on a size mismatch, so the loop below never indexes past either vector.
    ASSERT_EQ(aLinks.size(), aExpected.size());
    for (std::size_t i = 0; i < aLinks.size(); ++i) {
        const auto& [withPage, location, category, page] = aExpected[i];
        EXPECT_EQ(aLinks[i].WithPage, withPage);
        // The random part is appended as given: an expected link L with aRandomPart R must be
        // requested as L immediately followed by R.
        EXPECT_EQ(aLinks[i].Requested, withPage + aRandomPart);
        EXPECT_EQ(aLinks[i].Location, location);
        EXPECT_EQ(aLinks[i].Category, category);
        EXPECT_EQ(aLinks[i].Page, page);
        // Every link made must belong to the selected places, not to expanded ones.
        EXPECT_FALSE(aLinks[i].Expanded);
    }
}

void ExpectLinkPlans(const TZipWorld& aWorld, TSiteSearchEnum aSite, std::span<const TLinkPlanCase> aCases,
                     const QString& aRandomPart) {
    for (const TLinkPlanCase& c : aCases) {
        SCOPED_TRACE(c.Name);
        // A new search for each case, so no case's criteria or page count leak into the next.
        const TSearchPtr search = aWorld.NewSearch();
        search->SetPagesCount(c.Pages);
        aWorld.SetCriteria(*search, c.Places, c.Categories, c.Zip, c.Distance);
        ExpectLinks(MakeLinks(*search, aSite), c.Links, aRandomPart);
    }
}

QString OnlyZipLink(const TZipWorld& aWorld, TSiteSearchEnum aSite, const TOptionValues& aOptions,
                    int aDistance, qint32 aCategory, bool aWithOptions) {
    const TSearchPtr search = aWorld.NewSearch(aWithOptions);
    for (const auto& option : aOptions) {
        // One option per SetOptions call, so they are applied strictly in the order given.
        SetOptions(*search, {option});
    }
    aWorld.SetZip(*search, QStringLiteral("62701"), aDistance);
    aWorld.Select(*search, {}, {aCategory});
    const auto links = MakeLinks(*search, aSite);
    EXPECT_EQ(links.size(), 1u);
    // Any count other than one yields an empty string after the failed expectation above.
    return links.size() == 1 ? links[0].WithPage : QString();
}

// The five ZIP-code engines over the vehicle categories. Their bounds are checked against
// kFixedRandom, and they are offered the for-sale option categories.
TVehicleWorld::TVehicleWorld()
    : TZipWorld(QStringLiteral("vehicles/Categories.xml"),
                {{ssCarsCom, &FixedEngine<TCarsComSiteSearch>},
                 {ssAutotrader, &FixedEngine<TAutotraderSiteSearch>},
                 {ssBoattrader, &FixedEngine<TBoatTraderSiteSearch>},
                 {ssBoatsCom, &FixedEngine<TBoatsComSiteSearch>},
                 {ssEbayMotors, &FixedEngine<TEbayMotorsSiteSearch>}},
                &CheckVehicleBound, ocForSale) {}
