// The results parser of the CarsCom engine: reads the listings of the JSON answer, which reaches
// it as a browser's page source (the JSON text inside a "pre" element, entities escaped).
#pragma once

#include "uBaseResultsParser.h"

class QJsonObject;

class TCarsComSiteResultsParser : public TBaseResultsParser {
public:
    // The number of listings reported whose answer was not "outside the latest days". A page
    // without the "pre" element or without valid JSON reports nothing; a JSON answer without
    // "listingResults" raises.
    int Parse() override { return ParseListings(); }

private:
    int ParseListings();
    // Reports one listing; 1 when it counts towards Parse's result. A listing without its id, make
    // or model is skipped; other members it lacks read as empty.
    int ParseListing(const QJsonObject& aListing);
};
