// Reads a Backpage result page: ads grouped in day blocks under a date heading, one row each with
// its link, title, price in the title and picture.
#pragma once

#include "uBaseResultsParser.h"

class TBackpageResultsParser : public TBaseResultsParser {
public:
    // The number of rows the search did not discard as outside the latest dates.
    int Parse() override;
};
