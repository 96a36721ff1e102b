// The results parser of the Autotrader engine: reads the listings of a result page.
#pragma once

#include "uBaseResultsParser.h"

class TAutotraderSiteResultsParser : public TBaseResultsParser {
public:
    // The number of listings reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    // Reports one listing; 1 when it counts towards Parse's result.
    int ParseListing(const QString& aListing);
};
