// What the tests of the Backpage, Oodle, eBay Classifieds and ClassifiedAds engines share: their
// fixtures, a world of places and categories carrying every site's part (tests/fixtures/classifieds)
// with every engine of the program, the requests a search plans for one site, and a recorder of the
// ads a parser reports.
#pragma once

#include "uBaseResultsParser.h"
#include "uSearch.h"
#include "uSiteSearchEnum.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

class TCategories;
class TPlaces;
class TSiteCategories;
class TZIPCodes;

// The text of a fixture under tests/fixtures, read as UTF-8.
QString ReadFixture(const QString& aPath);

// One reported ad.
struct TParsedAd {
    QString Date;
    QString Title;
    QString Link;
    double Price = 0;
    bool HasImage = false;
    QString Description;
    QString ImageUrl;
};
std::ostream& operator<<(std::ostream& aStream, const TParsedAd& aAd);

// Parses aText with aParser as fetched from aURL, recording every ad (each answered aAnswer); returns
// what Parse returned.
int ParseRecording(TBaseResultsParser& aParser, const QString& aText, const QString& aURL,
                   std::vector<TParsedAd>& aAds, TProcessPostResult aAnswer = pprAdded);

// One planned request.
struct TPlannedRequest {
    QString BaseLink;
    QString LinkWithPage;
    bool Expanded = true;
    int Location = -1;
    int Category = -1;
    int Page = 1;
    bool operator==(const TPlannedRequest&) const = default;
};
std::ostream& operator<<(std::ostream& aStream, const TPlannedRequest& aRequest);

class TClassifiedsWorld {
public:
    TClassifiedsWorld();
    ~TClassifiedsWorld();

    TSearchPtr NewSearch();
    TPlace* Place(qint32 aID) const;
    TPlace* Category(qint32 aID) const;
    const TZIPCodes& ZIPCodes() const { return *fZIPCodes; }
    // Ticks these places and categories in aSearch, as the criteria panels do.
    void Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                std::initializer_list<qint32> aCategories) const;
    const std::shared_ptr<TSearchServices>& Services() const { return fServices; }

private:
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TSiteCategories> fBackpageCategories;
    std::unique_ptr<TZIPCodes> fZIPCodes;
    std::shared_ptr<TSearchServices> fServices;
};

// The requests aSite's engine makes for aSearch, in its order, as its thread would make them: the
// locations are widened as a run does, with no site searching.
std::vector<TPlannedRequest> PlanRequests(TSearch& aSearch, TSiteSearchEnum aSite,
                                          std::vector<QString>* aFullLinks = nullptr);

// Adds an option to aSearch with the type the option table gives it and sets its value.
void SetSearchOption(TSearch& aSearch, const QString& aName, const QString& aValue);
