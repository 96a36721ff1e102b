// The results parser of the LostPetAtlas engine: reads the rows of its one page.
#pragma once

#include "uBaseResultsParser.h"

class TLostPetAtlasSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
