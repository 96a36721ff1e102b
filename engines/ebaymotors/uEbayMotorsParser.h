// The results parser of the eBay Motors engine: reads the rows of a result page and stops the
// paging of a request once the site says the page asked for is past its last one.
#pragma once

#include "uBaseResultsParser.h"

class TEbayMotorsComSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days"; 0 for a page past
    // the last one.
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
