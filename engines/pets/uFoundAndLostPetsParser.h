// The results parser of the FoundAndLostPets engine: reads the rows of the search form's answer.
#pragma once

#include "uBaseResultsParser.h"

class TFoundAndLostPetsSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
