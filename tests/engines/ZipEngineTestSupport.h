// What the tests of the ZIP-code engines (Autotrader, CarsCom, BoatTrader, BoatsCom, eBay Motors)
// and of the lost-pet engines share: a small world of places with ZIP codes and CarsCom items, with
// categories of its own (here the vehicle, boat and housing ones), searches made over it with the
// world's engines and a fixed clock, the links an engine makes for it and the tables that check
// them, option setting by the option table's own definitions, fixture pages, and the parser
// recorder.
#pragma once

#include "CraigslistTestSupport.h"
#include "EngineTestWorld.h"
#include "ManualClock.h"
#include "ParserRecorder.h"
#include "uBaseSiteSearch.h"
#include "uSearch.h"
#include "uSearchServices.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

class TZIPCodes;

// The random number every engine of the world's searches draws, so URLs can be compared whole.
inline constexpr quint32 kFixedRandom = 4242;
// The world's clock: 15 June 2026, so "the current year + 1" is 2027.
QDateTime FixedNow();

// The text of tests/fixtures/<aSite>/<aName>, read as UTF-8.
QString SiteFixture(const QString& aSite, const QString& aName);

// An engine for a world's searches whose random numbers are all kFixedRandom; aCheckBound is shown
// the bound of every draw first.
template <class TEngine>
std::unique_ptr<TBaseSiteSearch> FixedEngine(TSearch& aParent, void (*aCheckBound)(quint32 aBound)) {
    auto engine = std::make_unique<TEngine>(aParent);
    engine->SetRandomSource([aCheckBound](quint32 aBound) {
        aCheckBound(aBound);
        return kFixedRandom;
    });
    return engine;
}

// One engine of a world: the site and its engine's FixedEngine.
struct TFixedSite {
    TSiteSearchEnum Site;
    std::unique_ptr<TBaseSiteSearch> (*Make)(TSearch& aParent, void (*aCheckBound)(quint32 aBound));
};

// The places and ZIP codes of tests/fixtures/vehicles with the categories of aCategoriesFixture;
// searches over it get the engines of aSites, each shown aCheckBound, and the fixed clock, and are
// offered the options of those sites for the categories aOptionCategories (TOptionConditions). The
// program's clock stands at FixedNow while the world lives: the first base, so it is put back last.
class TZipWorld : private TManualClockScope, public TEngineTestWorld {
public:
    TZipWorld(const QString& aCategoriesFixture, std::vector<TFixedSite> aSites,
              void (*aCheckBound)(quint32 aBound), int aOptionCategories);
    ~TZipWorld();

    // A new search over this world with its engines and (unless aWithOptions is false) the options
    // the program offers for its sites and categories, at their initial values.
    TSearchPtr NewSearch(bool aWithOptions = true) const;
    // The search's ZIP code resolved as the window does, and its distance.
    void SetZip(TSearch& aSearch, const QString& aCode, int aDistance) const;
    // The criteria of a table row: these places and categories, and the ZIP code aZip with
    // aDistance; an empty aZip sets only the distance.
    void SetCriteria(TSearch& aSearch, std::span<const qint32> aPlaces, std::span<const qint32> aCategories,
                     const char* aZip, int aDistance) const;

private:
    std::unique_ptr<TZIPCodes> fZipCodes;
    int fOptionCategories;
    std::vector<TSiteSearchEnum> fSites;
};

// The vehicle, boat and housing categories with the five ZIP-code engines, offered the options of
// the for-sale categories.
class TVehicleWorld : public TZipWorld {
public:
    TVehicleWorld();
};

// Sets options of aSearch by key: an option the search has takes the value, another one is added
// as the option table defines it (type and pick list).
void SetOptions(TSearch& aSearch, std::initializer_list<std::pair<const char*, const char*>> aOptions);

// One link an engine made.
struct TMadeLink {
    QString WithPage;  // LinkWithPage
    QString Requested; // LinkWithPageAndRandom
    int Location = -1;
    int Category = -1;
    int Page = 0;
    bool Expanded = true;
    QString Zip;
};

// The links the search's engine for aSite makes now, on a thread object that is never started.
std::vector<TMadeLink> MakeLinks(TSearch& aSearch, TSiteSearchEnum aSite);

// Expected links in their order, each as LinkWithPage, location index, category index and page.
using TExpectedLinks = std::vector<std::tuple<QString, int, int, int>>;
// Compares aLinks with aExpected: every link is also requested with aRandomPart (the fixed random
// number as the site writes it) after its LinkWithPage, and none is of the expanded places.
void ExpectLinks(const std::vector<TMadeLink>& aLinks, const TExpectedLinks& aExpected,
                 const QString& aRandomPart);

// One row of a table of link plans.
struct TLinkPlanCase {
    const char* Name;
    const char* Zip; // empty: places mode
    int Distance;
    std::vector<qint32> Places;
    std::vector<qint32> Categories;
    int Pages;
    TExpectedLinks Links;
};
// Every case on a new search of aWorld with the case's places, categories and pages, its ZIP code
// resolved with its distance (without one, only the distance), and ExpectLinks on what aSite's
// engine makes.
void ExpectLinkPlans(const TZipWorld& aWorld, TSiteSearchEnum aSite, std::span<const TLinkPlanCase> aCases,
                     const QString& aRandomPart);

// Options set one at a time, in their order.
using TOptionValues = std::vector<std::pair<const char*, const char*>>;
// The LinkWithPage of the one link aSite's engine makes for a new search of aWorld (with the
// options offered, unless aWithOptions is false) with aOptions set, around ZIP code 62701 within
// aDistance miles, for the category aCategory; empty, after a failure, when it makes another number.
QString OnlyZipLink(const TZipWorld& aWorld, TSiteSearchEnum aSite, const TOptionValues& aOptions,
                    int aDistance, qint32 aCategory, bool aWithOptions = true);
