// What the Craigslist engine tests share: fixture pages, the small places and categories trees they
// search, a search made over them, and a parser whose reported rows are recorded.
#pragma once

#include "EngineTestWorld.h"
#include "ParserRecorder.h"
#include "uCraigslistParser.h"
#include "uSearch.h"

#include <QString>
#include <deque>
#include <vector>

// The text of a fixture under tests/fixtures/craigslist, read as UTF-8.
QString CraigslistFixture(const QString& aName);

// A Craigslist parser whose reported ads are recorded (TParserRecorder).
class TRecordingParser {
public:
    // Parses aFixture as fetched from aURL; aOnlyCatListings as the search's flag.
    int Parse(const QString& aFixture,
              const QString& aURL = QStringLiteral("http://x.example.org/search/bik"),
              bool aOnlyCatListings = false);
    int ParseText(const QString& aText, const QString& aURL, bool aOnlyCatListings = false);

    TCraigSiteResultsParser& Parser() { return fParser; }
    const std::vector<TRecordedAd>& Ads() const { return fRecorder.Ads(); }
    std::deque<TProcessPostResult>& Answers() { return fRecorder.Answers(); }

private:
    TCraigSiteResultsParser fParser;
    TParserRecorder fRecorder{fParser};
};

// The reference data of the engine tests (tests/fixtures/craigslist/Places.xml and Categories.xml),
// and the services a search made over them needs. The engine is made for Craigslist only.
class TCraigslistWorld : public TEngineTestWorld {
public:
    TCraigslistWorld();
};

// Adds an option to aSearch as the option table defines it and sets its typed value.
void SetOption(TSearch& aSearch, const QString& aName, int aPropType, const QString& aValue,
               const QStringList& aPickList = {});
