// A recorder of what a results parser reports, for the parser tests of every engine: each ad with
// the entry properties the engines set, and the answers the search gives back.
#pragma once

#include "uBaseResultsParser.h"

#include <QMap>
#include <QString>
#include <deque>
#include <vector>

// One ad as the parser reported it; as an expected ad, without properties and phone unless given.
struct TRecordedAd {
    QString Date;
    QString Title;
    QString Link;
    double Price = 0;
    bool HasImage = false;
    QString Description;
    QString ImageUrl;
    QMap<QString, QString> Properties = {}; // only the engines' entry properties the parser set
    QString Phone = {};
};

// Expects every field of aAd as in aExpected.
void ExpectAd(const TRecordedAd& aAd, const TRecordedAd& aExpected);

// Records every ad aParser reports. The answer to each comes from Answers() while it has any, then
// the standing answer (pprAdded unless SetAnswer says otherwise). The parser's callback refers to
// the recorder, so the recorder neither moves nor outlives its use.
class TParserRecorder {
public:
    explicit TParserRecorder(TBaseResultsParser& aParser);
    TParserRecorder(const TParserRecorder&) = delete;
    TParserRecorder& operator=(const TParserRecorder&) = delete;

    // Parses aText as page aPage fetched from aURL; what Parse returned. Ads() then holds the ads of
    // this page only.
    int Parse(const QString& aText, const QString& aURL = {}, int aPage = 1);
    const std::vector<TRecordedAd>& Ads() const { return fAds; }
    std::deque<TProcessPostResult>& Answers() { return fAnswers; }
    void SetAnswer(TProcessPostResult aAnswer) { fAnswer = aAnswer; }

private:
    TBaseResultsParser& fParser;
    std::vector<TRecordedAd> fAds;
    std::deque<TProcessPostResult> fAnswers;
    TProcessPostResult fAnswer = pprAdded;
};
