// The results parser of the BoatsCom engine: reads the rows of a result page.
#pragma once

#include "uBaseResultsParser.h"

class TBoatsComSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
