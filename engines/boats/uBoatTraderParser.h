// The results parser of the BoatTrader engine: reads the rows of a result page.
#pragma once

#include "uBaseResultsParser.h"

class TBoatTraderSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
