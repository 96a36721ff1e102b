/*
 * Hooks a results parser's per-ad callback so that each ad is recorded and answered from a queue,
 * and compares recorded ads field by field. The recorder installs its callback at construction.
 * Parse then sets the parser's input, page and counters and runs it, and the callback fills Ads()
 * as the parser reports ads. Each answer comes from the front of Answers() until the queue is
 * empty, then from the standing answer.
 */
#include "ParserRecorder.h"

#include "uEntryProperties.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// The entry properties the engines set on their ads.
const QStringList kPropertyKeys = {QStringLiteral("specific_location"),
                                   QStringLiteral("specific_category"),
                                   QStringLiteral("latitude"),
                                   QStringLiteral("longitude"),
                                   QStringLiteral("mileage"),
                                   QStringLiteral("color"),
                                   QStringLiteral("seller"),
                                   QStringLiteral("stock_number"),
                                   QStringLiteral("zip"),
                                   QStringLiteral("boat_class"),
                                   QStringLiteral("year_manufactured"),
                                   QStringLiteral("time_left")};
} // namespace

TParserRecorder::TParserRecorder(TBaseResultsParser& aParser)
    : fParser(aParser) {
    // The callback captures this, which is why the recorder can be neither copied nor moved. The
    // unnamed QDateTime and QString arguments are not recorded.
    fParser.SetOnResultParsed([this](const QString& aDate, const QString& aName, const QString& aLink,
                                     double aPrice, bool aHasImage, const QDateTime&,
                                     const QString& aDescription, const QString&, const QString& aPhone,
                                     const QString& aImageUrl, const IEntryPropertiesPtr& aEntryProps) {
        // Aggregate order of TRecordedAd: Properties starts empty and is filled below, and Phone
        // comes last.
        TRecordedAd ad{aDate, aName, aLink, aPrice, aHasImage, aDescription, aImageUrl, {}, aPhone};
        if (aEntryProps) {
            // Only keys listed in kPropertyKeys are copied, so any other entry property never
            // reaches Properties and is never compared.
            for (const QString& key : kPropertyKeys) {
                if (aEntryProps->HasProp(key)) {
                    ad.Properties.insert(key, aEntryProps->GetPropValue(key));
                }
            }
        }
        fAds.push_back(ad);
        // Example: with two answers queued, the first ad gets the first, the second ad gets the
        // second, and the third and later ads get fAnswer.
        if (fAnswers.empty()) {
            return fAnswer;
        }
        const TProcessPostResult answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    });
}

// SCOPED_TRACE labels every failure below with the expected title. All checks are non-fatal, so
// every field that differs is reported.
void ExpectAd(const TRecordedAd& aAd, const TRecordedAd& aExpected) {
    SCOPED_TRACE(aExpected.Title.toStdString());
    EXPECT_EQ(aAd.Date, aExpected.Date);
    EXPECT_EQ(aAd.Title, aExpected.Title);
    EXPECT_EQ(aAd.Link, aExpected.Link);
    // EXPECT_DOUBLE_EQ accepts prices within four ULPs of each other rather than requiring exact
    // equality.
    EXPECT_DOUBLE_EQ(aAd.Price, aExpected.Price);
    EXPECT_EQ(aAd.HasImage, aExpected.HasImage);
    EXPECT_EQ(aAd.Description, aExpected.Description);
    EXPECT_EQ(aAd.ImageUrl, aExpected.ImageUrl);
    EXPECT_EQ(aAd.Properties, aExpected.Properties);
    EXPECT_EQ(aAd.Phone, aExpected.Phone);
}

int TParserRecorder::Parse(const QString& aText, const QString& aURL, int aPage) {
    // Cleared first so Ads() holds only this page's ads; Answers() is not cleared and carries over
    // between calls.
    fAds.clear();
    fParser.SetHTML(aText);
    fParser.SetURL(aURL);
    fParser.SetPageIndex(aPage);
    // Counters are reset after the input is set and before Parse, so counts from an earlier page
    // do not carry over.
    fParser.ResetCounters();
    return fParser.Parse();
}
