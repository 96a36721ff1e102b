// What the tests of the Backpage, Oodle, eBay Classifieds and ClassifiedAds engines share: their
// fixtures, a world of places and categories carrying every site's part (tests/fixtures/classifieds)
// with every engine of the program, the requests a search plans for one site, and a recorder of the
// ads a parser reports.
#pragma once

#include "EngineTestWorld.h"
#include "ParserRecorder.h"
#include "uSearch.h"
#include "uSiteSearchEnum.h"

#include <QString>
#include <memory>
#include <ostream>
#include <vector>

class TSiteCategories;
class TZIPCodes;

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

class TClassifiedsWorld : public TEngineTestWorld {
public:
    TClassifiedsWorld();
    ~TClassifiedsWorld();

    const TZIPCodes& ZIPCodes() const { return *fZIPCodes; }

private:
    std::unique_ptr<TSiteCategories> fBackpageCategories;
    std::unique_ptr<TZIPCodes> fZIPCodes;
};

// The requests aSite's engine makes for aSearch, in its order, as its thread would make them: the
// locations are widened as a run does, with no site searching.
std::vector<TPlannedRequest> PlanRequests(TSearch& aSearch, TSiteSearchEnum aSite,
                                          std::vector<QString>* aFullLinks = nullptr);

// Adds an option to aSearch with the type the option table gives it and sets its value.
void SetSearchOption(TSearch& aSearch, const QString& aName, const QString& aValue);
