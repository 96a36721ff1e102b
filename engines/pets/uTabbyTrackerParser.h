// The results parser of the TabbyTracker engine: reads the rows of a lost-cat or found-cat page.
#pragma once

#include "uBaseResultsParser.h"

class TTabbyTrackerSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
