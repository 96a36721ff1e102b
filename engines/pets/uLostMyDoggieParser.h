// The results parser of the LostMyDoggie engine: reads the rows of a missing-pets page.
#pragma once

#include "uBaseResultsParser.h"

class TLostMyDoggieSiteResultsParser : public TBaseResultsParser {
public:
    // The number of rows reported whose answer was not "outside the latest days".
    int Parse() override;

private:
    int ParseRow(const QString& aRow);
};
