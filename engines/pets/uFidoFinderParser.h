// The results parser of the FidoFinder engine: reads the rows of a lost-dog or found-dog page.
#pragma once

#include "uBaseResultsParser.h"

class TFidoFinderSearchSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
