// What the tests of the ZIP-code engines (Autotrader, CarsCom, BoatTrader, BoatsCom, eBay Motors)
// share: a small world of places with ZIP codes and CarsCom items, the vehicle, boat and housing
// categories, a search made over it with every engine and a fixed clock, the links an engine makes
// for it, option setting by the option table's own definitions, fixture pages and a recorder of
// what a parser reports.
#pragma once

#include "CraigslistTestSupport.h"
#include "ManualClock.h"
#include "uBaseResultsParser.h"
#include "uBaseSiteSearch.h"
#include "uSearch.h"

#include <QMap>
#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class TCategories;
class TPlaces;
class TZIPCodes;

// The random number every engine of the world's searches draws, so URLs can be compared whole.
inline constexpr quint32 kFixedRandom = 4242;
// The world's clock: 15 June 2026, so "the current year + 1" is 2027.
QDateTime FixedNow();

// The text of tests/fixtures/<aSite>/<aName>, read as UTF-8.
QString SiteFixture(const QString& aSite, const QString& aName);

class TVehicleWorld {
public:
    TVehicleWorld();
    ~TVehicleWorld();

    // A new search over this world with every ZIP-code engine, their random numbers fixed, and
    // (unless aWithOptions is false) the options the program offers for these sites and for sale
    // categories, at their initial values.
    TSearchPtr NewSearch(bool aWithOptions = true) const;
    TPlace* Place(qint32 aID) const;
    TPlace* Category(qint32 aID) const;
    // Selects these places and categories in aSearch, as the criteria panels do.
    void Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                std::initializer_list<qint32> aCategories) const;
    // The search's ZIP code resolved as the window does, and its distance.
    void SetZip(TSearch& aSearch, const QString& aCode, int aDistance) const;
    const std::shared_ptr<TSearchServices>& Services() const { return fServices; }

private:
    // The program's clock at FixedNow while the world lives; first, so it is put back last.
    TManualClockScope fClock{FixedNow()};
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TZIPCodes> fZipCodes;
    std::shared_ptr<TSearchServices> fServices;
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

// Records what a parser reports (every answer pprAdded unless told otherwise).
class TParserRecorder {
public:
    struct TAd {
        QString Date;
        QString Title;
        QString Link;
        double Price = 0;
        bool HasImage = false;
        QString Description;
        QString Phone;
        QString ImageUrl;
        QMap<QString, QString> Properties;
    };

    explicit TParserRecorder(TBaseResultsParser& aParser);
    // Parses aText as page aPage; the parser's answer.
    int Parse(const QString& aText, int aPage = 1);
    const std::vector<TAd>& Ads() const { return fAds; }
    void SetAnswer(TProcessPostResult aAnswer) { fAnswer = aAnswer; }

private:
    TBaseResultsParser& fParser;
    std::vector<TAd> fAds;
    TProcessPostResult fAnswer = pprAdded;
};
